// Shared pieces of the node benchmarks: best-of timing, the converter bundles exactly as the program
// stores them, and the program's own script runner (build/bench/orvel_run_script) for Duktape figures.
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
  const runner = join(root, "build/bench/orvel_run_script");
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
