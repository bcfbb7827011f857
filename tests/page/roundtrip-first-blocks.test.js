// Display math, raw TeX, images, tables and code blocks where a paragraph stands in the editor: as
// the first block of a list item, a note or a table cell, or inside a quotation. Each opens as what
// the editor can hold (math and raw TeX as the paragraph's span, an image, a table or a code block
// after an empty item or note, which saving writes in it again, a cell's image, raw TeX or table
// after its table, a quotation's code block beside it), opening what a save wrote gives the same
// document under every setting, and Pandoc reads from the saved file the same math, raw TeX, images,
// tables and code blocks as from the original. Opening is the real Pandoc reader ("markdown-smart") and
// PandocToEditor; saving is the Markdown writer, fed as the editor page feeds it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pandocToEditor } from "../../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { getTextJsonImpl, setTextJsonImpl } from "../../page/src/document.js";
import { hasPandoc, read } from "./pandoc-api.js";
import { checkInvariants } from "./invariants.js";

const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

const open = (markdown) => pandocToEditor(read(markdown));
const save = (doc, options) => editorToMarkdown(JSON.stringify(doc), JSON.stringify(options));
// A document as the editor page saves it after loading it (it leaves out spans with empty text).
const page = (doc) => JSON.parse(getTextJsonImpl(setTextJsonImpl(JSON.stringify(doc))));

const SETTINGS = [
  ["defaults", {}],
  ["grid tables", { pipetables: false }],
  ["all flipped", { wrap: false, atx: true, referenceLinks: true, pipetables: false, backticks: true, mathSingleDollar: true }],
];

const at = (level) => ({ level });
const plain = (text) => ["plain", text];
const para = (...spans) => ["para", at(0), ...spans];
const row = (...spans) => ["row", at(1), ...spans];
const col = (...spans) => ["col", at(2), ...spans];
const table = [row(plain("a")), col(plain("b")), row(plain("c")), col(plain("d"))];
const ref = para(plain("x"), ["noteref", "1"]);
const note = (...spans) => ["note", at(0), ["noteref", "1"], ...spans];
const br = ["break", "\n"];
const tildes = (n) => "~".repeat(n);
const center = ["rawtex", "\\begin{center}\ny\n\\end{center}"];
const image = (level, address, caption) => [["image", at(level), ["url", address]], ["definition", at(level), plain(caption)]];
const grid = (first) => `+${"-".repeat(first.length + 2)}+---+\n| ${first} | b |\n+${"=".repeat(first.length + 2)}+===+\n| ${" ".repeat(first.length)} | d |\n+${"-".repeat(first.length + 2)}+---+`;

// [container and first block, Markdown, the blocks it opens as (the page's form)]
const CASES = [
  ["list item: display math", "- $$a^2 + b^2$$\n- $$\\frac{1}{2} % half\n  + x$$", [["bulleted", at(0), ["math", "a^2 + b^2"]], ["bulleted", at(0), ["math", "\\frac{1}{2} % half\n+ x"]]]],
  ["numbered item: raw TeX", "1. \\begin{center}\n   y\n   \\end{center}", [["numbered", at(0), center]]],
  ["definition: display math", "Term\n\n:   $$x^2$$", [para(plain("Term")), ["definition", at(0), ["math", "x^2"]]]],
  ["list item: image", "- ![Logo](logo.png)\n- b", [["bulleted", at(0)], ...image(1, "logo.png", "Logo"), ["bulleted", at(0), plain("b")]]],
  ["list item: table", "- | a | b |\n  |---|---|\n  | c | d |\n\n  more\n- e", [["bulleted", at(0)], ...table, ["para", at(1), plain("more")], ["bulleted", at(0), plain("e")]]],
  ["list item: table with a link (its definition stays in the item)", "1.  | [a](http://u.org) | b |\n    |---|---|\n\n    more",
    [["numbered", at(0)], row(["linktext", "a"], ["url", "http://u.org"]), col(plain("b")), ["para", at(1), plain("more")]]],
  ["note: display math", "x[^1]\n\n[^1]: $$E = mc^2$$", [ref, note(["math", "E = mc^2"])]],
  ["note: raw TeX", "x[^1]\n\n[^1]: \\begin{center}\n    y\n    \\end{center}", [ref, note(center)]],
  ["note: image", "x[^1]\n\n[^1]: ![A figure](figure.png)", [ref, note(), ...image(1, "figure.png", "A figure")]],
  ["note: table", "x[^1]\n\n[^1]: | a | b |\n    |---|---|\n    | c | d |\n\n    more", [ref, note(), ...table, ["para", at(1), plain("more")]]],
  ["quotation: display math", "> $$e^{i\\pi} + 1 = 0$$", [["quote", at(0), ["math", "e^{i\\pi} + 1 = 0"]]]],
  ["quotation: raw TeX between paragraphs", "> a\n>\n> \\begin{center}\n> y\n> \\end{center}\n>\n> b",
    [["quote", at(0), plain("a")], ["quote", at(0), center], ["quote", at(0), plain("b")]]],
  ["quotation: image", "> ![Cap](i.png)", image(0, "i.png", "Cap")],
  ["quotation: table", "> | a | b |\n> |---|---|\n> | c | d |", table],
  ["quotation: list items opened by an image and a table", "> - ![Cap](i.png)\n> - | a | b |\n>   |---|---|\n>   | c | d |", [...image(0, "i.png", "Cap"), ...table]],
  ["heading: display math", "# $$x^2$$", [["heading", at(-6), ["math", "x^2"]]]],
  ["list item: code block", "- ~~~\n  code *star* line\n  second   spaced\n  ~~~\n- b",
    [["bulleted", at(0)], ["verbatim", at(1), plain("code *star* line"), br, plain("second   spaced")], ["bulleted", at(0), plain("b")]]],
  ["numbered item: code block with a class, then a paragraph", "1.  ~~~ json\n    {\"a\": 1}\n\n      ~~~ in code\n    ~~~\n\n    more",
    [["numbered", at(0)], ["verbatim", { level: 1, classes: ["json"] }, plain('{"a": 1}'), br, br, plain("  ~~~ in code")], ["para", at(1), plain("more")]]],
  ["nested list item: code block", "- a\n\n  - ~~~\n    `x`\n    ~~~", [["bulleted", at(0), plain("a")], ["bulleted", at(1)], ["verbatim", at(2), plain("`x`")]]],
  ["definition: code block", "Term\n\n:   ~~~\n    # not a heading\n    ~~~", [para(plain("Term")), ["definition", at(0)], ["verbatim", at(1), plain("# not a heading")]]],
  ["note: code block", "x[^1]\n\n[^1]: ```json\n    {\"a\": [1, 2]}\n    ```\n\n    more",
    [ref, note(), ["verbatim", { level: 1, classes: ["json"] }, plain('{"a": [1, 2]}')], ["para", at(1), plain("more")]]],
  ["quotation: code block between paragraphs", "> a\n>\n> ~~~\n> *not emphasis*  \n> ~~~\n>\n> b",
    [["quote", at(0), plain("a")], ["verbatim", at(0), plain("*not emphasis*  ")], ["quote", at(0), plain("b")]]],
  ["quotation: list item opened by a code block", "> - ~~~\n>   x\n>   ~~~", [["verbatim", at(0), plain("x")]]],
  ["cell: display math", "| $$x^2$$ | b |\n|---|---|\n| c | d |", [row(["math", "x^2"]), col(plain("b")), row(plain("c")), col(plain("d"))]],
  ["cell: raw TeX", grid("\\begin{x} y \\end{x}"), [row(), col(plain("b")), row(), col(plain("d")), ["rawtex", at(0), plain("\\begin{x} y \\end{x}")]]],
  ["cell: image", "| ![Logo](logo.png) | Orvel |\n|---|---|\n| a | b |",
    [row(), col(plain("Orvel")), row(plain("a")), col(plain("b")), ...image(0, "logo.png", "Logo")]],
  ["cell: table", "+---------------+---+\n| +---+---+     | b |\n| | p | q |     |   |\n| +---+---+     |   |\n+---------------+---+\n| c             | d |\n+---------------+---+",
    [row(), col(plain("b")), row(plain("c")), col(plain("d")), ["para", at(0)], row(plain("p")), col(plain("q"))]],
];

// What Pandoc reads: the text of every formula (its blanks and line ends as single blanks), of all
// raw TeX (block or inline), every image's source and caption, and every table's cells by row (the
// cells' own text, without images and notes in them).
function contents(tree) {
  const found = { math: [], tex: [], images: [], tables: [], code: [] };
  const squeeze = (text) => text.replace(/\s+/g, " ").trim();
  const text = (inlines) =>
    inlines.map((i) => (i.t === "Str" ? i.c : i.t === "Space" || i.t === "SoftBreak" ? " " : ["Emph", "Strong", "Span"].includes(i.t) ? text(i.t === "Span" ? i.c[1] : i.c) : "")).join("");
  const cell = (blocks) => squeeze(blocks.map((b) => (b.t === "Plain" || b.t === "Para" ? text(b.c) : "")).join(" ").replace(/\u00a0/g, " "));
  const walk = (node) => {
    if (Array.isArray(node)) return node.forEach(walk);
    if (node === null || typeof node !== "object") return;
    if (node.t === "Math") found.math.push(squeeze(node.c[1]));
    if ((node.t === "RawBlock" || node.t === "RawInline") && /^(la)?tex$/.test(node.c[0])) found.tex.push(squeeze(node.c[1]));
    if (node.t === "Image") found.images.push([node.c[2][0], text(node.c[1])]);
    if (node.t === "CodeBlock") found.code.push([node.c[0][1], node.c[1]]);
    if (node.t === "Table") {
      const [, , , header, rows] = node.c;
      found.tables.push([header, ...rows].map((r) => r.map(cell)).filter((r) => r.some((c) => c !== "")));
    }
    Object.values(node).forEach(walk);
  };
  walk(tree.blocks);
  return found;
}

test("first blocks of list items, notes, quotations and cells open as what the editor holds", { skip: noPandoc }, () => {
  for (const [what, markdown, blocks] of CASES) {
    assert.deepEqual(page(open(markdown)), ["text", ...blocks], what);
    checkInvariants(setTextJsonImpl(JSON.stringify(open(markdown))));
  }
});

for (const [name, options] of SETTINGS) {
  test(`first blocks: open(save(open(x))) is open(x), and Pandoc reads the same math, raw TeX, images, tables and code: ${name}`, { skip: noPandoc }, () => {
    for (const [what, markdown] of CASES) {
      const opened = page(open(markdown));
      const saved = save(opened, options);
      const label = `${what}\n--- x:\n${markdown}\n--- saved:\n${saved}`;
      assert.deepEqual(page(open(saved)), opened, label);
      assert.deepEqual(contents(read(saved)), contents(read(markdown)), label);
    }
  });
}

// Saved as the user wrote them: no formula or raw TeX as escaped text, an image or a table on its
// item's line.
test("what the faults looked like is what is now saved", { skip: noPandoc }, () => {
  const cases = [
    ["- $$a^2 + b^2$$", "-   $a^2 + b^2$\n"],
    ["[^1]: $$E = mc^2$$\n\nx[^1]", "x[^1]\n\n[^1]: $E = mc^2$\n"],
    ["> $$e^{i\\pi} + 1 = 0$$", ">   $e^{i\\pi} + 1 = 0$\n"],
    ["- \\begin{center}\n  x\n  \\end{center}", "-   \\begin{center}\n    x\n    \\end{center}\n"],
    ["| ![Logo](logo.png) | Orvel |\n|---|---|\n| a | b |", "|   | Orvel |\n|---|-------|\n| a | b     |\n\n![Logo](logo.png)\n"],
    ["x[^1]\n\n[^1]: ![A figure](figure.png)", "x[^1]\n\n[^1]: ![A figure](figure.png)\n"],
    ["> ![Cap](i.png)", "![Cap](i.png)\n"],
    ["1. ![One](1.png)\n2. ![Two](<a b.png>)", "1.  ![One](1.png)\n\n2.  ![Two](a b.png)\n"],
    ["- | a | b |\n  |---|---|\n  | c | d |\n\n  more", "-   | a | b |\n    |---|---|\n    | c | d |\n\n    more\n"],
    ["x[^1]\n\n[^1]: | a |\n    |---|\n    | c |", "x[^1]\n\n[^1]:\n    | a |\n    |---|\n    | c |\n"],
    ["- ~~~\n  code *star* line\n  second   spaced\n  ~~~", `-   ${tildes(76)}\n    code *star* line\n    second   spaced\n    ${tildes(76)}\n`],
    ["x[^1]\n\n[^1]: ```json\n    {}\n    ```", `x[^1]\n\n[^1]:\n    ${tildes(71)} json\n    {}\n    ${tildes(76)}\n`],
  ];
  for (const [markdown, saved] of cases) {
    assert.equal(save(page(open(markdown)), {}), saved, markdown);
  }
  // An empty item followed by an image at its own level keeps them apart: the image is not in it.
  // (A table, which has no level, after an empty item is the table that opened it.)
  const apart = ["text", ["bulleted", at(0)], ["image", at(0), ["url", "p.png"]]];
  assert.equal(save(apart, {}), "-   \u00a0\n\n![](p.png)\n");
  assert.deepEqual(page(open(save(apart, {}))), apart);
});

// A code block that opens a list item is fenced with tildes after the marker whatever the fence
// setting (Pandoc reads backticks there as inline code), and below a marker wider than the item's
// indent (a fence after "100. " reads as text); a note's code keeps the fence setting, below its
// label.
test("code that opens an item or a note is read back as code under every fence and marker", { skip: noPandoc }, () => {
  const code = ["verbatim", { level: 1, classes: ["sh"] }, plain("echo `x` *y*"), br, plain("  done")];
  const items = (count) => Array.from({ length: count - 1 }, (_, i) => ["numbered", at(0), plain(`n${i + 1}`)]);
  const docs = [
    ["bulleted", ["text", ["bulleted", at(0)], code]],
    ["item 100", ["text", ...items(100), ["numbered", at(0)], code, ["para", at(1), plain("more")]]],
    ["note", ["text", para(plain("x"), ["noteref", "1"]), ["note", at(0), ["noteref", "1"]], code]],
  ];
  for (const [what, doc] of docs) {
    for (const options of [{}, { backticks: true }]) {
      const saved = save(doc, options);
      const label = `${what} ${JSON.stringify(options)}\n${saved}`;
      assert.deepEqual(page(open(saved)), doc, label);
      assert.deepEqual(contents(read(saved)).code, [[["sh"], "echo `x` *y*\n  done"]], label);
      assert.equal(saved.includes("```"), what === "note" && options.backticks === true, label);
    }
  }
  assert.match(save(docs[1][1], {}), /\n100\.\n    ~+ sh\n/);
});

// An imported document's code block that opens a table cell follows the table, as the cell's image
// does.
test("a code block that opens a cell follows its table", { skip: noPandoc }, () => {
  const html = "<table><tr><td><pre>x *y*\n  z</pre></td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>";
  const opened = page(pandocToEditor(read(html, "html")));
  assert.deepEqual(opened, ["text", row(), col(plain("b")), row(plain("c")), col(plain("d")), ["verbatim", at(0), plain("x *y*"), br, plain("  z")]]);
  for (const [name, options] of SETTINGS) {
    const saved = save(opened, options);
    assert.deepEqual(page(open(saved)), opened, name);
    assert.deepEqual(contents(read(saved)).code, [[[], "x *y*\n  z"]], name);
  }
});

// Two tables that stood apart stay two: an empty paragraph stands between them in the editor.
test("tables stay as many as they were", { skip: noPandoc }, () => {
  const first = "| a | b |\n|---|---|\n| c | d |";
  const second = "| e | f |\n|---|---|\n| g | h |";
  const cases = [
    ["separated by a blank line", `${first}\n\n${second}`],
    ["standing apart only by captions", `${first}\n\n: One\n\n${second}\n\n: Two`],
    ["one outside a quotation, one in it", `${first}\n\n> ${second.split("\n").join("\n> ")}`],
    ["one ending a list item, one after the list", `- x\n\n  ${first.split("\n").join("\n  ")}\n\n${second}`],
    ["grid tables", "+---+\n| a |\n+===+\n| c |\n+---+\n\n+---+\n| e |\n+===+\n| g |\n+---+"],
  ];
  for (const [what, markdown] of cases) {
    const opened = page(open(markdown));
    const kinds = opened.slice(1).map((block) => block[0]).join(" ");
    assert.match(kinds, /^(bulleted )?row col row col para row col row col$|^row row para row row$/, `${what}: ${kinds}`);
    for (const [name, options] of SETTINGS) {
      const saved = save(opened, options);
      const label = `${what} (${name})\n--- saved:\n${saved}`;
      assert.deepEqual(page(open(saved)), opened, label);
      assert.deepEqual(contents(read(saved)).tables, contents(read(markdown)).tables, label);
    }
  }
});

// A grid table's first row is its header, as in a pipe table; a table of one row and one whose
// first row is empty have none (Pandoc would read no table, or lose the row).
test("grid tables are read back with their header", { skip: noPandoc }, () => {
  const words = (cells) => cells.map((c) => c.map((b) => b.c.map((i) => (i.t === "Str" ? i.c : " ")).join("")).join(" "));
  const cases = [
    [[row(plain("Station")), col(plain("Km")), row(plain("Basel")), col(plain("0")), row(plain("Olten")), col(plain("39"))], ["Station", "Km"], [["Basel", "0"], ["Olten", "39"]]],
    [[row(plain("one")), col(plain("row"))], ["", ""], [["one", "row"]]],
    [[row(), col(), row(plain("a")), col(plain("b"))], ["", ""], [["", ""], ["a", "b"]]],
  ];
  for (const [blocks, header, body] of cases) {
    const saved = save(["text", ...blocks], { pipetables: false });
    const [, , , head, rows] = read(saved).blocks[0].c;
    assert.deepEqual([words(head), rows.map(words)], [header, body], saved);
    assert.deepEqual(page(open(saved)), page(["text", ...blocks]), saved);
  }
});
