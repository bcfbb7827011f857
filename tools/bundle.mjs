// Builds the editor page (one HTML file with its style sheet and script inlined) and the converter
// scripts (ES5 programs whose completion value is the converter function) into the folder named by
// the first argument, each with esbuild's metafile beside it (<id>.meta.json: the modules it holds,
// from which tools/acknowledgments.mjs names the bundled packages). The list of bundles is
// convert/scripts/bundles.json.
import { build } from "esbuild";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");

// Everything is ES5: the converter scripts run in Duktape, and the page shares their modules.
const common = {
  absWorkingDir: root,
  bundle: true,
  write: false,
  target: "es5",
  charset: "utf8",
  legalComments: "none",
  logLevel: "error",
  define: { "process.env.NODE_ENV": '"production"' },
};

// The bundle's text and esbuild's metafile.
async function bundle(entry, options) {
  const result = await build({ ...common, metafile: true, entryPoints: [join(root, entry)], ...options });
  return { text: result.outputFiles[0].text, metafile: result.metafile };
}

const converterGlobal = "__orvelConverter";

// The converter script whose module is `entry` (a path from the repository's root), as the program
// stores it: an ES5 program whose completion value is the converter function.
function converterBundle(entry) {
  return bundle(entry, {
    format: "iife",
    globalName: converterGlobal,
    footer: { js: `${converterGlobal}["default"];` },
  });
}

export async function bundleConverter(entry) {
  return (await converterBundle(entry)).text;
}

async function buildOne(b) {
  if (b.kind === "page") {
    const { text: script, metafile } = await bundle(b.entry, { format: "iife", minify: true });
    const css = readFileSync(join(root, "page/css/default.css"), "utf8");
    const html = readFileSync(join(root, b.html), "utf8");
    // A script inside an HTML <script> element must not contain its end tag.
    const safeScript = script.replace(/<\/script/gi, "<\\/script");
    return {
      file: `${b.id}.html`,
      metafile,
      text: html
        .replace("/*@ORVEL_STYLE@*/", () => css)
        .replace("/*@ORVEL_SCRIPT@*/", () => safeScript),
    };
  }
  const { text, metafile } = await converterBundle(b.entry);
  return { file: `${b.id}.js`, text, metafile };
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const outDir = resolve(process.argv[2] || join(root, "build", "web"));
  const bundles = JSON.parse(readFileSync(join(root, "convert/scripts/bundles.json"), "utf8"));
  mkdirSync(outDir, { recursive: true });
  for (const b of bundles) {
    const { file, text, metafile } = await buildOne(b);
    writeFileSync(join(outDir, file), text);
    writeFileSync(join(outDir, `${b.id}.meta.json`), JSON.stringify(metafile));
  }
}
