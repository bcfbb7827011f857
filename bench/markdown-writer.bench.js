// Saving speed: the Markdown writer on the generated editor JSON documents (bench/documents.js) of
// 100 KB and 1 MB, in node and, when the program is built, in Duktape through the program's own
// script runner. Prints a table and the growth from 100 KB to 1 MB, which must stay near 10
// (linear), far from 100 (quadratic).
//
//   node bench/markdown-writer.bench.js
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import editorToMarkdown from "../convert/scripts/EditorToMarkdown.js";
import { editorDocument } from "./documents.js";
import { bestOf, bundleConverter, duktapeRunner, writeBundle } from "./lib.js";
const OPTIONS = '{"wrap":true, "escape": true, "atx":false, "referenceLinks":false, "pipetables":true, "backticks":false, "mathSingleDollar":false}';

const dir = mkdtempSync(join(tmpdir(), "orvel-bench-"));
try {
  const duktape = duktapeRunner();
  const script = writeBundle(dir, "219.js", await bundleConverter("convert/scripts/EditorToMarkdown.js"));
  const rows = [];
  for (const size of [100_000, 1_000_000]) {
    const input = editorDocument({ bytes: size });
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
