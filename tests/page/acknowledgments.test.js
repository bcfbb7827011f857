// The acknowledgments generator (tools/acknowledgments.mjs): which packages a bundle's metafile holds,
// and what a package's notice is made of. The generated text itself is checked against the real
// metafiles by the native test tst_about.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { npmPackage, packageFolders } from "../../tools/acknowledgments.mjs";

test("packageFolders: one folder per package, nested and scoped ones included, own modules left out", () => {
  const metafile = {
    inputs: {
      "page/src/main.js": {},
      "node_modules/react/lib/React.js": {},
      "node_modules/react/lib/ReactDOM.js": {},
      "node_modules/fbjs/lib/invariant.js": {},
      "node_modules/wcwidth/node_modules/defaults/index.js": {},
      "node_modules/@scope/name/dist/x.js": {},
    },
  };
  assert.deepEqual([...packageFolders(metafile)].sort(), [
    "node_modules/@scope/name",
    "node_modules/fbjs",
    "node_modules/react",
    "node_modules/wcwidth/node_modules/defaults",
  ]);
});

test("npmPackage: the licence with the patent grant; a package without a licence text is refused", () => {
  const dir = mkdtempSync(join(tmpdir(), "orvel-ack-"));
  try {
    const make = (name, files) => {
      const folder = join(dir, name);
      mkdirSync(folder);
      writeFileSync(join(folder, "package.json"), JSON.stringify({ name, version: "1.2.3", license: "MIT" }));
      for (const [file, text] of Object.entries(files))
        writeFileSync(join(folder, file), text);
      return folder;
    };
    const granted = npmPackage(make("granted", { LICENSE: "Licence text\r\n", PATENTS: "Patent grant\n", "index.js": "" }));
    assert.deepEqual(granted, { name: "granted", version: "1.2.3", text: "Licence text\n\nPatent grant" });
    assert.equal(npmPackage(make("md", { "LICENSE.md": "MIT" })).text, "MIT");
    assert.equal(npmPackage(make("british", { "licence.txt": "BSD" })).text, "BSD");
    assert.throws(() => npmPackage(make("bare", { "README.md": "MIT licensed", "index.js": "" })),
                  /bundled package bare 1\.2\.3 .* has no licence text/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
