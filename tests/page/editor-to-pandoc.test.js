import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import convert, { editorToPandoc } from "../../convert/scripts/EditorToPandoc.js";
import { pandocToEditor } from "../../convert/scripts/PandocToEditor.js";
import { hasPandoc, read, write } from "./pandoc-api.js";

const fixtures = new URL("../fixtures/pandoc/", import.meta.url);
const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

// Editor JSON builders.
const at = (level) => ({ level });
const plain = (text) => ["plain", text];
const para = (...spans) => ["para", at(0), ...spans];
const block = (kind, level, ...spans) => [kind, at(level), ...spans];

// Pandoc's native text without the white space between tokens, so that layout does not matter.
const squeeze = (text) => text.replace(/"(?:[^"\\]|\\.)*"|\s+/g, (m) => (m[0] === '"' ? m : ""));
const native = (doc, standalone = false) => squeeze(write(convert(JSON.stringify(doc), "{}"), "native", standalone ? ["--standalone"] : []));

const A = '("",[],[])';
const P = (...inlines) => `Para[${inlines.join(",")}]`;
const S = (text) => `Str${JSON.stringify(text)}`;
const citation = (key, mode = "NormalCitation", prefix = "[]", suffix = "[]") =>
  `Citation{citationId=${JSON.stringify(key)},citationPrefix=${prefix},citationSuffix=${suffix},citationMode=${mode},citationNoteNum=0,citationHash=0}`;

test("blocks and spans as Pandoc reads them", { skip: noPandoc }, () => {
  const cases = [
    ["empty document", [], "[]"],
    ["words: two blanks give two spaces, outer blanks stay", [para(plain(" a  b "))], `[${P("Space", S("a"), "Space", "Space", S("b"), "Space")}]`],
    [
      "span kinds",
      [para(["emph", "e f"], ["strong", "s"], ["code", "c"], ["math", "x"], ["rawtex", "\\t"], ["break", "\n"], ["unknown", "u"])],
      `[${P(`Emph[${S("e")},Space,${S("f")}]`, `Strong[${S("s")}]`, `Code${A}"c"`, 'MathInlineMath"x"', 'RawInline(Format"tex")"\\\\t"', "LineBreak")}]`,
    ],
    ["headings", [block("heading", -6, plain("h")), block("heading", -1, plain("g"))], `[Header1${A}[${S("h")}],Header6${A}[${S("g")}]]`],
    [
      "bulleted levels 0, 1, 0",
      [block("bulleted", 0, plain("a")), block("bulleted", 1, plain("b")), block("bulleted", 0, plain("c"))],
      `[BulletList[[${P(S("a"))},BulletList[[${P(S("b"))}]]],[${P(S("c"))}]]]`,
    ],
    ["bulleted level 2 after a paragraph", [para(plain("p")), block("bulleted", 2, plain("x"))], `[${P(S("p"))},BulletList[[BulletList[[BulletList[[${P(S("x"))}]]]]]]]`],
    ["numbered lists start at 1", [block("numbered", 0, plain("a")), block("numbered", 0, plain("b"))], `[OrderedList(1,Decimal,Period)[[${P(S("a"))}],[${P(S("b"))}]]]`],
    ["a list kind change starts a new list", [block("bulleted", 0, plain("a")), block("numbered", 0, plain("b"))], `[BulletList[[${P(S("a"))}]],OrderedList(1,Decimal,Period)[[${P(S("b"))}]]]`],
    ["quotes", [block("quote", 0, plain("a")), block("quote", 1, plain("b"))], `[BlockQuote[${P(S("a"))}],BlockQuote[BlockQuote[${P(S("b"))}]]]`],
    ["a quote of negative level", [block("quote", -7, plain("h"))], `[${P(S("h"))}]`],
    ["image with caption", [block("image", 0, ["url", "a b.png"]), block("definition", 0, plain("the cap"))], `[${P(`Image${A}[${S("the")},Space,${S("cap")}]("a%20b.png","fig:")`)}]`],
    ["a caption one level deeper, as in a list item", [block("image", 0, ["url", "p.png"]), block("definition", 1, plain("cap"))], `[${P(`Image${A}[${S("cap")}]("p.png","fig:")`)}]`],
    ["an image address keeps its escapes", [block("image", 0, ["url", "x%2Fy z.png"])], `[${P(`Image${A}[]("x%2Fy%20z.png","fig:")`)}]`],
    [
      "one definition list of two terms, the last two blocks of the document included",
      [para(plain("T")), block("definition", 0, plain("d")), block("definition", 0, plain("e")), para(plain("U")), block("definition", 0, plain("f"))],
      `[DefinitionList[([${S("T")}],[[${P(S("d"))}],[${P(S("e"))}]]),([${S("U")}],[[${P(S("f"))}]])]]`,
    ],
    ["a definition after a heading keeps its text", [block("heading", -6, plain("H")), block("definition", 0, plain("d"))], `[Header1${A}[${S("H")}],${P(S("d"))}]`],
    [
      "formula, code, raw TeX",
      [block("formula", 0, plain("x"), ["break", "\n"], plain("y")), ["verbatim", { level: 0, classes: ["js"] }, plain("a"), ["break", "\n"], plain("b")], block("rawtex", 0, plain("\\x"))],
      `[${P('MathDisplayMath"\\nx\\ny\\n"')},CodeBlock${A}"a\\nb",RawBlock(Format"latex")"\\\\x"]`,
    ],
    [
      "links: with an address, without, bare, e-mail",
      [para(["linktext", "the site"], ["url", "http://x"], plain(" "), ["linktext", "no"], plain(" "), ["url", "http://y"], plain(" "), ["url", "me@x.org"])],
      `[${P(
        `Link${A}[${S("the")},Space,${S("site")}]("http://x","")`,
        "Space",
        `Link${A}[${S("no")}]("#","")`,
        "Space",
        `Link${A}[${S("http://y")}]("http://y","")`,
        "Space",
        `Link${A}[${S("me@x.org")}]("mailto:me@x.org","")`,
      )}]`,
    ],
    [
      "a reference link takes the address of its link block",
      [para(["linktext", "site"], ["linkref", "1"], ["linktext", "lost"], ["linkref", "2"]), block("link", 0, ["linkref", "1"], ["url", "http://x"])],
      `[${P(`Link${A}[${S("site")}]("http://x","")`, `Link${A}[${S("lost")}]("#","")`)}]`,
    ],
    [
      "adjacent citations are merged; a blank keeps them apart",
      [para(["citation", "a"], ["citation", "b", { prefix: "see", suffix: "p. 3", mode: "AuthorInText" }], plain(" "), ["citation", "c", { mode: "SuppressAuthor" }])],
      `[${P(
        `Cite[${citation("a")},${citation("b", "AuthorInText", `[${S("see")}]`, `[${S("p.")},Space,${S("3")}]`)}][${S("@a")}]`,
        "Space",
        `Cite[${citation("c", "SuppressAuthor")}][${S("@c")}]`,
      )}]`,
    ],
    [
      "notes carry their blocks, nested by level",
      [
        para(plain("a"), ["noteref", "1"], ["noteref", "9"]),
        block("note", 0, ["noteref", "1"], plain("n")),
        block("para", 1, plain("more")),
        block("bulleted", 1, plain("i")),
        block("quote", 1, plain("q")),
        para(plain("b"), ["noteref", "2"]),
        block("note", 0, ["noteref", "2"], plain("m"), ["noteref", "1"]),
        block("note", 0, plain("no label")),
      ],
      `[${P(S("a"), `Note[${P(S("n"))},${P(S("more"))},BulletList[[${P(S("i"))}]],BlockQuote[${P(S("q"))}]]`)},${P(S("b"), `Note[${P(S("m"), `Note[${P(S("n"))},${P(S("more"))},BulletList[[${P(S("i"))}]],BlockQuote[${P(S("q"))}]]`)}]`)}]`,
    ],
    ["kinds that convert to nothing", [block("yaml", 0, plain("a: b")), block("col", 2, plain("c")), block("divider", 0, plain("d")), ["title", at(0)]], "[]"],
  ];
  for (const [name, blocks, expected] of cases) {
    assert.equal(native(["text", ...blocks]), expected, name);
  }
  assert.equal(native(["inline", para(plain("frag"))]), `[${P(S("frag"))}]`, "fragment");
});

test("title, authors and metadata become Pandoc metadata", { skip: noPandoc }, () => {
  const meta = (entries) => `PandocMeta{unMeta=fromList[${entries}]}`;
  const cases = [
    ["one author", [["author", at(0), plain("Ann")]], meta(`("author",MetaString"Ann")`)],
    [
      "three authors and a title, the last title winning",
      [["title", at(0), plain("T1")], ["author", at(0), plain("A")], ["author", at(0), plain("B")], ["title", at(0), plain("T2")], ["author", at(0), plain("C")]],
      meta(`("author",MetaList[MetaString"A",MetaString"B",MetaString"C"]),("title",MetaString"T2")`),
    ],
    [
      "metadata values",
      [{ abstract: "one\n\ntwo", line: "a\nb", flag: false, n: 3, list: ["x", { k: "v" }] }],
      meta(
        `("abstract",MetaBlocks[${P(S("one"))},${P(S("two"))}]),("flag",MetaBoolFalse),("line",MetaBlocks[${P(S("a\nb"))}]),` +
          `("list",MetaList[MetaString"x",MetaMap(fromList[("k",MetaString"v")])]),("n",MetaString"3")`,
      ),
    ],
    ["a title without spans is no title", [{ title: "kept" }, ["title", at(0)]], meta(`("title",MetaString"kept")`)],
  ];
  for (const [name, rest, expected] of cases) {
    assert.equal(native(["text", ...rest], true), `${expected}[]`, name);
  }
});

test("the JSON written: key order, version, nullary constructors, citation hash", () => {
  assert.equal(convert('["text"]', "{}"), '{"blocks":[],"meta":{},"pandoc-api-version":[1,17,3]}');
  const text = convert(JSON.stringify(["text", para(plain("a b"), ["citation", "k"]), block("numbered", 0, plain("n"))]), "{}");
  assert.ok(text.includes('{"t":"Space","c":[]}'), text);
  assert.ok(text.includes('"citationMode":{"t":"NormalCitation","c":[]}'), text);
  assert.ok(text.includes('"citationHash":0'), text);
  assert.ok(text.includes('[1,{"t":"Decimal","c":[]},{"t":"Period","c":[]}]'), text);
  assert.ok(!/"t":"[A-Za-z]+"}/.test(text), "every element carries content");
  assert.equal(convert('["text",{"__proto__":"v"}]', "{}"), '{"blocks":[],"meta":{"__proto__":{"t":"MetaString","c":"v"}},"pandoc-api-version":[1,17,3]}');
});

test("tables: one row per row block, widths from the longest cell texts, short rows filled", () => {
  const row = (text) => block("row", 1, plain(text));
  const col = (text) => block("col", 2, plain(text));
  const cell = (text) => [{ t: "Para", c: [{ t: "Str", c: text }] }];
  const table = (doc) => editorToPandoc(doc).blocks[0];
  assert.deepEqual(table(["text", row("x".repeat(10)), col("y".repeat(30)), row("a"), col("b")]).c, [
    [],
    [{ t: "AlignDefault", c: [] }, { t: "AlignDefault", c: [] }],
    [0.25, 0.75],
    [[], []],
    [
      [cell("x".repeat(10)), cell("y".repeat(30))],
      [cell("a"), cell("b")],
    ],
  ]);
  // A longer second row widens the table; the first row is filled instead of losing a cell.
  const ragged = table(["text", row("a"), row("b"), col("c"), col("d".repeat(50))]).c;
  assert.equal(ragged[1].length, 3);
  assert.deepEqual(ragged[2], [1 / 42, 1 / 42, 40 / 42].map((w) => Math.max(w, 0.1)));
  assert.deepEqual(ragged[4][0], [cell("a"), [], []]);
  assert.deepEqual(ragged[4][1], [cell("b"), cell("c"), cell("d".repeat(50))]);
});

test("tables: with tableHeader the first row is the header row, as a pipe table saves it", { skip: noPandoc }, () => {
  const row = (text) => block("row", 1, plain(text));
  const col = (text) => block("col", 2, plain(text));
  const doc = ["text", row("Name"), col("Size"), row("a"), col("1"), row("b")];
  const html = (options) => write(convert(JSON.stringify(doc), options), "html5");
  const withHeader = html('{"tableHeader":true}');
  assert.match(withHeader, /<thead>\s*<tr[^>]*>\s*<th>(<p>)?Name(<\/p>)?<\/th>\s*<th>(<p>)?Size/, withHeader);
  assert.equal(withHeader.match(/<tbody>[\s\S]*<\/tbody>/)[0].match(/<tr/g).length, 2, withHeader);
  // Without the option (copying, grid-table documents) every row is a body row.
  for (const options of ["{}", '{"tableHeader":false}']) {
    const text = html(options);
    assert.doesNotMatch(text, /<thead>/, text);
    assert.equal(text.match(/<tr/g).length, 3, text);
  }
  // A table of one row is all header; the header row is filled like the others.
  const single = editorToPandoc(["text", row("a"), col("b")], { tableHeader: true }).blocks[0].c;
  assert.deepEqual([single[3].length, single[4].length], [2, 0]);
  const ragged = editorToPandoc(["text", row("a"), row("b"), col("c")], { tableHeader: true }).blocks[0].c;
  assert.equal(ragged[3].length, 2);
});

test("tables are accepted by Pandoc", { skip: noPandoc }, () => {
  const doc = ["text", block("row", 1, plain("a")), block("row", 1, plain("b")), block("col", 2, plain("c")), block("bulleted", 1, plain("in c"))];
  assert.match(native(doc), /^\[Table/);
});

test("malformed input is refused", () => {
  const cases = [
    ["not JSON", "[text"],
    ["a first element of another kind", '["other"]'],
    ["no array", '{"a":1}'],
    ["a null metadata entry", '["text",{"a":null}]'],
    ["a null metadata list element", '["text",{"a":["x",null]}]'],
    ["metadata that is not an object", '["text","meta"]'],
  ];
  for (const [name, input] of cases) {
    assert.throws(() => convert(input, "{}"), undefined, name);
  }
});

// Markdown -> Pandoc -> PandocToEditor -> EditorToPandoc -> Pandoc -> Markdown, and read again:
// the document keeps its text and its metadata.
const textOf = (doc) =>
  doc
    .filter(Array.isArray)
    .map((b) => b.slice(2).map((s) => s[1]).join(""))
    .join(" ")
    .replace(/\s+/g, " ")
    .trim();

for (const name of ["constructs.md", "tables.md", "tables.html", "unicode.md"]) {
  test(`round trip keeps the text: ${name}`, { skip: noPandoc }, () => {
    const first = pandocToEditor(read(readFileSync(new URL(name, fixtures), "utf8"), name.endsWith(".html") ? "html" : "markdown-smart"));
    const markdown = write(convert(JSON.stringify(first), "{}"), "markdown-smart", ["--standalone"]);
    const second = pandocToEditor(read(markdown));
    assert.equal(textOf(second), textOf(first));
    assert.ok(textOf(first).length > 100);
    assert.deepEqual(Array.isArray(second[1]) ? {} : second[1], Array.isArray(first[1]) ? {} : first[1]);
  });
}
