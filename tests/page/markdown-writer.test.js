import { test } from "node:test";
import assert from "node:assert/strict";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { displayWidth, widestWord, wrapText } from "../../convert/scripts/wordwrap.js";
import wcwidth from "wcwidth";

// Fixture notation: B(kind, level, ...spans) is a block; a string span is a "plain" span; BR is a
// line break; other spans are written as [kind, text, attributes?]. W(blocks, options) writes.
const BR = ["break", "\n"];
const span = (s) => (typeof s === "string" ? ["plain", s] : s);
const B = (kind, level, ...spans) => [kind, { level }, ...spans.map(span)];
const P = (...spans) => B("para", 0, ...spans);
const RTL = (block) => [block[0], { ...block[1], direction: "rtl" }, ...block.slice(2)];
const W = (blocks, options = {}, head = "text") => editorToMarkdown(JSON.stringify([head, ...blocks]), JSON.stringify(options));
const NBSP = "\u00a0";
const RLM = "\u200f";
const tildes = (n) => "~".repeat(n);

function check(cases) {
  for (const [name, blocks, options, expected] of cases) {
    assert.equal(W(blocks, options), expected, name);
  }
}

test("document: empty paragraphs, metadata, titles and authors", () => {
  check([
    ["empty document", [], {}, ""],
    ["one empty paragraph", [P()], {}, ""],
    ["two empty paragraphs", [P(), P()], {}, `${NBSP}\n\n${NBSP}\n`],
    ["empty paragraph with an empty span", [P(""), P("x")], {}, `${NBSP}\n\nx\n`],
    // A title's text reads back as text: its asterisks are escaped.
    ["title only", [B("title", 0, "My *title*")], {}, "---\ntitle: My \\*title\\*\n---\n"],
    ["one author", [B("author", 0, "Ann")], {}, "---\nauthor: Ann\n---\n"],
    ["three authors, in order", [B("author", 0, "A"), B("author", 0, "B"), B("author", 0, "C")], {}, "---\nauthor:\n  - A\n  - B\n  - C\n---\n"],
    ["last title wins; empty title", [B("title", 0, "One"), B("title", 0)], {}, "---\ntitle: ''\n---\n"],
    ["title and a paragraph", [B("title", 0, "T"), P("body")], {}, "---\ntitle: T\n---\n\nbody\n"],
  ]);
  const withMeta = (meta, ...blocks) => editorToMarkdown(JSON.stringify(["text", meta, ...blocks]), "{}");
  assert.equal(withMeta({ lang: "en", author: "X" }, B("author", 0, "Y"), B("title", 0, "T")), "---\nlang: en\nauthor:\n  - X\n  - 'Y'\ntitle: T\n---\n");
  assert.equal(withMeta({ author: "" }, B("author", 0, "Y")), "---\nauthor: 'Y'\n---\n");
  assert.equal(withMeta({}, P("x")), "x\n", "empty metadata writes no front matter");
  assert.equal(editorToMarkdown(JSON.stringify(["inline", P("a ", ["strong", "b"])]), "{}"), "a **b**\n");
  assert.equal(editorToMarkdown(JSON.stringify(["text", P("x")])), "x\n", "no options means the defaults");
});

test("filling: width 80 by display width, markers, continuation indents, line breaks", () => {
  const letters = Array(100).fill("a").join(" ");
  const line40 = Array(40).fill("a").join(" "); // 79 columns
  const wide = Array(20).fill("漢字漢字").join(" "); // words of 8 columns: 9 to a line
  const wideLine = (n) => Array(n).fill("漢字漢字").join(" ");
  check([
    ["100 one-letter words", [P(letters)], {}, `${line40}\n${line40}\n${Array(20).fill("a").join(" ")}\n`],
    ["no wrap", [P(letters)], { wrap: false }, `${letters}\n`],
    ["wide characters", [P(wide)], {}, `${wideLine(9)}\n${wideLine(9)}\n${wideLine(2)}\n`],
    ["bulleted item at level 1", [B("bulleted", 0, "x"), B("bulleted", 1, letters)], {},
      `-   x\n\n    -   ${Array(36).fill("a").join(" ")}\n        ${Array(36).fill("a").join(" ")}\n        ${Array(28).fill("a").join(" ")}\n`],
    ["quote: every line has the marker", [B("quote", 0, letters)], {},
      `>   ${Array(38).fill("a").join(" ")}\n>   ${Array(38).fill("a").join(" ")}\n>   ${Array(24).fill("a").join(" ")}\n`],
    ["definition", [P("term"), B("definition", 0, "meaning")], {}, "term\n\n~   meaning\n"],
    ["a URL longer than the line stands alone", [P("see ", ["url", "http://example.com/" + "x".repeat(80)], " next")], {},
      `see\n<http://example.com/${"x".repeat(80)}>\nnext\n`],
    ["line break, wrapped", [P("a", BR, "b")], {}, "a  \nb\n"],
    ["line break, not wrapped", [B("bulleted", 0, "a", BR, "b")], { wrap: false }, "-   a  \n    b\n"],
    ["first piece of every hard line measured against the first-line room", [P("r", ["noteref", "1"]), B("note", 0, ["noteref", "1"], "x", BR, line40)], {},
      `r[^1]\n\n[^1]: x  \n${Array(37).fill("a").join(" ")}\na a a\n`],
    ["two breaks in a row keep the empty line inside the paragraph", [P("a", BR, BR, "b")], {}, "a  \n\\\nb\n"],
    ["a break at the start", [B("bulleted", 0, BR, "b")], {}, "-   \\\n    b\n"],
    ["a break at the end", [P("a", BR)], {}, "a\\\n"],
    ["two breaks at the end", [P("a", BR, BR)], { wrap: false }, "a  \n\\\n"],
    ["blanks at line ends, not wrapped", [P("a ", BR, "   ", BR, "b  ")], { wrap: false }, "a  \n&#32;&#32;&#32;  \nb\n"],
    ["a break alone", [P(BR)], {}, "\\\n"],
    ["note", [P("x", ["noteref", "1"]), B("note", 0, ["noteref", "1"], letters)], {},
      `x[^1]\n\n[^1]: ${Array(37).fill("a").join(" ")}\n${Array(40).fill("a").join(" ")}\n${Array(23).fill("a").join(" ")}\n`],
    // Pandoc drops a note that no reference names: its text is written as a paragraph.
    ["note without a label", [B("note", 0, "text")], {}, "text\n"],
    ["note that nothing refers to", [P("x"), B("note", 0, ["noteref", "1"], "text"), B("para", 1, "more")], {}, "x\n\ntext\n\nmore\n"],
  ]);
});

test("definitions: the term is one line before them; without one they get an empty term", () => {
  const letters = Array(100).fill("a").join(" ");
  const note = (level, ...spans) => B("note", level, ["noteref", "1"], ...spans);
  check([
    ["a long term stays on its line", [P(letters), B("definition", 0, "d")], {}, `${letters}\n\n~   d\n`],
    ["a term's line break is an HTML break", [P("a", BR, "b"), B("definition", 0, "d")], { wrap: false }, "a<br>b\n\n~   d\n"],
    ["a list item holding a definition is its term", [B("bulleted", 0, letters), B("definition", 1, "d")], {}, `-   ${letters}\n\n    ~   d\n`],
    ["further definitions need no term", [P("t"), B("definition", 0, "d"), B("definition", 0, "e")], {}, "t\n\n~   d\n\n~   e\n"],
    ["after a heading", [B("heading", -6, "H"), B("definition", 0, "d")], { atx: true }, "# H\n\n<span></span>\n\n~   d\n"],
    ["opening the document", [B("definition", 0, "d")], {}, "<span></span>\n\n~   d\n"],
    ["after a list item of its own level", [B("bulleted", 0, "i"), B("definition", 0, "d")], {}, "-   i\n\n<span></span>\n\n~   d\n"],
    ["after a deeper paragraph", [B("bulleted", 0, "i"), B("para", 1, "t"), B("definition", 0, "d")], {},
      "-   i\n\n    t\n\n<span></span>\n\n~   d\n"],
    ["inside a list item, indented with it", [B("bulleted", 0, "i"), B("quote", 1, "q"), B("definition", 1, "d")], {},
      "-   i\n\n    >   q\n\n    <span></span>\n\n    ~   d\n"],
    // A note of the term, with its further paragraph, and a link definition go before the term.
    ["a term's note", [P("t", ["noteref", "1"]), note(0, "n"), B("para", 1, "n2"), B("definition", 0, "d"), P("z")], {},
      "[^1]: n\n\n    n2\n\nt[^1]\n\n~   d\n\nz\n"],
    ["a term's reference link", [P(["linktext", "a"], ["url", "u"]), B("definition", 0, "d")], { referenceLinks: true }, "[1]: u\n\n[a][1]\n\n~   d\n"],
    ["a note before a paragraph that is no term stays after it", [P("t", ["noteref", "1"]), note(0, "n"), P("d")], {}, "t[^1]\n\n[^1]: n\n\nd\n"],
  ]);
});

// Pandoc reads no note reference inside a note's definition (it stays text and the note it names is
// dropped), but nests inline notes: a note referred to from within a note is written inline.
test("notes in notes: the inner note is written inline at its reference", () => {
  const ref = (label) => ["noteref", label];
  const note = (level, label, ...spans) => B("note", level, ref(label), ...spans);
  check([
    ["a note in a note", [P("a", ref("1")), note(0, "1", "outer ", ref("2")), note(0, "2", "inner")], {}, "a[^1]\n\n[^1]: outer ^[inner]\n"],
    ["three deep, beside a note of the text", [P("a", ref("1"), " b", ref("4")), note(0, "1", "x ", ref("2")), note(0, "2", "y ", ref("3")), note(0, "3", "z"), note(0, "4", "w")], {},
      "a[^1] b[^4]\n\n[^1]: x ^[y ^[z]]\n\n[^4]: w\n"],
    ["escapes and code inside the inner note", [P("a", ref("1")), note(0, "1", "o", ref("2")), note(0, "2", "- [x] ", ["code", "c]d"], " *")], {},
      "a[^1]\n\n[^1]: o^[\\- \\[x\\] `c]d` \\*]\n"],
    ["an empty inner note", [P("a", ref("1")), note(0, "1", "o", ref("2")), note(0, "2")], {}, `a[^1]\n\n[^1]: o^[${NBSP}]\n`],
    ["referred to from the outer note's further paragraph", [P("a", ref("1")), note(0, "1", "o"), B("para", 1, "p", ref("2")), note(1, "2", "i"), P("z")], {},
      "a[^1]\n\n[^1]: o\n\n    p^[i]\n\nz\n"],
    ["in a list item's note", [B("bulleted", 0, "a", ref("1")), note(1, "1", "o", ref("2")), note(1, "2", "i"), B("bulleted", 0, "b")], {},
      "-   a[^1]\n\n    [^1]: o^[i]\n\n-   b\n"],
    // After the note that refers to it, an inner note's further blocks are that note's, as opening
    // places them; standing elsewhere, they join the inline note with line breaks.
    ["further blocks after the outer note stay the outer note's", [P("a", ref("1")), note(0, "1", "o", ref("2")), note(0, "2", "i"), B("para", 1, "p"), B("bulleted", 1, "item"), P("z")], {},
      "a[^1]\n\n[^1]: o^[i]\n\n    p\n\n    -   item\n\nz\n"],
    ["further blocks of an inner note elsewhere join it", [P("a", ref("1")), note(0, "1", "o", ref("2")), P("b"), note(0, "2", "i"), B("para", 1, "p"), B("bulleted", 1, "item"), P("z")], {},
      "a[^1]\n\n[^1]: o^[i  \np  \nitem]\n\nb\n\nz\n"],
    ["also referred to from the text: written inline and kept as a definition", [P("a", ref("1"), ref("2")), note(0, "1", "o", ref("2")), note(0, "2", "i")], {},
      "a[^1][^2]\n\n[^1]: o^[i]\n\n[^2]: i\n"],
    ["a note referring to itself is left as it is", [P("a", ref("1")), note(0, "1", "o", ref("1"))], {}, "a[^1]\n\n[^1]: o[^1]\n"],
    ["notes referring to each other end", [P("a", ref("1")), note(0, "1", "x", ref("2")), note(0, "2", "y", ref("1"))], {}, "a[^1]\n\n[^1]: x^[y^[x[^2]]]\n"],
    ["filled with the note", [P("a", ref("1")), note(0, "1", "o ", ref("2")), note(0, "2", Array(30).fill("word").join(" "))], {},
      `a[^1]\n\n[^1]: o ^[${Array(14).fill("word").join(" ")}\n${Array(16).fill("word").join(" ")}]\n`],
  ]);
});

test("numbering, headings, levels", () => {
  const items = (n) => Array.from({ length: n }, (_, i) => B("numbered", 0, `i${i + 1}`));
  check([
    ["1. to 10.", items(10), {}, Array.from({ length: 10 }, (_, i) => `${i + 1}.${i < 9 ? "  " : " "}i${i + 1}`).join("\n\n") + "\n"],
    ["a paragraph restarts the count", [B("numbered", 0, "a"), B("numbered", 0, "b"), P("p"), B("numbered", 0, "c")], {}, "1.  a\n\n2.  b\n\np\n\n1.  c\n"],
    ["a continuation paragraph does not", [B("numbered", 0, "a"), B("para", 1, "more"), B("numbered", 0, "b")], {}, "1.  a\n\n    more\n\n2.  b\n"],
    ["nested counts restart under a new parent", [B("numbered", 0, "a"), B("numbered", 1, "x"), B("numbered", 1, "y"), B("numbered", 0, "b"), B("numbered", 1, "z")], {},
      "1.  a\n\n    1.  x\n\n    2.  y\n\n2.  b\n\n    1.  z\n"],
    ["deep levels restart too", [B("numbered", 0, "a"), B("numbered", 1, "b"), B("numbered", 2, "c"), B("numbered", 3, "d"), B("numbered", 4, "e"), B("numbered", 4, "f"), P("p"),
      B("bulleted", 0, "a"), B("bulleted", 1, "b"), B("bulleted", 2, "c"), B("bulleted", 3, "d"), B("numbered", 4, "g")], {},
      "1.  a\n\n    1.  b\n\n        1.  c\n\n            1.  d\n\n                1.  e\n\n                2.  f\n\np\n\n-   a\n\n    -   b\n\n        -   c\n\n            -   d\n\n                1.  g\n"],
    ["setext level 1, wide characters count 2", [B("heading", -6, "漢字 x")], {}, "漢字 x\n======\n"],
    ["setext level 2", [B("heading", -5, "Sub")], {}, "Sub\n---\n"],
    ["levels 3 to 6", [B("heading", -4, "a"), B("heading", -3, "b"), B("heading", -2, "c"), B("heading", -1, "d")], {}, "### a\n\n#### b\n\n##### c\n\n###### d\n"],
    ["atx", [B("heading", -6, "a"), B("heading", -5, "b"), B("heading", -1, "c")], { atx: true }, "# a\n\n## b\n\n###### c\n"],
    ["level outside the headings", [B("heading", 0, "a"), B("heading", -9, "b")], { atx: true }, "### a\n\n### b\n"],
    ["line break in a heading", [B("heading", -4, "a", BR, "b")], {}, "### a<br>b\n"],
    ["empty heading", [B("heading", -6)], {}, `${NBSP}\n=\n`],
    ["no block deeper than the paragraph before it", [P("p"), B("para", 2, "q"), B("bulleted", 3, "r"), B("para", 5, "s")], {}, "p\n\nq\n\n-   r\n\n    s\n"],
    ["a heading resets the limit", [B("bulleted", 0, "a"), B("heading", -4, "h"), B("para", 1, "p")], {}, "-   a\n\n### h\n\np\n"],
  ]);
});

test("code, formulas, TeX and YAML blocks", () => {
  check([
    ["level 0 without classes", [B("verbatim", 0, "x = 1", BR, "y")], {}, `${tildes(80)}\nx = 1\ny\n${tildes(80)}\n`],
    ["one class of six characters", [["verbatim", { level: 0, classes: ["python"] }, ["plain", "x"]]], {}, `${tildes(73)} python\nx\n${tildes(80)}\n`],
    ["level 1", [B("bulleted", 0, "a"), B("verbatim", 1, "x", BR, "", BR, "y")], {}, `-   a\n\n    ${tildes(76)}\n    x\n\n    y\n    ${tildes(76)}\n`],
    ["several classes in attribute form", [["verbatim", { level: 0, classes: ["a", "b"] }, ["plain", "x"]]], {}, `${tildes(72)} {.a .b}\nx\n${tildes(80)}\n`],
    ["backticks", [["verbatim", { level: 0, classes: ["js"] }, ["plain", "x"]]], { backticks: true }, "``` js\nx\n```\n"],
    ["backtick fence longer than a fence inside", [B("verbatim", 0, "```", BR, "x", BR, "````")], { backticks: true }, "`````\n```\nx\n````\n`````\n"],
    ["tilde fence longer than a fence inside", [B("verbatim", 0, tildes(85))], {}, `${tildes(86)}\n${tildes(85)}\n${tildes(86)}\n`],
    ["empty code block", [B("verbatim", 0)], {}, `${tildes(80)}\n\n${tildes(80)}\n`],
    ["an indent only at line starts", [B("bulleted", 0, "a"), B("verbatim", 1, "x", ["emph", "y"], BR, "z")], { backticks: true }, "-   a\n\n    ```\n    xy\n    z\n    ```\n"],
    ["formula cleaned", [B("formula", 0, BR, " ", "a", BR, BR, "", BR, "b", BR)], {}, "$$\na\nb\n$$\n"],
    ["formula at level 1", [B("bulleted", 0, "x"), B("formula", 1, "a")], {}, "-   x\n\n    $$\n    a\n    $$\n"],
    ["empty formula", [B("formula", 0, " ")], {}, "$$\n$$\n"],
    ["raw TeX", [B("rawtex", 0, "\\begin{x}", BR, "\\end{x}")], {}, "\\begin{x}\n\\end{x}\n"],
    ["YAML block", [B("yaml", 0, "a: 1", BR, "b: 2")], {}, "---\na: 1\nb: 2\n---\n"],
  ]);
});

test("inline writing: escapes, code, math, citations, links", () => {
  const one = (spans, options = {}) => W([P(...spans)], options).slice(0, -1);
  const cases = [
    // [spans, options, expected]
    [["a\\b *c* `d` $e @f ~g #h"], {}, "a\\\\b \\*c\\* \\`d\\` \\$e \\@f \\~g \\#h"],
    [["&amp; &a&b; & x"], {}, "\\&amp; \\&a&b; & x"],
    [["^ <a> |"], {}, "\\^ \\<a\\> \\|"],
    [["snake_case _x_ (_y_) a_"], {}, "snake_case \\_x\\_ (\\_y_) a\\_"],
    [["[x](y) ![i](p) [z]: w"], {}, "\\[x\\](y) !\\[i\\](p) \\[z\\]: w"],
    [["- not a list"], {}, "\\- not a list"],
    [["+x"], { escape: false }, "\\+x"],
    [["*raw* [x](y) 1. a"], { escape: false }, "*raw* [x](y) 1. a"],
    [["1. one"], {}, "1\\. one"],
    [["2020. A year"], {}, "2020\\. A year"],
    [["(1) a) iv. B) x"], {}, "\\(1) a) iv. B) x"],
    [["iv. x"], {}, "iv\\. x"],
    [["B) x"], {}, "B\\) x"],
    [["1.5 percent 2020.x"], {}, "1.5 percent 2020.x"],
    [["% title"], {}, "\\% title"],
    [[": def"], {}, "\\: def"],
    [["== x"], {}, "\\== x"],
    [["Table: x"], {}, "Table\\: x"],
    [[["noteref", "1"], ": x ", ["linkref", "2"], ":y"], {}, "[^1]\\: x [2]:y"],
    [[["citation", "k"], ":"], {}, "[@k]\\:"],
    [["  two blanks"], {}, "&#32;&#32;two blanks"],
    [["\tx"], {}, "&#9;x"],
    [["a", BR, "  b", BR, "1. c", BR, "---"], { wrap: false }, "a  \n&#32;&#32;b  \n1\\. c  \n\\---"],
    [[["emph", "a*b"], ["strong", "c"]], {}, "*a\\*b***c**"],
    [["x", ["emph", " a "], ["strong", "b "], "c", ["emph", "  "], "d"], {}, "x *a* **b** c &#32;d"],
    [[["code", "a`b"], " ", ["code", "x``y"], " ", ["code", "p"]], {}, "`` a`b `` ``` x``y ``` `p`"],
    // Inline math alone in its block: "$$" would read back as display math, a formula block.
    // Blanks at a math span's ends are written outside it, as for code spans.
    [[["math", " x^2 "]], {}, "&#32;$x^2$"],
    [[" ", ["math", "x"], " "], {}, "&#32;$x$"],
    [[["math", "x"], " and ", ["math", "y"]], {}, "$$x$$ and $$y$$"],
    [[["math", "x"], ["break", "\n"]], {}, "$$x$$\\"],
    [[["math", "x"]], { mathSingleDollar: true }, "$x$"],
    [[["rawtex", "\\cite{a_b}"]], {}, "\\cite{a_b}"],
    [[["citation", "a"], ["citation", "b"]], {}, "[@a; @b]"],
    [[["citation", "a", { mode: "AuthorInText", prefix: "", suffix: "p. 3" }]], {}, "@a [p. 3]"],
    [[["citation", "a", { mode: "SuppressAuthor", prefix: "see", suffix: ", p. 3" }]], {}, "[see -@a, p. 3]"],
    [[["citation", "a", { mode: "NormalCitation", prefix: "", suffix: "ch. 2" }], " ", ["citation", "b"]], {}, "[@a, ch. 2] [@b]"],
    // A bracketed citation directly before "[", "(" or "{" is kept apart by an empty comment.
    [[["citation", "a", { mode: "NormalCitation", prefix: "", suffix: "p. 1" }], ["noteref", "9"]], {}, "[@a, p. 1]<!-- -->[^9]"],
    [[["citation", "a", { mode: "AuthorInText", prefix: "", suffix: "p. 1" }], ["noteref", "9"]], {}, "@a [p. 1]<!-- -->[^9]"],
    [[["citation", "a"], ["linktext", "x"], ["url", "http://x.org/"]], {}, "[@a]<!-- -->[x](http://x.org/)"],
    [[["citation", "a"], "(1999) {x}"], {}, "[@a]<!-- -->(1999) {x}"],
    [[["citation", "a"], "", ["noteref", "9"]], {}, "[@a]<!-- -->[^9]"],
    [[["citation", "a"], ["noteref", "9"]], { escape: false }, "[@a]<!-- -->[^9]"],
    [[["citation", "a"], " ", ["noteref", "9"]], {}, "[@a] [^9]"],
    [[["citation", "a", { mode: "AuthorInText", prefix: "", suffix: "" }], ["noteref", "9"]], {}, "@a[^9]"],
    [[["citation", "a"], ["linktext", " x"], ["url", "http://x.org/"]], {}, "[@a] [x](http://x.org/)"],
    // A key that a bare key cannot hold is written in braces; a textual citation's bare key before
    // text that would go on with it gets them too.
    [[["citation", "https://a.org/x/"], " ", ["citation", "b:", { mode: "SuppressAuthor", prefix: "", suffix: "p. 2" }]], {}, "[@{https://a.org/x/}] [-@{b:}, p. 2]"],
    [[["citation", "a.b-c:d/e_f"], " ", ["citation", "_x"], " ", ["citation", "Müller2000"]], {}, "[@a.b-c:d/e_f] [@_x] [@Müller2000]"],
    [[["citation", "x/", { mode: "AuthorInText", prefix: "", suffix: "p. 1" }]], {}, "@{x/} [p. 1]"],
    [[["citation", "a b"], " ", ["citation", "a}b"], " ", ["citation", "a×b"]], {}, "[@{a b}] [@a}b] [@{a×b}]"],
    [[["citation", "doe99", { mode: "AuthorInText", prefix: "", suffix: "" }], "end ", ["citation", "d", { mode: "AuthorInText", prefix: "", suffix: "" }], ".e"], {}, "@{doe99}end @{d}.e"],
    [[["citation", "d", { mode: "AuthorInText", prefix: "", suffix: "" }], "", "e ", ["citation", "d", { mode: "AuthorInText", prefix: "", suffix: "" }], "://x"], {}, "@{d}e @{d}://x"],
    [["x ", ["citation", "d", { mode: "AuthorInText", prefix: "", suffix: "" }], ". e ", ["citation", "d", { mode: "AuthorInText", prefix: "", suffix: "p" }], "e"], {}, "x @d. e @d [p]e"],
    [[["citation", "d", { mode: "AuthorInText", prefix: "", suffix: "" }], ["emph", "e"], ["citation", "d"], "e"], {}, "@d*e*[@d]e"],
    [[["linktext", "a]b"], ["url", "http://x.org/a_b"]], {}, "[a\\]b](http://x.org/a_b)"],
    [[["url", "http://x.org/"]], {}, "<http://x.org/>"],
    [[["url", "me@example.com"]], {}, "<me@example.com>"],
    [[["url", "notes.txt"]], {}, "[notes.txt](notes.txt)"],
    [[["url", "a_b.txt"]], {}, "[a_b.txt](a_b.txt)"],
    [[["noteref", "2"], ["linkref", "3"]], {}, "[^2][3]"],
    [[["unknown", "*x*"]], {}, "\\*x\\*"],
  ];
  for (const [spans, options, expected] of cases) {
    assert.equal(one(spans, options), expected, JSON.stringify(spans));
  }
});

test("wrapping never starts a line with a block marker", () => {
  const filler = Array(37).fill("a").join(" "); // 73 columns: with " bb" the room of 76 is full
  const cases = [
    // The marker word would start the second line; it stays with the word before it.
    [`${filler} bb 1. c`, `${filler}\nbb 1. c`],
    [`${filler} bb - c`, `${filler}\nbb - c`],
    [`${filler} bb 2020. c`, `${filler}\nbb 2020. c`],
    [`${filler} bb (iv) c`, `${filler}\nbb (iv) c`],
    [`${filler} bb === c`, `${filler}\nbb === c`],
    [`${filler} bb : c`, `${filler}\nbb : c`],
    // Two blanks, which Pandoc would read as one, keep the second as a reference.
    [`${filler} bb  + c`, `${filler} bb\n&#32;+ c`],
    [`${filler} bb 1.x c`, `${filler} bb\n1.x c`],
  ];
  for (const [text, expected] of cases) {
    assert.equal(W([B("bulleted", 0, text)]), `-   ${expected.replace(/\n/g, "\n    ")}\n`, text);
  }
  const filler36 = Array(36).fill("a").join(" ");
  // Code is never broken: a line break in it would read back as a blank and the next line's indent.
  assert.equal(W([B("bulleted", 0, "x ", ["code", `${filler36} bb - c`])]), `-   x\n    \`${filler36} bb - c\`\n`, "inside code too");
});

test("links, reference links and images", () => {
  const link = (label, url) => B("link", 0, ["linkref", label], ["url", url]);
  check([
    ["inline link", [P(["linktext", "site"], ["url", "http://x.org"])], {}, "[site](http://x.org)\n"],
    ["reference link", [P(["linktext", "site"], ["url", "http://x.org"], " and ", ["linktext", "b"], ["url", "b.html"])], { referenceLinks: true },
      "[site][1] and [b][2]\n\n[1]: http://x.org\n\n[2]: b.html\n"],
    ["numbers run through the document", [P(["linktext", "a"], ["url", "u"]), P(["linktext", "b"], ["url", "v"])], { referenceLinks: true },
      "[a][1]\n\n[1]: u\n\n[b][2]\n\n[2]: v\n"],
    ["in a list item the definition is indented", [B("bulleted", 0, ["linktext", "a"], ["url", "u"]), B("bulleted", 0, "b")], { referenceLinks: true },
      "-   [a][1]\n\n    [1]: u\n\n-   b\n"],
    ["in a table the definitions follow the table", [B("row", 1, ["linktext", "a"], ["url", "u"]), B("col", 2, "b"), B("row", 1, "c"), B("col", 2, "d")], { referenceLinks: true },
      "| [a][1] | b |\n|--------|---|\n| c      | d |\n\n[1]: u\n"],
    ["labels in use are skipped", [P(["linktext", "a"], ["linkref", "1"]), link("1", "u"), P(["linktext", "b"], ["url", "v"])], { referenceLinks: true },
      "[a][1]\n\n[1]: u\n\n[b][2]\n\n[2]: v\n"],
    ["a link block", [link("7", "http://x.org")], {}, "[7]: http://x.org\n"],
    ["a link block with more text keeps it", [B("link", 0, ["linkref", "1"], ["url", "u"], "and *more*")], {}, "[1]: u\n\nand \\*more\\*\n"],
    ["a link block without an address", [B("link", 1, ["linkref", "1"], "text")], {}, "text\n"],
    ["a link block holding nothing", [P("x"), B("link", 0, ["linkref", "1"])], {}, "x\n"],
    ["image with caption", [B("image", 0, ["url", "a b.png"]), B("definition", 0, "A *cap*")], {}, "![A \\*cap\\*](a b.png)\n"],
    ["image without caption", [B("bulleted", 0, "x"), B("image", 1, ["url", "p.png"])], {}, "-   x\n\n    ![](p.png)\n"],
  ]);
});

test("tables: pipe and grid", () => {
  const table = [B("row", 1, "a"), B("col", 2, "bb"), B("row", 1, "ccc"), B("col", 2)];
  check([
    ["pipe table of two rows", table, {}, "| a   | bb |\n|-----|----|\n| ccc |    |\n"],
    ["grid table of two rows: the first is its header", table, { pipetables: false }, "+-----+----+\n| a   | bb |\n+=====+====+\n| ccc |    |\n+-----+----+\n"],
    ["one row", [B("row", 1, "x")], {}, "| x |\n|---|\n\n"],
    ["short rows are filled", [B("row", 1, "a"), B("row", 1, "b"), B("col", 2, "c")], {}, "| a |   |\n|---|---|\n| b | c |\n"],
    ["a line break stays in its row", [B("row", 1, "a", BR, "b"), B("col", 2, "c")], {}, "| a<br>b | c |\n|--------|---|\n\n"],
    ["wide characters", [B("row", 1, "漢字"), B("row", 1, "x")], {}, "| 漢字 |\n|------|\n| x    |\n"],
    ["escaped cell text", [B("row", 1, "a|b"), B("col", 2, "- c")], {}, "| a\\|b | \\- c |\n|------|------|\n\n"],
    ["a table ignores direction and level", [RTL(B("row", 3, "a"))], {}, "| a |\n|---|\n\n"],
    // An all-empty header would read as no header at all, and the table would lose its first row.
    ["an empty header holds non-breaking spaces", [B("row", 1), B("col", 2), B("row", 1), B("col", 2)], {}, "| \u00a0 | \u00a0 |\n|---|---|\n|   |   |\n"],
    ["a header with any text is written as it is", [B("row", 1), B("col", 2, "b"), B("row", 1), B("col", 2)], {}, "|   | b |\n|---|---|\n|   |   |\n"],
    // Pandoc reads no grid table of a header alone, and an empty header as none.
    ["a grid table of one row has no header", [B("row", 1, "a"), B("col", 2)], { pipetables: false }, "+---+---+\n| a |   |\n+---+---+\n"],
    ["a grid table's empty first row is no header", [B("row", 1), B("col", 2), B("row", 1, "b"), B("col", 2)], { pipetables: false },
      "+---+---+\n|   |   |\n+---+---+\n| b |   |\n+---+---+\n"],
  ]);
  const long = Array(30).fill("word").join(" "); // 149 columns: 40 in a grid cell
  const rule = `+${"-".repeat(42)}+---+`;
  const cell = (n) => Array(n).fill("word").join(" ").padEnd(40);
  assert.equal(W([B("row", 1, long), B("col", 2, "x")], { pipetables: false }),
    [rule, `| ${cell(8)} | x |`, `| ${cell(8)} |   |`, `| ${cell(8)} |   |`, `| ${cell(6)} |   |`, rule].join("\n") + "\n");
  assert.equal(W([P("before"), B("row", 1, "a"), B("col", 2, "b"), P("after")]), "before\n\n| a | b |\n|---|---|\n\n\nafter\n");
  assert.equal(W([B("col", 2, "orphan cell")]), "orphan cell\n", "a cell without a row is a paragraph");
});

test("right-to-left blocks mark each line after its marker", () => {
  const line16 = Array(16).fill("word").join(" "); // 79 columns
  assert.equal(W([RTL(P(Array(48).fill("word").join(" ")))]), `${RLM}${line16}\n${RLM}${line16}\n${RLM}${line16}\n`);
  check([
    ["bulleted", [RTL(B("bulleted", 0, "a", BR, "b"))], {}, `-   ${RLM}a  \n    ${RLM}b\n`],
    ["setext heading: not the underline", [RTL(B("heading", -6, "h"))], {}, `${RLM}h\n=\n`],
    ["atx heading", [RTL(B("heading", -4, "h"))], {}, `### ${RLM}h\n`],
    ["code: not the fences", [RTL(B("bulleted", 0, "x")), RTL(B("verbatim", 1, "a", BR, "", BR, "b"))], { backticks: true },
      `-   ${RLM}x\n\n    \`\`\`\n    ${RLM}a\n    ${RLM}\n    ${RLM}b\n    \`\`\`\n`],
    ["note", [P("r", ["noteref", "1"]), RTL(B("note", 0, ["noteref", "1"], "n"))], {}, `r[^1]\n\n[^1]: ${RLM}n\n`],
    ["link definitions and images stay unmarked", [RTL(B("link", 0, ["linkref", "1"], ["url", "u"])), RTL(B("image", 0, ["url", "p"]))], {}, "[1]: u\n\n![](p)\n"],
  ]);
});

test("failures: what the writer refuses", () => {
  const refused = [
    ["not JSON", "[", "{}"],
    ["options not JSON", '["text"]', "{wrap}"],
    ["first element", '["para"]', "{}"],
    ["not an array", '{"a":1}', "{}"],
    ["block without attributes", '["text",["para"]]', "{}"],
    ["block attributes not an object", '["text",["para",[]]]', "{}"],
    ["span of one element", '["text",["para",{},["plain"]]]', "{}"],
    ["span of four elements", '["text",["para",{},["plain","a",{},1]]]', "{}"],
    ["span text not a string", '["text",["para",{},["plain",1]]]', "{}"],
    ["image without spans", '["text",["image",{"level":0}]]', "{}"],
    ["image without an address first", '["text",["image",{"level":0},["plain","x"],["url","p"]]]', "{}"],
  ];
  for (const [name, input, options] of refused) {
    assert.throws(() => editorToMarkdown(input, options), Error, name);
  }
});

// Every kind of block and span, at every level, in every option set: nothing but the refusals
// above may throw, and the result always ends with one line feed.
test("failures: nothing else a valid document holds makes the writer throw", () => {
  const blockKinds = ["title", "author", "heading", "para", "bulleted", "numbered", "definition", "quote", "note", "link", "verbatim", "formula", "rawtex", "yaml", "row", "col", "divider"];
  const spanKinds = [["plain", "x y"], BR, ["emph", "*"], ["strong", "_"], ["code", "`"], ["math", "x"], ["rawtex", "\\x"], ["citation", "k"], ["citation", "k", { mode: "AuthorInText", suffix: "s" }],
    ["url", "http://a"], ["linktext", "t"], ["noteref", "1"], ["linkref", "2"], ["other", "o"], ["plain", ""], ["plain", "  1. %"]];
  let seed = 7;
  const next = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
  for (let round = 0; round < 300; round++) {
    const blocks = [];
    for (let b = next(8); b >= 0; b--) {
      const kind = blockKinds[next(blockKinds.length)];
      const attributes = { level: next(9) - 7 + (kind === "heading" ? 0 : 6) };
      if (next(3) === 0) attributes.direction = "rtl";
      if (next(4) === 0) attributes.classes = next(2) ? ["c"] : [];
      const spans = Array.from({ length: next(5) }, () => spanKinds[next(spanKinds.length)]);
      blocks.push([kind, attributes, ...spans]);
      if (next(5) === 0) blocks.push(["image", { level: next(3) }, ["url", "p.png"]], B("definition", 0, "cap"));
    }
    const options = { wrap: !!next(2), atx: !!next(2), referenceLinks: !!next(2), pipetables: !!next(2), backticks: !!next(2), mathSingleDollar: !!next(2), escape: true };
    const meta = next(3) === 0 ? [{ author: next(2) ? "a" : ["a", "b"], n: 1 }] : [];
    const out = editorToMarkdown(JSON.stringify(["text", ...meta, ...blocks]), JSON.stringify(options));
    assert.ok(out === "" || out.endsWith("\n"), JSON.stringify(blocks));
  }
});

// The word wrap as the writer's format defines it, word by word: the oracle for the module, which
// lays lines out with string searches instead.
function wrapByWords(line, firstRoom, contRoom, keep) {
  const words = [];
  for (const token of line.split(" ")) {
    const last = words.findLastIndex((w) => w !== "");
    if (token !== "" && keep && keep(token) && last >= 0) {
      words[last] = [words[last], ...words.slice(last + 1), token].join(" ");
      words.length = last + 1;
    } else {
      words.push(token);
    }
  }
  const lines = [];
  let current = "";
  for (const word of words) {
    const candidate = current === "" ? word : `${current} ${word}`;
    if (current === "" || wcwidth(candidate) <= (lines.length === 0 ? firstRoom : contRoom)) {
      current = candidate;
    } else {
      lines.push(current);
      current = word;
    }
  }
  if (current !== "") lines.push(current);
  return { lines: lines.map((l) => l.replace(/^ +| +$/g, "")), widest: Math.max(0, ...words.map((w) => wcwidth(w))) };
}

test("word wrap: lines and widest words as the word-by-word definition gives them", () => {
  const keep = (word) => word === "-" || /^\d+\.$/.test(word);
  const tokens = ["a", "bb", "ccc", "dddddddd", "-", "1.", "", "", "x-y", "漢字", "e\u0301", "\u200b", "ａ"];
  let seed = 11;
  const next = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
  for (let round = 0; round < 4000; round++) {
    const line = Array.from({ length: next(14) }, () => tokens[next(tokens.length)]).join(" ");
    const [first, cont] = [1 + next(12), 1 + next(12)];
    for (const k of [keep, null]) {
      const expected = wrapByWords(line, first, cont, k);
      const label = JSON.stringify([line, first, cont, !!k]);
      assert.deepEqual(wrapText(line, first, cont, k), [expected.lines], label);
      assert.equal(widestWord(line, k), expected.widest, label);
    }
  }
  assert.deepEqual(wrapText("漢字 ab\ncd ef", 4, 5), [["漢字", "ab"], ["cd", "ef"]], "each hard line starts with the first-line room");
  assert.deepEqual(wrapText(" \n", 4, 4), [[], []]);
});

test("display width: every UTF-16 code unit measures as wcwidth measures it", () => {
  const units = Array.from({ length: 0x10000 }, (_, code) => String.fromCharCode(code));
  for (let code = 0; code < 0x10000; code += 512) {
    const text = units.slice(code, code + 512).join("");
    assert.equal(displayWidth(text), wcwidth(text), `U+${code.toString(16)}`);
  }
  for (let code = 0; code < 0x10000; code++) {
    assert.equal(displayWidth(`a${units[code]}`), 1 + wcwidth(units[code]), `U+${code.toString(16)}`);
  }
  assert.equal(displayWidth("漢字 x"), 6);
});
