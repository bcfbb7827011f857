import { test } from "node:test";
import assert from "node:assert/strict";
import { adjustModelSelection, clampRange } from "../../page/src/selection.js";
import { Point, Range } from "../../page/src/model.js";
import { parse, print } from "./fixture.js";

const P = (b, s, o) => Point(b, s, o);

test("a selection read from the browser is adjusted for the editing commands", () => {
  // blocks, anchor, focus (as read from the DOM), the adjusted selection in fixture notation
  const cases = [
    ['Plain "ab" em"cd"', P(0, 1, 1), P(0, 1, 1), 'Plain "ab" em"c|d"'],
    ['Plain "ab" em"cd"', P(0, 0, 1), P(0, 1, 2), 'Plain "a^b" em"cd|"'],
    // The Start span (-1) and the Prefix span (no index) stand for the start of the block.
    ['Plain "ab" / Bulleted "cd"', P(1, -1, 0), P(1, -1, 0), 'Plain "ab" / Bulleted "|cd"'],
    ['Plain "ab" / Bulleted "cd"', P(1, NaN, 0), P(1, NaN, 0), 'Plain "ab" / Bulleted "|cd"'],
    ['Plain "ab" / Bulleted "cd"', P(0, 0, 1), P(1, -1, 0), 'Plain "a^b" / Bulleted "|cd"'],
    // An anchor on a line break becomes a caret beside it; the focus is dropped.
    ['Plain "ab" br "cd"', P(0, 1, 0), P(0, 1, 0), 'Plain "ab|" br "cd"'],
    ['Plain "ab" br "cd"', P(0, 1, 1), P(0, 1, 1), 'Plain "ab" br "|cd"'],
    ['Plain "ab" br "cd"', P(0, 1, 1), P(0, 2, 2), 'Plain "ab" br "|cd"'],
    ['Plain cite"k" br "cd"', P(0, 1, 0), P(0, 1, 0), 'Plain cite"|k" br "cd"'],
    // A focus on a line break stays.
    ['Plain "ab" br "cd"', P(0, 0, 0), P(0, 1, 1), 'Plain "^ab" br"\\n|" "cd"'],
  ];
  for (const [fixture, anchor, focus, expected] of cases) {
    const state = parse(fixture);
    const range = adjustModelSelection(state.blocks, Range(anchor, focus));
    assert.equal(print(state.set("selection", range)), expected, `${fixture} ${anchor} ${focus}`);
  }
});

test("a line break without a span beside it fails", () => {
  const blocks = parse('Plain "x"').blocks.setIn([0, "Spans", 0, "Type"], "Break");
  assert.throws(() => adjustModelSelection(blocks, Range(P(0, 0, 0))), /ERR114/);
  assert.throws(() => adjustModelSelection(blocks, Range(P(0, 0, 1))), /ERR115/);
});

test("a range is clamped into the document before it is shown", () => {
  // blocks, anchor, focus, the clamped selection
  const cases = [
    ['Plain "ab"', P(0, 0, 5), P(0, 0, 5), 'Plain "ab|"'],
    ['Plain "ab"', P(0, 3, 1), P(0, 3, 1), 'Plain "a|b"'],
    ['Plain "ab"', P(7, 0, 0), P(7, 0, 0), 'Plain "ab" / Final "|"'],
    ['Plain "ab"', P(-1, -1, -1), P(0, 0, 9), 'Plain "^ab|"'],
    ['Plain "ab"', P(0, NaN, 0.5), P(0, 0, 1), 'Plain "^a|b"'],
  ];
  for (const [fixture, anchor, focus, expected] of cases) {
    const state = parse(fixture);
    assert.equal(print(state.set("selection", clampRange(state.blocks, Range(anchor, focus)))), expected);
  }
  const state = parse('Plain "a|b"');
  assert.equal(clampRange(state.blocks, state.selection), state.selection);
});
