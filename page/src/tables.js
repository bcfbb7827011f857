// Tables: inserting a table, adding and removing rows and columns, and moving rows and columns.
//
// A table is a run of rows; a row is a Row block (its first cell) followed by a Cell block for each
// further cell, and all rows of a table are equally wide (operations.js). Every operation here keeps
// them so. Each takes the state and a block index T and answers the state unchanged when T is not a
// table block; otherwise the caret ends at the start of the cell named below.
import { assert, Block, BlockTraits, Point, Range, getBlock, isTableType } from "./model.js";
import { getRowIndex, getSelectedBlocks, getTableRow, getTableRows, isBlockEmpty } from "./operations.js";
import { runCommand } from "./editor.js";

// At most this many columns: a column is never added to a row this wide.
export var MaxTableColumns = 20;

function emptyRow(width) {
  var row = [Block.Row()];
  for (var i = 1; i < width; i++) {
    row.push(Block.Cell());
  }
  return row;
}

// A copy of a cell as a block of kind `kind` with a fresh key: its spans, direction and attributes.
function rebuiltCell(block, kind) {
  return Block(kind, BlockTraits[kind].MinLevel, block.Spans, block.RTL, block.Attributes);
}

// A cell that takes another place in its row: a Row block when it comes first, else a Cell block.
function asKind(block, kind) {
  return block.Type === kind ? block : block.set("Type", kind).set("Level", BlockTraits[kind].MinLevel);
}

function rowWidth(row) {
  return row.end - row.start + 1;
}

function withBlocks(state, blocks, caretBlock) {
  return state.set("blocks", blocks).set("selection", Range(Point(caretBlock, 0, 0)));
}

function insertAll(blocks, index, items) {
  return blocks.splice.apply(blocks, [index, 0].concat(items));
}

// ---------------------------------------------------------------------------------------------
// Inserting a table

// A table of two rows of two empty cells at the selection's start block N: before N when N is the
// Final block, in N's place when N is empty, otherwise after N; nothing when the new table would
// touch another table or N is inside one.
export function insertTableImpl(state) {
  var blocks = state.blocks;
  var n = state.selection.start.block;
  var block = getBlock(blocks, n);
  var empty = isBlockEmpty(state, n);
  if (
    isTableType(block.Type) ||
    (empty && n > 0 && isTableType(blocks.get(n - 1).Type)) ||
    (n + 1 < blocks.size && isTableType(blocks.get(n + 1).Type))
  ) {
    return state;
  }
  var index = n + 1;
  if (block.Type === "Final") {
    index = n;
  } else if (empty) {
    blocks = blocks.remove(n);
    index = n;
  }
  return withBlocks(state, insertAll(blocks, index, emptyRow(2).concat(emptyRow(2))), index);
}

// ---------------------------------------------------------------------------------------------
// Rows

// A new empty row directly above T's row; the caret to its cell in T's column.
export function insertTableRowAbove(state, t) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var row = getTableRow(state, t);
  return withBlocks(state, insertAll(state.blocks, row.start, emptyRow(rowWidth(row))), t);
}

// A new empty row directly below T's row; the caret to its cell in T's column.
export function insertTableRowBelow(state, t) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var row = getTableRow(state, t);
  var width = rowWidth(row);
  return withBlocks(state, insertAll(state.blocks, row.end + 1, emptyRow(width)), t + width);
}

// T's row is removed. The caret goes to T's column in the row that followed, or in the row before
// when T's was the last; when T's was the only row, to the start of the block after the table.
export function removeTableRowFunc(state, t) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var rows = getTableRows(state, t);
  var index = getRowIndex(state, t);
  var row = rows[index];
  var width = rowWidth(row);
  var column = t - row.start;
  var blocks = state.blocks.splice(row.start, width);
  assert(row.start < blocks.size, "ERR092");
  var caret = row.start;
  if (index + 1 < rows.length) {
    caret = row.start + column;
  } else if (rows.length > 1) {
    var previous = row.start - width;
    assert(previous >= 0, "ERR094");
    assert(blocks.get(previous).Type === "Row", "ERR093");
    caret = previous + column;
  }
  return withBlocks(state, blocks, caret);
}

// T's row and the row above change places; the caret stays in T's cell.
export function shiftTableRowUp(state, t) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var rows = getTableRows(state, t);
  var index = getRowIndex(state, t);
  if (index === 0) {
    return state;
  }
  var above = rows[index - 1];
  var row = rows[index];
  var moved = rebuiltRow(state.blocks, above);
  var blocks = insertAll(state.blocks, row.end + 1, moved).splice(above.start, moved.length);
  return withBlocks(state, blocks, t - moved.length);
}

// T's row and the row below change places; the caret stays in T's cell.
export function shiftTableRowDown(state, t) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var rows = getTableRows(state, t);
  var index = getRowIndex(state, t);
  if (index + 1 >= rows.length) {
    return state;
  }
  var below = rows[index + 1];
  var moved = rebuiltRow(state.blocks, below);
  var blocks = insertAll(state.blocks.splice(below.start, moved.length), rows[index].start, moved);
  return withBlocks(state, blocks, t + moved.length);
}

function rebuiltRow(blocks, row) {
  var result = [];
  for (var b = row.start; b <= row.end; b++) {
    result.push(rebuiltCell(blocks.get(b), b === row.start ? "Row" : "Cell"));
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Columns

// Calls edit(blocks, rowStart) for every row of T's table, from the last row to the first, so that
// an edit never moves the rows still to come.
function eachRowBackwards(state, t, edit) {
  var rows = getTableRows(state, t);
  var blocks = state.blocks;
  for (var i = rows.length - 1; i >= 0; i--) {
    blocks = edit(blocks, rows[i].start);
  }
  return blocks;
}

// A new empty column at `offset` (0: before T's column, 1: after it) in every row; the caret to its cell
// in T's row. Nothing happens outside a table or when T's row is already as wide as a row may be.
function insertTableColumn(state, t, offset) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var row = getTableRow(state, t);
  if (rowWidth(row) >= MaxTableColumns) {
    return state;
  }
  var column = t - row.start + offset;
  var blocks = eachRowBackwards(state, t, function (list, start) {
    if (column > 0) {
      return list.insert(start + column, Block.Cell());
    }
    // A column before the first: the old first block becomes a cell and the new one starts the row.
    return list.set(start, asKind(list.get(start), "Cell")).insert(start, Block.Row());
  });
  return withBlocks(state, blocks, row.start + getRowIndex(state, t) + column);
}

// A new empty column before T's; the caret to its cell in T's row.
export function insertTableColumnBackward(state, t) {
  return insertTableColumn(state, t, 0);
}

// A new empty column after T's; the caret to its cell in T's row.
export function insertTableColumnForward(state, t) {
  return insertTableColumn(state, t, 1);
}

// T's column is removed (the whole table when it is the only one). The caret goes to the cell now in
// T's place, or to the new last cell of T's row; after a removed table, to the block that followed.
export function removeTableColumnFunc(state, t) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var row = getTableRow(state, t);
  var width = rowWidth(row);
  var column = t - row.start;
  if (width === 1) {
    var rows = getTableRows(state, t);
    var first = rows[0].start;
    var blocks = state.blocks.splice(first, rows[rows.length - 1].end - first + 1);
    assert(first < blocks.size, "ERR091");
    return withBlocks(state, blocks, first);
  }
  var rowIndex = getRowIndex(state, t);
  var result = eachRowBackwards(state, t, function (list, start) {
    list = list.remove(start + column);
    return column === 0 ? list.set(start, asKind(list.get(start), "Row")) : list;
  });
  var start = row.start - rowIndex;
  return withBlocks(state, result, start + Math.min(column, width - 2));
}

// T's column and the column before it change places; the caret stays in T's cell.
export function shiftTableColumnLeft(state, t) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var column = t - getTableRow(state, t).start;
  if (column === 0) {
    return state;
  }
  var blocks = eachRowBackwards(state, t, function (list, start) {
    return swapCells(list, start + column - 1, start + column);
  });
  return withBlocks(state, blocks, t - 1);
}

// T's column and the column after it change places; the caret stays in T's cell.
export function shiftTableColumnRight(state, t) {
  if (!isTableType(getBlock(state.blocks, t).Type)) {
    return state;
  }
  var row = getTableRow(state, t);
  var column = t - row.start;
  if (column + 1 >= rowWidth(row)) {
    return state;
  }
  var blocks = eachRowBackwards(state, t, function (list, start) {
    return swapCells(list, start + column, start + column + 1);
  });
  return withBlocks(state, blocks, t + 1);
}

// Cells a and a + 1 of one row change places. The one that moves towards the row's end is taken out
// and rebuilt, the other keeps its block; a row still begins with its Row block.
function swapCells(blocks, a, b) {
  var leftward = blocks.get(b);
  var rightward = blocks.get(a);
  var first = rightward.Type === "Row";
  return blocks
    .set(a, first ? asKind(leftward, "Row") : leftward)
    .set(b, rebuiltCell(rightward, "Cell"));
}

// ---------------------------------------------------------------------------------------------
// Page functions

function onFirstSelected(operation) {
  return function (editor) {
    runCommand(editor, function (state) {
      return operation(state, getSelectedBlocks(state.selection).start);
    });
  };
}

function onLastSelected(operation) {
  return function (editor) {
    runCommand(editor, function (state) {
      return operation(state, getSelectedBlocks(state.selection).end);
    });
  };
}

export var tablesApi = {
  insertTable: function (editor) {
    runCommand(editor, insertTableImpl);
  },
  insertTableRowBefore: onFirstSelected(insertTableRowAbove),
  insertTableRowAfter: onLastSelected(insertTableRowBelow),
  insertTableColumnBefore: onLastSelected(insertTableColumnBackward),
  insertTableColumnAfter: onLastSelected(insertTableColumnForward),
  removeTableRow: onFirstSelected(removeTableRowFunc),
  removeTableColumn: onFirstSelected(removeTableColumnFunc),
};
