// Table commands as one-line cases in the fixture notation: before, expected after ("same": nothing
// happens). checkInvariants runs after every case, and every table left behind has rows of one width.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  insertTableColumnBackward,
  insertTableColumnForward,
  insertTableImpl,
  insertTableRowAbove,
  insertTableRowBelow,
  removeTableColumnFunc,
  removeTableRowFunc,
  shiftTableColumnLeft,
  shiftTableColumnRight,
  shiftTableRowDown,
  shiftTableRowUp,
  tablesApi,
} from "../../page/src/tables.js";
import { getTableRows } from "../../page/src/operations.js";
import { parse, print } from "./fixture.js";
import { checkEdits, makePage } from "./page-harness.js";

// Every table of the state has rows of one width.
function checkWidths(state, label) {
  const blocks = state.blocks;
  for (let b = 0; b < blocks.size; b++) {
    if (blocks.get(b).Type !== "Row" || (b > 0 && blocks.get(b - 1).Type === "Cell")) continue;
    const rows = getTableRows(state, b);
    const widths = new Set(rows.map((r) => r.end - r.start + 1));
    assert.equal(widths.size, 1, `${label}: rows of different widths in ${print(state)}`);
    b = rows[rows.length - 1].end;
  }
}

// checkEdits over an operation on the block of the selection's start, checking widths too.
function check(op, cases, name) {
  const impl = (state) => {
    const after = op(state, state.selection.start.block);
    checkWidths(after, name);
    return after;
  };
  checkEdits(impl, cases, name);
}

const T2 = 'Row "a" / Cell "b" / Row "c" / Cell "d"';

test("insertTable", () => {
  checkEdits(insertTableImpl, [
    ['Plain "te|xt"', 'Plain "text" / Row "|" / Cell / Row / Cell'],
    ['Plain "a" / Plain "|" / Plain "b"', 'Plain "a" / Row "|" / Cell / Row / Cell / Plain "b"'],
    ['Heading "|"', 'Row "|" / Cell / Row / Cell'],
    ['Final "|"', 'Row "|" / Cell / Row / Cell'],
    ['Plain "a" / Final "|"', 'Plain "a" / Row "|" / Cell / Row / Cell'],
    ['Image url"|x.png"', 'Image url"x.png" / Row "|" / Cell / Row / Cell'],
    // Never into, against or right after another table.
    [T2.replace('"a"', '"a|"'), "same"],
    ['Row "a" / Cell "b" / Final "|"', "same"],
    ['Row "a" / Cell "b" / Plain "|"', "same"],
    ['Plain "x|" / Row "a" / Cell "b"', "same"],
    // A non-empty paragraph after a table takes one after it.
    ['Row "a" / Cell "b" / Plain "x|"', 'Row "a" / Cell "b" / Plain "x" / Row "|" / Cell / Row / Cell'],
  ], "insertTable");
});

test("rows", () => {
  check(insertTableRowAbove, [
    ['Row "a" / Cell "b" / Row "c" / Cell "d|"', 'Row "a" / Cell "b" / Row / Cell "|" / Row "c" / Cell "d"'],
    ['Row "a|" / Cell "b"', 'Row "|" / Cell / Row "a" / Cell "b"'],
    ['Plain "x|"', "same"],
  ], "insertTableRowAbove");
  check(insertTableRowBelow, [
    ['Row "a" / Cell "b|" / Row "c" / Cell "d"', 'Row "a" / Cell "b" / Row / Cell "|" / Row "c" / Cell "d"'],
    ['Row "a" / Cell "b" / Cell "c|"', 'Row "a" / Cell "b" / Cell "c" / Row / Cell / Cell "|"'],
  ], "insertTableRowBelow");
  check(removeTableRowFunc, [
    // The caret to the same column of the row that followed, of the row above for the last row.
    ['Row "a" / Cell "b|" / Row "c" / Cell "d" / Plain "p"', 'Row "c" / Cell "|d" / Plain "p"'],
    ['Row "a" / Cell "b" / Row "c" / Cell "d|" / Plain "p"', 'Row "a" / Cell "|b" / Plain "p"'],
    ['Row0 "a" / Cell0 "b" / Row0 "c" / Cell0 "d|"', 'Row "a" / Cell0 "|b"'],
    // The only row: the table goes, the caret to the block after it.
    ['Plain "x" / Row "a|" / Cell "b" / Plain "p"', 'Plain "x" / Plain "|p"'],
    ['Row "a|" / Cell "b"', 'Final "|"'],
    ['Plain "x|"', "same"],
  ], "removeTableRowFunc");
  check(shiftTableRowUp, [
    ['Row "a" / Cell "b" / Row "c" / Cell "d|"', 'Row "c" / Cell "|d" / Row "a" / Cell "b"'],
    ['Row "a" / Cell "b" / Row "c|" / Cell "d" / Row "e" / Cell "f"', 'Row "|c" / Cell "d" / Row "a" / Cell "b" / Row "e" / Cell "f"'],
    ['Row "a|" / Cell "b" / Row "c" / Cell "d"', "same"],
    // A moved row keeps its cells' directions.
    ['Row rtl "a" / Cell "b" / Row "c|" / Cell "d"', 'Row "|c" / Cell "d" / Row rtl "a" / Cell "b"'],
  ], "shiftTableRowUp");
  check(shiftTableRowDown, [
    ['Row "a|" / Cell "b" / Row "c" / Cell "d"', 'Row "c" / Cell "d" / Row "|a" / Cell "b"'],
    ['Row "a" / Cell "b" / Row "c" / Cell "d|"', "same"],
    ['Row "a" / Cell "b|" / Plain "p"', "same"],
  ], "shiftTableRowDown");
});

test("columns", () => {
  check(insertTableColumnBackward, [
    // In the first column: each row begins with a new Row block.
    ['Row "a|" / Cell "b" / Row "c" / Cell "d"', 'Row "|" / Cell "a" / Cell "b" / Row / Cell "c" / Cell "d"'],
    ['Row "a" / Cell "b" / Row "c" / Cell "d|"', 'Row "a" / Cell / Cell "b" / Row "c" / Cell "|" / Cell "d"'],
  ], "insertTableColumnBackward");
  check(insertTableColumnForward, [
    ['Row "a" / Cell "b" / Row "c|" / Cell "d"', 'Row "a" / Cell / Cell "b" / Row "c" / Cell "|" / Cell "d"'],
    ['Row "a" / Cell "b|"', 'Row "a" / Cell "b" / Cell "|"'],
  ], "insertTableColumnForward");
  // At most 20 columns.
  const wide = (n, caret) => 'Row "' + (caret === 0 ? "|" : "") + '"' + Array.from({ length: n - 1 }, (_, i) => (i + 1 === caret ? ' / Cell "|"' : " / Cell")).join("");
  check(insertTableColumnForward, [[wide(20, 3), "same"]], "insertTableColumnForward at 20");
  check(insertTableColumnBackward, [[wide(20, 0), "same"]], "insertTableColumnBackward at 20");
  const grown = insertTableColumnForward(parse(wide(19, 18)), 18);
  assert.equal(grown.blocks.size, 21);
  assert.equal(grown.selection.start.block, 19);
  check(removeTableColumnFunc, [
    ['Row "a" / Cell "b" / Cell "c|" / Row "d" / Cell "e" / Cell "f"', 'Row "a" / Cell "|b" / Row "d" / Cell "e"'],
    ['Row "a" / Cell "b" / Cell "c" / Row "d" / Cell "e|" / Cell "f"', 'Row "a" / Cell "c" / Row "d" / Cell "|f"'],
    // The first column: the second cell becomes the row's Row block.
    ['Row "a|" / Cell "b" / Row "c" / Cell "d"', 'Row "|b" / Row "d"'],
    // One column: the table goes.
    ['Plain "x" / Row "a" / Row "b|" / Plain "p"', 'Plain "x" / Plain "|p"'],
    ['Row "a|"', 'Final "|"'],
  ], "removeTableColumnFunc");
  check(shiftTableColumnLeft, [
    ['Row "a" / Cell "b|" / Row "c" / Cell "d"', 'Row "|b" / Cell "a" / Row "d" / Cell "c"'],
    ['Row "a" / Cell "b" / Cell "c|" / Row "d" / Cell "e" / Cell "f"', 'Row "a" / Cell "|c" / Cell "b" / Row "d" / Cell "f" / Cell "e"'],
    ['Row "a|" / Cell "b"', "same"],
  ], "shiftTableColumnLeft");
  check(shiftTableColumnRight, [
    ['Row "a|" / Cell "b" / Row "c" / Cell "d"', 'Row "b" / Cell "|a" / Row "d" / Cell "c"'],
    ['Row "a" / Cell "b|"', "same"],
    ['Row rtl "a|" / Cell "b"', 'Row "b" / Cell rtl "|a"'],
  ], "shiftTableColumnRight");
});

test("page functions start from the first or last selected block", () => {
  const fixture = 'Row "a" / Cell "b" / Row "^c" / Cell "d" / Row "e" / Cell "f|g" / Row "h" / Cell "i"';
  const before = makePage(fixture, [tablesApi]);
  before.page.insertTableRowBefore();
  assert.equal(before.shown(), 'Row "a" / Cell "b" / Row "|" / Cell / Row "c" / Cell "d" / Row "e" / Cell "fg" / Row "h" / Cell "i"');
  const after = makePage(fixture, [tablesApi]);
  after.page.insertTableRowAfter();
  assert.equal(after.shown(), 'Row "a" / Cell "b" / Row "c" / Cell "d" / Row "e" / Cell "fg" / Row / Cell "|" / Row "h" / Cell "i"');
  // Each change is one undo step; a command with nothing to do records nothing.
  const page = makePage('Plain "x|"', [tablesApi]);
  page.page.insertTableRowAfter();
  page.page.removeTableColumn();
  assert.deepEqual(page.events, []);
  page.page.insertTable();
  assert.deepEqual(page.events, ["done"]);
  page.editor.undo();
  assert.equal(page.shown(), 'Plain "x|"');
});
