import { test } from "node:test";
import assert from "node:assert/strict";
import { Block, Immutable, Span, State } from "../../page/src/model.js";
import { fromModel, toModel } from "../../page/src/editorJson.js";
import { getTextJsonImpl, setTextJsonImpl } from "../../page/src/document.js";
import { parse, parseBlocks, print, printBlocks } from "./fixture.js";
import { checkInvariants } from "./invariants.js";

// Reads editor JSON text with toModel; the blocks in fixture notation (no Final block).
const read = (json) => printBlocks(toModel(JSON.parse(json)));
// Writes the blocks of a fixture (taken as written, no Final block) with fromModel.
const write = (fixture) => JSON.stringify(fromModel(parseBlocks(fixture)));

// One document with every block and span kind, both directions, classes, citation attributes with
// and without an attribute object, metadata, and a reference link.
const richJson =
  '["text",{"bibliography":"refs.bib","csl":"apa.csl"},' +
  '["title",{"level":0},["plain","On Things"]],' +
  '["author",{"level":0},["plain","A. Writer"]],' +
  '["heading",{"level":-6},["plain","Intro"]],' +
  '["heading",{"level":-1,"direction":"rtl"},["plain","שלום עולם"]],' +
  '["para",{"level":0},["plain","Some "],["emph","emph"],["plain"," and "],["strong","strong"],["plain"," "],' +
  '["code","x = 1"],["plain"," "],["math","a^2"],["plain"," "],["rawtex","\\\\LaTeX"],["break","\\n"],' +
  '["citation","doe99",{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"}],["plain"," "],["citation","roe02"],' +
  '["plain"," "],["url","http://example.com"],["plain"," "],["linktext","a link"],["url","http://example.org"],' +
  '["plain"," and "],["linktext","a ref"],["linkref","1"],["plain","."],["noteref","2"]],' +
  '["para",{"level":1},["plain","continued"]],' +
  '["bulleted",{"level":0},["plain","item"]],' +
  '["numbered",{"level":1},["plain","sub"]],' +
  '["definition",{"level":0},["plain","def"]],' +
  '["quote",{"level":0,"direction":"rtl"},["plain","quoted"]],' +
  '["verbatim",{"level":0,"classes":["haskell","numberLines"]},["plain","main = do"],["break","\\n"],["plain","  print 1"]],' +
  '["formula",{"level":0},["plain","E = mc^2"]],' +
  '["rawtex",{"level":0},["plain","\\\\newpage"]],' +
  '["yaml",{"level":0},["plain","key: value"]],' +
  '["image",{"level":0},["url","pic.png"]],' +
  '["definition",{"level":0},["plain","caption"]],' +
  '["row",{"level":1},["plain","a"]],["col",{"level":2},["plain","b"]],' +
  '["row",{"level":1},["plain","c"]],["col",{"level":2}],' +
  '["para",{"level":0}],' +
  '["note",{"level":0},["noteref","2"],["plain","A footnote."]],' +
  '["link",{"level":0},["linkref","1"],["url","http://example.net"]]]';

const richFixture =
  '{"bibliography":"refs.bib","csl":"apa.csl"} Title "|On Things" / Author "A. Writer" / Heading "Intro" / ' +
  'Heading5 rtl "שלום עולם" / ' +
  'Plain "Some " em"emph" " and " strong"strong" " " code"x = 1" " " math"a\\^2" " " tex"\\\\LaTeX" br ' +
  'cite"doe99"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"} " " cite"roe02" " " url"http://example.com" " " ' +
  'link"a link" url"http://example.org" " and " link"a ref" ref"1" "." ref"2" / ' +
  'Plain1 "continued" / Bulleted "item" / Numbered2 "sub" / Definition "def" / Quotation rtl "quoted" / ' +
  'Code .haskell .numberLines "main = do" br "  print 1" / Formula "E = mc\\^2" / RawTex "\\\\newpage" / ' +
  'Yaml "key: value" / Image url"pic.png" / Definition "caption" / ' +
  'Row "a" / Cell0 "b" / Row "c" / Cell0 / Plain / Note ref"2" "A footnote." / Note ref"1" url"http://example.net"';

test("a rich document survives reading and writing byte for byte", () => {
  const doc = JSON.parse(richJson);
  const metadata = doc[1];
  const blocks = toModel(doc);
  const written = fromModel(blocks);
  written.splice(1, 0, metadata);
  assert.equal(JSON.stringify(written), richJson);

  // the same through load and save, and as the fixture notation
  const state = setTextJsonImpl(richJson);
  checkInvariants(state, { skip: ["levels"] }); // loaded rows and cells have level 0
  assert.equal(print(state), richFixture);
  assert.equal(getTextJsonImpl(state), richJson);
  assert.equal(getTextJsonImpl(parse(richFixture)), richJson);
});

test("block kinds and levels, read and written", () => {
  // JSON block, as read (fixture), as written again
  const cases = [
    ['["title",{"level":0}]', "Title", '["title",{"level":0}]'],
    ['["title",{"level":3}]', "Title3", '["title",{"level":0}]'],
    ['["author",{"level":0}]', "Author", '["author",{"level":0}]'],
    ['["heading",{"level":-6}]', "Heading", '["heading",{"level":-6}]'],
    ['["heading",{"level":-1}]', "Heading5", '["heading",{"level":-1}]'],
    ['["heading",{"level":0}]', "Heading6", '["heading",{"level":0}]'], // levels are not clamped
    ['["para",{"level":2}]', "Plain2", '["para",{"level":2}]'],
    ['["para",{"level":-3}]', "Plain-3", '["para",{"level":-3}]'],
    ['["bulleted",{"level":0}]', "Bulleted", '["bulleted",{"level":0}]'],
    ['["numbered",{"level":4}]', "Numbered5", '["numbered",{"level":4}]'],
    ['["definition",{"level":0}]', "Definition", '["definition",{"level":0}]'],
    ['["quote",{"level":1}]', "Quotation2", '["quote",{"level":1}]'],
    ['["note",{"level":0},["noteref","1"]]', 'Note ref"1"', '["note",{"level":0},["noteref","1"]]'],
    ['["link",{"level":0},["linkref","1"]]', 'Note ref"1"', '["note",{"level":0},["noteref","1"]]'],
    ['["verbatim",{"level":1}]', "Code1", '["verbatim",{"level":1}]'],
    ['["formula",{"level":0}]', "Formula", '["formula",{"level":0}]'],
    ['["rawtex",{"level":0}]', "RawTex", '["rawtex",{"level":0}]'],
    ['["yaml",{"level":0}]', "Yaml", '["yaml",{"level":0}]'],
    ['["image",{"level":2},["url","a.png"]]', 'Image2 url"a.png"', '["image",{"level":2},["url","a.png"]]'],
    ['["row",{"level":3}]', "Row", '["row",{"level":1}]'],
    ['["col",{"level":2}]', "Cell0", '["col",{"level":2}]'],
    ['["bulleted",{}]', "Bulleted", '["bulleted",{"level":0}]'],
    ['["bulleted",{"level":null}]', "Bulleted", '["bulleted",{"level":0}]'],
    ['["divider",{"level":2}]', "Plain2", '["para",{"level":2}]'],
    ['["Para",{"level":0}]', "Plain", '["para",{"level":0}]'],
    ['["constructor",{"level":1}]', "Plain1", '["para",{"level":1}]'],
    ['["__proto__",{"level":0}]', "Plain", '["para",{"level":0}]'],
    ['[7,{"level":0}]', "Plain", '["para",{"level":0}]'],
    ['["para",{"level":0,"direction":"rtl"}]', "Plain rtl", '["para",{"level":0,"direction":"rtl"}]'],
    ['["para",{"direction":"RTL"}]', "Plain", '["para",{"level":0}]'],
    ['["para",{"direction":"ltr","level":1}]', "Plain1", '["para",{"level":1}]'],
    ['["verbatim",{"classes":["a","b"],"level":0}]', "Code .a .b", '["verbatim",{"level":0,"classes":["a","b"]}]'],
    ['["verbatim",{"level":0,"classes":[]}]', 'Code {"Classes":[]}', '["verbatim",{"level":0,"classes":[]}]'],
    ['["para",{"level":0,"direction":"rtl","classes":["x"],"other":1}]', "Plain rtl .x", '["para",{"level":0,"direction":"rtl","classes":["x"]}]'],
    // malformed attribute values read as absent rather than as nonsense levels
    ['["bulleted",{"level":"2"}]', "Bulleted", '["bulleted",{"level":0}]'],
    ['["para",null,["plain","x"]]', 'Plain "x"', '["para",{"level":0},["plain","x"]]'],
  ];
  for (const [json, fixture, again] of cases) {
    assert.equal(read(`["text",${json}]`), fixture, json);
    assert.equal(JSON.stringify(fromModel(toModel(JSON.parse(`["text",${json}]`)))), `["text",${again}]`, json);
  }
  // kinds that only the model has are written as paragraphs with their level
  assert.equal(JSON.stringify(fromModel(Immutable.List([Block.Final(), Block("Mystery", 3)]))), '["text",["para",{"level":0}],["para",{"level":3}]]');
});

test("span kinds, read and written", () => {
  const cases = [
    ['["plain","a"]', '"a"', '["plain","a"]'],
    ['["emph","a"]', 'em"a"', '["emph","a"]'],
    ['["strong","a"]', 'strong"a"', '["strong","a"]'],
    ['["code","a"]', 'code"a"', '["code","a"]'],
    ['["math","a"]', 'math"a"', '["math","a"]'],
    ['["rawtex","a"]', 'tex"a"', '["rawtex","a"]'],
    ['["citation","k"]', 'cite"k"', '["citation","k"]'],
    ['["citation","k",{"mode":"AuthorInText","x":1}]', 'cite"k"{"mode":"AuthorInText","x":1}', '["citation","k",{"mode":"AuthorInText","x":1}]'],
    ['["url","u"]', 'url"u"', '["url","u"]'],
    ['["linktext","t"]', 'link"t"', '["linktext","t"]'],
    ['["noteref","1"]', 'ref"1"', '["noteref","1"]'],
    ['["linkref","1"]', 'ref"1"', '["noteref","1"]'],
    ['["underline","u"]', '"u"', '["plain","u"]'],
    ['["toString","u"]', '"u"', '["plain","u"]'],
    ['[null,"u"]', '"u"', '["plain","u"]'],
    // text that is not a string is read as text rather than kept as a number
    ['["plain",42]', '"42"', '["plain","42"]'],
    ['["plain",null]', "", ""],
  ];
  for (const [json, spans, again] of cases) {
    assert.equal(read(`["text",["para",{},${json}]]`), `Plain ${spans}`.trim(), json);
    const written = JSON.stringify(fromModel(toModel(JSON.parse(`["text",["para",{},${json}]]`))));
    assert.equal(written, `["text",["para",{"level":0}${again ? "," + again : ""}]]`, json);
  }
});

test("line breaks read with the empty spans around them", () => {
  const cases = [
    ['["para",{},["break","\\n"],["break","\\n"]]', 'Plain "" br "" br ""'],
    ['["para",{},["break","\\n"]]', 'Plain "" br ""'],
    ['["para",{},["plain","a"],["break","\\n"],["plain","b"]]', 'Plain "a" br "b"'],
    ['["verbatim",{},["plain","a"],["break","\\n"]]', 'Code "a" br ""'],
    ['["para",{}]', "Plain"],
    ['["para",{},["plain",""],["plain",""]]', 'Plain "" ""'], // toModel does not normalise
  ];
  for (const [json, fixture] of cases) assert.equal(read(`["text",${json}]`), fixture, json);
});

test("documents without blocks and the metadata element", () => {
  const cases = [
    ['["text"]', ""],
    ['["text",{}]', ""],
    ['["text",{"title":"x"}]', ""],
    ['["text",null,["para",{},["plain","a"]]]', 'Plain "a"'],
    ['["text","meta",["para",{},["plain","a"]]]', 'Plain "a"'],
  ];
  for (const [json, fixture] of cases) assert.equal(read(json), fixture, json);
});

test("malformed editor JSON fails with its code", () => {
  const cases = [
    ['["inline",["para",{}]]', "ERR074"],
    ["[]", "ERR074"],
    ['["Text"]', "ERR074"],
    ['[["para",{}]]', "ERR074"],
    ['{"text":1}', "ERR074"],
    ['"text"', "ERR074"],
    ['["text",[]]', "ERR075"],
    ['["text",["para"]]', "ERR075"],
    ['["text",{},["para",{}],"para"]', "ERR075"],
    ['["text",["para",{},["plain"]]]', "ERR???"],
    ['["text",["para",{},["plain","a",null,1]]]', "ERR???"],
    ['["text",["para",{},"plain"]]', "ERR???"],
    ['["text",["para",{},["plain","a"]],["para",{},[]]]', "ERR???"],
  ];
  for (const [json, code] of cases) {
    assert.throws(() => toModel(JSON.parse(json)), { message: code }, json);
  }
});

test("toModel consumes the array it is given", () => {
  const doc = JSON.parse('["text",{"a":1},["para",{},["plain","x"]],["para",{}]]');
  assert.equal(toModel(doc).size, 2);
  assert.deepEqual(doc, []);
});

test("fromModel leaves out empty spans and writes compactly", () => {
  const cases = [
    ["Plain2", '["para",{"level":2}]'],
    ['Plain "" em"" "a" strong""', '["para",{"level":0},["plain","a"]]'],
    ['Plain "a" br "b"', '["para",{"level":0},["plain","a"],["break","\\n"],["plain","b"]]'],
    ['Plain cite"k"{"prefix":"p","suffix":"s","mode":"SuppressAuthor"}', '["para",{"level":0},["citation","k",{"prefix":"p","suffix":"s","mode":"SuppressAuthor"}]]'],
    ['Plain "" cite""{"mode":"AuthorInText"}', '["para",{"level":0}]'],
    ["Row1 / Cell0 / Cell", '["row",{"level":1}],["col",{"level":2}],["col",{"level":2}]'],
    ["Final", '["para",{"level":0}]'],
  ];
  for (const [fixture, json] of cases) assert.equal(write(fixture), `["text",${json}]`, fixture);
});

test("reference links are marked in the written document and read back", () => {
  const cases = [
    // a link with a note target: label and note become linkref and link
    [
      'Plain link"t" ref"1" / Note ref"1" url"http://x"',
      '["para",{"level":0},["linktext","t"],["linkref","1"]],["link",{"level":0},["linkref","1"],["url","http://x"]]',
    ],
    // an empty span between the link text and the label does not separate them
    ['Plain link"t" "" ref"1" / Note ref"1" url"u"', '["para",{"level":0},["linktext","t"],["linkref","1"]],["link",{"level":0},["linkref","1"],["url","u"]]'],
    // the link label used anywhere else is a linkref too; a note used only by note references stays a note
    [
      'Plain ref"1" " " ref"2" / Plain link"t" ref"1" / Note ref"1" url"u" / Note ref"2" "text"',
      '["para",{"level":0},["linkref","1"],["plain"," "],["noteref","2"]],["para",{"level":0},["linktext","t"],["linkref","1"]],' +
        '["link",{"level":0},["linkref","1"],["url","u"]],["note",{"level":0},["noteref","2"],["plain","text"]]',
    ],
    // a label after a link's text in another block is not a link label
    ['Plain link"t" / Plain ref"1" / Note ref"1" "x"', '["para",{"level":0},["linktext","t"]],["para",{"level":0},["noteref","1"]],["note",{"level":0},["noteref","1"],["plain","x"]]'],
    // a note whose label comes later in the block stays a note
    ['Plain link"t" ref"1" / Note "x" ref"1"', '["para",{"level":0},["linktext","t"],["linkref","1"]],["note",{"level":0},["plain","x"],["linkref","1"]]', ["notes"]],
    // a note label's attributes are not written on a linkref
    ['Plain link"t" ref"1"{"x":1} / Note2 ref"1" url"u"', '["para",{"level":0},["linktext","t"],["linkref","1"]],["link",{"level":1},["linkref","1"],["url","u"]]'],
  ];
  for (const [fixture, json, skip = []] of cases) {
    assert.equal(write(fixture), `["text",${json}]`, fixture);
    checkInvariants(parse(fixture), { skip });
  }
  // reading the marked form gives note references and Note blocks again
  assert.equal(read(`["text",${cases[0][1]}]`), 'Plain link"t" ref"1" / Note ref"1" url"http://x"');
});

test("reading gives each block a fresh key", () => {
  const blocks = toModel(JSON.parse('["text",["para",{}],["para",{}],["para",{}]]'));
  const keys = blocks.map((b) => b.Key).toArray();
  assert.equal(new Set(keys).size, 3);
  assert.deepEqual(keys, [keys[0], keys[0] + 1, keys[0] + 2]);
  const later = Block.Plain();
  assert.ok(later.Key > keys[2]);
  assert.ok(State(blocks.push(Block.Final())).blocks.size === 4);
  assert.ok(Immutable.is(blocks.get(0).Spans.get(0), Span.Plain("")));
});
