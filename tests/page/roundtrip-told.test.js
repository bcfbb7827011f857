// What saving would change is either kept or told: for each kind, opening a document that has it
// either keeps it (Pandoc's reading of the save holds it as the original did) or counts it for the
// notice (getLeftOut), and then Pandoc's reading of the save has lost it. Opening a save tells
// nothing. Opening is the real Pandoc reader ("markdown-smart") and PandocToEditor; saving is the
// Markdown writer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pandocToEditor } from "../../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { hasPandoc, read } from "./pandoc-api.js";

const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

const SETTINGS = [
  ["defaults", {}],
  ["all flipped", { wrap: false, atx: true, referenceLinks: true, pipetables: false, backticks: true, mathSingleDollar: true }],
];

const leftOutOf = (markdown) => {
  const tree = read(markdown);
  const leftOut = {};
  // Counting changes nothing of the conversion.
  assert.deepEqual(pandocToEditor(tree, leftOut), pandocToEditor(tree), markdown);
  return leftOut;
};
const save = (markdown, options) => editorToMarkdown(JSON.stringify(pandocToEditor(read(markdown))), JSON.stringify(options));

// Every element of a Pandoc tree with constructor `t`, described by f(element, the constructors of
// the elements that hold it).
function find(value, t, f, path = [], out = []) {
  if (Array.isArray(value)) {
    for (const v of value) find(v, t, f, path, out);
  } else if (value !== null && typeof value === "object") {
    if (value.t === t) out.push(f(value, path));
    if (typeof value.t === "string") find(value.c, t, f, [...path, value.t], out);
    else find(Object.values(value), t, f, path, out);
  }
  return out;
}
const where = (t) => (tree) => find(tree.blocks, t, (_, path) => path.filter((p) => p !== "Plain" && p !== "Para").join("/"));
const numbering = (tree) => find(tree.blocks, "OrderedList", (l) => [l.c[0][0], l.c[0][1].t, l.c[0][2].t, l.c[1].length]);
const alignments = (tree) => find(tree.blocks, "Table", (table) => table.c[1].map((a) => a.t));
// Whether a table's header row shows any text (an empty paragraph is saved as a non-breaking space).
const headers = (tree) =>
  find(tree.blocks, "Table", (table) => find(table.c[3], "Str", (s) => s.c).some((text) => text.trim() !== ""));
const titles = (tree) => [
  ...find(tree.blocks, "Link", (l) => l.c[2][1]),
  ...find(tree.blocks, "Image", (i) => i.c[2][1].replace(/^fig:/, "")),
];
const attributes = (tree) => [...find(tree.blocks, "Link", (l) => l.c[0]), ...find(tree.blocks, "Image", (i) => i.c[0])];
const metaHtml = (tree) => find(tree.meta, "RawInline", (r) => r.c[1]);
const headingIds = (tree) => find(tree.blocks, "Header", (h) => h.c[1][0]);

// [what, Markdown, what opening counts, what of Pandoc's reading the kind is about]. Counted: the
// save's reading has lost it. Nothing counted: the save's reading holds it as it was.
const CASES = [
  ["HTML in front matter", '---\nnote: "a <b>bold</b> word"\n---\n\nx', { htmlTag: 2 }, metaHtml],
  ["a list's start number", "3. three\n4. four", { listNumbers: 1 }, numbering],
  ["a list numbered with letters", "a. one\nb. two", { listNumbers: 1 }, numbering],
  ["a list numbered with roman numerals", "i. one\nii. two", { listNumbers: 1 }, numbering],
  ["a list numbered with a parenthesis", "1) one\n2) two", { listNumbers: 1 }, numbering],
  ["lists that stood apart by their style", "1. a\n2. b\n3. c\n\n(1) d\n(2) e", { listNumbers: 1 }, numbering],
  ["lists that stood apart by a comment", "1. a\n2. b\n\n<!-- -->\n\n1. c", { listNumbers: 1, htmlComment: 1 }, numbering],
  ["a list after a paragraph continuing the count", "1. a\n2. b\n\ntext\n\n3. c", { listNumbers: 1 }, numbering],
  ["lists kept: restarted after a paragraph, nested, default markers", "1. a\n2. b\n\ntext\n\n1. c\n\n#. d\n#. e\n\n" +
    "- x\n\n1. y\n    1. z\n    2. w\n2. v", {}, numbering],
  ["table column alignment", "| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |", { tableAlignment: 1 }, alignments],
  ["table without alignment", "| a | b |\n|---|---|\n| 1 | 2 |", {}, alignments],
  ["a header-less table", "+---+---+\n| a | b |\n+---+---+\n| c | d |\n+---+---+", { tableHeader: 1 }, headers],
  ["a header-less table whose first row is empty", "+---+---+\n|   |   |\n+---+---+\n| c | d |\n+---+---+", {}, headers],
  ["a link's title", '[l](http://u.org "Tip") and [r][]\n\n[r]: http://v.org "Ref tip"', { linkTitle: 2 }, titles],
  ["an image's title", '![i](p.png "Tip") in text\n\n![figure](q.png "Figure tip")', { linkTitle: 2 }, titles],
  ["links and figures without titles", "[l](http://u.org) <http://a.org> <a@b.org>\n\n![figure](q.png)", {}, titles],
  ["an image's and a link's attributes", "![i](p.png){width=50%} and [l](http://u.org){.button}", { attributes: 2 }, attributes],
  ["autolinks' classes come back", "<http://a.org> and <a@b.org>", {}, attributes],
  ["a quotation that opens a list item", "- > quoted\n  > more\n\n  after\n\n- next", {}, where("BlockQuote")],
  ["a quotation that opens a numbered item", "1. > quoted\n2. next", {}, where("BlockQuote")],
  ["a table that opens a list item", "-   | a | b |\n    |---|---|\n    | 1 | 2 |\n\n- next", {}, where("Table")],
  ["a list item's second table", "-   | a |\n    |---|\n    | 1 |\n\n    | b |\n    |---|\n    | 2 |\n\n- next",
    { tableTakenOut: 1 }, where("Table")],
  ["a table after a list item's text", "- text\n\n    | a |\n    |---|\n    | 1 |", { tableTakenOut: 1 }, where("Table")],
  ["a table in a quotation and in a note", "> | a |\n> |---|\n> | 1 |\n\nx[^1]\n\n[^1]: n\n\n    | b |\n    |---|\n    | 2 |",
    { tableTakenOut: 2 }, where("Table")],
  ["headings that start with letter-like symbols", "# ℝ and ℚ\n\n# ℤ, ℕ, ℂ\n\n# ℓ-adic ℵ numbers", {}, headingIds],
];

test("each kind that saving would change is kept or counted, and counted exactly when lost", { skip: noPandoc }, () => {
  for (const [what, markdown, counts, probe] of CASES) {
    assert.deepEqual(leftOutOf(markdown), counts, what);
    const told = Object.keys(counts).length > 0;
    for (const [name, options] of SETTINGS) {
      const saved = save(markdown, options);
      const label = `${what} (${name})\n--- x:\n${markdown}\n--- saved:\n${saved}`;
      const [before, after] = [probe(read(markdown)), probe(read(saved))];
      assert.ok(before.length > 0, label);
      if (told) {
        assert.notDeepEqual(after, before, label);
      } else {
        assert.deepEqual(after, before, label);
      }
      // Opening the save tells nothing: nothing more is lost.
      assert.deepEqual(leftOutOf(saved), {}, label);
    }
  }
});

test("a heading that starts with a letter-like symbol counts nothing on its own save", { skip: noPandoc }, () => {
  const markdown = "# ℝ is complete\n\n## ℚ is not\n\n# ℤ ℕ ℂ\n\nText with [a link](#ℝ-is-complete).";
  assert.deepEqual(leftOutOf(markdown), {});
  for (const [name, options] of SETTINGS) {
    const saved = save(markdown, options);
    assert.deepEqual(headingIds(read(saved)), ["ℝ-is-complete", "ℚ-is-not", "ℤ-ℕ-ℂ"], name);
    assert.deepEqual(leftOutOf(saved), {}, name);
    assert.equal(save(saved, options), saved, name);
  }
});
