// Links, image addresses and front matter keep what the user wrote: opening what a save of open(x)
// wrote gives open(x) again, and saving that again writes the same bytes, under the default settings
// and with every setting flipped (reference links among them). Opening is the real Pandoc reader
// ("markdown-smart") and PandocToEditor; saving is the Markdown writer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pandocToEditor } from "../../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { editorToPandoc } from "../../convert/scripts/EditorToPandoc.js";
import { hasPandoc, read, write } from "./pandoc-api.js";

const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

const open = (markdown) => pandocToEditor(read(markdown));
const save = (doc, options) => editorToMarkdown(JSON.stringify(doc), JSON.stringify(options));

const SETTINGS = [
  ["defaults", {}],
  ["reference links", { referenceLinks: true }],
  ["all flipped", { wrap: false, atx: true, referenceLinks: true, pipetables: false, backticks: true, mathSingleDollar: true }],
];

// [what it shows, Markdown as a user or another program wrote it]
const FIXTURES = [
  // Link definitions cut no note and no list item.
  ["link in a note's first paragraph", "a[^1]\n\n[^1]: see [x](http://u.org) here\n\n    second\n\nafter"],
  ["links in a note's further blocks", "x[^1]\n\n[^1]: a [l](http://u.org)\n\n    more [m](http://v.org)\n\n    - item [k](http://k.org)\n\n        deeper\n\n    last\n\nend"],
  ["link in a list item's note", "- a[^1]\n\n    more\n\n- b\n\n[^1]: n [x](http://u.org)\n\n    n2"],
  ["links in list items", "- a [x](http://u.org)\n\n    more [y](http://v.org)\n\n    - nested [z](http://w.org)\n\n        deep\n\n- b"],
  ["link in a term with a note", "T [l](http://u.org)[^1]\n\n:   d [m](http://v.org)\n\n[^1]: n [k](http://k.org)\n\n    n2"],
  // A link in an image's caption is defined where a paragraph after the image would stand.
  ["links in captions", "![A caption with [a link](http://zoo.example) in it](pic.png)\n\n![x [y](http://y.org)](r.png) ![z [w](http://w.org)](s.png)\n\nafter"],
  ["links in captions in a list item and a note", "- a\n\n    ![c [l](http://u.org)](p.png)\n\n- b[^1]\n\n[^1]: n\n\n    ![d [m](http://v.org) *e*](q.png)\n\n    after"],
  // A citation in a link's text stays text with its "@".
  ["handle as a link's text", "[@acdlite](https://github.com/acdlite) and [@a, @b](http://u.org)"],
  ["citations in brackets in a link's text", "[see [@a; @b, p. 3] and -@c](http://u.org) then @d"],
  // Addresses come back as they were read.
  ["image address with escapes of a backslash and a bar", "![f](http://latex.codecogs.com/svg.latex?%5Cleft%20%5C%7C%20v%20%5Cright%20%5C%7C)"],
  ["image addresses with percent signs", "![a](100%.png) ![b](a%2Fb%2541%25zz%20c.png) ![c](a%20b%zz.png) ![d](%C3%A9t%C3%A9.png)"],
  ["image addresses with backslashes and references", "![a](C:\\img\\a.png) ![b](a\\\\.png) ![c](x&amp;amp;y.png)"],
  ["link addresses with backslashes and references", "[a](a\\\\|b\\\\c&amp;amp;x=1&y=2\\\\) [b](<a\\\\)b>) [c](http://x.org/a%2Fb%20c)"],
  // Front matter keeps its Markdown; text shown for editing keeps its "@".
  ["front matter with Markdown in it",
    "---\nabstract: The *main* result is $x^2$, see [here](http://u.org) and `c`.\nlofTitle: |\n  ## Figures\n\n  - a\n  - b\nsubtitle: A \\textbf{bold} one\n---\n\nx"],
  ["front matter with a handle", "---\nauthor: Greg Colvin (@gcolvin)\ntitle: On @doe\nthanks: Thanks to @gcolvin [@doe]\n---\n\nx"],
  ["authors with handles", "---\nauthor:\n- A (@a)\n- B (@b)\n---\n\nx"],
  ["raw TeX in the header", "---\nheader-includes: \\usepackage{xcolor}\n---\n\nx"],
  ["raw TeX lines in the header", "---\nheader-includes:\n- |\n  ```{=latex}\n  \\usepackage{a}\n  ```\n- \\usepackage{b}\n---\n\nx"],
  ["front matter whose markup the editor drops", "---\nnote: ~~gone~~ and <span>x</span>\nmore: |\n  ---\n---\n\nx"],
  ["front matter with a line break", "---\nnote: |-\n  a\\\n  b\n---\n\nx"],
  ["front matter with a map and a list", "---\nnested:\n  key: A *b* c\n  list: [x, \"*y*\", 3]\n---\n\nx"],
  // Notes in values, and a title and authors with more than their text, are kept as read.
  ["notes in front matter", "---\nabstract: The main result^[With a note.] holds.\nthanks: |\n  One^[A *n* with [l](http://u.org)^[inner]] two.\n\n  Three.\n---\n\nx[^1]\n\n[^1]: body"],
  ["a title and authors with Markdown", "---\ntitle: A *title* with $x^2$ math\nauthor:\n- A *b*\n- C\n- D^[n]\n---\n\nx"],
  ["a title with a citation and a note, an author with a link", "---\ntitle: On @doe^[see *x*]\nauthor: '[Ann](http://a.org)'\nsubtitle: S\n---\n\nx"],
];

for (const [name, options] of SETTINGS) {
  test(`links, addresses and front matter: open(save(open(x))) is open(x), save a fixed point: ${name}`, { skip: noPandoc }, () => {
    for (const [what, markdown] of FIXTURES) {
      const opened = open(markdown);
      const saved = save(opened, options);
      const label = `${what}\n--- x:\n${markdown}\n--- saved:\n${saved}`;
      assert.deepEqual(open(saved), opened, label);
      assert.equal(save(open(saved), options), saved, label);
    }
  });
}

// The addresses, the text and the metadata that Pandoc reads from the saved file.
test("what the faults looked like is what now opens", { skip: noPandoc }, () => {
  const blocks = (markdown) => read(markdown).blocks;
  const firstInline = (markdown) => blocks(markdown)[0].c[0];
  const resave = (markdown, options = {}) => save(open(markdown), options);

  // A note's second paragraph stays in the note (it read as a code block after the definition).
  const noted = blocks(resave("a[^1]\n\n[^1]: see [x](http://u.org)\n\n    second", { referenceLinks: true }));
  assert.deepEqual(blocks("a[^1]\n\n[^1]: see [x](http://u.org)\n\n    second"), noted);

  // A link in a caption stays a link: its definition is no code block.
  const captioned = blocks(resave("![A caption with [a link](http://zoo.example) in it](pic.png)", { referenceLinks: true }));
  assert.deepEqual(captioned, blocks("![A caption with [a link](http://zoo.example) in it](pic.png)"));

  // An address Pandoc reads from the saved file is one whose decoding gives the source shown.
  const codecogs = "![f](http://latex.codecogs.com/svg.latex?%5Cleft%20%5C%7C%20v)";
  const address = (markdown) => firstInline(markdown).c[2][0];
  assert.equal(decodeURI(address(resave(codecogs))), "http://latex.codecogs.com/svg.latex?\\left \\| v");
  assert.equal(address(resave(resave(codecogs))), address(resave(codecogs)));
  const link = "[a](a\\\\|b&amp;amp;c)";
  assert.equal(address(resave(link)), address(link));

  // "@" stays in a link's text and in front matter text.
  assert.deepEqual(firstInline(resave("[@acdlite](https://github.com/acdlite)")).c[1], [{ t: "Str", c: "@acdlite" }]);
  const front = resave("---\nauthor: Greg Colvin (@gcolvin)\nabstract: The *main* result is $x^2$.\n---\n\nx");
  assert.match(front, /^author: Greg Colvin \(@gcolvin\)$/m);
  const meta = read(front).meta;
  assert.deepEqual(meta.abstract.c.map((inline) => inline.t), ["Str", "Space", "Emph", "Space", "Str", "Space", "Str", "Space", "Math", "Str"]);

  // Front matter reads back as Pandoc read it: notes in values, a title and authors with markup.
  for (const x of [
    "---\nabstract: The main result^[With a note.] holds.\n---\n\nx",
    "---\ntitle: A *title* with $x^2$ math\nauthor:\n- A *b*\n- C\n- D^[n *m*]\n---\n\nx",
    "---\ntitle: On @doe^[see *x*]\nthanks: |\n  One^[n] two.\n\n  Three.\n---\n\nx",
  ]) {
    assert.deepEqual(read(resave(x, { mathSingleDollar: true })).meta, read(x).meta, x);
  }

  // Text of words alone stays a string in the editor's metadata and is saved as it was.
  const words = "---\nabstract: |\n  One.\n\n  Two.\ncolor: '#ff0000'\nlang: en-US\n---\n\nx\n";
  assert.equal(resave(words), words);
});

// Exporting hands Pandoc the front matter as it was read: raw TeX in the header stays TeX, and
// Markdown in a value is formatted, not printed as it was typed.
test("front matter with Markdown and raw TeX reaches an export as it was read", { skip: noPandoc }, () => {
  const markdown = "---\ntitle: T\nheader-includes: \\newcommand{\\orvelmark}{x}\nabstract: The *main* result is $x^2$.\n---\n\nx";
  for (const doc of [open(markdown), open(save(open(markdown), {}))]) {
    const latex = write(editorToPandoc(doc, {}), "latex", ["--standalone"]);
    assert.match(latex, /^\\newcommand\{\\orvelmark\}\{x\}$/m);
    assert.doesNotMatch(latex, /textbackslash/);
    assert.match(latex, /The \\emph\{main\} result is \\\(x\^2\\\)\./);
  }
});

// A title or author is written as it was read while its block shows the text it was read with, and
// as the text the block shows once the user changed it, for saving and exporting alike.
test("a title and authors keep their markup until the user changes them", { skip: noPandoc }, () => {
  const opened = open("---\ntitle: A *title* with $x^2$\nauthor: [A *b*, C *d*]\nabstract: z\n---\n\nx");
  const title = (text, ...more) => ["title", { level: 0 }, ["plain", text], ...more];
  const author = (text) => ["author", { level: 0 }, ["plain", text]];
  const body = (doc) => doc.slice(2).filter((block) => block[0] !== "title" && block[0] !== "author");
  const edited = (...blocks) => [opened[0], structuredClone(opened[1]), ...blocks, ...body(opened)];
  const cases = [
    ["unchanged", opened, { title: "A *title* with $x^2$", author: ["A *b*", "C *d*"] }],
    ["the title retyped", edited(title("A new title"), author("A b"), author("C d")), { title: "A new title", author: ["A *b*", "C *d*"] }],
    // The formula that the user's formatting left alone stays a formula, saved and exported.
    ["the title formatted", edited(title("A ", ["emph", "title"], ["plain", " with x^2"]), author("A b"), author("C d")), { title: "A *title* with $x^2$", author: ["A *b*", "C *d*"] }],
    ["the first author removed", edited(title("A title with x^2"), author("C d")), { title: "A *title* with $x^2$", author: "C *d*" }],
    ["an author added and one changed", edited(title("A title with x^2"), author("A b"), author("New"), author("C e")), { title: "A *title* with $x^2$", author: ["A *b*", "New", "C e"] }],
    ["title and authors removed", edited(), {}],
  ];
  for (const [what, doc, expected, expectedExport = expected] of cases) {
    const saved = read(save(doc, { mathSingleDollar: true })).meta;
    const exported = read(write(editorToPandoc(structuredClone(doc), {}), "markdown", ["--standalone"])).meta;
    const list = (value) => (value === undefined || value.t !== "MetaList" ? value && [value] : value.c);
    const values = (entry, key) => entry && [].concat(entry).map((text) => read(`---\n${key}: ${JSON.stringify(text)}\n---\n`).meta[key]);
    for (const key of ["title", "author"]) {
      assert.deepEqual(list(saved[key]), values(expected[key], key), `${what}: ${key} saved`);
      assert.deepEqual(list(exported[key]), values(expectedExport[key], key), `${what}: ${key} exported`);
    }
    assert.deepEqual([saved.abstract, exported.abstract], [read("---\nabstract: z\n---\n").meta.abstract, read("---\nabstract: z\n---\n").meta.abstract], what);
  }
});
