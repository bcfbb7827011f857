// Opening and saving keep what the user wrote: for each small document x, opening what a save of
// open(x) wrote gives the same editor document as open(x), and saving that again writes the same
// bytes. Opening is the real Pandoc reader ("markdown-smart") and PandocToEditor; saving is the
// Markdown writer, with the default settings and with every setting flipped.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pandocToEditor } from "../../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { hasPandoc, read } from "./pandoc-api.js";
import { parse, print, printBlocks } from "./fixture.js";
import { toModel } from "../../page/src/editorJson.js";
import { followTargetImpl, insertFootnoteImpl } from "../../page/src/references.js";
import { getTextJsonImpl } from "../../page/src/document.js";
import { checkInvariants } from "./invariants.js";
import { switchSpanType } from "../../page/src/wordStyles.js";

const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

const open = (markdown) => pandocToEditor(read(markdown));
const save = (doc, options) => editorToMarkdown(JSON.stringify(doc), JSON.stringify(options));

const SETTINGS = [
  ["defaults", {}],
  ["all flipped", { wrap: false, atx: true, referenceLinks: true, pipetables: false, backticks: true, mathSingleDollar: true }],
];

const x72 = "x".repeat(72);

// [what it shows, Markdown as a user or another program wrote it]
const FIXTURES = [
  // A line that fills up just before a code span or formula must not break inside it.
  ["code span at a list item's line end", `- ${x72} \`a b\``],
  ["code span at a quotation's line end", `> ${x72} \`0 < byteLength <= 6\``],
  ["code span at a paragraph's line end", `${x72} \`a  b\` and on`],
  ["code span longer than a line", `- see \`${"word ".repeat(20)}end\` here`],
  ["inline math at a list item's line end", `- ${x72} $a + b = c$`],
  ["raw TeX at a line end", `${x72} \\textbf{a b} more`],
  // Elements that the editor drops leave no blanks behind.
  ["image inside a link's text", "[Funding: ![badge](b.svg)](https://e.example/)"],
  ["image starting a link's text", "[![badge](b.svg) Docs](https://e.example/docs)"],
  ["comment at a heading's end", "Title <!-- note -->\n====="],
  ["comment at an ATX heading's start", "## <!-- x --> Usage"],
  ["HTML tag between words", "local <literal> in"],
  ["HTML tags around a word", "a <span>b</span> c and <kbd>Ctrl</kbd> d"],
  ["image between words", "text ![img](x.png) more"],
  ["comment before a citation's end", "see [@doe] <!-- x -->"],
  // An image leaves a table cell with its caption.
  ["image in a table cell", "| a | b |\n|---|---|\n| ![Chrome](c.png) | x |"],
  ["image beside text in a table cell", "| a | b |\n|---|---|\n| y ![Chrome](c.png) | x |"],
  // An inline formula alone in its block stays inline.
  ["inline math alone", "$Id$"],
  ["inline math alone in a list item", "- $x^2$\n- text"],
  ["inline math alone in a quotation", "> $\\alpha$"],
  ["inline math alone in a table cell", "| a | b |\n|---|---|\n| $x$ | y |"],
  ["display math stays a formula", "$$\nx = 1\n$$"],
  ["inline math holding a dollar", "x $$a $ b$$ y"],
  ["empty code span opening a list item", "- ` ` any descendant\n- `~` sibling"],
  // Blanks the user typed on purpose.
  ["two blanks kept as a reference", "a&#32; b"],
  ["link text with blanks at its ends", "x [ a b ](http://u.org) y"],
  ["emphasis beside a link", "*see* [the site](http://u.org) *now*"],
  // A citation directly followed by a note reference, a link or a parenthesis stays a citation.
  ["citation before a note reference", "see [@key6, p. 1]<!-- -->[^9] end\n\n[^9]: The note."],
  ["citations before a note reference", "see [-@a; @b]<!-- -->[^1]\n\n[^1]: n"],
  ["textual citation before a note reference", "@key6 [p. 1]<!-- -->[^9]\n\n[^9]: n"],
  ["citation before a link", "[@doe]<!-- -->[site](http://u.org) and [@doe]<!-- -->(1999)"],
  ["citation before a note reference in a list item", `- ${x72} [@key6, p. 1]<!-- -->[^9]\n\n[^9]: n`],
  // A textual citation directly before a word stays that citation; a key that a bare key cannot
  // hold keeps its braces.
  ["textual citation before a word", "@{doe99}end, @{doe99}.end and @{doe99}-x but @doe99. End\n\n- x @{doe99}end"],
  ["citation keys in braces", "[@{https://greenelab.github.io/meta-review/}] [-@{https://a.org/x/}, p. 2; @{b/}]\n@{https://a.org/x/} [p. 2] @{x:}y and [@{plain}]"],
  // Code spans with a blank between them stay apart.
  ["code spans with a blank between them", "`\"` `<reg>` and *`a` `b`*\n`c`"],
  // An address whose parentheses do not pair up stays whole.
  ["address with a parenthesis that closes none", "[a](<http://x.org/a)b>) and [j](http://x.org/a\\)b) and [k](<http://x.org/(k>)\n\n![i](<a)b.png>)"],
  ["address with parentheses that pair up", "[b](http://x.org/a_(b)) and ![i](a(1).png)"],
  // Text in braces after a link or a code span stays text, not their attributes.
  ["braces after a link, an address and a code span", "[l](http://u.org)\\{.c} `c`\\{.d} <http://a.org>\\{.e} `c`\\{=html} `c`\\{-} [l](u)\\{ k=\"a b\" }"],
  ["braces that are no attributes after a code span", "`c`{number} and `c`{% raw %}"],
  // Addresses side by side stay two addresses.
  ["two addresses on two lines", "See\n<http://a.org>\n<http://b.org>"],
  ["a link and an address", "[a](http://a.org) <http://b.org>"],
  // A textual citation that a line would begin with reads as an example list's marker there.
  ["textual citation in parentheses at a list item's line end", `- ${x72} (@doe) [l](http://u.org)`],
  ["textual citation and a period at a list item's line end", `- ${x72} ab @doe. more`],
  ["textual citation in parentheses opening a paragraph", "\\(@doe) said"],
  ["textual citation and a parenthesis opening a list item", "- @doe\\) said"],
  // A blank after a TeX command's name stays text: read at once, the command would take it (and a star).
  ["raw TeX command before a word", "a \\RequirePDFTeX\nwhich"],
  ["raw TeX command before emphasis", "a \\cmd\n*x* y"],
  ["raw TeX command before a star, brackets, a citation and braces",
    "a \\cmd<!-- -->*x* \\cmd<!-- -->[l](http://u.org) \\cmd<!-- -->[^1] \\cmd<!-- -->[@doe] \\cmd<!-- -->@doe z \\cmd<!-- -->{}\n\n[^1]: n"],
  ["raw TeX command and a blank before a star, brackets, braces and blanks",
    "a \\cmd <!-- -->*x* \\cmd <!-- -->[^1] \\cmd <!-- -->{x} \\cmd &#32;<http://a.org> \\cmd <!-- -->\\\nz\n\n[^1]: n"],
  ["emphasis around raw TeX", 'a "*" b C:\\notes\\plan.md gives C:\\notes\\plan.md* - z'],
  ["raw TeX command before a line break", "a \\cmd<!-- -->\\\nwhich\n\n- a \\cmd<!-- -->\\\n  b \\cmd<!-- -->\\"],
  // Raw TeX over several lines keeps its line ends, without line breaks of the text around them.
  ["raw TeX over two lines", "a \\textbf{a\nb} c\n\n- a \\textbf{a\n  b} c\n\n> a \\textbf{a\n>    b} c\n\n[^1]: x \\textbf{a\n    b}"],
  // What a heading holds stays where the heading stands: inside a quotation, a list item, a definition.
  ["note of a heading inside a quotation", "> # Head ^[inline]\n\nafter"],
  ["image of a heading inside a quotation", "> # Head ![i](p.png)\n\nafter"],
  ["note of a heading opening a list item", "- # Head ^[n]\n- b"],
  ["note of a heading opening a definition", "Term\n\n:   # Head [^1]\n\n[^1]: the note"],
  // Notes of list items stay with their items.
  ["note of a list item", "- a[^1]\n\n[^1]: The note.\n\nafter"],
  ["two-paragraph note of a nested list item", "1. x\n\n    - b[^1]\n\n[^1]: n\n\n    more\n\nafter"],
  // A list item whose first block is a nested list item: its notes and paragraphs stay with it.
  ["note of an item that opens a nested list", "- - b[^1]\n\n      more\n\n[^1]: n\n\n    body\n\nend"],
  ["note of an item three lists deep", "- - - b[^1]\n\n        more\n\n[^1]: n\n\nend"],
  ["note of a definition that opens a list", "x\n\n:   -   w1[^1]\n\n[^1]: w2\n\n    w3\n\nend"],
  // What a note holds besides its first paragraph stays in the note.
  ["note of a quotation with a paragraph, a list and a quotation", "> q[^1]\n\n[^1]: first\n\n    second\n\n    - item\n\n    > qq\n\nafter"],
  ["note of a quotation in a list item", "- item\n\n    > q[^1]\n\n[^1]: first\n\n    1. one\n\n    two\n\nafter"],
  ["note that opens with a nested list", "x[^1]\n\n[^1]:\n    - a\n        - deep\n    - b"],
  ["note that opens with a list item of two paragraphs", "x[^1]\n\n[^1]:\n    - a\n\n        more\n\n    - b\n\nend"],
  // A note inside a note stays a note with its text.
  ["note in a note", "a^[outer ^[inner]]"],
  ["notes three deep beside a note of the text", "a^[x ^[y ^[z]]] b^[w]"],
  ["inner note with code, math, a link, raw TeX and a marker", "a^[x ^[`c]d` $y]$ [l](http://u.org) \\textbf{q} - z]]"],
  ["inner note of a note with further blocks", "a[^1]\n\n[^1]: o ^[i]\n\n    second\n\n    - item\n\nz"],
  ["inner note in a note's second paragraph", "a[^1]\n\n[^1]: o\n\n    p ^[i]\n\nz"],
  ["inner note of a list item's note", "- a^[o ^[i]]\n- b"],
  ["inner note of a quotation's note", "> q^[o ^[i]]\n\nafter"],
  ["inner note after a citation", "[@doe]^[n ^[m]]"],
  ["empty inner note", "a^[o ^[]]"],
  // Definitions stay definitions: after a note of the term, a long term, a term with a line break,
  // a term with a link (a reference link under the alternative settings), and without a term.
  ["note of a term", "term[^1]\n\n:   d\n\n[^1]: n\n\n    n2\n\nafter"],
  ["note of a term inside a list item", "- item\n\n    term[^1]\n\n    :   d\n\n[^1]: n"],
  ["long term", `${"word ".repeat(20)}end\n\n:   d`],
  ["term with a line break", "a<br>b\n\n:   d"],
  ["term with a link", "see [site](http://u.org)\n\n:   d"],
  ["definition without a term after a heading", "# H\n\n<span></span>\n\n:   t\n\n    more"],
  ["definition without a term after a list item", "- item\n\n<span></span>\n\n:   t"],
  ["definition without a term opening the document", "<span></span>\n\n:   t\n\n:   u"],
];

for (const [name, options] of SETTINGS) {
  test(`open(save(open(x))) is open(x) and save is a fixed point: ${name}`, { skip: noPandoc }, () => {
    for (const [what, markdown] of FIXTURES) {
      const opened = open(markdown);
      const saved = save(opened, options);
      const label = `${what}\n--- x:\n${markdown}\n--- saved:\n${saved}`;
      assert.deepEqual(open(saved), opened, label);
      assert.equal(save(open(saved), options), saved, label);
    }
  });
}

test("what the faults looked like is what now opens", { skip: noPandoc }, () => {
  const text = (doc) => JSON.stringify(doc.slice(1));
  const cases = [
    [`- ${x72} \`a b\``, /\["code","a b"\]/],
    ["[Funding: ![badge](b.svg)](https://e.example/)", /\["linktext","Funding:"\]/],
    ["Title <!-- note -->\n=====", /\["heading",\{"level":-6\},\["plain","Title"\]\]/],
    ["local <literal> in", /\["plain","local in"\]/],
    ["| a | b |\n|---|---|\n| ![Chrome](c.png) | x |", /\["image",\{"level":0\},\["url","c.png"\]\],\["definition",\{"level":0\},\["plain","Chrome"\]\]\]$/],
    ["$Id$", /^\[\["para",\{"level":0\},\["math","Id"\]\]\]$/],
    ["<http://a.org> <http://b.org>", /\["url","http:\/\/a.org"\],\["plain"," "\],\["url","http:\/\/b.org"\]/],
    [`- ${x72} (@doe) [l](http://u.org)`, /^\[\["bulleted",\{"level":0\},\["plain","x+ \("\],\["citation","doe",.*\["url","http:\/\/u.org"\]\]\]$/],
    ["a \\cmd\n*x* y", /\["rawtex","\\\\cmd"\],\["plain"," "\],\["emph","x"\]/],
    ["@{doe99}end", /^\[\["para",\{"level":0\},\["citation","doe99",\{"prefix":"","suffix":"","mode":"AuthorInText"\}\],\["plain","end"\]\]\]$/],
    ["[@{https://a.org/x/}]", /\["citation","https:\/\/a.org\/x\/",/],
    ["`\"` `<reg>`", /\["code","\\""\],\["plain"," "\],\["code","<reg>"\]/],
    ["see [@key6, p. 1]<!-- -->[^9]\n\n[^9]: n", /\["citation","key6",\{"prefix":"","suffix":"p. 1","mode":"NormalCitation"\}\],\["noteref","1"\]/],
  ];
  for (const [markdown, pattern] of cases) {
    const reopened = open(save(open(markdown), {}));
    assert.match(text(reopened), pattern, markdown);
  }
  // The saved lines, as a user sees them in the file.
  assert.equal(save(open("$Id$"), {}), "$Id$\n");
  assert.equal(save(open("$Id$ and $$x$$"), {}), "$$Id$$ and $$x$$\n");
  assert.equal(save(open(`- ${x72} \`a b\``), {}), `-   ${x72}\n    \`a b\`\n`);
  assert.equal(save(open("Title <!-- note -->\n====="), {}), "Title\n=====\n");
  assert.equal(save(open("a \\RequirePDFTeX\nwhich"), {}), "a \\RequirePDFTeX&#32;which\n");
  assert.equal(save(open(`- ${x72} (@doe) z`), {}), `-   ${x72} (@doe)\n    z\n`);
  // An empty code span cannot be written: nothing stands for it.
  assert.equal(save(["text", ["para", { level: 0 }, ["plain", "a"], ["code", ""], ["plain", "b"]]], {}), "ab\n");
  // A heading and a table cell are one line: a line end in their raw TeX becomes a blank.
  assert.equal(save(open("# a \\textbf{a\nb} c"), {}), "a \\textbf{a b} c\n================\n");
  assert.equal(save(open("| a |\n|---|\n| \\textbf{a\nb} |"), {}), "| a            |\n|--------------|\n| \\textbf{a b} |\n");
  assert.equal(save(open("see [@key6, p. 1]<!-- -->[^9]\n\n[^9]: n"), {}), "see [@key6, p. 1]<!-- -->[^1]\n\n[^1]: n\n");
  assert.equal(save(open("@{doe99}end [@{https://a.org/x/}] `\"` `<reg>`"), {}), "@{doe99}end [@{https://a.org/x/}] `\"` `<reg>`\n");
});

// Notes as the editor makes them: saved and opened again, each comes back at its place, with the
// blocks after it staying where they were (a list item's paragraph the item's, a note's paragraph
// the note's), and a definition after its term stays a definition.
test("a note the editor inserts comes back where it was inserted", { skip: noPandoc }, () => {
  const follow = (state) => followTargetImpl(state, JSON.stringify({ Type: "note", Target: "1" }));
  // [command, before, after the command]
  const cases = [
    [insertFootnoteImpl, 'Bulleted "a|" / Bulleted "b"', 'Bulleted "a" ref"1" "" / Note2 ref"1" "|" / Bulleted "b"'],
    [insertFootnoteImpl, 'Bulleted "a|" / Plain1 "more" / Bulleted "b"', 'Bulleted "a" ref"1" "" / Note2 ref"1" "|" / Plain1 "more" / Bulleted "b"'],
    [insertFootnoteImpl, 'Numbered "a" / Numbered2 "b|" / Numbered "c"', 'Numbered "a" / Numbered2 "b" ref"1" "" / Note3 ref"1" "|" / Numbered "c"'],
    [insertFootnoteImpl, 'Bulleted "x" / Quotation2 "q|" / Plain1 "p"', 'Bulleted "x" / Quotation2 "q" ref"1" "" / Note2 ref"1" "|" / Plain1 "p"'],
    [insertFootnoteImpl, 'Plain "term|" / Definition "d"', 'Plain "term" ref"1" "" / Note ref"1" "|" / Definition "d"'],
    [insertFootnoteImpl, 'Plain "a" ref"1" "b|" / Note ref"1" "n" / Plain1 "n2" / Plain "z"',
      'Plain "a" ref"1" "b" ref"2" "" / Note ref"1" "n" / Plain1 "n2" / Note ref"2" "|" / Plain "z"'],
    [insertFootnoteImpl, 'Heading "H|" / Bulleted "i"', 'Heading "H" ref"1" "" / Note ref"1" "|" / Bulleted "i"'],
    // A footnote inserted in a note.
    [insertFootnoteImpl, 'Plain "a" ref"1" / Note ref"1" "n|" / Plain "z"', 'Plain "a" ref"1" / Note ref"1" "n" ref"2" "" / Note ref"2" "|" / Plain "z"'],
    [insertFootnoteImpl, 'Plain "a" ref"1" / Note ref"1" "n|" / Plain1 "n2" / Plain "z"',
      'Plain "a" ref"1" / Note ref"1" "n" ref"2" "" / Note ref"2" "|" / Plain1 "n2" / Plain "z"'],
    [insertFootnoteImpl, 'Bulleted "a" ref"1" / Note2 ref"1" "n|" / Bulleted "b"', 'Bulleted "a" ref"1" / Note2 ref"1" "n" ref"2" "" / Note2 ref"2" "|" / Bulleted "b"'],
    [follow, 'Bulleted "a" ref"|1" / Plain1 "more"', 'Bulleted "a" ref"1" / Note2 ref"1" "|" / Plain1 "more"'],
    // A footnote inserted in what a note holds after its first paragraph: a list item, a quotation,
    // the further paragraph of a list item's note. Its note moves with the block that refers to it.
    [insertFootnoteImpl, 'Plain "a" ref"1" / Note ref"1" "n" / Bulleted2 "x|" / Bulleted2 "y" / Plain "z"',
      'Plain "a" ref"1" / Note ref"1" "n" / Bulleted2 "x" ref"2" "" / Note3 ref"2" "|" / Bulleted2 "y" / Plain "z"'],
    [insertFootnoteImpl, 'Plain "a" ref"1" / Note ref"1" "n" / Quotation2 "q|" / Plain "z"',
      'Plain "a" ref"1" / Note ref"1" "n" / Quotation2 "q" ref"2" "" / Note2 ref"2" "|" / Plain "z"'],
    [insertFootnoteImpl, 'Bulleted "a" ref"1" / Note2 ref"1" "n" / Plain2 "p|" / Bulleted "b"',
      'Bulleted "a" ref"1" / Note2 ref"1" "n" / Plain2 "p" ref"2" "" / Note3 ref"2" "|" / Bulleted "b"'],
  ];
  for (const [command, before, after] of cases) {
    const state = command(parse(before));
    checkInvariants(state);
    assert.equal(print(state), after, before);
    const json = JSON.parse(getTextJsonImpl(state));
    for (const [name, options] of SETTINGS) {
      const saved = save(json, options);
      assert.deepEqual(open(saved), json, `${before} (${name})\n--- saved:\n${saved}`);
    }
  }
});

// A footnote inserted in a note's further paragraph stands one level below that paragraph, and
// opens again there (a nested note moves with the paragraph that refers to it), with its reference
// and text where they were.
test("a note inserted in a note's further paragraph comes back where it was, with its text", { skip: noPandoc }, () => {
  const state = insertFootnoteImpl(parse('Plain "a" ref"1" / Note ref"1" "n" / Plain1 "n2|" / Plain "z"'));
  assert.equal(print(state), 'Plain "a" ref"1" / Note ref"1" "n" / Plain1 "n2" ref"2" "" / Note2 ref"2" "|" / Plain "z"');
  const json = JSON.parse(getTextJsonImpl(state));
  for (const [name, options] of SETTINGS) {
    const saved = save(json, options);
    assert.deepEqual(open(saved), json, `${name}\n--- saved:\n${saved}`);
  }
});

// A TeX command the user styles on its own, before text that Pandoc reads as its argument: nothing
// the user did not type is written between them, so the text reads back whole, the argument inside
// the raw TeX, and that is saved again as it is. A command Pandoc takes nothing for stays apart.
test("a TeX command styled on its own keeps the text after it", { skip: noPandoc }, () => {
  const spansText = (doc) => JSON.stringify(doc.slice(1).map((block) => block.slice(2).map((span) => span[1]).join("")));
  // [paragraph with the command selected, what saving writes, the spans it opens as]
  const cases = [
    ['Plain "A ^\\\\emph|{bold} word"', "A \\emph{bold} word", 'Plain "A " tex"\\\\emph{bold}" " word"'],
    ['Plain "A ^\\\\emph| bold"', "A \\emph bold", 'Plain "A " tex"\\\\emph b" "old"'],
    ['Plain "A ^\\\\textbf |*x* y"', "A \\textbf *x\\* y", 'Plain "A " tex"\\\\textbf *x" "* y"'],
    ['Bulleted "^\\\\emph|[x] y"', "-   \\emph[x\\] y", 'Bulleted tex"\\\\emph[" "x] y"'],
    ['Plain "a ^\\\\cmd|{b} c"', "a \\cmd<!-- -->{b} c", 'Plain "a " tex"\\\\cmd" "{b} c"'],
    ['Plain "a ^\\\\cmd| b"', "a \\cmd&#32;b", 'Plain "a " tex"\\\\cmd" " b"'],
  ];
  for (const [before, written, reopened] of cases) {
    const state = switchSpanType(parse(before), "RawTex");
    const json = JSON.parse(getTextJsonImpl(state));
    for (const [name, options] of SETTINGS) {
      const saved = save(json, options);
      const label = `${before} (${name})\n--- saved:\n${saved}`;
      const opened = open(saved);
      assert.equal(spansText(opened), spansText(json), label);
      assert.deepEqual(open(save(opened, options)), opened, label);
      assert.equal(save(opened, options), saved, label);
      if (name === "defaults") {
        assert.equal(saved, written + "\n", label);
        assert.equal(printBlocks(toModel(structuredClone(opened))), reopened, label);
      }
    }
  }
  // Emphasis after such a command: its first mark goes to the command's argument, and its marks read
  // back as text; the second save writes what the first one opens as.
  const json = JSON.parse(getTextJsonImpl(switchSpanType(parse('Plain "A ^\\\\emph|" em"x" " y"'), "RawTex")));
  const saved = save(json, {});
  assert.equal(saved, "A \\emph*x* y\n");
  const opened = open(saved);
  assert.equal(printBlocks(toModel(structuredClone(opened))), 'Plain "A " tex"\\\\emph*x" "* y"');
  assert.deepEqual(open(save(opened, {})), opened);
});
