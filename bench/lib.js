// Shared pieces of the node benchmarks: their figures (best of, median, percentile of timed runs),
// the converter bundles exactly as the program stores them, and the program's own script runner
// (build/bench/orvel_run_script, or under the build folder named by ORVEL_BUILD_DIR) for Duktape
// figures. The documents they work on come from bench/documents.js.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export { bundleConverter } from "../tools/bundle.mjs";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");

// Times `runs` calls of fn(input), each input made by setup() outside the timing: {times} in
// milliseconds, and the result of the last call.
export function timeRuns(runs, fn, setup = () => undefined) {
  const times = [];
  let result;
  for (let r = 0; r < runs; r++) {
    const input = setup();
    const start = process.hrtime.bigint();
    result = fn(input);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return { times, result };
}

// The shortest of `runs` timed calls of fn, in milliseconds.
export function bestOf(runs, fn) {
  return Math.min(...timeRuns(runs, fn).times);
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
