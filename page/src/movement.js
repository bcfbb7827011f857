// Caret movement where the document's structure makes the browser's own movement wrong: at span
// boundaries (hidden link addresses, line breaks, citations), at images, at block boundaries and in
// tables. The browser moves the caret through ordinary text itself. Shift+Left and Shift+Right move
// the selection's focus by the same steps; word movement (Ctrl+Left, Ctrl+Right, with or without
// Shift) is the page's throughout, since the framing characters of the spans would stop the
// browser's own at every span and block boundary.
//
// Each …Impl(state) answers null when the browser's own movement is to run, or the state to
// install (the same state when the key is to do nothing). They change only the selection, so they
// never record an undo step or report a change.
import { Immutable, assert, Point, Range, getBlock, getSpan, isTableType } from "./model.js";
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

// A citation is one character on the screen, with a caret place on either side of it and a caret on
// the citation itself (it is selected; the caret is drawn after it, where typed text goes): Left and
// Right stop at each of the three. The place before citation t is the
// end of the span before it (of a link's text before its hidden address), or a caret on the citation
// before it; null when the citation starts its block or its line.
function beforeCitation(blocks, b, t) {
  var spans = getBlock(blocks, b).Spans;
  if (t === 0) {
    return null;
  }
  var type = spans.get(t - 1).Type;
  if (type === "Break") {
    return null;
  }
  return type === "Citation" ? Point(b, t - 1, 0) : spanEndPoint(blocks, b, t - 1);
}

// The place after citation t: the start of the span of text after it, or the citation itself when
// a line break, another citation or the block's end follows it.
function afterCitation(blocks, b, t) {
  var spans = getBlock(blocks, b).Spans;
  var next = t + 1;
  if (next < spans.size && spans.get(next).Type !== "Break" && spans.get(next).Type !== "Citation") {
    return Point(b, next, 0);
  }
  return Point(b, t, 0);
}

// One character into span t from its start: past a line break to the start of the span after it,
// past a citation, to the start of an empty span.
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

// The point one visible character before P where the browser's own step would go wrong: out of a
// span's start to the end of the span or block before (past a line break, a link's hidden address
// or a citation), onto and off an image. P itself when there is nowhere to go; null when
// P stands inside a span's text, where the browser steps by itself.
function pointBefore(blocks, P) {
  var b = P.block;
  var block = getBlock(blocks, b);
  if (isBlockStart(P) && b > 0 && blocks.get(b - 1).Type === "Image") {
    return Point(b - 1, 0, 0);
  }
  if (block.Type === "Image") {
    return b > 0 ? blockEndPoint(blocks, b - 1) : P;
  }
  var spans = block.Spans;
  var span = getSpan(block, P.span);
  if (span.Type !== "Citation" && P.offset > 0) {
    return null;
  }
  var before = span.Type === "Citation" ? beforeCitation(blocks, b, P.span) : null;
  if (before !== null) {
    return before;
  }
  if (P.span === 0) {
    return b > 0 ? blockEndPoint(blocks, b - 1) : P;
  }
  var t = P.span - 1;
  if (spans.get(t).Type === "Break") {
    return spanEndPoint(blocks, b, t - 1);
  }
  if (isHiddenUrl(spans, t)) {
    t--;
  }
  var target = spans.get(t);
  if (target.Type === "Citation") {
    // Onto the citation: it is selected, with the caret drawn after it, where typing goes.
    return Point(b, t, 0);
  }
  return Point(b, t, previousCharacter(target.Text, target.Text.length));
}

// The point one visible character after P where the browser's own step would go wrong: out of a
// span's end into the span or block after (past a link's hidden address, a line break or a
// citation), onto and off an image. P itself when there is nowhere to go; null when P stands inside a span's text.
function pointAfter(blocks, P) {
  var b = P.block;
  var block = getBlock(blocks, b);
  var hasNext = b + 1 < blocks.size;
  if (isBlockEnd(blocks, P) && hasNext && blocks.get(b + 1).Type === "Image") {
    return Point(b + 1, 0, 0);
  }
  if (block.Type === "Image") {
    return hasNext ? Point(b + 1, 0, 0) : P;
  }
  var spans = block.Spans;
  var span = getSpan(block, P.span);
  if (span.Type !== "Citation" && P.offset < span.Text.length) {
    // At a block's very start the browser's caret may stand before the block's marker (a note's,
    // a list item's), where its own step only passes the marker: the page steps into the text.
    return isBlockStart(P) ? stepInto(blocks, b, 0) : null;
  }
  var last = spans.size - 1;
  if (span.Type === "Citation") {
    // Off the citation: to the place right after it when text follows.
    var after = afterCitation(blocks, b, P.span);
    if (!Immutable.is(after, P)) {
      return after;
    }
  }
  if (P.span === last) {
    return hasNext ? Point(b + 1, 0, 0) : P;
  }
  if (isLinkWithAddress(spans, P.span)) {
    if (P.span + 1 === last) {
      assert(hasNext);
      return Point(b + 1, 0, 0);
    }
    return stepInto(blocks, b, P.span + 2);
  }
  return stepInto(blocks, b, P.span + 1);
}

// True when P stands on an image or right beside one in the direction of the step (+1 or -1).
function besideImage(blocks, P, direction) {
  var b = P.block;
  if (getBlock(blocks, b).Type === "Image") {
    return true;
  }
  if (direction < 0) {
    return isBlockStart(P) && b > 0 && blocks.get(b - 1).Type === "Image";
  }
  return isBlockEnd(blocks, P) && b + 1 < blocks.size && blocks.get(b + 1).Type === "Image";
}

// The state with a caret at the target, or the same state when the caret is already there.
function caretAt(state, target) {
  var selection = state.selection;
  return selection.collapsed && Immutable.is(selection.focus, target) ? state : withCaret(state, target);
}

// The state with the selection's focus at the target and its anchor where it was.
function focusAt(state, target) {
  var selection = state.selection;
  return Immutable.is(selection.focus, target) ? state : state.set("selection", Range(selection.anchor, target));
}

// Left. A selection that is not collapsed is left to the browser, which collapses it, except beside
// an image.
export function moveBackwardImpl(state) {
  var S = state.selection.start;
  if (!state.selection.collapsed && !besideImage(state.blocks, S, -1)) {
    return null;
  }
  var target = pointBefore(state.blocks, S);
  return target === null ? null : caretAt(state, target);
}

// Right.
export function moveForwardImpl(state) {
  var E = state.selection.end;
  if (!state.selection.collapsed && !besideImage(state.blocks, E, 1)) {
    return null;
  }
  var target = pointAfter(state.blocks, E);
  return target === null ? null : caretAt(state, target);
}

// Shift+Left: the focus one visible character back, the anchor staying.
export function extendBackwardImpl(state) {
  var target = pointBefore(state.blocks, state.selection.focus);
  return target === null ? null : focusAt(state, target);
}

// Shift+Right: the focus one visible character on.
export function extendForwardImpl(state) {
  var target = pointAfter(state.blocks, state.selection.focus);
  return target === null ? null : focusAt(state, target);
}

// ---------------------------------------------------------------------------------------------
// Words. The caret goes by words over the text the screen shows, across spans and blocks: Ctrl+Right
// to the end of the next word, Ctrl+Left to the start of the word before. A citation and an image
// each count as one word; a link's hidden address counts as nothing.

var wordSegmenter;

// Non-word characters when the engine cannot segment text: blanks, ASCII punctuation and the
// general and CJK punctuation blocks.
var nonWordCharacter = /[\s!-\/:-@\[-`{-~\u00a1-\u00bf\u00d7\u00f7\u2000-\u206f\u3000-\u303f]/;

// The [start, end] of each word of a text, in order.
function wordsOf(text) {
  if (wordSegmenter === undefined) {
    wordSegmenter = null;
    if (typeof Intl !== "undefined" && typeof Intl.Segmenter === "function") {
      try {
        wordSegmenter = new Intl.Segmenter(undefined, { granularity: "word" });
      } catch (e) {
        wordSegmenter = null;
      }
    }
  }
  var words = [];
  if (wordSegmenter !== null) {
    var iterator = wordSegmenter.segment(text)[Symbol.iterator]();
    for (var step = iterator.next(); !step.done; step = iterator.next()) {
      if (step.value.isWordLike) {
        words.push([step.value.index, step.value.index + step.value.segment.length]);
      }
    }
    return words;
  }
  var start = -1;
  for (var i = 0; i <= text.length; i++) {
    var inWord = i < text.length && !nonWordCharacter.test(text.charAt(i));
    if (inWord && start < 0) {
      start = i;
    } else if (!inWord && start >= 0) {
      words.push([start, i]);
      start = -1;
    }
  }
  return words;
}

// A block's shown text for word movement: {text, starts}, where starts[i] is where span i begins in
// the text. A citation shows as one letter, a line break as a line feed, a link's address as nothing.
function shownWords(block) {
  var parts = [];
  var starts = [];
  var length = 0;
  var spans = block.Spans;
  spans.forEach(function (span, i) {
    var text = span.Text;
    if (isHiddenUrl(spans, i)) {
      text = "";
    } else if (span.Type === "Citation") {
      text = "c";
    } else if (span.Type === "Break") {
      text = "\n";
    }
    starts.push(length);
    parts.push(text);
    length += text.length;
  });
  starts.push(length);
  return { text: parts.join(""), starts: starts };
}

// Where a point stands in its block's shown text; a caret on a citation stands after it.
function shownOffset(blocks, P) {
  var block = getBlock(blocks, P.block);
  var shown = shownWords(block);
  var span = block.Spans.get(P.span);
  var start = shown.starts[P.span];
  if (span.Type === "Citation") {
    return start + 1;
  }
  return Math.min(start + P.offset, shown.starts[P.span + 1]);
}

// The point of a word's end (atEnd) or start at a position of block b's shown text: in the span
// the word ends or starts in; after or before a citation that ends or starts a word, on the
// citation when there is no place before it.
function shownPoint(blocks, b, shown, position, atEnd) {
  var spans = getBlock(blocks, b).Spans;
  for (var i = 0; i < spans.size; i++) {
    var start = shown.starts[i];
    var end = shown.starts[i + 1];
    var inside = atEnd ? start < position && position <= end : start <= position && position < end;
    if (inside) {
      if (spans.get(i).Type !== "Citation") {
        return Point(b, i, position - start);
      }
      return atEnd ? afterCitation(blocks, b, i) : beforeCitation(blocks, b, i) || Point(b, i, 0);
    }
  }
  return blockEndPoint(blocks, b);
}

// The end of the next word after P (the end of the word P stands in); the end of the document when
// no word follows.
function wordEndAfter(blocks, P) {
  for (var b = P.block; b < blocks.size; b++) {
    var block = blocks.get(b);
    if (block.Type === "Image") {
      if (b !== P.block) {
        return Point(b, 0, 0);
      }
      continue;
    }
    var shown = shownWords(block);
    var from = b === P.block ? shownOffset(blocks, P) : -1;
    var words = wordsOf(shown.text);
    for (var w = 0; w < words.length; w++) {
      if (words[w][1] > from) {
        return shownPoint(blocks, b, shown, words[w][1], true);
      }
    }
  }
  return blockEndPoint(blocks, blocks.size - 1);
}

// The start of the word before P (the start of the word P stands in); the start of the document
// when no word comes before.
function wordStartBefore(blocks, P) {
  for (var b = P.block; b >= 0; b--) {
    var block = blocks.get(b);
    if (block.Type === "Image") {
      if (b !== P.block) {
        return Point(b, 0, 0);
      }
      continue;
    }
    var shown = shownWords(block);
    var from = b === P.block ? shownOffset(blocks, P) : shown.text.length + 1;
    var words = wordsOf(shown.text);
    for (var w = words.length - 1; w >= 0; w--) {
      if (words[w][0] < from) {
        return shownPoint(blocks, b, shown, words[w][0], false);
      }
    }
  }
  return Point(0, 0, 0);
}

// Ctrl+Left, Ctrl+Right and with Shift: the caret or the focus goes by words from the focus.
export function moveWordBackwardImpl(state) {
  return caretAt(state, wordStartBefore(state.blocks, state.selection.focus));
}

export function moveWordForwardImpl(state) {
  return caretAt(state, wordEndAfter(state.blocks, state.selection.focus));
}

export function extendWordBackwardImpl(state) {
  return focusAt(state, wordStartBefore(state.blocks, state.selection.focus));
}

export function extendWordForwardImpl(state) {
  return focusAt(state, wordEndAfter(state.blocks, state.selection.focus));
}

// ---------------------------------------------------------------------------------------------
// Left and Right go the way the screen reads. In a right-to-left block Left goes on in the text and
// Right back (with Shift and Ctrl alike), and across the block's ends the caret goes to the block
// that follows or precedes it in reading order. The block holding the selection's focus decides;
// an image has no direction. Inside a span the browser moves the caret itself, visually, also over
// runs of the other direction; the page's own steps (over span and block boundaries, citations,
// hidden addresses and images) follow the block's direction. An image, which is drawn without a
// direction, goes with the text block before it (after it at the document's start), so Left and
// Right never turn round on it.

function isRightToLeft(state) {
  var blocks = state.blocks;
  var b = state.selection.focus.block;
  getBlock(blocks, b);
  for (var before = b; before >= 0; before--) {
    if (blocks.get(before).Type !== "Image") {
      return blocks.get(before).RTL === true;
    }
  }
  for (var after = b + 1; after < blocks.size; after++) {
    if (blocks.get(after).Type !== "Image") {
      return blocks.get(after).RTL === true;
    }
  }
  return false;
}

function byDirection(leftToRight, rightToLeft) {
  return function (state) {
    return isRightToLeft(state) ? rightToLeft(state) : leftToRight(state);
  };
}

export var moveLeftImpl = byDirection(moveBackwardImpl, moveForwardImpl);
export var moveRightImpl = byDirection(moveForwardImpl, moveBackwardImpl);
export var extendLeftImpl = byDirection(extendBackwardImpl, extendForwardImpl);
export var extendRightImpl = byDirection(extendForwardImpl, extendBackwardImpl);
export var moveWordLeftImpl = byDirection(moveWordBackwardImpl, moveWordForwardImpl);
export var moveWordRightImpl = byDirection(moveWordForwardImpl, moveWordBackwardImpl);
export var extendWordLeftImpl = byDirection(extendWordBackwardImpl, extendWordForwardImpl);
export var extendWordRightImpl = byDirection(extendWordForwardImpl, extendWordBackwardImpl);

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

// Page Up and Page Down, with and without Shift: the browser moves the caret or the focus by a page
// and scrolls; the page then makes sure that the caret is in view. Answers true.
function movePage(editor) {
  editor.doc.revealAfterBrowserMove();
  return true;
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
  moveBackwardAndModifySelection: moveCommand(extendBackwardImpl),
  moveForwardAndModifySelection: moveCommand(extendForwardImpl),
  moveWordBackward: moveCommand(moveWordBackwardImpl),
  moveWordForward: moveCommand(moveWordForwardImpl),
  moveWordBackwardAndModifySelection: moveCommand(extendWordBackwardImpl),
  moveWordForwardAndModifySelection: moveCommand(extendWordForwardImpl),
  movePageUp: movePage,
  movePageDown: movePage,
  movePageUpAndModifySelection: movePage,
  movePageDownAndModifySelection: movePage,
  moveLeft: moveCommand(moveLeftImpl),
  moveRight: moveCommand(moveRightImpl),
  moveLeftAndModifySelection: moveCommand(extendLeftImpl),
  moveRightAndModifySelection: moveCommand(extendRightImpl),
  moveWordLeft: moveCommand(moveWordLeftImpl),
  moveWordRight: moveCommand(moveWordRightImpl),
  moveWordLeftAndModifySelection: moveCommand(extendWordLeftImpl),
  moveWordRightAndModifySelection: moveCommand(extendWordRightImpl),
};
