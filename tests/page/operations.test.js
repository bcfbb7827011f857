import { test } from "node:test";
import assert from "node:assert/strict";
import { Immutable, Point, Range } from "../../page/src/model.js";
import {
  copyBlocks,
  copySpans,
  generateUniqueReference,
  getBlockEnd,
  getBlockStart,
  getRowIndex,
  getSelectedBlocks,
  getSpanEnd,
  getSpanStart,
  getTableRow,
  getTableRows,
  getWordRangeAtPoint,
  indexForNewNote,
  insertPlainBeforeFinal,
  isBlockEmpty,
  isBlockInsideTable,
  normalizeSpans,
  offsetToPoint,
  pointToOffset,
  splitSpans,
  splitSpansMiddle,
} from "../../page/src/operations.js";
import { parse, parseSpans, print, printBlocks, printSpans } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { checkEdits } from "./page-harness.js";

// A fixture as a state whose invariants hold.
function state(fixture, skip = []) {
  const s = parse(fixture);
  checkInvariants(s, { skip });
  return s;
}

const pt = (p) => [p.block, p.span, p.offset];

test("pointToOffset and offsetToPoint", () => {
  // fixture with the caret, character offset of the caret
  const toOffset = [
    ['Plain "|abc"', 0],
    ['Plain "ab|c"', 2],
    ['Plain "abc|" em"de"', 3],
    ['Plain "abc" em"|de"', 3],
    ['Plain "ab" em"cd|e" br "f"', 4],
    ['Plain "a" br "|b"', 2],
    ['Plain "x" / Plain "ab" cite"doe" "|z"', 5],
  ];
  for (const [fixture, offset] of toOffset) {
    const s = state(fixture);
    assert.equal(pointToOffset(s, s.selection.focus), offset, fixture);
  }
  // block, offset, point: a boundary lands at the end of the earlier span
  const s = state('Plain "abcde" em"fghijk" / Plain "" em"ab" / Plain');
  const toPoint = [
    [0, 0, [0, 0, 0]],
    [0, 4, [0, 0, 4]],
    [0, 5, [0, 0, 5]],
    [0, 6, [0, 1, 1]],
    [0, 11, [0, 1, 6]],
    [1, 0, [1, 0, 0]],
    [1, 1, [1, 1, 1]],
    [2, 0, [2, 0, 0]],
  ];
  for (const [b, offset, expected] of toPoint) {
    const p = offsetToPoint(s, b, offset);
    assert.deepEqual(pt(p), expected, `${b}:${offset}`);
    assert.equal(pointToOffset(s, p), offset);
  }
  assert.throws(() => offsetToPoint(s, 0, 12));
  assert.deepEqual(pt(offsetToPoint(s, 3, 0)), [3, 0, 0]); // the Final block
  assert.throws(() => offsetToPoint(s, 4, 0));
  assert.throws(() => pointToOffset(s, Point(0, -1, 0)));
});

test("block and span bounds", () => {
  const s = state('Plain "ab" em"cde" / Plain "x" cite"doe" / Plain "" / Image url"a.png"');
  const b = s.blocks;
  assert.deepEqual(pt(getBlockStart(s, 1)), [1, 0, 0]);
  assert.deepEqual(pt(getBlockEnd(b, 0)), [0, 1, 3]);
  assert.deepEqual(pt(getBlockEnd(b, 1)), [1, 1, 3]);
  assert.deepEqual(pt(getBlockEnd(b, 2)), [2, 0, 0]);
  assert.deepEqual(pt(getBlockEnd(b, 3)), [3, 0, 5]);
  assert.deepEqual(pt(getSpanStart(b, 0, 1)), [0, 1, 0]);
  assert.deepEqual(pt(getSpanEnd(b, 0, 0)), [0, 0, 2]);
  assert.deepEqual(pt(getSpanEnd(b, 1, 1)), [1, 1, 0], "a citation ends where it starts");
  for (const bad of [-1, 2, NaN, 0.5, undefined]) {
    assert.throws(() => getSpanEnd(b, 0, bad), { message: "ERR070" }, String(bad));
    assert.throws(() => getSpanStart(b, 0, bad), Error, String(bad));
  }
  const emptiness = [[0, false], [1, false], [2, true], [3, false], [4, true]];
  for (const [i, empty] of emptiness) assert.equal(isBlockEmpty(s, i), empty, String(i));
  assert.equal(isBlockEmpty(state('Plain "" em""'), 0), false);
});

test("getSelectedBlocks", () => {
  const doc = 'Plain "a" / Plain "b" / Plain "c" / Plain "d" / Plain "e" / Plain "f"';
  const cases = [
    [[2, 0, 1], [4, 0, 0], 2, 3], // a range ending at the very start of a block does not cover it
    [[4, 0, 0], [4, 0, 0], 4, 4], // a caret covers its block
    [[4, 0, 0], [2, 0, 1], 2, 3],
    [[2, 0, 1], [4, 0, 1], 2, 4],
    [[2, 0, 0], [3, 0, 0], 2, 2],
    [[1, 0, 1], [1, 0, 0], 1, 1],
  ];
  const s = state(doc);
  for (const [a, f, start, end] of cases) {
    const range = Range(Point(...a), Point(...f));
    checkInvariants(s.set("selection", range));
    assert.deepEqual(getSelectedBlocks(range), { start, end }, `${a} -> ${f}`);
  }
  // span 1 offset 0 is not the very start of the block
  const r = Range(Point(0, 0, 0), Point(1, 1, 0));
  assert.deepEqual(getSelectedBlocks(r), { start: 0, end: 1 });
});

test("insertPlainBeforeFinal", () => {
  checkEdits(insertPlainBeforeFinal, [
    ['Final "|"', 'Plain "|"'],
    ['Plain "a" / Final "|"', 'Plain "a" / Plain "|"'],
    ['Heading rtl "a" / Final "|"', 'Heading rtl "a" / Plain "|"'],
    // A selection that reaches the Final block ends at its very start, so it does not cover it.
    ['Plain "a^b" / Final "|"', "same"],
    ['Plain "a|b" / Final "^"', "same"],
    ['Plain "|a"', "same"],
  ], "insertPlainBeforeFinal");
  const fresh = insertPlainBeforeFinal(parse('Plain "a" / Final "|"'));
  assert.notEqual(fresh.blocks.get(1).Key, fresh.blocks.get(2).Key);
  assert.equal(fresh.blocks.get(2).Type, "Final");
});

test("normalizeSpans", () => {
  const cases = [
    ["", '""'],
    ['"a" "b" "c"', '"abc"'],
    ['em"a" em"b" "c" em"d"', 'em"ab" "c" em"d"'],
    ['cite"a" cite"b"', 'cite"a" cite"b"'],
    ['ref"1" ref"2"', 'ref"1" ref"2"'],
    ['"a" br br "b"', '"a" br br "b"'],
    ['"a" em"" "b"', '"a" em"" "b"'],
    ['"" ""', '""'],
    ['"a"{"x":1} "b"{"y":2}', '"ab"{"x":1}'],
    ['url"u" url"v" link"t" link"s"', 'url"uv" link"ts"'],
  ];
  for (const [input, expected] of cases) {
    const spans = parseSpans(input);
    const result = normalizeSpans(spans);
    assert.equal(printSpans(result), expected, input);
    assert.equal(printSpans(spans), printSpans(parseSpans(input)), "the input is unchanged");
  }
});

test("splitSpans", () => {
  // spans, span index, offset, Before, After
  const cases = [
    ['"abc" em"def"', 0, 0, "", '"abc" em"def"'],
    ['"abc" em"def"', 1, 3, '"abc" em"def"', ""],
    ['"abc" em"def"', 0, 1, '"a"', '"bc" em"def"'],
    ['"abc" em"def"', 0, 3, '"abc"', 'em"def"'],
    ['"abc" em"def"', 1, 0, '"abc"', 'em"def"'],
    ['"a" "" "b"', 1, 0, '"a"', '"b"'], // a split inside an empty span drops it
    ['""', 0, 0, "", ""],
    ['"x" cite"doe"{"mode":"AuthorInText"} "y"', 1, 2, '"x" cite"do"{"mode":"AuthorInText"}', 'cite"e"{"mode":"AuthorInText"} "y"'],
    ['"a" br "b"', 1, 1, '"a" br', '"b"'],
  ];
  for (const [input, s, o, before, after] of cases) {
    const r = splitSpans(parseSpans(input), s, o);
    assert.deepEqual([printSpans(r.Before), printSpans(r.After)], [before, after], `${input} at ${s},${o}`);
  }
  for (const [s, o] of [[-1, 0], [2, 0], [NaN, 0], [0, 4], [0, -1]]) {
    assert.throws(() => splitSpans(parseSpans('"abc" em"def"'), s, o), Error, `${s},${o}`);
  }
});

test("splitSpansMiddle", () => {
  // spans, s1, o1, s2, o2, Before, Middle, After
  const cases = [
    ['"abcdef"', 0, 2, 0, 4, '"ab"', '"cd"', '"ef"'],
    ['"abc" em"def" "ghi"', 0, 1, 2, 1, '"a"', '"bc" em"def" "g"', '"hi"'],
    ['"abc" em"def"', 0, 3, 1, 0, '"abc"', "", 'em"def"'],
    ['"abc" em"def"', 1, 0, 1, 0, '"abc"', "", 'em"def"'], // both points at the start of span 1
    ['"abc" "" em"def"', 1, 0, 1, 0, '"abc"', "", 'em"def"'], // both inside an empty span
    ['"abc" em"def"', 0, 0, 1, 3, "", '"abc" em"def"', ""],
    ['"abc"', 0, 1, 0, 1, '"a"', "", '"bc"'],
  ];
  for (const [input, s1, o1, s2, o2, before, middle, after] of cases) {
    const r = splitSpansMiddle(parseSpans(input), s1, o1, s2, o2);
    assert.deepEqual(
      [printSpans(r.Before), printSpans(r.Middle), printSpans(r.After)],
      [before, middle, after],
      `${input} ${s1},${o1}-${s2},${o2}`
    );
  }
  assert.throws(() => splitSpansMiddle(parseSpans('"abc" em"def"'), 1, 0, 0, 1));
});

test("copySpans copies between two points of one block", () => {
  const cases = [
    ['Plain "ab^c" em"de|f"', '"c" em"de"'],
    ['Plain "ab|c" em"de^f"', '"c" em"de"'],
    ['Plain "x" / Plain "^ab" cite"doe"{"mode":"SuppressAuthor"} "|"', '"ab" cite"doe"{"mode":"SuppressAuthor"}'],
    ['Plain "abc|"', ""],
  ];
  for (const [fixture, expected] of cases) {
    const s = state(fixture);
    assert.equal(printSpans(copySpans(s, s.selection.start, s.selection.end)), expected, fixture);
  }
  const s = state('Plain "ab^c" / Plain "d|e"');
  assert.throws(() => copySpans(s, s.selection.start, s.selection.end), { message: "ERR087" });
});

test("copyBlocks copies across blocks", () => {
  const cases = [
    ['Heading "ab^c" / Bulleted2 "de|f"', 'Heading "c" / Bulleted2 "de"'],
    ['Plain "abc^" / Plain rtl "m" / Code .hs "x" br "y" / Plain "|z"', 'Plain rtl "m" / Code .hs "x" br "y"'],
    ['Plain "a" br "^b" / Plain "c" br "|d"', 'Plain "b" / Plain "c"'], // a trailing Break is left out
    ['Plain "^ab" / Plain "cd" / Plain "|"', 'Plain "ab" / Plain "cd"'],
    ['Plain "a^b" / Image url"p.png" / Plain "|c"', 'Plain "b" / Image url"p.png"'],
    ['Plain "a|b" / Plain "c" cite"k" "^"', 'Plain "b" / Plain "c" cite"k"'],
  ];
  for (const [fixture, expected] of cases) {
    const s = state(fixture);
    const copied = copyBlocks(s, s.selection.start, s.selection.end);
    assert.ok(Array.isArray(copied));
    assert.equal(printBlocks(copied), expected, fixture);
  }
  // copies keep each block's key, level, direction and attributes
  const s = state('Heading2 rtl "ab^c" / Code .hs "x" / Plain "d|"');
  const copied = copyBlocks(s, s.selection.start, s.selection.end);
  assert.deepEqual(copied.map((b) => b.Key), [s.blocks.get(0).Key, s.blocks.get(1).Key, s.blocks.get(2).Key]);
  assert.equal(copied[1], s.blocks.get(1), "a whole block is the same record");
  assert.throws(() => copyBlocks(s, s.selection.end, s.selection.start));
  assert.throws(() => copyBlocks(s, Point(1, 0, 0), Point(1, 0, 1)));
});

test("getWordRangeAtPoint", () => {
  // the caret, the word range written as a selection of the same state
  const cases = [
    ['Plain "ab|c def"', 'Plain "^abc| def"'],
    ['Plain "abc |def"', 'Plain "abc |def"'],
    ['Plain "abc| def"', 'Plain "abc| def"'],
    ['Plain "|abc"', 'Plain "|abc"'],
    ['Plain "abc|"', 'Plain "abc|"'],
    ['Plain "x y" em"wo|rd" "z"', 'Plain "x y" em"^word|" "z"'], // the range never leaves the span
    ['Plain "a b\\ncd|ef g"', 'Plain "a b\\n^cdef| g"'],
    ['Plain "it\'s, no|t-so"', 'Plain "it\'s, ^not-so|"'], // only spaces and line feeds separate words
    ['Plain "a\\tb|c d"', 'Plain "^a\\tbc| d"'],
  ];
  for (const [fixture, expected] of cases) {
    const s = state(fixture);
    const range = getWordRangeAtPoint(s, s.selection.focus);
    const after = s.set("selection", range);
    checkInvariants(after);
    assert.equal(print(after), expected, fixture);
  }
});

test("generateUniqueReference", () => {
  const cases = [
    ['Plain "x"', "1"],
    ['Plain ref"1" ref"2" ref" 3 "', "4"],
    ['Plain ref"a" ref"b"', "1"],
    ['Plain ref"01"', "1"],
    ['Plain ref"2" / Note ref"1" "n"', "3"],
    ['Plain ref"1" ref"3"', "2"],
    ['Plain "1" code"2"', "1"], // only note labels count
    ['Plain ref"constructor" ref"1"', "2"],
  ];
  for (const [fixture, expected] of cases) assert.equal(generateUniqueReference(state(fixture)), expected, fixture);
});

test("indexForNewNote", () => {
  // fixture, block of the reference, index of the new note
  const cases = [
    ['Plain "a" / Plain "b"', 0, 1],
    ['Plain "a" / Note ref"1" "x" / Note ref"2" "y" / Plain "b"', 0, 3],
    ['Plain "a" / Row "x" / Cell "y" / Row "z" / Cell "w" / Note ref"1" "n" / Note ref"2" "m" / Plain "b"', 2, 7],
    ['Row "x" / Cell "y" / Row "z" / Cell "w" / Plain "b"', 2, 4],
    ['Plain "a" / Plain "b" / Note ref"1" "n"', 0, 1], // only notes directly after the block
    // A note's further blocks go with it: those whose text is at least as deep as the note's.
    ['Plain "a" / Note ref"1" "x" / Plain1 "y" / Bulleted2 "z" / Code1 "c" / Bulleted "w"', 0, 5],
    ['Bulleted "a" / Note2 ref"1" "x" / Plain1 "cont"', 0, 2],
    ['Plain "a" / Note ref"1" "x" / Heading "h"', 0, 2],
    ['Plain "a" / Note ref"1" "x" / Plain1 "y" / Note ref"2" "z" / Plain "b"', 0, 4],
    ['Plain "a"', 0, 1], // before the Final block
  ];
  for (const [fixture, b, expected] of cases) assert.equal(indexForNewNote(state(fixture).blocks, b), expected, fixture);
});

test("table geometry", () => {
  const s = state('Plain "p" / Row "a" / Cell "b" / Cell "c" / Row "d" / Cell "e" / Cell "f" / Plain "q" / Row "g" / Cell "h"');
  const inside = [false, true, true, true, true, true, true, false, true, true, false];
  inside.forEach((v, b) => assert.equal(isBlockInsideTable(s, b), v, String(b)));
  // block, its row, its table's rows, its row index
  const first = [{ start: 1, end: 3 }, { start: 4, end: 6 }];
  const cases = [
    [1, { start: 1, end: 3 }, first, 0],
    [2, { start: 1, end: 3 }, first, 0],
    [3, { start: 1, end: 3 }, first, 0],
    [5, { start: 4, end: 6 }, first, 1],
    [6, { start: 4, end: 6 }, first, 1],
    [9, { start: 8, end: 9 }, [{ start: 8, end: 9 }], 0],
  ];
  for (const [b, row, rows, index] of cases) {
    assert.deepEqual(getTableRow(s, b), row, `row of ${b}`);
    assert.deepEqual(getTableRows(s, b), rows, `rows of ${b}`);
    assert.equal(getRowIndex(s, b), index, `index of ${b}`);
  }
  // a table at the very start of the document; a row of one cell
  const t = state('Row "a" / Row "b" / Cell "c"');
  assert.deepEqual(getTableRows(t, 2), [{ start: 0, end: 0 }, { start: 1, end: 2 }]);
  assert.deepEqual(getTableRow(t, 0), { start: 0, end: 0 });
  // no Row before: the row starts at block 0
  assert.deepEqual(getTableRow(state('Plain "x" / Plain "y"'), 1), { start: 0, end: 1 });
  assert.throws(() => getRowIndex(s, 0));
  assert.throws(() => getTableRow(s, -1));
});

test("operations leave their input unchanged and share what they keep", () => {
  const s = state('Plain "a^bc" em"d" / Plain "e|f"');
  const before = print(s);
  copyBlocks(s, s.selection.start, s.selection.end);
  normalizeSpans(s.blocks.get(0).Spans);
  splitSpans(s.blocks.get(0).Spans, 0, 1);
  assert.equal(print(s), before);
  const r = splitSpans(s.blocks.get(0).Spans, 1, 0);
  assert.equal(r.Before.get(0), s.blocks.get(0).Spans.get(0));
  assert.equal(r.After.get(0), s.blocks.get(0).Spans.get(1));
  assert.ok(Immutable.List.isList(r.Before) && Immutable.List.isList(r.After));
});
