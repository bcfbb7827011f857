// Formulas in table cells, runs of blanks in image and link addresses, grid tables holding
// characters whose width terminals and Pandoc count differently, and code spans, link addresses and
// math that the editor holds with blanks: opening what one save wrote gives what was open before,
// and saving that again writes the same bytes, under the default settings and under each setting
// that writes these otherwise. Opening is the real Pandoc reader ("markdown-smart") and
// PandocToEditor; saving is the Markdown writer, fed as the editor page feeds it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pandocToEditor } from "../../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { getTextJsonImpl, setTextJsonImpl } from "../../page/src/document.js";
import { hasPandoc, read } from "./pandoc-api.js";

const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

const open = (markdown) => pandocToEditor(read(markdown));
const save = (doc, options) => editorToMarkdown(JSON.stringify(doc), JSON.stringify(options));
// A document as the editor page saves it after loading it (it leaves out spans with empty text).
const page = (doc) => JSON.parse(getTextJsonImpl(setTextJsonImpl(JSON.stringify(doc))));

const SETTINGS = [
  ["defaults", {}],
  ["single-dollar math", { mathSingleDollar: true }],
  ["grid tables", { pipetables: false }],
  ["reference links", { referenceLinks: true }],
  ["all flipped", { wrap: false, atx: true, referenceLinks: true, pipetables: false, backticks: true, mathSingleDollar: true }],
];

const long = "✅ done ⚠️ careful 🚫 no 𝔸 math 👍🏽 fine 漢字 cjk ".repeat(4).trim();

// [what it shows, Markdown as a user or another program wrote it]
const FIXTURES = [
  ["display math alone in table cells", "| Sum | $$\\sum_{i=1}^n i$$ |\n|---|---|\n| $$x  +  y$$ | $$p $ q$$ |"],
  ["display math alone in a grid table cell", "+-----+--------------+\n| a   | $$x^2$$      |\n+-----+--------------+\n| b   | $$\\sum_i i$$ |\n+-----+--------------+"],
  ["display math beside text in a cell", "| a | b |\n|---|---|\n| $$x  y$$ z | $$1 $ 2$$ w |"],
  ["math with runs of blanks or a dollar beside text", "x $$a  +  b$$ y $$p $ q$$ z"],
  ["math with runs of blanks or a dollar alone in its paragraph", "$$a  b$$ <!-- -->\n\n- $$p $ q$$ <!-- -->"],
  ["image addresses with runs of blanks", "![two](<images/a  b.png>) and ![q](http://x.org/?q=a%20%20b)"],
  ["image addresses with runs of blanks beside parentheses and angle brackets",
    "![a](<a  (b.png>) ![b](<a  )b.png>) ![c](a%20%20%3Eb%29.png) ![d](<a.png%20%20>) ![e](<%20%20a.png>)"],
  ["link addresses with runs of blanks", "[two](<images/a  b.png>) [q](http://x.org/?q=a%20%20b) [r](<a  (b>)"],
  ["characters of disputed width in a table",
    "| Status | Feature |\n|---|---|\n| ✅ | done |\n| ⚠️ careful | 🚫 no |\n| 𝔸 | math |\n| 漢字 | cjk |\n| e\u0301 a\u0591 ⌚ 🇫🇷 1️⃣ | 👨‍👩‍👧 🧑‍💻 |"],
  ["long cells of wide characters", `| a | b |\n|---|---|\n| ${long} | x ${long} |`],
  ["empty link address", "[Empty]() and [more]() here"],
];

for (const [name, options] of SETTINGS) {
  test(`cells, addresses, math: open(save(open(x))) is open(x), save a fixed point: ${name}`, { skip: noPandoc }, () => {
    for (const [what, markdown] of FIXTURES) {
      const opened = page(open(markdown));
      const saved = save(opened, options);
      const label = `${what}\n--- x:\n${markdown}\n--- saved:\n${saved}`;
      assert.deepEqual(page(open(saved)), opened, label);
      assert.equal(save(page(open(saved)), options), saved, label);
    }
  });
}

// Documents as the editor holds them, with what opening never gives: code spans with blanks at
// their ends or of blanks only, a link's text without its address, math with runs of blanks. The
// first save is a fixed point, and what it opens as shows the same text.
test("what the editor holds with blanks and without an address: the first save is a fixed point", { skip: noPandoc }, () => {
  const P = (...spans) => ["para", { level: 0 }, ...spans];
  const text = (doc) => doc.slice(1).map((block) => block.slice(2).map((span) => span[1]).join("")).join("\n");
  const cases = [
    ["text", P(["plain", "a "], ["code", " "], ["plain", " b"])],
    ["text", P(["plain", "a"], ["code", "  x "], ["plain", "b"])],
    ["text", P(["code", " lead"], ["plain", " and "], ["code", "trail  "], ["plain", "end"])],
    ["text", P(["plain", "see "], ["linktext", "Empty"], ["plain", " here"])],
    ["text", P(["linktext", "Empty"])],
    ["text", P(["plain", "a "], ["math", "x  +  y"], ["plain", " b"])],
    ["text", P(["math", "x  +  y"])],
    ["text", ["row", { level: 1 }, ["math", "p $ q"]], ["col", { level: 2 }, ["math", "x  y"]]],
  ];
  for (const doc of cases) {
    for (const [name, options] of SETTINGS) {
      const saved = save(doc, options);
      const reopened = page(open(saved));
      const label = `${JSON.stringify(doc)} (${name})\n--- saved:\n${saved}`;
      assert.equal(save(reopened, options), saved, label);
      assert.equal(text(reopened), text(doc), label);
    }
  }
});

// What Pandoc itself reads from the saved file: the formula stays math in its cell, the image's
// address decodes to the one shown, every cell of a grid table reads back whole.
test("what the faults looked like is what Pandoc now reads", { skip: noPandoc }, () => {
  const sum = "| Sum | $$\\sum_{i=1}^n i$$ |\n|---|---|\n| a | b |";
  for (const [, options] of SETTINGS) {
    // The first row is the header, in a grid table as in a pipe table.
    const table = read(save(open(sum), options)).blocks[0];
    assert.deepEqual(table.c[3][1], [{ t: "Plain", c: [{ t: "Math", c: [{ t: "InlineMath" }, "\\sum_{i=1}^n i"] }] }]);
  }
  assert.equal(save(open(sum), {}), "| Sum | $\\sum_{i=1}^n i$ |\n|-----|------------------|\n| a   | b                |\n");

  const image = (markdown) => decodeURI(read(markdown).blocks[0].c[0].c[2][0]);
  for (const address of ["images/a  b.png", "http://x.org/?q=a  b", "a  )b.png", "a  >b).png"]) {
    const doc = ["text", ["image", { level: 0 }, ["url", address]], ["definition", { level: 0 }, ["plain", "two"]]];
    assert.equal(image(save(doc, {})), address);
  }
  assert.equal(save(open("![two](<images/a  b.png>)"), {}), "![two](<images/a  b.png>)\n");

  // Every character from U+00A0 on, in steps, and the characters the fault was seen with, each in a
  // cell of its own between two letters and followed by a cell: Pandoc reads both cells back.
  const samples = ["✅", "⚠️", "🚫", "𝔸", "👍🏽", "🇫🇷", "e\u0301"];
  for (let code = 0xa0; code < 0x32000; code += 89) {
    const c = String.fromCodePoint(code);
    if (!/[\s\p{Cs}\p{Cc}\p{Cn}\p{Co}]/u.test(c) && code !== 0xfeff) samples.push(c);
  }
  const rows = samples.flatMap((c) => [["row", { level: 1 }, ["plain", `a${c}b`]], ["col", { level: 2 }, ["plain", "z"]]]);
  const grid = save(["text", ...rows], { pipetables: false });
  const expected = samples.map((c) => [`a${c}b`, "z"]);
  const plain = (cell) => cell[0].c.map((inline) => (inline.t === "Str" ? inline.c : "?")).join("");
  const gridRows = read(grid).blocks[0].c;
  assert.deepEqual([gridRows[3], ...gridRows[4]].map((row) => row.map(plain)), expected);
  // Wide East Asian characters are written as they were.
  assert.equal(save(open("| 漢字 | x |\n|---|---|\n| a | b |"), { pipetables: false }), "+------+---+\n| 漢字 | x |\n+======+===+\n| a    | b |\n+------+---+\n");
});
