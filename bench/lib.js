// Shared pieces of the node benchmarks: best-of timing, the converter bundles exactly as the program
// stores them, and the program's own script runner (build/bench/orvel_run_script, or under the build
// folder named by ORVEL_BUILD_DIR) for Duktape figures.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export { bundleConverter } from "../tools/bundle.mjs";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");

// The shortest of `runs` timed calls of fn, in milliseconds.
export function bestOf(runs, fn) {
  let best = Infinity;
  for (let r = 0; r < runs; r++) {
    const start = process.hrtime.bigint();
    fn();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return best;
}

// A function (scriptPath, inputPath, optionsText) → {ms, output} that runs a converter script in the
// program's Duktape runner; null when the runner has not been built.
export function duktapeRunner() {
  const runner = join(process.env.ORVEL_BUILD_DIR ? resolve(process.env.ORVEL_BUILD_DIR) : join(root, "build"), "bench/orvel_run_script");
  if (!existsSync(runner)) return null;
  return (scriptPath, inputPath, options = "{}") => {
    const outPath = inputPath + ".out";
    const ms = Number(execFileSync(runner, [scriptPath, inputPath, options, outPath], { encoding: "utf8" }));
    return { ms, output: readFileSync(outPath, "utf8") };
  };
}

export function writeBundle(dir, name, text) {
  const path = join(dir, name);
  writeFileSync(path, text);
  return path;
}

// The median of a list of figures.
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The p-quantile (0 < p < 1) of a list of figures, as the value at that rank.
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

// A deterministic editor JSON document (as text) for the benchmarks of the page in Chromium:
// `paragraphs` paragraphs of 15 words, some with emphasis, a line break, a citation, headings and
// list items, and a small table every 500 paragraphs.
export function longEditorDocument(paragraphs) {
  const words = ["lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit.", "sed", "do"];
  const doc = ["text"];
  for (let i = 0; i < paragraphs; i++) {
    const text = [];
    for (let w = 0; w < 15; w++) text.push(words[(i * 7 + w * 3) % words.length]);
    const spans = [["plain", text.slice(0, 6).join(" ") + " "]];
    spans.push([i % 3 === 0 ? "emph" : "plain", text.slice(6, 9).join(" ")]);
    spans.push(i % 5 === 0 ? ["break", "\n"] : ["plain", " "]);
    spans.push(["plain", text.slice(9).join(" ")]);
    if (i % 11 === 0) spans.push(["citation", `key${i}`, { prefix: "", suffix: "p. 1", mode: "NormalCitation" }]);
    const kind = i % 13 === 0 ? "heading" : i % 4 === 0 ? "numbered" : "para";
    doc.push([kind, { level: kind === "heading" ? -5 : 0 }, ...spans]);
    if (i % 500 === 250) {
      doc.push(["row", { level: 1 }, ["plain", "a"]], ["col", { level: 2 }, ["plain", "b"]]);
      doc.push(["row", { level: 1 }, ["plain", "c"]], ["col", { level: 2 }, ["plain", "d"]]);
    }
  }
  return JSON.stringify(doc);
}
