// Typing, line breaks and new paragraphs. The browser inserts typed characters itself; before each
// input the page prepares the model (shouldInsertText) so that the text lands in the right span and
// block. Enter runs insertNewline and Shift+Enter insertLineBreak; both answer false, so the
// browser's own line handling never runs.
//
// Nothing is ever put into the Final block (a plain paragraph is inserted before it first), typed
// text never enters a citation, an image or a line break, and a link is never split: a caret in a
// link's text counts as standing after its hidden address.
import { assert, Block, BlockTraits, Point, Range, Span, getBlock, getSpan, isTableType, spliceList } from "./model.js";
import { insertPlainBeforeFinal, isBlockEmpty, splitSpans } from "./operations.js";
import { emptyPlain, insertBlock, isBlockStart, isHiddenUrl, isLinkWithAddress, settleSpans, withCaret } from "./editing.js";
import { removableRange, removeAndJoin } from "./deletion.js";
import { runCommand } from "./editor.js";
import { currentSettings, fenceImpl } from "./autoformat.js";

// ---------------------------------------------------------------------------------------------
// Typing

// The kind that text typed over a selection takes: the kind of the span where the selection began,
// except that text never becomes a citation key, a line break or an image source, a selection
// that begins at the end of a note's label is text after the label, and one that begins at the start
// of a label and reaches past it takes the label whole (text typed over a label alone renames it).
function kindForTyping(blocks, point) {
  var block = getBlock(blocks, point.block);
  if (block.Type === "Image") {
    return "Plain";
  }
  var span = getSpan(block, point.span);
  if (span.Type === "NoteRef" && span.Text !== "" && (point.offset === span.Text.length || point.offset === 0)) {
    return "Plain";
  }
  return span.Type === "Citation" || span.Type === "Break" ? "Plain" : span.Type;
}

// Kinds that typed text does not join at their edge: atoms, labels and addresses.
var closedKinds = { Citation: true, Break: true, NoteRef: true, Url: true };

// A caret at either edge of a note reference's label (not inside it): typed text goes beside the
// label, never into it, because a changed label no longer names its note. At the end it goes to the
// start of the span after, at the start to the end of the span before; an empty Plain span is made
// there when no span of text stands beside the label. At a note's own label, both edges lead to the
// start of the note's text. An empty label, or a caret inside one, is left to take the text, and so
// is a label's end when text was just typed there (a new label being typed goes on).
function besideLabel(state, caret, continuing) {
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  var spans = block.Spans;
  var s = caret.span;
  var label = spans.get(s).Text;
  var atEnd = caret.offset === label.length;
  if (label === "" || (caret.offset !== 0 && !atEnd) || (atEnd && continuing)) {
    return state;
  }
  var after = atEnd || (block.Type === "Note" && s === 0);
  var neighbour = after ? s + 1 : s - 1;
  if (neighbour >= 0 && neighbour < spans.size && closedKinds[spans.get(neighbour).Type] !== true) {
    return withCaret(state, Point(b, neighbour, after ? 0 : spans.get(neighbour).Text.length));
  }
  var at = after ? s + 1 : s;
  var updated = block.set("Spans", spans.insert(at, emptyPlain()));
  return state.set("blocks", state.blocks.set(b, updated)).set("selection", Range(Point(b, at, 0)));
}

// Moves a caret to where typed text can go: out of an image (a new paragraph above it), off a
// citation (to the span after it; an empty Plain span is made when the citation ends its block or
// is followed by another citation or a line break), off the edge of a note's label (beside it),
// out of the Final block (a new paragraph before it). `kind` is the kind that replaced text takes:
// text replacing a label's own text stays in the label. `continuing`: the caret stands where the
// text typed last ended.
function prepareCaret(state, kind, continuing) {
  var caret = state.selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  if (block.Type === "Final") {
    return insertPlainBeforeFinal(state);
  }
  if (block.Type === "Image") {
    return insertBlock(state, b, Block.Plain(), Point(b, 0, 0));
  }
  var spans = block.Spans;
  var type = getSpan(block, caret.span).Type;
  if (type === "NoteRef") {
    return kind === "NoteRef" ? state : besideLabel(state, caret, continuing);
  }
  if (type !== "Citation") {
    return state;
  }
  var next = caret.span + 1;
  if (next >= spans.size || spans.get(next).Type === "Citation" || spans.get(next).Type === "Break") {
    var updated = block.set("Spans", spans.insert(next, emptyPlain()));
    return state.set("blocks", state.blocks.set(b, updated)).set("selection", Range(Point(b, next, 0)));
  }
  return withCaret(state, Point(b, next, 0));
}

// Prepares the state for text that the browser is about to insert at the selection. A selection
// is removed first, and the text then takes the kind of the span where the selection began.
// `continuing` is true when the caret stands where the text typed last ended (typing goes on).
export function shouldInsertTextImpl(state, continuing) {
  var selection = state.selection;
  if (selection.collapsed) {
    return prepareCaret(state, null, continuing === true);
  }
  var start = selection.start;
  var end = selection.end;
  var startSpan = getSpan(getBlock(state.blocks, start.block), start.span);
  if (startSpan.Type === "NoteRef" && end.block === start.block && end.span === start.span) {
    // Text typed over part of a label renames it: the label span stays, also when emptied (a
    // note's own label as well, which keeps the note a note).
    var text = startSpan.Text.slice(0, start.offset) + startSpan.Text.slice(end.offset);
    return state
      .set("blocks", state.blocks.setIn([start.block, "Spans", start.span], startSpan.set("Text", text)))
      .set("selection", Range(start));
  }
  // What the removal leaves of the selection decides the kind: a selection that starts before a
  // note's label takes only the note's text.
  var removable = removableRange(state.blocks, selection);
  if (removable.collapsed) {
    return prepareCaret(withCaret(state, removable.start), null, false);
  }
  var kind = kindForTyping(state.blocks, removable.start);
  var next = prepareCaret(removeAndJoin(state), kind, false);
  var caret = next.selection.start;
  var block = getBlock(next.blocks, caret.block);
  var parts = splitSpans(block.Spans, caret.span, caret.offset);
  if (kind === "LinkText" && getSpan(block, caret.span).Type !== kind && !(parts.After.size > 0 && parts.After.first().Type === kind)) {
    // The link went whole with the selection: text typed in its place would be a link's text
    // without an address.
    kind = "Plain";
  }
  if (getSpan(block, caret.span).Type === kind || BlockTraits[block.Type].Verbatim || (block.Type === "Note" && isBlockStart(caret))) {
    return next;
  }
  var items = parts.Before.toArray();
  var at = items.length;
  items.push(Span(kind, ""));
  var settled = settleSpans(items.concat(parts.After.toArray()), at, 0);
  return next
    .set("blocks", next.blocks.set(caret.block, block.set("Spans", settled.spans)))
    .set("selection", Range(Point(caret.block, settled.span, settled.offset)));
}

// ---------------------------------------------------------------------------------------------
// New paragraphs and line breaks

// The point where a new paragraph or a line break goes for a caret: a caret in a link's text (not
// at its very start) or on its hidden address stands after the address, and a caret in a note's
// label or in a note reference's label after the label (a line break at the very start of a note
// goes after its label too): a label is never split.
function insertionPoint(block, caret, lineBreak) {
  var spans = block.Spans;
  var s = caret.span;
  if (block.Type === "Note" && s === 0 && spans.get(0).Type === "NoteRef" && (lineBreak || caret.offset > 0)) {
    return Point(caret.block, 0, spans.get(0).Text.length);
  }
  if (spans.get(s).Type === "NoteRef" && caret.offset > 0) {
    return Point(caret.block, s, spans.get(s).Text.length);
  }
  if (isLinkWithAddress(spans, s) && caret.offset > 0) {
    return Point(caret.block, s + 1, spans.get(s + 1).Text.length);
  }
  if (isHiddenUrl(spans, s)) {
    return Point(caret.block, s, spans.get(s).Text.length);
  }
  return caret;
}

// The spans before and after the point; a note's label stays in the first part even when empty.
function splitAt(block, point) {
  var spans = block.Spans;
  if (block.Type === "Note" && point.span === 0 && point.offset === spans.get(0).Text.length) {
    return { Before: spans.slice(0, 1), After: spans.slice(1) };
  }
  return splitSpans(spans, point.span, point.offset);
}

function isSpanListEnd(spans, point) {
  if (point.span !== spans.size - 1) {
    return false;
  }
  var span = spans.get(point.span);
  return span.Type === "Citation" || point.offset >= span.Text.length;
}

// A new paragraph at the caret (Enter in ordinary text). A selection is removed first.
export function insertNewlineImpl(state) {
  if (!state.selection.collapsed) {
    state = removeAndJoin(state);
  }
  var caret = state.selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  if (isTableType(block.Type) || block.Type === "Image") {
    return state;
  }
  if (block.Type === "Final") {
    return insertBlock(state, b, Block.Plain(), Point(b + 1, 0, 0));
  }
  var spans = block.Spans;
  var point = insertionPoint(block, caret, false);
  var type = block.Type;
  var listItem = type === "Bulleted" || type === "Numbered";
  if (isSpanListEnd(spans, point)) {
    if (listItem && isBlockEmpty(state, b)) {
      return state.set("blocks", state.blocks.set(b, block.set("Type", "Plain").set("Level", 0))).set("selection", Range(caret));
    }
    var kind = listItem ? type : "Plain";
    var level = listItem || type === "Plain" ? block.Level : 0;
    return insertBlock(state, b + 1, Block(kind, level, null, block.RTL), Point(b + 1, 0, 0));
  }
  if (isBlockStart(point)) {
    var before = listItem ? Block(type, block.Level) : Block.Plain();
    return insertBlock(state, b, before, Point(b + 1, 0, 0));
  }
  var parts = splitAt(block, point);
  var first = parts.Before;
  var second = parts.After;
  assert(first.size > 0, "ERR089");
  assert(second.size > 0, "ERR090");
  if (first.last().Type === "Break") {
    first = first.push(emptyPlain());
  }
  if (second.first().Type === "Break") {
    second = second.unshift(emptyPlain());
  }
  // A note's label stays with its first part; what follows the split is a further paragraph of
  // the note.
  var added = Block(type === "Note" ? "Plain" : type, block.Level, second, block.RTL);
  var blocks = spliceList(state.blocks, b, 1, [block.set("Spans", first), added]);
  return state.set("blocks", blocks).set("selection", Range(Point(b + 1, 0, 0)));
}

// A line break at the caret (Shift+Enter in ordinary text, Enter in a verbatim block). A selection
// is removed first.
export function insertLineBreakImpl(state) {
  if (!state.selection.collapsed) {
    state = removeAndJoin(state);
  }
  var caret = state.selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  if (isTableType(block.Type) || block.Type === "Image") {
    return state;
  }
  if (block.Type === "Final") {
    return insertPlainBeforeFinal(state);
  }
  var spans = block.Spans;
  var point = insertionPoint(block, caret, true);
  var parts = splitAt(block, point);
  var result = parts.Before;
  if (result.size === 0 || result.last().Type === "Break") {
    result = result.push(emptyPlain());
  }
  result = result.push(Span("Break", "\n"));
  var caretSpan = result.size;
  if (parts.After.size > 0) {
    if (parts.After.first().Type === "Break") {
      result = result.push(emptyPlain());
    }
    result = result.concat(parts.After);
  } else {
    result = result.push(emptyPlain());
  }
  var blocks = state.blocks.set(b, block.set("Spans", result));
  return state.set("blocks", blocks).set("selection", Range(Point(b, caretSpan, 0)));
}

// Enter: in a table only at the very start of the table (a paragraph above it); a line break in a
// verbatim block; a paragraph after an image; otherwise a new paragraph.
export function insertNewlineKeyImpl(state) {
  var S = state.selection.start;
  var blocks = state.blocks;
  var block = getBlock(blocks, S.block);
  if (isTableType(block.Type)) {
    if (isBlockStart(S) && (S.block === 0 || !isTableType(blocks.get(S.block - 1).Type))) {
      return insertBlock(state, S.block, Block.Plain(), Point(S.block + 1, 0, 0));
    }
    return state;
  }
  if (BlockTraits[block.Type].Verbatim) {
    return insertLineBreakImpl(state);
  }
  if (block.Type === "Image") {
    return insertBlock(state, S.block + 1, Block.Plain(), Point(S.block + 1, 0, 0));
  }
  return insertNewlineImpl(state);
}

// Shift+Enter: nothing in a table or an image; a new block in a verbatim block; otherwise a line
// break.
export function insertLineBreakKeyImpl(state) {
  var block = getBlock(state.blocks, state.selection.start.block);
  if (isTableType(block.Type) || block.Type === "Image") {
    return state;
  }
  if (BlockTraits[block.Type].Verbatim) {
    return insertNewlineImpl(state);
  }
  return insertLineBreakImpl(state);
}

// Enter with the autoformatting switch: a code or math fence first, otherwise insertNewlineKeyImpl.
export function enterImpl(state, autoformatting) {
  var fenced = autoformatting ? fenceImpl(state) : state;
  return fenced !== state ? fenced : insertNewlineKeyImpl(state);
}

// ---------------------------------------------------------------------------------------------
// Page functions

export var typingApi = {
  // Called by the editor before the browser inserts typed or composed text. A caret is first put
  // where the browser can insert text (out of the Start span, off the framing characters); the
  // prepared state is always an undo step of its own, which the inserted text then joins.
  shouldInsertText: function (editor) {
    var state = editor.getState();
    if (state.selection.collapsed && typeof editor.doc.prepareSelectionForTextEntry === "function") {
      editor.doc.prepareSelectionForTextEntry();
      state = editor.getState();
      assert(state.selection.collapsed, "ERR104");
    }
    editor.setStateTransient(shouldInsertTextImpl(state, editor.isWhereTypingLeftOff(state)));
  },
  insertNewline: function (editor) {
    runCommand(editor, enterImpl, currentSettings().autoformatting);
    return false;
  },
  insertLineBreak: function (editor) {
    runCommand(editor, insertLineBreakKeyImpl);
    return false;
  },
};
