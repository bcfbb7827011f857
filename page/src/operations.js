// Operations over the document model shared by every editing command: points and character offsets,
// block and span bounds, the blocks a selection covers, span normal form and splitting, copying of
// spans and blocks, the word at a point, note labels and placement, and table geometry.
//
// All are pure: they read records and lists and return new ones, sharing whatever did not change.
// Block, span and offset arguments are checked before they reach a list (see model.js).
import {
  Immutable,
  assert,
  Block,
  BlockTraits,
  Point,
  Range,
  Span,
  SeparateSpanTypes,
  comparePoints,
  getBlock,
  getSpan,
  isIndex,
  isTableType,
  spliceList,
} from "./model.js";

var List = Immutable.List;

function spanLength(span) {
  return span.Text.length;
}

// ---------------------------------------------------------------------------------------------
// Points and bounds

// The character offset of a point within its block.
export function pointToOffset(state, point) {
  var block = getBlock(state.blocks, point.block);
  getSpan(block, point.span);
  var offset = point.offset;
  for (var i = 0; i < point.span; i++) {
    offset += spanLength(block.Spans.get(i));
  }
  return offset;
}

// The point of a character offset within a block. An offset on a span boundary lands at the end of
// the earlier span.
export function offsetToPoint(state, blockIndex, offset) {
  var spans = getBlock(state.blocks, blockIndex).Spans;
  assert(typeof offset === "number" && offset >= 0);
  var left = offset;
  for (var i = 0; i < spans.size; i++) {
    var length = spanLength(spans.get(i));
    if (length >= left) {
      return Point(blockIndex, i, left);
    }
    left -= length;
  }
  assert(false);
}

export function getBlockStart(state, blockIndex) {
  getBlock(state.blocks, blockIndex);
  return Point(blockIndex, 0, 0);
}

export function getBlockEnd(blocks, blockIndex) {
  var spans = getBlock(blocks, blockIndex).Spans;
  return Point(blockIndex, spans.size - 1, spanLength(spans.last()));
}

export function getSpanStart(blocks, blockIndex, spanIndex) {
  getSpan(getBlock(blocks, blockIndex), spanIndex);
  return Point(blockIndex, spanIndex, 0);
}

// The end of a span; a citation is an atom whose only position is offset 0.
export function getSpanEnd(blocks, blockIndex, spanIndex) {
  var spans = getBlock(blocks, blockIndex).Spans;
  assert(isIndex(spanIndex, spans.size), "ERR070");
  var span = spans.get(spanIndex);
  return Point(blockIndex, spanIndex, span.Type === "Citation" ? 0 : spanLength(span));
}

export function isBlockEmpty(state, blockIndex) {
  var spans = getBlock(state.blocks, blockIndex).Spans;
  return spans.size === 1 && spans.first().Text === "";
}

// The first and last block a range covers; a range that ends at the very start of a block does not
// cover that block.
export function getSelectedBlocks(range) {
  var end = range.end.block;
  if (!range.collapsed && range.end.span === 0 && range.end.offset === 0) {
    end -= 1;
  }
  return { start: range.start.block, end: end };
}

// Nothing goes into the Final block: when it is the last block the selection covers, an empty Plain
// paragraph is inserted before it and takes its place in the selection (the selection's points in
// the Final block now lie in the new paragraph, at the same index). Otherwise the state itself.
export function insertPlainBeforeFinal(state) {
  var last = state.blocks.size - 1;
  if (getSelectedBlocks(state.selection).end !== last) {
    return state;
  }
  return state.set("blocks", spliceList(state.blocks, last, 0, [Block.Plain()]));
}

// ---------------------------------------------------------------------------------------------
// Spans

function canMerge(a, b) {
  return a.Type === b.Type && SeparateSpanTypes[a.Type] !== true;
}

// Normal form: neighbouring spans of the same kind become one (keeping the first one's attributes),
// except Break, Citation, NoteRef and Math spans. Empty spans stay. An empty list gives one empty Plain span;
// a list already in normal form is answered as it is.
export function normalizeSpans(spans) {
  if (spans.size === 0) {
    return List([Span("Plain", "")]);
  }
  var result = [];
  var pending = null;
  var texts = null;
  var merged = false;
  spans.forEach(function (span) {
    if (pending !== null && canMerge(pending, span)) {
      if (texts === null) {
        texts = [pending.Text];
      }
      texts.push(span.Text);
      merged = true;
      return;
    }
    if (pending !== null) {
      result.push(texts === null ? pending : pending.set("Text", texts.join("")));
    }
    pending = span;
    texts = null;
  });
  if (!merged) {
    return spans;
  }
  result.push(texts === null ? pending : pending.set("Text", texts.join("")));
  return List(result);
}

// Splits a span list at (span s, offset) into {Before, After}. A split at a span's start puts all of
// it into After, at its end all of it into Before; an empty span split at 0 goes to neither.
export function splitSpans(spans, s, offset) {
  assert(isIndex(s, spans.size));
  var span = spans.get(s);
  var length = spanLength(span);
  assert(typeof offset === "number" && offset >= 0 && offset <= length);
  var before = spans.slice(0, s);
  var after = spans.slice(s + 1);
  if (offset > 0) {
    before = before.push(offset === length ? span : span.set("Text", span.Text.slice(0, offset)));
  }
  if (offset < length) {
    after = after.unshift(offset === 0 ? span : span.set("Text", span.Text.slice(offset)));
  }
  return { Before: before, After: after };
}

// Splits a span list at two positions, (s1, o1) not after (s2, o2), into {Before, Middle, After}.
export function splitSpansMiddle(spans, s1, o1, s2, o2) {
  assert(s1 < s2 || (s1 === s2 && o1 <= o2));
  var outer = splitSpans(spans, s2, o2);
  // When the second split left span s1 wholly in After (both positions at its start, or inside an
  // empty span), nothing lies between the two positions.
  if (s1 >= outer.Before.size) {
    return { Before: outer.Before, Middle: List(), After: outer.After };
  }
  var inner = splitSpans(outer.Before, s1, o1);
  return { Before: inner.Before, Middle: inner.After, After: outer.After };
}

// The spans between two points of the same block.
export function copySpans(state, start, end) {
  assert(start.block === end.block, "ERR087");
  var spans = getBlock(state.blocks, start.block).Spans;
  return splitSpansMiddle(spans, start.span, start.offset, end.span, end.offset).Middle;
}

// The blocks between two points in different blocks, as an array: the start block's spans after the
// start point, the blocks in between whole, the end block's spans before the end point without a
// trailing Break. A part without spans is left out. Copies keep kind, level, direction, key and
// attributes.
export function copyBlocks(state, start, end) {
  assert(start.block < end.block);
  var blocks = state.blocks;
  var result = [];
  var first = getBlock(blocks, start.block);
  var firstSpans = splitSpans(first.Spans, start.span, start.offset).After;
  if (firstSpans.size > 0) {
    result.push(first.set("Spans", firstSpans));
  }
  for (var b = start.block + 1; b < end.block; b++) {
    result.push(blocks.get(b));
  }
  var last = getBlock(blocks, end.block);
  var lastSpans = splitSpans(last.Spans, end.span, end.offset).Before;
  if (lastSpans.size > 0 && lastSpans.last().Type === "Break") {
    lastSpans = lastSpans.pop();
  }
  if (lastSpans.size > 0) {
    result.push(last.set("Spans", lastSpans));
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Words

function isWordSeparator(ch) {
  return ch === " " || ch === "\n";
}

// The word around a point, inside its span: collapsed at the point when the point is at either end
// of the span or beside a space or line feed.
export function getWordRangeAtPoint(state, point) {
  var block = getBlock(state.blocks, point.block);
  var text = getSpan(block, point.span).Text;
  var offset = point.offset;
  assert(typeof offset === "number" && offset >= 0 && offset <= text.length);
  if (
    offset === 0 ||
    offset === text.length ||
    isWordSeparator(text.charAt(offset - 1)) ||
    isWordSeparator(text.charAt(offset))
  ) {
    return Range(point, point);
  }
  var start = offset;
  while (start > 0 && !isWordSeparator(text.charAt(start - 1))) {
    start--;
  }
  var end = offset;
  while (end < text.length && !isWordSeparator(text.charAt(end))) {
    end++;
  }
  return Range(Point(point.block, point.span, start), Point(point.block, point.span, end));
}

// ---------------------------------------------------------------------------------------------
// Notes

// The smallest positive whole number, in decimal, that no NoteRef span of the document holds as its
// (trimmed) text.
export function generateUniqueReference(state) {
  var used = {};
  state.blocks.forEach(function (block) {
    block.Spans.forEach(function (span) {
      if (span.Type === "NoteRef") {
        used["$" + span.Text.trim()] = true;
      }
    });
  });
  var n = 1;
  while (used["$" + n] === true) {
    n++;
  }
  return String(n);
}

// Where the note block for a reference in block b goes: after b (after the rest of b's table when b
// is a table block), then after the Note blocks that directly follow, each with its further blocks.
export function indexForNewNote(blocks, b) {
  var index = b + 1;
  if (isTableType(getBlock(blocks, b).Type)) {
    while (index < blocks.size && isTableType(blocks.get(index).Type)) {
      index++;
    }
  }
  while (index < blocks.size && blocks.get(index).Type === "Note") {
    var noteLevel = blocks.get(index).Level;
    index++;
    while (index < blocks.size && isInNote(blocks.get(index), noteLevel)) {
      index++;
    }
  }
  return index;
}

// Whether a block after a note of level noteLevel (and after that note's other blocks) is one of
// the note's blocks: its text is at least as deep as the note's text (a prefixed kind's level counts
// its marker), and it is no note, table, heading, title or author.
export function isInNote(block, noteLevel) {
  var type = block.Type;
  if (type === "Note" || type === "Heading" || type === "Title" || type === "Author" || type === "Final" || isTableType(type)) {
    return false;
  }
  return block.Level - (BlockTraits[type].Prefixed ? 1 : 0) >= noteLevel;
}

// ---------------------------------------------------------------------------------------------
// Tables. A row is a Row block followed by its Cell blocks; all rows of a table are equally wide.

export function isBlockInsideTable(state, b) {
  return isTableType(getBlock(state.blocks, b).Type);
}

// The row holding block b as {start, end}: the nearest Row at or before b (block 0 when there is
// none) and the last of the Cells directly after b (b itself when none follows).
export function getTableRow(state, b) {
  var blocks = state.blocks;
  getBlock(blocks, b);
  var start = b;
  while (start > 0 && blocks.get(start).Type !== "Row") {
    start--;
  }
  var end = b;
  while (end + 1 < blocks.size && blocks.get(end + 1).Type === "Cell") {
    end++;
  }
  return { start: start, end: end };
}

// The rows of block b's table, top to bottom, as {start, end} pairs.
export function getTableRows(state, b) {
  var blocks = state.blocks;
  getBlock(blocks, b);
  var first = b;
  while (first > 0 && isTableType(blocks.get(first - 1).Type)) {
    first--;
  }
  var rows = [];
  var i = first;
  while (i < blocks.size && isTableType(blocks.get(i).Type)) {
    var row = getTableRow(state, i);
    rows.push(row);
    i = row.end + 1;
  }
  return rows;
}

// The index, among getTableRows, of the row holding block b (a table block).
export function getRowIndex(state, b) {
  var rows = getTableRows(state, b);
  for (var i = 0; i < rows.length; i++) {
    if (rows[i].start <= b && b <= rows[i].end) {
      return i;
    }
  }
  assert(false);
}

export { comparePoints };
