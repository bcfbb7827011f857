// The test assets themselves: the fixture notation and the invariant checker.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Block, Immutable, Point, Range, Span, State } from "../../page/src/model.js";
import { parse, parseSpans, print, printBlocks, printSpans } from "./fixture.js";
import { checkInvariants, problems } from "./invariants.js";

const pt = (p) => [p.block, p.span, p.offset];

test("the notation reads what it writes", () => {
  const canonical = [
    'Final "|"',
    'Plain "|"',
    'Plain "ab|c" / Plain',
    'Heading5 rtl "x^y|" / Bulleted3 "z"',
    'Plain "a|b^c"',
    'Plain "a" br "b^" / Plain "|c"',
    'Plain "x" br"|\\n" "y"',
    'Code .hs .numberLines "|x" br "y" / Code {"Classes":[]} / Code {"Other":1}',
    'Plain "|" cite"doe"{"prefix":"see","suffix":"","mode":"NormalCitation"} " " em"e" strong"s" code"c" math"m" tex"t" url"u" link"l" ref"r"',
    '{"bibliography":"b.bib"} Plain "|x"',
    'Row "|a" / Cell "b" / Row1 "c" / Cell0 "d"',
    'Plain "esc \\" \\\\ \\| \\^ \\n \\t \\u00a0 \\u200b|"',
    'Plain "|a" / Final rtl',
    'Plain "a" / Final "|"',
    'Plain "|a" !nofinal',
    'Plain "|a" / Final3',
  ];
  for (const f of canonical) assert.equal(print(parse(f)), f);
});

test("parsing: kinds, levels, flags, markers and the Final block", () => {
  const s = parse('{"a":1} Heading2 rtl "Ti^t" em"le|" / Bulleted "x" br "y" / Code .hs "z"');
  assert.deepEqual(s.metadata, { a: 1 });
  assert.equal(s.blocks.size, 4);
  const [h, b, c, f] = s.blocks.toArray();
  assert.deepEqual([h.Type, h.Level, h.RTL, h.Attributes], ["Heading", 2, true, null]);
  assert.deepEqual(h.Spans.toJS(), [
    { Type: "Plain", Text: "Tit", Attributes: null },
    { Type: "Emphasis", Text: "le", Attributes: null },
  ]);
  assert.deepEqual([b.Type, b.Level], ["Bulleted", 1]);
  assert.deepEqual(b.Spans.map((x) => [x.Type, x.Text]).toJS(), [["Plain", "x"], ["Break", "\n"], ["Plain", "y"]]);
  assert.deepEqual(c.Attributes, { Classes: ["hs"] });
  assert.equal(f.Type, "Final");
  assert.deepEqual(pt(s.selection.anchor), [0, 0, 2]);
  assert.deepEqual(pt(s.selection.focus), [0, 1, 2]);
  assert.equal(s.selection.collapsed, false);
  // no marker: caret at the document's start; a lone | is a caret
  assert.ok(Immutable.is(parse('Plain "ab"').selection, Range(Point(0, 0, 0))));
  assert.ok(parse('Plain "a|b"').selection.collapsed);
  // non-canonical spellings print canonically
  const loose = [
    ['Plain"a|"/Plain"b"', 'Plain "a|" / Plain "b"'],
    ['Bulleted1 "x|"', 'Bulleted "x|"'],
    ['Plain0 "" ', 'Plain "|"'],
    ['Plain "a" / Final', 'Plain "|a"'],
    ['Plain "a|" / Final "" ', 'Plain "a|"'],
    ['Plain br"\\n" ""', 'Plain br"|\\n" ""'],
    ["", 'Final "|"'],
  ];
  for (const [input, output] of loose) assert.equal(print(parse(input)), output, input);
});

test("parse errors name the place", () => {
  const bad = [
    'Paragraph "x"',
    'Plain "x" Plain "y"',
    '"x"',
    'Plain "x',
    'Plain em',
    'Plain "a|" "b|"',
    'Plain "a^" "b^|"',
    'Plain "a^b"',
    'Plain "\\q"',
    "Plain / / Plain",
    'Plain "x" rtl',
    'Plain .a {"Classes":["b"]}',
    'Plain "x" !nofinal "y"',
    'Plain {"a":',
    'Plain "x" foo"y"',
  ];
  for (const f of bad) assert.throws(() => parse(f), SyntaxError, f);
});

test("spans and blocks on their own", () => {
  assert.equal(printSpans(parseSpans('"a" em"b" br "c" cite"k"{"mode":"AuthorInText"}')), '"a" em"b" br "c" cite"k"{"mode":"AuthorInText"}');
  assert.equal(parseSpans("").size, 0);
  assert.equal(printSpans(Immutable.List()), "");
  assert.equal(printBlocks([Block.Heading(1, [Span.Plain("h")]), Block.Final()]), 'Heading1 "h" / Final');
});

test("print never throws on a broken state", () => {
  const cases = [
    [State([Block.Plain(0, [Span.Plain("ab")]), Block.Final()], Range(Point(0, 0, 9))), 'Plain "ab" !selection(0,0,9 -> 0,0,9)'],
    [State([Block("Odd", 0, [Span("Weird", "x")]), Block.Final()], Range(Point(0, 0, 1))), '!Odd !Weird"x|"'],
    [State(Immutable.List()), "!nofinal !selection(0,0,0 -> 0,0,0)"],
  ];
  for (const [s, expected] of cases) assert.equal(print(s), expected);
});

test("the invariant checker finds each broken invariant", () => {
  // fixture, the names of the checks it fails
  const cases = [
    ['Plain "a|" / Heading "b"', []],
    ['Plain "a|" !nofinal', ["final"]],
    ['Final "|" / Plain "a"', ["final"]],
    ['Plain "a|" / Final "x"', ["final"]],
    ['Plain "a|" / Final1', ["final", "levels"]],
    ['Plain br "|a"', ["breaks"]],
    ['Plain "|a" br', ["breaks"]],
    ['Plain "|a" br br "b"', ["breaks"]],
    ['Plain "|a" br"x" "b"', ["breaks"]],
    ['Plain "|a" "b"', ["normal"]],
    ['Plain "|a" em"b" em"c"', ["normal"]],
    ['Plain "|a" em"" "b"', []],
    ['Plain cite"|a" cite"b" ref"1" ref"2"', []],
    ['Plain "|a" / Cell "b"', ["tables"]],
    ['Cell "|b"', ["tables"]],
    ['Row "|a" / Cell "b" / Cell "c" / Row "d"', []],
    ['Note "|x"', ["notes"]],
    ['Note ref"|1" "x"', []],
    ['Image url"|a.png" / Image url""', ["notes"]],
    ['Image "|a.png"', ["notes"]],
    ['Image url"|a.png" ""', ["notes"]],
    ['Code "|a" em"b"', ["verbatim"]],
    ['Yaml "|a" br "b"', []],
    ['Bulleted0 "|a"', ["levels"]],
    ['Heading6 "|a"', ["levels"]],
    ['Yaml1 "|a"', ["levels"]],
    ['Row1 "|a" / Cell0 "b"', []],
    ['Row2 "|a"', ["levels"]],
    ['Plain link"|t" ref"1" / Note ref"1" url"u"', []],
    ['Plain link"|t" ref"1" / Note ref"1" url"u" " more"', ["writer"]],
    ['Plain link"|t" ref"1" / Note ref"1" "text"', ["writer"]],
    ['Plain link"|t" ref"1" / Note ref"1" url"u" url"v"', ["normal", "writer"]],
    ['Plain link"|t" ref"1" / Note ref"1" url"u" "" ', []],
    ['Plain ref"|1" / Note ref"1" "text"', []],
  ];
  for (const [fixture, names] of cases) {
    const found = [...new Set(problems(parse(fixture)).map((p) => p.name))];
    assert.deepEqual(found, names, fixture);
    if (names.length > 0) {
      assert.throws(() => checkInvariants(parse(fixture)), /broken invariants/, fixture);
      checkInvariants(parse(fixture), { skip: names });
    } else {
      checkInvariants(parse(fixture));
    }
  }
});

test("the invariant checker finds broken records and selections", () => {
  const good = parse('Plain "ab|" / Heading "c"');
  const blocks = good.blocks;
  const cases = [
    [good.set("selection", Range(Point(0, 0, 3))), "selection"],
    [good.set("selection", Range(Point(0, 1, 0))), "selection"],
    [good.set("selection", Range(Point(3, 0, 0))), "selection"],
    [good.set("selection", Range(Point(0, -1, 0))), "selection"],
    [good.set("selection", Range(Point(0, 0, 0.5))), "selection"],
    // a range whose anchor was set field by field keeps a stale start
    [good.set("selection", good.selection.set("anchor", Point(1, 0, 1))), "selection"],
    [good.set("selection", { anchor: Point(0, 0, 0) }), "selection"],
    [good.set("blocks", blocks.set(1, blocks.get(0))), "records"],
    [good.set("blocks", blocks.setIn([0, "Level"], "1")), "records"],
    [good.set("blocks", blocks.setIn([0, "Spans", 0, "Text"], 5)), "records"],
    [good.set("blocks", blocks.setIn([0, "Spans"], [Span.Plain("x")])), "records"],
    [good.set("blocks", blocks.setIn([0, "Spans"], Immutable.List())), "spans"],
    [good.set("metadata", null), "records"],
    [good.set("blocks", [Block.Final()]), "records"],
    [{ blocks: blocks }, "records"],
  ];
  for (const [s, name] of cases) {
    const found = problems(s).map((p) => p.name);
    assert.ok(found.includes(name), `${name} expected, found ${JSON.stringify(found)}`);
    assert.throws(() => checkInvariants(s), /broken invariants/);
  }
});
