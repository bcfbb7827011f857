// Caret movement where the document's structure makes the browser's own movement wrong: at span
// boundaries (hidden link addresses, line breaks, citations), at images, at block boundaries and in
// tables. The browser moves the caret through ordinary text itself.
//
// Each …Impl(state) answers null when the browser's own movement is to run, or the state to
// install (the same state when the key is to do nothing). They change only the selection, so they
// never record an undo step or report a change.
import { assert, Point, getBlock, getSpan, isTableType } from "./model.js";
import { getSpanEnd, getTableRow } from "./operations.js";
import {
  blockEndPoint,
  isBlockEnd,
  isBlockStart,
  isHiddenUrl,
  isLinkWithAddress,
  nextCharacter,
  previousCharacter,
  withCaret,
} from "./editing.js";
import { runCommand } from "./editor.js";

// The end of span s as a caret position: a link's hidden address ends where the link's text ends.
function spanEndPoint(blocks, b, s) {
  var spans = getBlock(blocks, b).Spans;
  if (isHiddenUrl(spans, s)) {
    return Point(b, s - 1, spans.get(s - 1).Text.length);
  }
  return getSpanEnd(blocks, b, s);
}

// One character into span t from its start: past a line break to the start of the span after it,
// onto a citation, to the start of an empty span.
function stepInto(blocks, b, t) {
  var spans = getBlock(blocks, b).Spans;
  var span = spans.get(t);
  if (span.Type === "Break" && t + 1 < spans.size) {
    return Point(b, t + 1, 0);
  }
  if (span.Type === "Citation") {
    return Point(b, t, 0);
  }
  return Point(b, t, nextCharacter(span.Text, 0));
}

// Left.
export function moveBackwardImpl(state) {
  var blocks = state.blocks;
  var selection = state.selection;
  var S = selection.start;
  var b = S.block;
  var block = getBlock(blocks, b);
  if (isBlockStart(S) && b > 0 && blocks.get(b - 1).Type === "Image") {
    return withCaret(state, Point(b - 1, 0, 0));
  }
  if (block.Type === "Image") {
    return b > 0 ? withCaret(state, blockEndPoint(blocks, b - 1)) : state;
  }
  if (!selection.collapsed) {
    return null;
  }
  var spans = block.Spans;
  var span = getSpan(block, S.span);
  if (span.Type !== "Citation" && S.offset > 0) {
    return null;
  }
  if (S.span === 0) {
    return b > 0 ? withCaret(state, blockEndPoint(blocks, b - 1)) : state;
  }
  var t = S.span - 1;
  if (spans.get(t).Type === "Break") {
    return withCaret(state, spanEndPoint(blocks, b, t - 1));
  }
  if (isHiddenUrl(spans, t)) {
    t--;
  }
  var target = spans.get(t);
  if (target.Type === "Citation") {
    return withCaret(state, Point(b, t, 0));
  }
  return withCaret(state, Point(b, t, previousCharacter(target.Text, target.Text.length)));
}

// Right.
export function moveForwardImpl(state) {
  var blocks = state.blocks;
  var selection = state.selection;
  var E = selection.end;
  var b = E.block;
  var block = getBlock(blocks, b);
  var hasNext = b + 1 < blocks.size;
  if (isBlockEnd(blocks, E) && hasNext && blocks.get(b + 1).Type === "Image") {
    return withCaret(state, Point(b + 1, 0, 0));
  }
  if (block.Type === "Image") {
    return hasNext ? withCaret(state, Point(b + 1, 0, 0)) : state;
  }
  if (!selection.collapsed) {
    return null;
  }
  var spans = block.Spans;
  var span = getSpan(block, E.span);
  if (span.Type !== "Citation" && E.offset < span.Text.length) {
    return null;
  }
  var last = spans.size - 1;
  if (E.span === last) {
    return hasNext ? withCaret(state, Point(b + 1, 0, 0)) : state;
  }
  if (isLinkWithAddress(spans, E.span)) {
    if (E.span + 1 === last) {
      assert(hasNext);
      return withCaret(state, Point(b + 1, 0, 0));
    }
    return withCaret(state, stepInto(blocks, b, E.span + 2));
  }
  return withCaret(state, stepInto(blocks, b, E.span + 1));
}

// Up: from one table row to the row above it, out of a table's first row to the block before it,
// and from the block after a table into its last row.
export function moveUpImpl(state) {
  var blocks = state.blocks;
  var S = state.selection.start;
  var block = getBlock(blocks, S.block);
  if (isTableType(block.Type)) {
    var row = getTableRow(state, S.block);
    if (row.start === 0) {
      return state;
    }
    if (!isTableType(blocks.get(row.start - 1).Type)) {
      return withCaret(state, Point(row.start - 1, 0, 0));
    }
    // The row above is as wide as this one.
    var target = row.start - (row.end - row.start + 1) + (S.block - row.start);
    assert(target >= 0, "ERR103");
    return withCaret(state, Point(target, 0, 0));
  }
  if (S.block > 0 && isTableType(blocks.get(S.block - 1).Type)) {
    return withCaret(state, Point(getTableRow(state, S.block - 1).start, 0, 0));
  }
  return null;
}

// Down: from one table row to the row below it, and out of a table's last row to the block after
// the table. Moving down into a table from above is left to the browser.
export function moveDownImpl(state) {
  var blocks = state.blocks;
  var E = state.selection.end;
  var block = getBlock(blocks, E.block);
  if (!isTableType(block.Type)) {
    return null;
  }
  var row = getTableRow(state, E.block);
  var below = row.end + 1;
  assert(below < blocks.size, "ERR101");
  if (!isTableType(blocks.get(below).Type)) {
    return withCaret(state, Point(below, 0, 0));
  }
  var target = below + (E.block - row.start);
  assert(target <= getTableRow(state, below).end, "ERR102");
  return withCaret(state, Point(target, 0, 0));
}

// Ctrl+Up: to the start of the block, or of the block before when the caret already stands there.
export function moveToBeginningOfParagraphImpl(state) {
  var selection = state.selection;
  var S = selection.start;
  getBlock(state.blocks, S.block);
  if (!selection.collapsed || !isBlockStart(S)) {
    return withCaret(state, Point(S.block, 0, 0));
  }
  return S.block > 0 ? withCaret(state, Point(S.block - 1, 0, 0)) : state;
}

// Ctrl+Down: to the end of the block (where the selection begins), or of the block after when the
// caret already stands there.
export function moveToEndOfParagraphImpl(state) {
  var blocks = state.blocks;
  var selection = state.selection;
  var S = selection.start;
  if (!selection.collapsed || !isBlockEnd(blocks, S)) {
    return withCaret(state, blockEndPoint(blocks, S.block));
  }
  return S.block + 1 < blocks.size ? withCaret(state, blockEndPoint(blocks, S.block + 1)) : state;
}

// Page functions: "true" lets the browser move the caret itself, "false" means the page has moved
// it (or wants the key to do nothing).
function moveCommand(impl) {
  return function (editor) {
    return runCommand(editor, impl) === null;
  };
}

export var movementApi = {
  moveBackward: moveCommand(moveBackwardImpl),
  moveForward: moveCommand(moveForwardImpl),
  moveUp: moveCommand(moveUpImpl),
  moveDown: moveCommand(moveDownImpl),
  moveToBeginningOfParagraph: moveCommand(moveToBeginningOfParagraphImpl),
  moveToEndOfParagraph: moveCommand(moveToEndOfParagraphImpl),
};
