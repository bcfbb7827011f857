import { test } from "node:test";
import assert from "node:assert/strict";
import { Block, Immutable, Point, Range, State } from "../../page/src/model.js";
import { EmptyDocumentJson, getTextJsonImpl, setTextJsonImpl } from "../../page/src/document.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";

test("loading: Final block appended, spans in normal form, caret at the start", () => {
  // editor JSON, the loaded state, what saving it answers
  const cases = [
    ['["text"]', 'Final "|"', '["text"]'],
    [EmptyDocumentJson, 'Final "|"', '["text"]'],
    ['["text",{}]', 'Final "|"', '["text"]'],
    ['["text",{"bibliography":"refs.bib"}]', '{"bibliography":"refs.bib"} Final "|"', '["text",{"bibliography":"refs.bib"}]'],
    [
      '["text",{"bibliography":"refs.bib","csl":"x.csl"},["para",{"level":0},["plain","a"]]]',
      '{"bibliography":"refs.bib","csl":"x.csl"} Plain "|a"',
      '["text",{"bibliography":"refs.bib","csl":"x.csl"},["para",{"level":0},["plain","a"]]]',
    ],
    [
      '["text",["para",{},["plain","a"],["plain","b"],["emph","c"],["emph","d"],["citation","k"],["citation","l"]]]',
      'Plain "|ab" em"cd" cite"k" cite"l"',
      '["text",["para",{"level":0},["plain","ab"],["emph","cd"],["citation","k"],["citation","l"]]]',
    ],
    [
      '["text",["para",{},["math","\\\\alpha"],["math","x"],["plain","a"],["math","b"]]]',
      'Plain math"|\\\\alpha" math"x" "a" math"b"',
      '["text",["para",{"level":0},["math","\\\\alpha"],["math","x"],["plain","a"],["math","b"]]]',
    ],
    ['["text",["para",{},["break","\\n"],["break","\\n"]]]', 'Plain "|" br "" br ""', '["text",["para",{"level":0},["break","\\n"],["break","\\n"]]]'],
    ['["text",["para",{},["plain",""],["plain",""]]]', "Plain \"|\"", '["text",["para",{"level":0}]]'],
    ['["text",["heading",{"level":-5},["plain","x"]],["para",{}]]', 'Heading1 "|x" / Plain', '["text",["heading",{"level":-5},["plain","x"]],["para",{"level":0}]]'],
  ];
  for (const [json, fixture, saved] of cases) {
    const s = setTextJsonImpl(json);
    checkInvariants(s);
    assert.equal(print(s), fixture, json);
    assert.equal(getTextJsonImpl(s), saved, json);
  }
});

test("metadata that is not an object reads as empty", () => {
  const cases = [
    '["text",null,["para",{},["plain","a"]]]',
    '["text","title",["para",{},["plain","a"]]]',
    '["text",7,["para",{},["plain","a"]]]',
    '["text",true,["para",{},["plain","a"]]]',
  ];
  for (const json of cases) {
    const s = setTextJsonImpl(json);
    checkInvariants(s);
    assert.deepEqual(s.metadata, {}, json);
    assert.equal(print(s), 'Plain "|a"');
    // saving works and writes no metadata element
    assert.equal(getTextJsonImpl(s), '["text",["para",{"level":0},["plain","a"]]]', json);
  }
});

test("loading fails on fragments and malformed text", () => {
  const cases = [
    ['["inline",["para",{"level":0},["plain","x"]]]', { message: "ERR074" }],
    ['{"text":[]}', { message: "ERR074" }],
    ["[]", { message: "ERR074" }],
    ['["text",[]]', { message: "ERR075" }],
    ['["text",["para",{},["plain"]]]', { message: "ERR???" }],
    ['["text",', SyntaxError],
    ["", SyntaxError],
  ];
  for (const [json, expected] of cases) assert.throws(() => setTextJsonImpl(json), expected, json);
});

test("saving refuses a block list without its Final block", () => {
  assert.throws(() => getTextJsonImpl(State(Immutable.List())), { message: "ERR107" });
  assert.throws(() => getTextJsonImpl(parse('Plain "a"', { final: false })), { message: "ERR108" });
  assert.throws(() => getTextJsonImpl(State([Block.Final(), Block.Plain()], Range(Point(0, 0, 0)))), { message: "ERR108" });
  // metadata that is not a plain object is never written
  assert.equal(getTextJsonImpl(State(undefined, undefined, ["x"])), '["text"]');
});

test("every load makes fresh blocks with distinct keys", () => {
  const json = '["text",["para",{},["plain","a"]],["para",{},["plain","b"]]]';
  const a = setTextJsonImpl(json);
  const b = setTextJsonImpl(json);
  const keys = [...a.blocks.map((x) => x.Key), ...b.blocks.map((x) => x.Key)];
  assert.equal(new Set(keys).size, 6);
  assert.ok(Immutable.is(a.blocks.map((x) => x.Spans), b.blocks.map((x) => x.Spans)));
});

test("a fixture saved and loaded again is the same document", () => {
  const fixtures = [
    'Title "|T" / Author "A" / Author "B" / Heading2 rtl "h" / Plain "a" em"b" br strong"c"',
    '{"k":[1,2]} Bulleted "|x" / Plain1 "cont" / Numbered3 "deep" / Quotation2 "q" / Definition "d"',
    'Code .py "|x = 1" br "" br "y" / Formula "a" / RawTex "b" / Yaml "c: d" / Image url"a b.png"',
    'Plain "|see " cite"doe"{"prefix":"","suffix":"p. 1","mode":"AuthorInText"} " " ref"1" " " link"t" ref"2" / Note ref"1" "n" / Note ref"2" url"u"',
  ];
  for (const fixture of fixtures) {
    const s = parse(fixture);
    checkInvariants(s);
    const again = setTextJsonImpl(getTextJsonImpl(s));
    checkInvariants(again);
    assert.equal(print(again), fixture);
  }
});
