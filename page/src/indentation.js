// Indentation, Tab and paragraph moves. A block's level is its indentation: the nesting depth of list
// items, notes, definitions and quotations, the indent of paragraphs, code and images, the level of
// headings. Tab and Shift+Tab indent lines in verbatim blocks, go from cell to cell in tables and
// otherwise indent blocks; the moves take the selected blocks (in a table its row or column) past
// their neighbour.
//
// Table blocks keep their levels: their level means nothing, and indenting a table changes nothing.
import { Block, BlockTraits, Point, Range, getBlock, isTableType } from "./model.js";
import { assert } from "./model.js";
import { getSelectedBlocks, insertPlainBeforeFinal } from "./operations.js";
import { characterOffset, withCaret } from "./editing.js";
import { insertTableRowBelow, shiftTableColumnLeft, shiftTableColumnRight, shiftTableRowDown, shiftTableRowUp } from "./tables.js";
import { runCommand } from "./editor.js";

var IndentText = "    ";

// ---------------------------------------------------------------------------------------------
// Block levels

function setLevels(state, first, last, levelOf) {
  var blocks = state.blocks;
  for (var b = first; b <= last; b++) {
    var block = getBlock(blocks, b);
    if (!isTableType(block.Type)) {
      blocks = blocks.set(b, levelOf(block));
    }
  }
  return blocks === state.blocks ? state : state.set("blocks", blocks);
}

// Every selected block below its kind's highest level goes up one. A caret in the Final block first
// gets an empty paragraph to indent.
export function indentParagraphImpl(state) {
  state = insertPlainBeforeFinal(state);
  var selected = getSelectedBlocks(state.selection);
  return setLevels(state, selected.start, selected.end, function (block) {
    return block.Level < BlockTraits[block.Type].MaxLevel ? block.set("Level", block.Level + 1) : block;
  });
}

// Every selected block above its kind's lowest level goes down one; a bulleted item at level 1
// becomes a plain paragraph. The Final block does not count as selected.
export function unindentParagraphImpl(state) {
  var selected = getSelectedBlocks(state.selection);
  var last = Math.min(selected.end, state.blocks.size - 2);
  return setLevels(state, selected.start, last, function (block) {
    var min = BlockTraits[block.Type].MinLevel;
    if (block.Level > min) {
      return block.set("Level", block.Level - 1);
    }
    return block.Type === "Bulleted" ? block.set("Type", "Plain").set("Level", 0) : block;
  });
}

// ---------------------------------------------------------------------------------------------
// Lines of a verbatim block: Plain spans separated by Break spans.

// The character offset of a selection point within block b; a point after b is at b's end.
function offsetIn(spans, b, point) {
  if (point.block !== b) {
    return characterOffset(spans, spans.size, 0);
  }
  return characterOffset(spans, point.span, point.offset);
}

// The spans (lines) of block b that the selection touches, as {first, last}. A selection that ends
// at the very start of a line, or after the block, does not touch the line it ends at (unless it
// starts there too).
function touchedLines(state, b) {
  var spans = getBlock(state.blocks, b).Spans;
  var selection = state.selection;
  var start = offsetIn(spans, b, selection.start);
  var end = offsetIn(spans, b, selection.end);
  var first = -1;
  var last = -1;
  var at = 0;
  for (var i = 0; i < spans.size; i++) {
    var length = spans.get(i).Text.length;
    var lineStart = at;
    var lineEnd = at + length;
    at = lineEnd;
    if (spans.get(i).Type === "Break") {
      continue;
    }
    var touched = start <= lineEnd && end >= lineStart && !(end === lineStart && start < end && lineStart > 0);
    if (touched) {
      if (first < 0) {
        first = i;
      }
      last = i;
    }
  }
  return { first: first, last: last };
}

// Changes the text of each touched line with change(text) -> {text, shift}, where shift is how far a
// point in that line moves (never before the line's start).
function editLines(state, codes, change) {
  var b = state.selection.start.block;
  var block = getBlock(state.blocks, b);
  var lines = touchedLines(state, b);
  assert(lines.last >= lines.first, codes[0]);
  assert(lines.first >= 0 && block.Spans.get(lines.first).Type !== "Break", codes[1]);
  assert(block.Spans.get(lines.last).Type !== "Break", codes[2]);
  var spans = block.Spans;
  var shifts = {};
  for (var i = lines.first; i <= lines.last; i++) {
    var span = spans.get(i);
    if (span.Type === "Break") {
      continue;
    }
    var changed = change(span.Text);
    spans = spans.set(i, span.set("Text", changed.text));
    shifts[i] = changed.shift;
  }
  if (spans === block.Spans) {
    return state;
  }
  function move(point) {
    if (point.block !== b || shifts[point.span] === undefined) {
      return point;
    }
    return Point(b, point.span, Math.max(0, point.offset + shifts[point.span]));
  }
  var selection = state.selection;
  return state
    .set("blocks", state.blocks.set(b, block.set("Spans", spans)))
    .set("selection", Range(move(selection.anchor), move(selection.focus)));
}

// Four spaces before every line the selection touches; the selection moves with the text.
export function indentLine(state) {
  return editLines(state, ["ERR064", "ERR065", "ERR066"], function (text) {
    return { text: IndentText + text, shift: IndentText.length };
  });
}

// Up to four leading spaces off every line the selection touches; the selection moves with the text.
export function unindentLine(state) {
  return editLines(state, ["ERR067", "ERR068", "ERR069"], function (text) {
    var n = 0;
    while (n < IndentText.length && text.charAt(n) === " ") {
      n++;
    }
    return { text: text.slice(n), shift: -n };
  });
}

// ---------------------------------------------------------------------------------------------
// Tab and Shift+Tab

function isLineCase(state, selected) {
  var last = getBlock(state.blocks, selected.end);
  return last.Type !== "Final" && selected.start === selected.end && BlockTraits[last.Type].Verbatim;
}

// Tab: indent lines in a verbatim block; the next cell in a table (a new row after the last cell);
// otherwise indent the selected blocks.
export function insertTabImpl(state) {
  var selected = getSelectedBlocks(state.selection);
  if (isLineCase(state, selected)) {
    return indentLine(state);
  }
  var f = selected.start;
  var blocks = state.blocks;
  if (isTableType(getBlock(blocks, f).Type)) {
    if (f + 1 < blocks.size && isTableType(blocks.get(f + 1).Type)) {
      return withCaret(state, Point(f + 1, 0, 0));
    }
    return withCaret(insertTableRowBelow(state, f), Point(f + 1, 0, 0));
  }
  return indentParagraphImpl(state);
}

// Shift+Tab: unindent lines in a verbatim block; the previous cell in a table (nothing in the first);
// otherwise unindent the selected blocks.
export function insertBacktabImpl(state) {
  var selected = getSelectedBlocks(state.selection);
  if (isLineCase(state, selected)) {
    return unindentLine(state);
  }
  var f = selected.start;
  var blocks = state.blocks;
  if (isTableType(getBlock(blocks, f).Type)) {
    if (f > 0 && isTableType(blocks.get(f - 1).Type)) {
      return withCaret(state, Point(f - 1, 0, 0));
    }
    return state;
  }
  return unindentParagraphImpl(state);
}

// ---------------------------------------------------------------------------------------------
// Moves

// A copy of a block with a fresh key: kind, level, spans, direction and attributes.
function movedCopy(block) {
  return Block(block.Type, block.Level, block.Spans, block.RTL, block.Attributes);
}

function shiftSelection(selection, by) {
  function move(point) {
    return Point(point.block + by, point.span, point.offset);
  }
  return Range(move(selection.anchor), move(selection.focus));
}

function anyTable(blocks, first, last) {
  for (var b = first; b <= last; b++) {
    if (isTableType(getBlock(blocks, b).Type)) {
      return true;
    }
  }
  return false;
}

// The selected blocks move up past the block before them (in a table: the row moves up).
export function shiftParagraphUpImpl(state) {
  var blocks = state.blocks;
  var selected = getSelectedBlocks(state.selection);
  var f = selected.start;
  var l = Math.min(selected.end, blocks.size - 2);
  if (f === 0 || l < f) {
    return state;
  }
  if (isTableType(getBlock(blocks, f).Type)) {
    return shiftTableRowUp(state, f);
  }
  if (anyTable(blocks, f - 1, l)) {
    return state;
  }
  var moved = movedCopy(blocks.get(f - 1));
  blocks = blocks.insert(l + 1, moved).remove(f - 1);
  return state.set("blocks", blocks).set("selection", shiftSelection(state.selection, -1));
}

// The selected blocks move down past the block after them (in a table: the row moves down).
export function shiftParagraphDownImpl(state) {
  var blocks = state.blocks;
  var selected = getSelectedBlocks(state.selection);
  var f = selected.start;
  var l = selected.end;
  if (l >= blocks.size - 2) {
    return state;
  }
  if (isTableType(getBlock(blocks, f).Type)) {
    return shiftTableRowDown(state, f);
  }
  if (anyTable(blocks, f, l + 1)) {
    return state;
  }
  var moved = movedCopy(blocks.get(l + 1));
  blocks = blocks.remove(l + 1).insert(f, moved);
  return state.set("blocks", blocks).set("selection", shiftSelection(state.selection, 1));
}

// Left and right: in a table the column moves, elsewhere the blocks are unindented or indented.
export function shiftParagraphLeftImpl(state) {
  var t = state.selection.start.block;
  return isTableType(getBlock(state.blocks, t).Type) ? shiftTableColumnLeft(state, t) : unindentParagraphImpl(state);
}

export function shiftParagraphRightImpl(state) {
  var t = state.selection.start.block;
  return isTableType(getBlock(state.blocks, t).Type) ? shiftTableColumnRight(state, t) : indentParagraphImpl(state);
}

// ---------------------------------------------------------------------------------------------
// Page functions

function answeringFalse(impl) {
  return function (editor) {
    runCommand(editor, impl);
    return false;
  };
}

export var indentationApi = {
  indentParagraph: answeringFalse(indentParagraphImpl),
  unindentParagraph: answeringFalse(unindentParagraphImpl),
  insertTab: answeringFalse(insertTabImpl),
  insertBacktab: answeringFalse(insertBacktabImpl),
  shiftParagraphLeft: answeringFalse(shiftParagraphLeftImpl),
  shiftParagraphRight: answeringFalse(shiftParagraphRightImpl),
  shiftParagraphUp: function (editor) {
    runCommand(editor, shiftParagraphUpImpl);
  },
  shiftParagraphDown: function (editor) {
    runCommand(editor, shiftParagraphDownImpl);
  },
};
