// Saving speed: the Markdown writer on editor JSON documents of 100 KB and 1 MB, in node and, when
// a C compiler and Duktape's library are at hand, in Duktape as the program runs it (a fresh heap,
// the whole bundle compiled, one call). Prints a table and the growth from 100 KB to 1 MB, which
// must stay near 10 (linear), far from 100 (quadratic).
//
//   node bench/markdown-writer.bench.js
import { build } from "esbuild";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import editorToMarkdown from "../convert/scripts/EditorToMarkdown.js";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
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

function bestOf(runs, fn) {
  let best = Infinity;
  for (let r = 0; r < runs; r++) {
    const start = process.hrtime.bigint();
    fn();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return best;
}

const HARNESS = String.raw`
#include <duktape.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static char *slurp(const char *path, size_t *len) {
  FILE *f = fopen(path, "rb"); long n; char *b;
  if (!f) exit(2);
  fseek(f, 0, SEEK_END); n = ftell(f); fseek(f, 0, SEEK_SET);
  b = malloc(n + 1); if (fread(b, 1, n, f) != (size_t)n) exit(2); b[n] = 0; fclose(f); *len = n; return b;
}
int main(int argc, char **argv) {
  size_t sl, il; duk_size_t n; struct timespec t0, t1; int rc; const char *out; FILE *o;
  char *script = slurp(argv[1], &sl), *input = slurp(argv[2], &il);
  clock_gettime(CLOCK_MONOTONIC, &t0);
  duk_context *ctx = duk_create_heap_default();
  duk_push_string(ctx, "Scripts.cpp");
  if (duk_eval_raw(ctx, script, sl, 1 | DUK_COMPILE_EVAL | DUK_COMPILE_SAFE | DUK_COMPILE_NOSOURCE) != 0) return 1;
  duk_push_lstring(ctx, input, il);
  duk_push_string(ctx, argv[3]);
  rc = duk_pcall(ctx, 2);
  out = duk_safe_to_lstring(ctx, -1, &n);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (rc != 0) { fprintf(stderr, "%s\n", out); return 1; }
  o = fopen(argv[4], "wb"); fwrite(out, 1, n, o); fclose(o);
  printf("%.1f\n", ((t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9) * 1000);
  duk_destroy_heap(ctx);
  return 0;
}
`;

async function duktapeRunner(dir) {
  const bundle = await build({
    absWorkingDir: root, entryPoints: [join(root, "convert/scripts/EditorToMarkdown.js")], bundle: true, write: false,
    target: "es5", charset: "utf8", legalComments: "none", logLevel: "error", format: "iife",
    globalName: "__orvelConverter", footer: { js: '__orvelConverter["default"];' },
  });
  writeFileSync(join(dir, "219.js"), bundle.outputFiles[0].text);
  writeFileSync(join(dir, "run.c"), HARNESS);
  try {
    execFileSync("cc", ["-O2", "-o", join(dir, "run"), join(dir, "run.c"), "-lduktape", "-lm"], { stdio: "pipe" });
  } catch {
    return null;
  }
  return (inputPath) => {
    const outPath = inputPath + ".md";
    const ms = Number(execFileSync(join(dir, "run"), [join(dir, "219.js"), inputPath, OPTIONS, outPath], { encoding: "utf8" }));
    return { ms, markdown: readFileSync(outPath, "utf8") };
  };
}

const dir = mkdtempSync(join(tmpdir(), "orvel-bench-"));
try {
  const duktape = await duktapeRunner(dir);
  const rows = [];
  for (const size of [100_000, 1_000_000]) {
    const input = makeDocument(size);
    const markdown = editorToMarkdown(input, OPTIONS);
    const node = bestOf(5, () => editorToMarkdown(input, OPTIONS));
    let duk = null;
    if (duktape) {
      const inputPath = join(dir, `in-${size}.json`);
      writeFileSync(inputPath, input);
      const runs = [duktape(inputPath), duktape(inputPath), duktape(inputPath)];
      if (runs[0].markdown !== markdown) throw new Error("Duktape and node write different Markdown");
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
  if (!duktape) console.log("Duktape not measured: no C compiler or no libduktape");
} finally {
  rmSync(dir, { recursive: true, force: true });
}
