import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import convert, { pandocToEditor, pandocJsonToEditor } from "../../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { hasPandoc, read } from "./pandoc-api.js";

const fixtures = new URL("../fixtures/pandoc/", import.meta.url);
const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

// Pandoc API 1.17 trees, written by hand.
const doc = (blocks, meta = {}) => ({ blocks, "pandoc-api-version": [1, 17, 0, 4], meta });
const el = (t, c) => (c === undefined ? { t } : { t, c });
const words = (text) => text.split(/( )/).filter(Boolean).map((w) => (w === " " ? el("Space") : el("Str", w)));
const Para = (...inlines) => el("Para", inlines.flat());
const Plain = (...inlines) => el("Plain", inlines.flat());
const cell = (text) => (text === null ? [] : [Plain(words(text))]);
const Table = (header, rows) => el("Table", [[], header.map(() => el("AlignDefault")), header.map(() => 0), header.map(cell), rows.map((r) => r.map(cell))]);
const MetaInlines = (text) => el("MetaInlines", words(text));

// Editor JSON, as the converter writes it.
const at = (level) => ({ level });
const para = (...spans) => ["para", at(0), ...spans];
const plain = (text) => ["plain", text];
const row = (text) => ["row", at(1), plain(text)];
const col = (text) => ["col", at(2), plain(text)];
const cite = (key, prefix = "", suffix = "", mode = "NormalCitation") => ["citation", key, { prefix, suffix, mode }];

test("Markdown read by Pandoc converts by the block and span tables", { skip: noPandoc }, () => {
  const cases = [
    ["# One", [["heading", at(-6), plain("One")]]],
    ["###### Six", [["heading", at(-1), plain("Six")]]],
    ["$$x = 1$$", [["formula", at(0), plain("x = 1")]]],
    // Display math beside text keeps its line ends.
    ["a $$x\n= 1$$ b", [para(plain("a "), ["math", "x\n= 1"], plain(" b"))]],
    ["<http://x.org> and [http://x.org](http://x.org)", [para(["url", "http://x.org"], plain(" and "), ["url", "http://x.org"])]],
    ["<me@x.org>, [write](mailto:me@x.org)", [para(["url", "me@x.org"], plain(", "), ["linktext", "write"], ["url", "mailto:me@x.org"])]],
    ["[*a* b](u)", [para(["linktext", "a b"], ["url", "u"])]],
    // An empty code span (Pandoc trims a blank one to nothing) leaves nothing behind.
    ["a ` ` b", [para(plain("a b"))]],
    ["- ` ` x", [["bulleted", at(0), plain("x")]]],
    // Code spans join only where they touch: a blank between two stays text.
    ["`\"` `<reg>`", [para(["code", "\""], plain(" "), ["code", "<reg>"])]],
    ["*`a` `b`* and `c`\n`d`", [para(["code", "a"], plain(" "), ["code", "b"], plain(" and "), ["code", "c"], plain(" "), ["code", "d"])]],
    // Addresses side by side stay apart.
    ["<http://a.org>\n<http://b.org><http://c.org>", [para(["url", "http://a.org"], plain(" "), ["url", "http://b.org"], ["url", "http://c.org"])]],
    ["[a](http://a.org) <http://b.org>", [para(["linktext", "a"], ["url", "http://a.org"], plain(" "), ["url", "http://b.org"])]],
    [
      "a^[one] b[^x]\n\n[^x]: two\n\n    more",
      [
        para(plain("a"), ["noteref", "1"], plain(" b"), ["noteref", "2"]),
        ["note", at(0), ["noteref", "1"], plain("one")],
        ["note", at(0), ["noteref", "2"], plain("two")],
        ["para", at(1), plain("more")],
      ],
    ],
    ["- x^[n]", [["bulleted", at(0), plain("x"), ["noteref", "1"]], ["note", at(1), ["noteref", "1"], plain("n")]]],
    // An item that opens a nested list is one item with it: what the nested item held (its note, the
    // note's paragraph, its own further paragraph) comes up one level with it.
    [
      "- - b[^1]\n\n      more\n\n[^1]: n\n\n    body",
      [["bulleted", at(0), plain("b"), ["noteref", "1"]], ["note", at(1), ["noteref", "1"], plain("n")], ["para", at(2), plain("body")], ["para", at(1), plain("more")]],
    ],
    // A quotation's note keeps its further blocks as they are, out of the quotation.
    [
      "> q[^1]\n\n[^1]: n\n\n    - i\n\n    p",
      [["quote", at(0), plain("q"), ["noteref", "1"]], ["note", at(0), ["noteref", "1"], plain("n")], ["bulleted", at(1), plain("i")], ["para", at(1), plain("p")]],
    ],
    // A note that opens with a list item: the item's further paragraph is one level below the note.
    [
      "x[^1]\n\n[^1]:\n    - a\n\n        more\n\n    - b",
      [para(plain("x"), ["noteref", "1"]), ["note", at(0), ["noteref", "1"], plain("a")], ["para", at(1), plain("more")], ["bulleted", at(1), plain("b")]],
    ],
    // A note inside a note stands beside it when its first paragraph refers to it, and one level
    // below a further paragraph or list item that refers to it.
    [
      "x[^1]\n\n[^1]: n^[i]\n\n    p^[j]\n\n    - k^[l]",
      [
        para(plain("x"), ["noteref", "1"]),
        ["note", at(0), ["noteref", "1"], plain("n"), ["noteref", "2"]],
        ["note", at(0), ["noteref", "2"], plain("i")],
        ["para", at(1), plain("p"), ["noteref", "3"]],
        ["note", at(1), ["noteref", "3"], plain("j")],
        ["bulleted", at(1), plain("k"), ["noteref", "4"]],
        ["note", at(2), ["noteref", "4"], plain("l")],
      ],
    ],
    ["# H\n\n<span></span>\n\n:   t", [["heading", at(-6), plain("H")], ["definition", at(0), plain("t")]]],
    ["[@a] [@b]", [para(cite("a"), plain(" "), cite("b"))]],
    ["[see @a, p. 3; -@b]", [para(cite("a", "see", "p. 3"), cite("b", "", "", "SuppressAuthor"))]],
    ["@a says", [para(cite("a", "", "", "AuthorInText"), plain(" says"))]],
    ["\u00a0", [["para", at(0)]]],
    ["a\n\n***\n\n| line\n|  block\n\n<!-- c -->\n\nb", [para(plain("a")), para(plain("b"))]],
    ["\u200fa *\u200fb*", [["para", { level: 0, direction: "rtl" }, plain("a "), ["emph", "b"]]]],
    ["b \u200fa", [para(plain("b \u200fa"))]],
    ["*a b* c *d*", [para(["emph", "a b"], plain(" c "), ["emph", "d"])]],
    ["***a*** **b *c***", [para(["strong", "a b c"])]],
    ["*a **b***", [para(["emph", "a b"])]],
    // Quoted text (the smart reader makes it from straight quotes) is written with curly quotes.
    ["\"q\" and 'r'", [para(plain("\u201cq\u201d and \u2018r\u2019"))], "markdown"],
    ["~~s~~ H~2~O x^2^ [c]{.smallcaps}", [para(plain("s H2O x2 c"))]],
    ["a\\\nb", [para(plain("a"), ["break", "\n"], plain("b"))]],
    ["a <br> b", [para(plain("a "), ["break", "\n"], plain(" b"))]],
    ["a \\emph{b} <b>c</b>", [para(plain("a "), ["rawtex", "\\emph{b}"], plain(" c"))]],
    ["```{.js .x}\n\na\n\n  b\n\n```", [["verbatim", { level: 0, classes: ["js", "x"] }, plain("a"), ["break", "\n"], plain(""), ["break", "\n"], plain("  b")]]],
    ["\\begin{x}\ny\n\\end{x}", [["rawtex", at(0), plain("\\begin{x}"), ["break", "\n"], plain("y"), ["break", "\n"], plain("\\end{x}")]]],
    ["<div>raw</div>", [para(plain("raw"))]],
    [
      "- a\n    - b\n\n    c\n- d",
      [["bulleted", at(0), plain("a")], ["bulleted", at(1), plain("b")], ["para", at(1), plain("c")], ["bulleted", at(0), plain("d")]],
    ],
    ["3. a\n4. b", [["numbered", at(0), plain("a")], ["numbered", at(0), plain("b")]]],
    ["- ![i](p.png)", [["bulleted", at(0)], ["image", at(1), ["url", "p.png"]], ["definition", at(1), plain("i")]]],
    ["T\n:   d1\n\n:   d2", [para(plain("T")), ["definition", at(0), plain("d1")], ["definition", at(0), plain("d2")]]],
    ["> a\n>\n> > b\n>\n> - c", [["quote", at(0), plain("a")], ["quote", at(1), plain("b")], ["quote", at(0), plain("c")]]],
    ["> # H ^[n]", [["quote", at(0), plain("H "), ["noteref", "1"]], ["note", at(0), ["noteref", "1"], plain("n")]]],
    ["> # H\n> ![i](p)", [["quote", at(0), plain("H")], ["image", at(0), ["url", "p"]], ["definition", at(0), plain("i")]]],
    ["![alt *x*](a%20b.png)", [["image", at(0), ["url", "a b.png"]], ["definition", at(0), plain("alt "), ["emph", "x"]]]],
    ["![](a%2Fb%zz.png)", [["image", at(0), ["url", "a%2Fb%zz.png"]]]],
    ["a ![i](p.png) b", [para(plain("a")), ["image", at(0), ["url", "p.png"]], ["definition", at(0), plain("i")], para(plain("b"))]],
    ["[![badge](b.svg)](http://ci)", [para(["url", "http://ci"]), ["image", at(0), ["url", "b.svg"]], ["definition", at(0), plain("badge")]]],
    ["| a | b |\n|---|---|\n| 1 | 2 |", [row("a"), col("b"), row("1"), col("2")]],
    ["|   |   |\n|---|---|\n| 1 | 2 |", [row("1"), col("2")]],
  ];
  for (const [text, blocks, from = "markdown-smart"] of cases) {
    assert.deepEqual(pandocToEditor(read(text, from)), ["text", ...blocks], text);
  }
});

test("metadata: title and authors become blocks, other values keep their type", { skip: noPandoc }, () => {
  const front = (yaml) => `---\n${yaml}\n---\n\nx\n`;
  const title = (text) => ["title", at(0), plain(text)];
  const author = (text) => ["author", at(0), plain(text)];
  const shown = (text, t, ...blocks) => ({ t: "MetaShown", c: [text, { t, c: blocks }] });
  const cases = [
    // A title or author with more than its text keeps the value as read beside the text shown.
    ["title: The *T*", { title: shown("The T", "MetaInlines", para(plain("The "), ["emph", "T"])) }, [title("The T")]],
    ["author: [A, '*B*']", { author: ["A", shown("B", "MetaInlines", para(["emph", "B"]))] }, [author("A"), author("B")]],
    ["author: [A, B, C]\ntitle: T", {}, [title("T"), author("A"), author("B"), author("C")]],
    ["author: Solo", {}, [author("Solo")]],
    ["draft: true\nn: 3\nlist: [a, '']\nmap: {k: v}", { draft: true, n: "3", list: ["a", ""], map: { k: "v" } }, []],
    ["abstract: |\n  one\n\n  two", { abstract: "one\n\ntwo\n" }, []],
    ["abstract: |\n  one", { abstract: "one" }, []],
    ["author:\n- name: A\n  affiliation: U", { author: [{ name: "A", affiliation: "U" }] }, []],
    ["title: T^[a note]", { title: shown("T", "MetaInlines", para(plain("T"), ["noteref", "1"]), ["note", at(0), ["noteref", "1"], plain("a note")]) }, [title("T")]],
    // A note in a value is kept with it.
    ["abstract: A^[n] b.", { abstract: { t: "MetaInlines", c: [para(plain("A"), ["noteref", "1"], plain(" b.")), ["note", at(0), ["noteref", "1"], plain("n")]] } }, []],
  ];
  for (const [yaml, meta, blocks] of cases) {
    assert.deepEqual(pandocToEditor(read(front(yaml))), ["text", meta, ...blocks, para(plain("x"))], yaml);
  }
  assert.deepEqual(pandocToEditor(read("x")), ["text", para(plain("x"))]);
});

test("API 1.17 trees written by hand", () => {
  const cases = [
    ["bare-string constructors", doc([Para(el("Str", "a"), "Space", el("Str", "b"), "LineBreak")]), [para(plain("a b"), ["break", "\n"])]],
    ["no meta at all", { blocks: [Para(words("a"))] }, [para(plain("a"))]],
    ["a paragraph of one blank disappears", doc([Para(el("Space")), Para(words(" "))]), []],
    ["white space only disappears", doc([Para(el("Str", "\u00a0 "))]), []],
    ["NUL characters are removed", doc([Para(el("Str", "a\u0000b")), el("CodeBlock", [["", [], []], "c\u0000d"])]), [para(plain("ab")), ["verbatim", at(0), plain("cd")]]],
    [
      "ragged rows are filled with empty cells",
      doc([Table(["a", "b"], [["1"], ["2", "3", "4"], []])]),
      [row("a"), col("b"), col(""), row("1"), col(""), col(""), row("2"), col("3"), col("4"), row(""), col(""), col("")],
    ],
    ["empty header cells give body rows only", doc([Table([null, null], [["1", null]])]), [row("1"), col("")]],
    // Empty rows keep the table's width, and a header of lone non-breaking spaces is an empty row.
    ["empty rows are as wide as the table", doc([Table([null, null], [[null, null], []])]), [row(""), col(""), row(""), col("")]],
    ["a header of non-breaking spaces is kept empty", doc([Table(["\u00a0", "\u00a0"], [[null, null]])]), [["row", at(1)], ["col", at(2)], row(""), col("")]],
    [
      "blocks beside a cell's paragraph follow the table, also from the header",
      doc([el("Table", [[], [], [], [[Plain(words("h")), el("BulletList", [[Plain(words("x"))]])]], [[[Para(words("c")), el("CodeBlock", [["", [], []], "k"])]]]])]),
      [row("h"), row("c"), ["bulleted", at(0), plain("x")], ["verbatim", at(0), plain("k")]],
    ],
    [
      "a note holding a heading and a table",
      doc([Para(el("Str", "a"), el("Note", [Para(words("n")), el("Header", [2, ["", [], []], words("h")]), Table(["t"], [])]))]),
      [para(plain("a"), ["noteref", "1"]), ["note", at(0), ["noteref", "1"], plain("n")], ["heading", at(-5), plain("h")], row("t")],
    ],
    ["header levels 1, 6 and 7", doc([1, 6, 7].map((n) => el("Header", [n, ["", [], []], words(`h${n}`)]))), [["heading", at(-6), plain("h1")], ["heading", at(-1), plain("h6")], ["heading", at(-1), plain("h7")]]],
    ["an empty note", doc([Para(el("Str", "a"), el("Note", []))]), [para(plain("a"), ["noteref", "1"]), ["note", at(0), ["noteref", "1"]]]],
    ["line blocks and unknown blocks vanish", doc([el("LineBlock", [words("l")]), el("Figure", []), el("Null")]), []],
    ["raw HTML blocks vanish, raw LaTeX stays", doc([el("RawBlock", ["html", "<p>"]), el("RawBlock", ["latex", "\\x"])]), [["rawtex", at(0), plain("\\x")]]],
    ["a display formula's blank lines at both ends go", doc([Para(el("Math", [el("DisplayMath"), "\n\nx\n\n"]))]), [["formula", at(0), plain("x")]]],
  ];
  for (const [name, tree, blocks] of cases) {
    assert.deepEqual(pandocToEditor(tree), ["text", ...blocks], name);
  }
  assert.deepEqual(
    pandocToEditor(doc([Para(words("x"))], { title: MetaInlines("T"), subtitle: el("MetaInlines", []), other: el("Unknown", 1) })),
    ["text", {}, ["title", at(0), plain("T")], para(plain("x"))],
  );
  // A key that names Object.prototype's accessor is an entry like any other.
  const odd = pandocToEditor(doc([], JSON.parse('{"__proto__":{"t":"MetaString","c":"v"}}')));
  assert.deepEqual(Object.keys(odd[1]), ["__proto__"]);
  assert.equal(JSON.stringify(odd), '["text",{"__proto__":"v"}]');
});

test("malformed trees are refused", () => {
  const cases = [
    ["not JSON", "{"],
    ["no blocks", '{"meta":{}}'],
    ["blocks not an array", '{"blocks":{}}'],
    ["an element with three keys", JSON.stringify(doc([Para({ t: "Str", c: "a", x: 1 })]))],
    ["a block with three keys", JSON.stringify(doc([{ t: "Para", c: [], x: 1 }]))],
    ["a math type of neither kind", JSON.stringify(doc([Para(el("Math", [el("OtherMath"), "x"]))]))],
  ];
  for (const [name, input] of cases) {
    assert.throws(() => convert(input, "{}"), undefined, name);
  }
});

test("the text entry point removes NUL characters written as escapes", () => {
  const input = JSON.stringify(doc([Para(el("Str", "a\u0000b"), el("Space"), el("Str", "c"))]));
  assert.ok(input.includes("\\u0000"));
  assert.deepEqual(pandocJsonToEditor(input), ["text", para(plain("ab c"))]);
  assert.equal(convert(input, "{}"), '["text",["para",{"level":0},["plain","ab c"]]]');
});

// Golden editor JSON for whole documents read by Pandoc: every construct, tables of each kind, and
// text beyond ASCII. The goldens were checked by hand against the conversion rules.
for (const name of ["constructs.md", "tables.md", "tables.html", "unicode.md"]) {
  test(`golden: ${name}`, { skip: noPandoc }, () => {
    const from = name.endsWith(".html") ? "html" : "markdown-smart";
    const tree = read(readFileSync(new URL(name, fixtures), "utf8"), from);
    const golden = JSON.parse(readFileSync(new URL(`${name}.editor.json`, fixtures), "utf8"));
    assert.deepEqual(JSON.parse(convert(JSON.stringify(tree), "{}")), golden);
  });
}

// What opening leaves out, counted per kind for the notice that opening gives.
const leftOutOf = (markdown) => {
  const tree = read(markdown);
  const leftOut = {};
  // Counting changes nothing of the conversion.
  assert.deepEqual(pandocToEditor(tree, leftOut), pandocToEditor(tree), markdown);
  return leftOut;
};

test("opening counts what the editor leaves out, per kind", { skip: noPandoc }, () => {
  const cases = [
    // Raw HTML: blocks (Pandoc's pieces of one element count once while nothing kept stands between
    // them), inline tags, comments.
    ['<p align="center">\n  <img src="logo.png" alt="Logo">\n</p>', { htmlBlock: 1, htmlTag: 1 }],
    ["<details>\n<summary>More</summary>\n\nHidden text.\n\n</details>", { htmlBlock: 3 }],
    ["<table>\n<tr><td>x</td></tr>\n</table>\n\n<hr>", { htmlBlock: 2 }],
    ["Press <kbd>Ctrl</kbd>+<kbd>S</kbd>.", { htmlTag: 4 }],
    ["<!-- a comment -->\n\ntext <!-- and one inline --> here", { htmlComment: 2 }],
    ["text `x`{=openxml} here", { raw: 1 }],
    ["a\n\n---\n\nb\n\n* * *\n\nc", { rule: 2 }],
    ["| one\n|   two", { lineBlock: 1 }],
    ["| a | b |\n|---|---|\n| 1 | 2 |\n\n: The caption", { tableCaption: 1 }],
    ['<div align="center">\ntext\n</div>\n\n::: note\nmore\n:::\n\n[marked]{.mark}', { attributes: 3 }],
    // Heading identifiers: only those that reading the saved document would not give again.
    ["# Title {#custom}", { headingId: 1 }],
    ["# Title {#title}", {}],
    ["# Title {.unnumbered}", { attributes: 1 }],
    // Once the first loses its identifier, the second's "b-1" becomes "b": both links go astray.
    ["# A {#b}\n\n# B", { headingId: 2 }],
    // The image leaves the heading, and with it the identifier's first word.
    ["# ![logo](l.png) Project", { headingId: 1 }],
    // A heading in a quotation is saved as the quotation's text.
    ["> # Quoted", { headingId: 1 }],
    // Nothing left out: a <br> is kept as a line break, identifiers made from the text come back.
    ["# Title\n\nText *emph*<br>more, a [link](https://e.org), $x^2$ and a note.^[Note.]\n\n- item\n\n> quote\n\n" +
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n```{=latex}\n\\newpage\n```", {}],
    // Empty comments hold nothing: saving writes them itself after a formula alone in its paragraph
    // and where a link's text must end.
    ["- $$a % c\n  + b$$<!-- -->\n\n[x]<!-- -->[y]", {}],
  ];
  for (const [markdown, expected] of cases) {
    assert.deepEqual(leftOutOf(markdown), expected, markdown);
  }
});

test("a heading identifier counts exactly when the saved document reads back with another", { skip: noPandoc }, () => {
  // Identifiers made from the text: lower case, letters of any script, digits, "_", "-" and ".",
  // nothing before the first letter, repeated ones numbered; explicit ones among them.
  const markdown = [
    "# Hello World", "# Hello World", "# Hello World-1", "# 1. Introduction", "# 🚀 Features ✨",
    "# Über die Straße", "# C++ & C# — a comparison", "# `code` *emph* **strong**",
    "# [Link text](http://x.org) and <http://y.org>", "# 日本語の見出し", "# Привет мир", "# ¿Qué tal?",
    "# Don’t “quote” me", "# $E=mc^2$ formula", "# 123", "# _under_score", "# Dots.in.name",
    "# A note^[note]", "# Arabic مرحبا", "# Hindi नमस्ते दुनिया", "# ไทย ภาษา", "# a<br>b", "# section",
    "## What's new in v2.0?", "# Own {#mine}", "# Same {#same}", "# Introduction", "# Line\\\nbreak",
  ].join("\n\n");
  const headingIds = (tree) => tree.blocks.filter((b) => b.t === "Header").map((b) => b.c[1][0]);
  const before = headingIds(read(markdown));
  const saved = editorToMarkdown(JSON.stringify(pandocToEditor(read(markdown))), "{}");
  const after = headingIds(read(saved));
  assert.equal(after.length, before.length);
  const changed = before.filter((id, i) => id !== after[i]);
  // An explicit identifier goes; a note's label joins the identifier once the note is written as a
  // reference.
  assert.deepEqual(changed, ["a-note", "mine"]);
  assert.deepEqual(leftOutOf(markdown), { headingId: changed.length });
});
