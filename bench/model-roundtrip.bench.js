// Reading and writing a large document, and counting its words: a 10,000-paragraph document of about
// 150,000 words through toModel and fromModel, load and save (with JSON parsing, normal form and the
// Final block), and the word count uncached and cached. Prints the median of several runs; judges
// nothing. Run: node bench/model-roundtrip.bench.js
import { performance } from "node:perf_hooks";
import { fromModel, toModel } from "../page/src/editorJson.js";
import { getTextJsonImpl, setTextJsonImpl } from "../page/src/document.js";
import { cachedCount, countWords } from "../page/src/counts.js";

const PARAGRAPHS = 10000;
const RUNS = 7;

// A deterministic document: paragraphs of 15 words, some with emphasis, a citation or a line break.
function makeDocument() {
  const words = ["lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit.", "sed", "do"];
  const doc = ["text", { bibliography: "refs.bib" }];
  for (let i = 0; i < PARAGRAPHS; i++) {
    const text = [];
    for (let w = 0; w < 15; w++) text.push(words[(i * 7 + w * 3) % words.length]);
    const spans = [["plain", text.slice(0, 6).join(" ") + " "]];
    if (i % 3 === 0) spans.push(["emph", text.slice(6, 9).join(" ")]);
    else spans.push(["plain", text.slice(6, 9).join(" ")]);
    if (i % 5 === 0) spans.push(["break", "\n"]);
    else spans.push(["plain", " "]);
    spans.push(["plain", text.slice(9).join(" ")]);
    if (i % 11 === 0) spans.push(["citation", `key${i}`, { prefix: "", suffix: "p. 1", mode: "NormalCitation" }]);
    const kind = i % 13 === 0 ? "heading" : i % 4 === 0 ? "bulleted" : "para";
    doc.push([kind, { level: kind === "heading" ? -5 : 0 }, ...spans]);
  }
  return JSON.stringify(doc);
}

// The median time of f(input) over several runs; setup() makes each run's input outside the timing.
function median(f, setup = () => undefined) {
  const times = [];
  let result;
  for (let i = 0; i < RUNS; i++) {
    const input = setup();
    const t0 = performance.now();
    result = f(input);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(times.length / 2)], result };
}

const text = makeDocument();
const blocks = toModel(JSON.parse(text));
const state = setTextJsonImpl(text);

const rows = [];
const row = (name, f, setup) => {
  const { ms, result } = median(f, setup);
  rows.push([name, ms, result]);
};

row("toModel (JSON already parsed)", (doc) => toModel(doc).size + " blocks", () => JSON.parse(text));
row("fromModel", () => fromModel(blocks).length - 1 + " blocks");
row("JSON.parse + toModel + fromModel", () => fromModel(toModel(JSON.parse(text))).length - 1 + " blocks");
row("setTextJson (parse, toModel, normal form)", () => setTextJsonImpl(text).blocks.size + " blocks");
row("getTextJson (fromModel, stringify)", () => getTextJsonImpl(state).length + " characters");
row("countWords uncached (fromModel + count)", () => countWords(fromModel(state.blocks)) + " words");
const cached = cachedCount(countWords);
cached(state.blocks);
row("countWords cached (same block list)", () => cached(state.blocks) + " words");

console.log(`document: ${PARAGRAPHS} paragraphs, ${text.length} characters of editor JSON; median of ${RUNS} runs`);
for (const [name, ms, result] of rows) {
  console.log(`${name.padEnd(44)} ${ms.toFixed(3).padStart(9)} ms   ${result}`);
}
