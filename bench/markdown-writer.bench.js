// Saving speed: the Markdown writer on editor JSON documents of 100 KB and 1 MB, in node and, when
// the program is built, in Duktape through the program's own script runner. Prints a table and the growth from 100 KB to 1 MB, which
// must stay near 10 (linear), far from 100 (quadratic).
//
//   node bench/markdown-writer.bench.js
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import editorToMarkdown from "../convert/scripts/EditorToMarkdown.js";
import { bestOf, bundleConverter, duktapeRunner, writeBundle } from "./lib.js";
const OPTIONS = '{"wrap":true, "escape": true, "atx":false, "referenceLinks":false, "pipetables":true, "backticks":false, "mathSingleDollar":false}';

// A document of about `size` bytes of editor JSON that uses every kind the writer handles.
function makeDocument(size) {
  const words = "the quick brown fox jumps over a lazy dog while 漢字 and اللغة text_with underscores * stars 1. [brackets]".split(" ");
  let seed = 1;
  const next = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
  const sentence = (n) => Array.from({ length: n }, () => words[next(words.length)]).join(" ");
  const doc = ["text", { lang: "en" }, ["title", { level: 0 }, ["plain", "Benchmark"]]];
  let bytes = 0;
  let i = 0;
  while (bytes < size) {
    const group = [
      ["heading", { level: -6 + (i % 3) }, ["plain", sentence(5)]],
      ["para", { level: 0 }, ["plain", sentence(40)], ["emph", sentence(3)], ["plain", " "], ["linktext", "link"], ["url", "http://example.com/x"],
        ["plain", sentence(20)], ["citation", "doe99"], ["break", "\n"], ["plain", sentence(30)], ["noteref", String(i + 1)]],
      ["bulleted", { level: 0 }, ["plain", sentence(25)]],
      ["numbered", { level: 1 }, ["plain", sentence(25)], ["code", "x = `y`"]],
      ["quote", { level: 0, direction: i % 2 ? "rtl" : "ltr" }, ["plain", sentence(30)]],
      ["verbatim", { level: 0, classes: ["js"] }, ["plain", "var x = 1;"], ["break", "\n"], ["plain", "  return x;"]],
      ["row", { level: 1 }, ["plain", sentence(3)]], ["col", { level: 2 }, ["plain", sentence(6)]],
      ["row", { level: 1 }, ["plain", sentence(2)]], ["col", { level: 2 }, ["plain", sentence(4)]],
      ["note", { level: 0 }, ["noteref", String(i + 1)], ["plain", sentence(15)]],
    ];
    for (const block of group) {
      doc.push(block);
      bytes += JSON.stringify(block).length + 1;
    }
    i++;
  }
  return JSON.stringify(doc);
}

const dir = mkdtempSync(join(tmpdir(), "orvel-bench-"));
try {
  const duktape = duktapeRunner();
  const script = writeBundle(dir, "219.js", await bundleConverter("convert/scripts/EditorToMarkdown.js"));
  const rows = [];
  for (const size of [100_000, 1_000_000]) {
    const input = makeDocument(size);
    const markdown = editorToMarkdown(input, OPTIONS);
    const node = bestOf(5, () => editorToMarkdown(input, OPTIONS));
    let duk = null;
    if (duktape) {
      const inputPath = join(dir, `in-${size}.json`);
      writeFileSync(inputPath, input);
      const runs = [1, 2, 3].map(() => duktape(script, inputPath, OPTIONS));
      if (runs[0].output !== markdown) throw new Error("Duktape and node write different Markdown");
      duk = Math.min(...runs.map((r) => r.ms));
    }
    rows.push({ size: input.length, markdown: markdown.length, node, duk });
  }
  console.log("editor JSON   Markdown    node ms   Duktape ms");
  for (const r of rows) {
    console.log(`${String(r.size).padStart(11)} ${String(r.markdown).padStart(10)} ${r.node.toFixed(1).padStart(10)} ${r.duk === null ? "    (none)" : r.duk.toFixed(1).padStart(12)}`);
  }
  const [small, large] = rows;
  const scale = large.size / small.size;
  console.log(`growth for ${scale.toFixed(1)}x the input: node ${(large.node / small.node).toFixed(1)}x` +
    (large.duk === null ? "" : `, Duktape ${(large.duk / small.duk).toFixed(1)}x`));
  if (!duktape) console.log("Duktape not measured: build the program first (build/bench/orvel_run_script)");
} finally {
  rmSync(dir, { recursive: true, force: true });
}
