// Reading and writing a large document, and counting its words: the generated 10,000-paragraph
// document (bench/documents.js) through toModel and fromModel, load and save (with JSON parsing,
// normal form and the Final block), and the word count uncached and cached. Prints the median of
// several runs; judges nothing. Run: node bench/model-roundtrip.bench.js
import { fromModel, toModel } from "../page/src/editorJson.js";
import { getTextJsonImpl, setTextJsonImpl } from "../page/src/document.js";
import { cachedCount, countWords } from "../page/src/counts.js";
import { editorDocument } from "./documents.js";
import { median, timeRuns } from "./lib.js";

const PARAGRAPHS = 10000;
const RUNS = 7;

const text = editorDocument({ paragraphs: PARAGRAPHS });
const blocks = toModel(JSON.parse(text));
const state = setTextJsonImpl(text);

const rows = [];
const row = (name, f, setup) => {
  const { times, result } = timeRuns(RUNS, f, setup);
  rows.push([name, median(times), result]);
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
