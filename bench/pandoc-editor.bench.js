// Opening and exporting speed: PandocToEditor on the Pandoc JSON (API 1.17) of the generated 1 MB and
// 10 MB Markdown documents (bench/documents.js), and EditorToPandoc on its result, in node, in
// Duktape through the program's own script runner (when the program is built) and in Chromium (when
// Debian's chromium is installed). Prints a table and the growth from 1 MB to 10 MB, which must stay
// near 10 (linear). Needs pandoc 2.11 - 2.19.
//
//   node bench/pandoc-editor.bench.js
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import pandocToEditor from "../convert/scripts/PandocToEditor.js";
import editorToPandoc from "../convert/scripts/EditorToPandoc.js";
import { hasPandoc, read } from "../tests/page/pandoc-api.js";
import { markdownDocument } from "./documents.js";
import { bestOf, bundleConverter, duktapeRunner, writeBundle } from "./lib.js";

// Chromium: the bundles evaluated in a blank page, each conversion timed inside the page.
async function chromiumRunner(scripts) {
  if (!existsSync(process.env.CHROMIUM || "/usr/bin/chromium")) return null;
  const { launchBrowser } = await import("../tests/browser/browser.js");
  const browser = await launchBrowser();
  const page = await browser.context.newPage();
  await page.evaluate((sources) => {
    window.__converters = sources.map((source) => (0, eval)(source));
  }, scripts);
  return {
    async time(index, input, runs) {
      return page.evaluate(({ index, input, runs }) => {
        let best = Infinity;
        for (let r = 0; r < runs; r++) {
          const t0 = performance.now();
          window.__converters[index](input, "{}");
          best = Math.min(best, performance.now() - t0);
        }
        return best;
      }, { index, input, runs });
    },
    close: () => browser.close(),
  };
}

if (!hasPandoc) {
  console.log("pandoc 2.11 - 2.19 is not installed: nothing measured");
  process.exit(0);
}

const dir = mkdtempSync(join(tmpdir(), "orvel-bench-"));
let chromium = null;
try {
  const scripts = [await bundleConverter("convert/scripts/PandocToEditor.js"), await bundleConverter("convert/scripts/EditorToPandoc.js")];
  writeBundle(dir, "218.js", scripts[0]);
  writeBundle(dir, "220.js", scripts[1]);
  const duktape = duktapeRunner();
  chromium = await chromiumRunner(scripts);
  const rows = [];
  for (const size of [1_000_000, 10_000_000]) {
    const markdown = markdownDocument(size);
    const pandocJson = JSON.stringify(read(markdown));
    const editorJson = pandocToEditor(pandocJson, "{}");
    const runs = size > 1_000_000 ? 2 : 5;
    const row = {
      markdown: markdown.length,
      pandocJson: pandocJson.length,
      node: [bestOf(runs, () => pandocToEditor(pandocJson, "{}")), bestOf(runs, () => editorToPandoc(editorJson, "{}"))],
      duk: null,
      chromium: null,
    };
    if (duktape) {
      const inPath = join(dir, `in-${size}.json`);
      const edPath = join(dir, `ed-${size}.json`);
      writeFileSync(inPath, pandocJson);
      writeFileSync(edPath, editorJson);
      const forward = Array.from({ length: runs }, () => duktape(join(dir, "218.js"), inPath));
      if (forward[0].output !== editorJson) throw new Error("Duktape and node convert differently");
      const back = Array.from({ length: runs }, () => duktape(join(dir, "220.js"), edPath));
      row.duk = [Math.min(...forward.map((r) => r.ms)), Math.min(...back.map((r) => r.ms))];
    }
    if (chromium) {
      row.chromium = [await chromium.time(0, pandocJson, runs), await chromium.time(1, editorJson, runs)];
    }
    rows.push(row);
  }
  const cell = (pair, i) => (pair === null ? "(none)" : pair[i].toFixed(0)).padStart(10);
  console.log("  Markdown  Pandoc JSON | PandocToEditor ms: node  Duktape  Chromium | EditorToPandoc ms: node  Duktape  Chromium");
  for (const r of rows) {
    console.log(`${String(r.markdown).padStart(10)} ${String(r.pandocJson).padStart(12)} |          ${cell(r.node, 0)}${cell(r.duk, 0)}${cell(r.chromium, 0)} |          ${cell(r.node, 1)}${cell(r.duk, 1)}${cell(r.chromium, 1)}`);
  }
  const [small, large] = rows;
  const growth = (key, i) => (small[key] === null ? "-" : (large[key][i] / small[key][i]).toFixed(1) + "x");
  console.log(`growth for ${(large.pandocJson / small.pandocJson).toFixed(1)}x the input: PandocToEditor node ${growth("node", 0)}, Duktape ${growth("duk", 0)}, Chromium ${growth("chromium", 0)}; ` +
    `EditorToPandoc node ${growth("node", 1)}, Duktape ${growth("duk", 1)}, Chromium ${growth("chromium", 1)}`);
  if (!duktape) console.log("Duktape not measured: build the program first (build/bench/orvel_run_script)");
  if (!chromium) console.log("Chromium not measured: no chromium");
} finally {
  if (chromium) await chromium.close();
  rmSync(dir, { recursive: true, force: true });
}
