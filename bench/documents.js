// The documents every benchmark works on, node and native alike:
// - editorDocument: one generated, deterministic document as editor JSON text, of a number of
//   paragraphs or of about a number of bytes; it holds every kind the Markdown writer handles.
// - markdownDocument: that document as the program saves it (its own Markdown writer), of at least
//   a number of bytes; with pipe or grid tables.
// - bibliography: BibTeX entries for every citation key the documents use.
// - installedDocumentation: real Markdown, the documentation installed under /usr/share/doc, joined.
//
// The native benchmarks read the generated documents from the command line (bench/BenchDocuments.h):
//   node bench/documents.js editor|markdown|markdown-grid BYTES    the document on standard output
//   node bench/documents.js bibliography                            the BibTeX entries
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import editorToMarkdown from "../convert/scripts/EditorToMarkdown.js";

// Words of prose, with some that the writer must escape or measure with care (wide and right-to-left
// characters, underscores, stars, brackets, a number that would start a list).
const WORDS = [
  "lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit.",
  "sed", "do", "eiusmod", "tempor", "naïve", "façade", "漢字", "اللغة",
  "text_with", "underscores", "*stars*", "[brackets]", "1.", "incididunt", "labore", "magna",
];

// The citation keys in use are key0 ... key19.
const CITATION_KEYS = 20;

const words = (i, first, count) => {
  const out = [];
  for (let w = first; w < first + count; w++) out.push(WORDS[(i * 7 + w * 5) % WORDS.length]);
  return out.join(" ");
};

// The blocks of paragraph i: mostly paragraphs of some 20 words with emphasis, strong words, line
// breaks, code, math, links, citations and notes; every 13th a heading (with characters beyond
// U+FFFF), every 4th a list item, then quotations, code blocks, formulas and, every 50th, a small
// table.
function paragraphBlocks(i, notes) {
  const spans = [["plain", words(i, 0, 8) + " "]];
  spans.push([i % 3 === 0 ? "emph" : i % 3 === 1 ? "strong" : "plain", words(i, 8, 3)]);
  spans.push(i % 5 === 0 ? ["break", "\n"] : ["plain", " "]);
  spans.push(["plain", words(i, 11, 9)]);
  if (i % 9 === 0) spans.push(["plain", " with "], ["code", `value${i} = \`x\``]);
  if (i % 10 === 0) spans.push(["plain", " and "], ["math", `x_${i}^2`]);
  if (i % 7 === 0) spans.push(["plain", " see "], ["linktext", "the source"], ["url", `https://example.org/${i}`]);
  if (i % 11 === 0) spans.push(["plain", " "], ["citation", `key${i % CITATION_KEYS}`, { prefix: "", suffix: "p. 1", mode: "NormalCitation" }]);
  // Notes are numbered in document order, as Pandoc numbers them when the document is read back.
  const note = i % 7 === 3 && i % 13 !== 0 ? String(++notes.count) : null;
  if (note) spans.push(["noteref", note]);

  const blocks = [];
  if (i % 13 === 0) blocks.push(["heading", { level: -6 + ((i / 13) % 3) }, ["plain", `Section ${i} 𝔸 😀: ` + words(i, 2, 3)]]);
  else if (i % 4 === 0) blocks.push([i % 8 === 0 ? "numbered" : "bulleted", { level: i % 12 === 0 ? 1 : 0 }, ...spans]);
  else if (i % 17 === 0) blocks.push(["quote", { level: 0, direction: i % 34 === 0 ? "rtl" : "ltr" }, ...spans]);
  else blocks.push(["para", { level: 0 }, ...spans]);
  if (note) blocks.push(["note", { level: 0 }, ["noteref", note], ["plain", words(i, 3, 12)]]);
  if (i % 23 === 0) blocks.push(["verbatim", { level: 0, classes: ["js"] }, ["plain", `var x = ${i};`], ["break", "\n"], ["plain", "  return x;"]]);
  if (i % 29 === 0) blocks.push(["formula", { level: 0 }, ["plain", `\\sum_{k=1}^{${i}} k^2`]]);
  if (i % 50 === 25) {
    blocks.push(["row", { level: 1 }, ["plain", words(i, 0, 2)]], ["col", { level: 2 }, ["plain", words(i, 2, 4)]]);
    blocks.push(["row", { level: 1 }, ["plain", words(i, 6, 1)]], ["col", { level: 2 }, ["plain", words(i, 7, 3)]]);
  }
  return blocks;
}

// The generated document as editor JSON text: `size.paragraphs` paragraphs (with the headings, notes,
// code blocks, formulas and tables among them), or paragraphs until the text holds `size.bytes`.
export function editorDocument(size) {
  const doc = ['["text",{"bibliography":"refs.bib"}', '["title",{"level":0},["plain","Benchmark"]]', '["author",{"level":0},["plain","Orvel"]]'];
  let bytes = doc.join(",").length;
  const notes = { count: 0 };
  for (let i = 1; size.paragraphs !== undefined ? i <= size.paragraphs : bytes < size.bytes; i++) {
    for (const block of paragraphBlocks(i, notes)) {
      const text = JSON.stringify(block);
      doc.push(text);
      bytes += text.length + 1;
    }
  }
  return doc.join(",") + "]";
}

// Options of the program's writer for saved documents (wrapping and escaping, setext headings);
// grid tables on request.
const writerOptions = (gridTables) => JSON.stringify({ pipetables: !gridTables });

// The generated document as Markdown, written by the program's Markdown writer, at least `bytes` long.
export function markdownDocument(bytes, { gridTables = false } = {}) {
  const write = (json) => editorToMarkdown(json, writerOptions(gridTables));
  // Markdown is shorter than the editor JSON it is written from: the JSON is sized by the ratio of
  // a sample, and grown if the Markdown still falls short.
  const sample = editorDocument({ bytes: Math.min(3 * bytes, 200e3) });
  let jsonBytes = (bytes * sample.length) / Buffer.byteLength(write(sample));
  for (;;) {
    const markdown = write(editorDocument({ bytes: Math.ceil(jsonBytes) }));
    const written = Buffer.byteLength(markdown);
    if (written >= bytes) return markdown;
    jsonBytes *= (1.01 * bytes) / written;
  }
}

// BibTeX entries for the citation keys of the generated documents.
export function bibliography() {
  let bib = "";
  for (let i = 0; i < CITATION_KEYS; i++) {
    bib += `@book{key${i},\n  author = {Author, Some${i}},\n  title = {Title ${i}},\n  publisher = {Press},\n  year = {20${String(i).padStart(2, "0")}}\n}\n`;
  }
  return bib;
}

// ---------------------------------------------------------------------------------------------
// Real Markdown: the installed documentation (gunzipped), reference manuals first and change logs
// last, joined in a fixed order.

// Every Markdown file under `folder` (".md" or ".md.gz"; `pattern` chooses other names), unsorted.
export function markdownFiles(folder, out = [], pattern = /\.md(\.gz)?$/) {
  let entries;
  try {
    entries = readdirSync(folder, { withFileTypes: true });
  } catch {
    return out;
  }
  for (const entry of entries) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) markdownFiles(path, out, pattern);
    else if (pattern.test(entry.name) && entry.isFile()) out.push(path);
  }
  return out;
}

// {text, files}: the Markdown documents under `folder` joined, and how many there were.
export function installedDocumentation(folder = "/usr/share/doc") {
  const files = markdownFiles(folder).sort((a, b) => {
    const log = (p) => (/changelog/i.test(p) ? 1 : 0);
    return log(a) - log(b) || a.localeCompare(b);
  });
  const parts = [];
  for (const file of files) {
    const bytes = readFileSync(file);
    parts.push((file.endsWith(".gz") ? gunzipSync(bytes) : bytes).toString("utf8"));
  }
  return { text: parts.join("\n\n"), files: files.length };
}

// `text` cut at the first paragraph boundary after `bytes` characters (all of it when shorter).
export function cutAtParagraph(text, bytes) {
  if (text.length <= bytes) return text;
  const end = text.indexOf("\n\n", bytes);
  return end < 0 ? text : text.slice(0, end + 1);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [what, size] = process.argv.slice(2);
  const bytes = Number(size);
  const makers = {
    editor: () => editorDocument({ bytes }),
    markdown: () => markdownDocument(bytes),
    "markdown-grid": () => markdownDocument(bytes, { gridTables: true }),
    bibliography,
  };
  if (!makers[what] || (what !== "bibliography" && !(bytes > 0))) {
    process.stderr.write("usage: node bench/documents.js editor|markdown|markdown-grid BYTES | bibliography\n");
    process.exit(2);
  }
  process.stdout.write(makers[what]());
}
