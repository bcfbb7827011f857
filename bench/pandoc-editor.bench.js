// Opening and exporting speed: PandocToEditor on the Pandoc JSON (API 1.17) of a 1 MB and a 10 MB
// Markdown document, and EditorToPandoc on its result, in node, in Duktape through the program's own
// script runner (when the program is built) and in Chromium (when Debian's chromium is installed). Prints a table and the
// growth from 1 MB to 10 MB, which must stay near 10 (linear). Needs pandoc 2.11 - 2.19.
//
//   node bench/pandoc-editor.bench.js
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import pandocToEditor from "../convert/scripts/PandocToEditor.js";
import editorToPandoc from "../convert/scripts/EditorToPandoc.js";
import { hasPandoc, read } from "../tests/page/pandoc-api.js";
import { bestOf, bundleConverter, duktapeRunner, writeBundle } from "./lib.js";

// Markdown of about `size` bytes: headings, paragraphs with emphasis, code, math, links, notes and
// citations, lists, quotes and tables.
function makeMarkdown(size) {
  const words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua".split(" ");
  const sentence = (n, k) => Array.from({ length: n }, (_, j) => words[(k + j * 7) % words.length]).join(" ");
  const parts = [];
  let bytes = 0;
  for (let i = 1; bytes < size; i++) {
    const text = [
      `## Section ${i}`,
      `${sentence(30, i)} *${sentence(3, i + 1)}* and **${sentence(2, i + 2)}** with \`code${i}\`, $x_${i}$, a [link](http://example.com/${i}) and a note.[^n${i}] See [@key${i}, p. ${i}].`,
      `${sentence(50, i + 3)}.`,
      `- ${sentence(8, i)}\n- ${sentence(9, i + 1)}\n    - ${sentence(5, i + 2)}`,
      `> ${sentence(20, i + 4)}`,
      `| a | b | c |\n|---|---|---|\n| ${sentence(2, i)} | ${sentence(3, i)} | ${i} |\n| x | y | z |`,
      `[^n${i}]: ${sentence(12, i + 5)}`,
    ].join("\n\n") + "\n\n";
    parts.push(text);
    bytes += Buffer.byteLength(text);
  }
  return parts.join("");
}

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
    const markdown = makeMarkdown(size);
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
