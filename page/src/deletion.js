// Deletion: removing a selection (removeAndJoin, also used before typing, new paragraphs, pasting
// and inserting), joining neighbouring blocks (joinBlocks), and the four deletion keys:
// Backspace (deleteBackward), Delete (deleteForward), Ctrl+Backspace (deleteWordBackward) and
// Ctrl+Delete (deleteWordForward). The keys always answer false: the browser's own deletion never
// runs.
//
// Atoms: an image block and a citation are first selected by the caret (it moves onto them) and
// removed whole by the next deletion. Table blocks never join their neighbours, and a selection
// that reaches into a table removes whole rows only. A note never joins the block before it: its
// label would become a reference in that block's text and the note would be gone (an empty block
// before it is removed instead). A note's further paragraphs, and a paragraph after the note, still
// join the note's text. A link's text and its hidden address are one:
// a deletion next to a link edits the text the user sees, and a link whose text is emptied goes
// with its address.
import { assert, Block, Point, Range, comparePoints, getBlock, getSpan, isTableType, spliceList } from "./model.js";
import { getBlockEnd, getTableRow, isBlockEmpty, isInNote, splitSpans } from "./operations.js";
import {
  SpanEdit,
  blockContentEnd,
  blockEndPoint,
  caretAtOffset,
  emptyPlain,
  endOffset,
  isBlockEnd,
  isBlockStart,
  isHiddenUrl,
  isLinkWithAddress,
  nextCharacter,
  previousCharacter,
  removeBlock,
  replaceBlock,
  settleBlock,
  withCaret,
} from "./editing.js";
import { runCommand } from "./editor.js";

// ---------------------------------------------------------------------------------------------
// Removing a selection

// Removes what lies between S and E (S before E, any blocks) and joins the rest: S's block gets its
// spans before S followed by E's block's spans after E, and the blocks after it up to E's block go.
// When both points stand at the very start of their blocks, S's block takes E's block's kind and
// level (a selection of whole blocks leaves the kind of the block that follows it). Answers
// {blocks, caret}: the caret stands at the end of what was before S.
//
// A link's text and its hidden address are one: a selection that holds all of a link's text takes
// the address with it (left behind, the address would join whatever is put in the selection's
// place), and one that begins inside a link's text and reaches past the link leaves that part of the
// text a link with its target, its address or a reference link's label (a link's text without its
// target is written as literal brackets).
function joinRange(blocks, S, E) {
  var first = getBlock(blocks, S.block);
  var last = getBlock(blocks, E.block);
  S = startOffAddress(first.Spans, S);
  E = endBesideAddress(last.Spans, S, E);
  var before = splitSpans(first.Spans, S.span, S.offset).Before.toArray();
  var after = splitSpans(last.Spans, E.span, E.offset).After.toArray();
  var keepsTarget = S.offset > 0 && isLinkWithTarget(first.Spans, S.span) && (E.block > S.block || E.span > S.span + 1);
  var wholeBlocks = S.block !== E.block && isBlockStart(S) && isBlockStart(E);
  var caretSpan = 0;
  var caretOffset = 0;
  // Whole blocks leave E's block as it was (a note keeps its label first); otherwise the caret
  // stands at the end of what was before S.
  if (!wholeBlocks) {
    if (before.length === 0) {
      before.push(emptyPlain());
    }
    caretSpan = before.length - 1;
    caretOffset = endOffset(before[caretSpan]);
  }
  if (before.length > 0 && before[caretSpan].Type === "Break") {
    if (after.length === 0 || after[0].Type === "Break") {
      before.push(emptyPlain());
      caretSpan++;
      caretOffset = 0;
    } else {
      caretSpan++;
      caretOffset = 0;
    }
  }
  if (keepsTarget) {
    before.push(first.Spans.get(S.span + 1));
  }
  var block = first;
  if (wholeBlocks) {
    block = block.set("Type", last.Type).set("Level", last.Level);
  }
  var settled = settleBlock(block, before.concat(after), caretSpan, caretOffset);
  var result =
    S.block === E.block ? blocks.set(S.block, settled.block) : spliceList(blocks, S.block, E.block - S.block + 1, [settled.block]);
  return { blocks: result, caret: Point(S.block, settled.span, settled.offset) };
}

// Whether span i is a link's text followed by its target: an address or a reference link's label.
function isLinkWithTarget(spans, i) {
  if (i < 0 || i + 1 >= spans.size || spans.get(i).Type !== "LinkText") {
    return false;
  }
  var target = spans.get(i + 1).Type;
  return target === "Url" || target === "NoteRef";
}

// A selection that starts on a link's hidden address starts after it: the link stays whole.
function startOffAddress(spans, S) {
  return isHiddenUrl(spans, S.span) ? Point(S.block, S.span, spans.get(S.span).Text.length) : S;
}

// Where a selection that ends at the end of a link's text (or on its hidden address) ends: past the
// address when the selection holds all of the link's text, else before it.
function endBesideAddress(spans, S, E) {
  var t = isHiddenUrl(spans, E.span) ? E.span - 1 : E.span;
  if (!isLinkWithAddress(spans, t) || (t === E.span && E.offset < spans.get(t).Text.length)) {
    return E;
  }
  var keepsText = S.block === E.block && S.span === t && S.offset > 0;
  return keepsText ? Point(E.block, t, spans.get(t).Text.length) : Point(E.block, t + 1, spans.get(t + 1).Text.length);
}

function emptied(block) {
  return block.set("Spans", Block.Plain().Spans);
}

// Removing a selection of which one end lies in a table: whole rows only (see removeAndJoin).
function removeAcrossTable(state, S, E) {
  var blocks = state.blocks;
  var F = isBlockStart(S) ? S.block : S.block + 1;
  var end = getBlockEnd(blocks, E.block);
  var atEnd = E.span === end.span && E.offset >= end.offset;
  var L = atEnd || (isBlockStart(E) && isBlockEmpty(state, E.block)) ? E.block : E.block - 1;
  assert(L + 1 >= F, "ERR095");
  while (F <= L && blocks.get(F).Type === "Cell") {
    F++;
  }
  while (L >= F && blocks.get(L + 1).Type === "Cell") {
    L--;
  }
  assert(L + 1 >= F, "ERR096");
  var caret = S;
  var b;
  if (S.block < F) {
    var head = joinRange(blocks, S, getBlockEnd(blocks, S.block));
    blocks = head.blocks;
    caret = head.caret;
    for (b = S.block + 1; b < F; b++) {
      blocks = blocks.set(b, emptied(blocks.get(b)));
    }
  }
  if (E.block > L) {
    blocks = joinRange(blocks, Point(E.block, 0, 0), E).blocks;
    for (b = L + 1; b < E.block; b++) {
      blocks = blocks.set(b, emptied(blocks.get(b)));
    }
  }
  if (F <= L) {
    blocks = spliceList(blocks, F, L - F + 1, []);
    if (F > 0 && F < blocks.size && blocks.get(F).Type === "Row" && isTableType(blocks.get(F - 1).Type)) {
      var evened = evenOutTables(blocks, F, caret);
      blocks = evened.blocks;
      caret = evened.caret;
    }
  }
  return state.set("blocks", blocks).set("selection", Range(caret));
}

// Two tables that a removal has joined at block F: the rows of the part whose row at the seam is
// narrower get empty cells appended until they are as wide as the other part's row there.
function evenOutTables(blocks, F, caret) {
  var geometry = { blocks: blocks };
  var upper = getTableRow(geometry, F - 1);
  var lower = getTableRow(geometry, F);
  var upperWidth = upper.end - upper.start + 1;
  var lowerWidth = lower.end - lower.start + 1;
  if (upperWidth === lowerWidth) {
    return { blocks: blocks, caret: caret };
  }
  var rows = [];
  var i;
  if (upperWidth < lowerWidth) {
    var top = F - 1;
    while (top > 0 && isTableType(blocks.get(top - 1).Type)) {
      top--;
    }
    for (i = top; i < F; ) {
      var row = getTableRow(geometry, i);
      rows.push(row);
      i = row.end + 1;
    }
  } else {
    for (i = F; i < blocks.size && isTableType(blocks.get(i).Type); ) {
      var below = getTableRow(geometry, i);
      rows.push(below);
      i = below.end + 1;
    }
  }
  var missing = Math.abs(upperWidth - lowerWidth);
  var caretBlock = caret.block;
  for (var r = rows.length - 1; r >= 0; r--) {
    var at = rows[r].end + 1;
    var cells = [];
    for (var c = 0; c < missing; c++) {
      cells.push(Block.Cell());
    }
    blocks = blocks.splice.apply(blocks, [at, 0].concat(cells));
    if (at <= caretBlock) {
      caretBlock += missing;
    }
  }
  return { blocks: blocks, caret: Point(caretBlock, caret.span, caret.offset) };
}

// Removes the selected content and joins what remains; the result's selection is a caret. Callers
// pass a selection that is not collapsed, or a caret on an image or a citation; any other caret
// removes nothing. A note whose last reference the removal takes goes with it, as one step (see
// dropNotesOfRemovedReferences).
export function removeAndJoin(state) {
  return removeSelection(state, true);
}

// removeAndJoin for content that is moved, not deleted: the notes of the references it takes stay,
// for the references that are put back elsewhere (a selection moved into a new note).
export function removeAndJoinKeepingNotes(state) {
  return removeSelection(state, false);
}

function removeSelection(state, dropsNotes) {
  var blocks = state.blocks;
  var selection = state.selection;
  var S = selection.start;
  var E = selection.end;
  var final = blocks.size - 1;
  if (E.block === final) {
    if (blocks.size === 1) {
      assert(selection.collapsed, "ERR???");
      return state;
    }
    if (S.block === final) {
      return state;
    }
    E = getBlockEnd(blocks, final - 1);
  }
  var first = getBlock(blocks, S.block);
  if (first.Type === "Image") {
    return removeBlock(state, S.block, Point(S.block, 0, 0));
  }
  var spans = first.Spans;
  if (getSpan(first, S.span).Type === "Citation") {
    E = S.span + 1 < spans.size ? Point(S.block, S.span + 1, 0) : getBlockEnd(blocks, S.block);
    S = Point(S.block, S.span, 0);
  } else if (comparePoints(S, E) >= 0) {
    return selection.collapsed ? state : withCaret(state, S);
  }
  // A selection that ends at an image ends before it: the image is not part of it.
  if (E.block > S.block && isBlockStart(E) && getBlock(blocks, E.block).Type === "Image") {
    E = blockContentEnd(blocks, E.block - 1);
    if (comparePoints(S, E) >= 0) {
      return withCaret(state, S);
    }
  }
  var kept = keepNoteLabels(blocks, S, E);
  if (kept === null) {
    return withCaret(state, S);
  }
  S = kept.start;
  E = kept.end;
  first = getBlock(blocks, S.block);
  var label = getSpan(first, S.span);
  if (label.Type === "NoteRef" && E.block === S.block && E.span === S.span && (S.offset > 0 || E.offset < label.Text.length)) {
    // Part of a label goes from the label itself, which stays where it is (the note it names
    // follows the new label).
    var text = label.Text.slice(0, S.offset) + label.Text.slice(E.offset);
    return state.set("blocks", blocks.setIn([S.block, "Spans", S.span], label.set("Text", text))).set("selection", Range(S));
  }
  var last = getBlock(blocks, E.block);
  var removed;
  if (S.block === E.block || (!isTableType(first.Type) && !isTableType(last.Type))) {
    var joined = joinRange(blocks, S, E);
    removed = state.set("blocks", joined.blocks).set("selection", Range(joined.caret));
  } else {
    removed = removeAcrossTable(state, S, E);
  }
  removed = dropReferencesToRemovedNotes(blocks, S, E, removed);
  return dropsNotes ? dropNotesOfRemovedReferences(blocks, S, E, removed) : removed;
}

// ---------------------------------------------------------------------------------------------
// Selections and notes
//
// A note's label is what ties the note to its references: a removal never takes it from a note that
// stays, nor joins it into another block (where it would become a reference and the note would be
// lost). A selection takes a note either whole, with the references to it, or not at all:
// - a selection that starts before a note's label (or in it) and reaches into the note's text
//   removes from the start of the text on; the label alone, selected whole, is not removed (typing
//   over it renames the note);
// - a selection from an earlier block that ends in a note, before the note's end, ends at the
//   note's start, and one that ends right there ends before it (from the very start of a block
//   the note takes that block's place whole);
// - a selection that holds a note whole takes the note away, and with it the references to it
//   outside the selection, which would name nothing.

function isNoteBlock(block) {
  return block.Type === "Note" && block.Spans.first().Type === "NoteRef";
}

// The note whose blocks include block b (the note itself and its further paragraphs), as {first,
// last} block indexes, or null when b belongs to no note that starts after block `after`.
function noteAround(blocks, b, after) {
  var n = b;
  while (n > after && !isNoteBlock(blocks.get(n))) {
    if (!isInNote(blocks.get(n), 1)) {
      return null;
    }
    n--;
  }
  if (n <= after) {
    return null;
  }
  var level = blocks.get(n).Level;
  for (var i = n + 1; i <= b; i++) {
    if (!isInNote(blocks.get(i), level)) {
      return null;
    }
  }
  var last = b;
  while (last + 1 < blocks.size && isInNote(blocks.get(last + 1), level)) {
    last++;
  }
  return { first: n, last: last };
}

// Where the text of note block b starts: its second span, or the end of its label when the label
// is all it holds.
function noteTextStart(blocks, b) {
  var spans = blocks.get(b).Spans;
  return spans.size > 1 ? Point(b, 1, 0) : Point(b, 0, spans.first().Text.length);
}

// The part of the selection from S to E (S before E) that a removal takes so that every note keeps
// its label: {start, end}, or null when nothing of it may go. See above.
export function keepNoteLabels(blocks, S, E) {
  if (E.block > S.block) {
    var note = noteAround(blocks, E.block, S.block);
    if (note !== null && !(E.block === note.last && isBlockEnd(blocks, E))) {
      E = Point(note.first, 0, 0);
    }
  }
  var first = getBlock(blocks, S.block);
  if (S.span === 0 && isNoteBlock(first)) {
    var label = first.Spans.first().Text;
    if (E.block === S.block && E.span === 0) {
      if (S.offset === 0 && E.offset >= label.length) {
        return null;
      }
    } else {
      if (isBlockStart(S) && isBlockStart(E)) {
        // The note's blocks and those after it were selected whole: the note stays, emptied, and
        // the block where the selection ends keeps its place.
        E = blockContentEnd(blocks, E.block - 1);
      }
      S = noteTextStart(blocks, S.block);
    }
  }
  if (E.block > S.block && isBlockStart(E) && !isBlockStart(S) && isNoteBlock(getBlock(blocks, E.block))) {
    E = blockContentEnd(blocks, E.block - 1);
  }
  return comparePoints(S, E) < 0 ? { start: S, end: E } : null;
}

// A range narrowed by keepNoteLabels: a caret at its start when nothing of it may go.
export function removableRange(blocks, range) {
  if (range.collapsed) {
    return range;
  }
  var kept = keepNoteLabels(blocks, range.start, range.end);
  if (kept === null) {
    return Range(range.start);
  }
  if (kept.start === range.start && kept.end === range.end) {
    return range;
  }
  return Range(kept.start, kept.end);
}

// The labels of the notes among blocks `from` to `to` of a block list.
function noteLabelsIn(blocks, from, to) {
  var labels = [];
  for (var b = from; b <= to && b < blocks.size; b++) {
    if (isNoteBlock(blocks.get(b))) {
      labels.push(blocks.get(b).Spans.first().Text);
    }
  }
  return labels;
}

// After a removal of S to E from `blocks`: a reference whose note went with the removal, and that
// no other note answers, names nothing; it goes too (a link's label stays: it is the link's). S's
// own block stays, so only the notes after it can have gone.
function dropReferencesToRemovedNotes(blocks, S, E, state) {
  var labels = noteLabelsIn(blocks, S.block + 1, E.block);
  if (labels.length === 0) {
    return state;
  }
  var lost = {};
  labels.forEach(function (label) {
    lost["$" + label] = true;
  });
  state.blocks.forEach(function (block) {
    if (isNoteBlock(block)) {
      delete lost["$" + block.Spans.first().Text];
    }
  });
  if (Object.keys(lost).length === 0) {
    return state;
  }
  var caret = state.selection.start;
  var result = state.blocks;
  state.blocks.forEach(function (block, b) {
    var edit = null;
    for (var s = block.Spans.size - 1; s >= 0; s--) {
      var span = block.Spans.get(s);
      if (span.Type === "NoteRef" && lost["$" + span.Text] === true && !isFixedLabel(block, s)) {
        if (edit === null) {
          edit = new SpanEdit(block.Spans, b === caret.block ? caret.span : 0, b === caret.block ? caret.offset : 0);
        }
        edit.remove(s, 1);
      }
    }
    if (edit !== null) {
      var settled = settleBlock(block, edit.items, edit.span, edit.offset);
      result = result.set(b, settled.block);
      if (b === caret.block) {
        caret = Point(b, settled.span, settled.offset);
      }
    }
  });
  return result === state.blocks ? state : state.set("blocks", result).set("selection", Range(caret));
}

// The labels of the references (note references and link labels, not a note's own label) that lie
// wholly between S and E (S before E) in `blocks`.
function referencesWithin(blocks, S, E) {
  var labels = [];
  for (var b = S.block; b <= E.block; b++) {
    var block = blocks.get(b);
    block.Spans.forEach(function (span, s) {
      if (span.Type !== "NoteRef" || (s === 0 && block.Type === "Note")) {
        return;
      }
      if (comparePoints(S, Point(b, s, 0)) <= 0 && comparePoints(Point(b, s, span.Text.length), E) <= 0) {
        labels.push(span.Text);
      }
    });
  }
  return labels;
}

// After a removal of S to E from `blocks`: a note whose last reference went with the removal names
// nothing any more, and goes too, with its further blocks (the writer would save its text as body
// text, and no reader would see it as a note). So does a note whose last reference stood in a note
// that went that way. A note holding the caret stays. The caret keeps its place in the text.
function dropNotesOfRemovedReferences(blocks, S, E, state) {
  return dropUnreferencedNotes(state, referencesWithin(blocks, S, E));
}

// The labels of the references that lie wholly inside the state's selection.
export function selectedReferences(state) {
  var selection = state.selection;
  return selection.collapsed ? [] : referencesWithin(state.blocks, selection.start, selection.end);
}

// Drops the note of each label that no reference names any more (see above).
export function dropUnreferencedNotes(state, labels) {
  var done = {};
  while (labels.length > 0) {
    var label = labels.shift();
    if (done["$" + label] === true) {
      continue;
    }
    done["$" + label] = true;
    if (isReferenced(state.blocks, label)) {
      continue;
    }
    var dropped = dropNote(state, label, state.selection.start.block);
    if (dropped !== null) {
      state = dropped.state;
      labels = labels.concat(referencesWithin(dropped.blocks, Point(0, 0, 0), blockEndPoint(dropped.blocks, dropped.blocks.size - 1)));
    }
  }
  return state;
}

// Joins blocks first to last into block first, which keeps its kind, level, direction and
// attributes; an empty block first is removed instead (the next block keeps its own kind). The
// caret stands where block first used to end.
export function joinBlocks(state, first, last) {
  assert(last > first, "ERR088");
  var blocks = state.blocks;
  getBlock(blocks, last);
  if (isBlockEmpty(state, first)) {
    return removeBlock(state, first, Point(first, 0, 0));
  }
  var firstBlock = blocks.get(first);
  var oldEnd = 0;
  var gathered = [];
  for (var b = first; b <= last; b++) {
    var spans = blocks.get(b).Spans;
    var i = 0;
    if (spans.get(0).Text === "") {
      i = 1;
    }
    if (b > first && gathered.length > 0 && gathered[gathered.length - 1].Text === "") {
      gathered.pop();
    }
    for (; i < spans.size; i++) {
      gathered.push(spans.get(i));
      if (b === first) {
        oldEnd += spans.get(i).Text.length;
      }
    }
  }
  var settled = settleBlock(firstBlock, gathered, 0, 0);
  var caret = caretAtOffset(settled.block.Spans, oldEnd);
  blocks = spliceList(blocks, first, last - first + 1, [settled.block]);
  return state.set("blocks", blocks).set("selection", Range(Point(first, caret.span, caret.offset)));
}

// ---------------------------------------------------------------------------------------------
// One character

// The link whose text is span t goes whole (text and address) when its text has become empty.
function dropEmptiedLink(edit, t) {
  var items = edit.items;
  if (items[t].Type === "LinkText" && items[t].Text === "" && t + 1 < items.length && items[t + 1].Type === "Url") {
    edit.remove(t, 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Note labels
//
// A label never becomes empty: an empty label names no note, and a note without a label is lost
// when the saved document is read again. A deletion that would take the last character of a note
// reference takes the whole reference instead, and with it the note it names (with the note's
// further blocks) when no other reference names that note: one step, undone as one. The last
// character of a note's own label, or of the label after a link's text, stays: the deletion does
// nothing (selecting the label and typing renames it).

// Whether span t of the block is a label that would be left empty with the text `rest`.
function emptiesLabel(block, t, rest) {
  return block.Spans.get(t).Type === "NoteRef" && rest === "";
}

// Whether span t of the block is a note's own label or a link's label.
function isFixedLabel(block, t) {
  return (t === 0 && block.Type === "Note") || (t > 0 && block.Spans.get(t - 1).Type === "LinkText");
}

// Whether a reference (a note label anywhere but at the start of a note) holds the label.
function isReferenced(blocks, label) {
  return blocks.some(function (block) {
    return block.Spans.some(function (span, s) {
      return span.Type === "NoteRef" && span.Text === label && !(s === 0 && block.Type === "Note");
    });
  });
}

// Removes the reference at span t of block b and, when no reference names its label any more, the
// first note with that label together with its further blocks, unless the reference stood in that
// note (and so on for the notes whose last reference stood in that note). The caret stays at `caret` (a point of block b), or where the reference stood when it stood
// in the reference.
function removeReference(state, b, t, caret) {
  var block = getBlock(state.blocks, b);
  if (isFixedLabel(block, t)) {
    return state;
  }
  var label = block.Spans.get(t).Text;
  var edit = new SpanEdit(block.Spans, caret.span, caret.span === t ? 0 : caret.offset);
  edit.remove(t, 1);
  return dropUnreferencedNotes(edit.apply(state, b), [label]);
}

// Removes the first note with the label, together with its further blocks, unless block b (the
// caret's) is one of them: {state, blocks: the removed blocks}, or null when nothing goes. The caret
// keeps its place in the text.
function dropNote(state, label, b) {
  var blocks = state.blocks;
  var first = blocks.findIndex(function (note) {
    return note.Type === "Note" && note.Spans.first().Type === "NoteRef" && note.Spans.first().Text === label;
  });
  if (first === -1) {
    return null;
  }
  var end = first + 1;
  while (end < blocks.size && isInNote(blocks.get(end), blocks.get(first).Level)) {
    end++;
  }
  if (b >= first && b < end) {
    return null;
  }
  // A note between two tables leaves an empty paragraph, so the tables never become one.
  var between = first > 0 && isTableType(blocks.get(first - 1).Type) && isTableType(blocks.get(end).Type);
  var caret = state.selection.start;
  var shift = caret.block > first ? end - first - (between ? 1 : 0) : 0;
  return {
    state: state
      .set("blocks", spliceList(blocks, first, end - first, between ? [Block("Plain", 0)] : []))
      .set("selection", Range(Point(caret.block - shift, caret.span, caret.offset))),
    blocks: blocks.slice(first, end),
  };
}

// Backspace inside a block: the character before the caret goes (see deleteBackward).
function removeCharacterBefore(state, S) {
  var block = getBlock(state.blocks, S.block);
  var spans = block.Spans;
  var edit = new SpanEdit(spans, S.span, S.offset);
  var t;
  var end;
  if (S.offset > 0 && !isHiddenUrl(spans, S.span)) {
    t = S.span;
    end = S.offset;
  } else {
    t = S.span - 1;
    if (S.offset === 0 && spans.get(t).Type === "Break") {
      edit.remove(t, 1);
      edit.setCaret(t - 1, endOffset(spans.get(t - 1)));
      return edit.apply(state, S.block);
    }
    if (isHiddenUrl(spans, t)) {
      t--;
    }
    end = spans.get(t).Text.length;
  }
  var text = spans.get(t).Text;
  var start = previousCharacter(text, end);
  if (emptiesLabel(block, t, text.slice(0, start) + text.slice(end))) {
    return removeReference(state, S.block, t, Point(S.block, t, 0));
  }
  edit.setText(t, text.slice(0, start) + text.slice(end));
  edit.setCaret(t, start);
  if (S.offset === 0 && S.span > t && spans.get(S.span).Text === "") {
    edit.remove(S.span, 1);
  }
  dropEmptiedLink(edit, t);
  return edit.apply(state, S.block);
}

// The index of the span where the text after the end of span s continues: past a link's hidden
// address.
function spanAfter(spans, s) {
  return isLinkWithAddress(spans, s) ? s + 2 : s + 1;
}

// Delete inside a block: the character after the caret goes (see deleteForward). Empty spans
// between the caret and that character are removed with it, so Delete never stalls before them.
// Callers make sure that a character follows (isBlockEndForDelete).
function removeCharacterAfter(state, S) {
  var block = getBlock(state.blocks, S.block);
  var spans = block.Spans;
  var edit = new SpanEdit(spans, S.span, S.offset);
  var span = spans.get(S.span);
  var t;
  var pos;
  if (S.offset < span.Text.length && !isHiddenUrl(spans, S.span)) {
    t = S.span;
    pos = S.offset;
  } else {
    var from = spanAfter(spans, S.span);
    t = from;
    while (t < spans.size && spans.get(t).Text === "" && spans.get(t).Type !== "Citation") {
      t++;
    }
    if (t < spans.size && spans.get(t).Type === "Citation") {
      return withCaret(state, Point(S.block, t, 0));
    }
    if (t < spans.size && spans.get(t).Type === "Break") {
      edit.remove(from, t - from + 1);
      return edit.apply(state, S.block);
    }
    assert(t < spans.size);
    pos = 0;
  }
  var text = spans.get(t).Text;
  if (emptiesLabel(block, t, text.slice(0, pos) + text.slice(nextCharacter(text, pos)))) {
    return removeReference(state, S.block, t, S);
  }
  edit.setText(t, text.slice(0, pos) + text.slice(nextCharacter(text, pos)));
  dropEmptiedLink(edit, t);
  if (t > S.span) {
    var from2 = spanAfter(spans, S.span);
    edit.remove(from2, t - from2);
    if (S.offset === 0 && span.Text === "") {
      edit.remove(S.span, 1);
    }
  }
  return edit.apply(state, S.block);
}

// True when nothing but empty spans stands between the caret and the end of its block: Delete
// then works as at the block's end.
function isBlockEndForDelete(blocks, S) {
  if (isBlockEnd(blocks, S)) {
    return true;
  }
  var spans = getBlock(blocks, S.block).Spans;
  var span = spans.get(S.span);
  if (span.Type === "Citation" || S.offset < span.Text.length) {
    return false;
  }
  for (var i = spanAfter(spans, S.span); i < spans.size; i++) {
    if (spans.get(i).Text !== "" || spans.get(i).Type === "Citation") {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The keys

// Backspace.
export function deleteBackwardImpl(state) {
  var blocks = state.blocks;
  var selection = state.selection;
  var S = selection.start;
  var b = S.block;
  var block = getBlock(blocks, b);
  if (block.Type === "Image") {
    return removeBlock(state, b, Point(b, 0, 0));
  }
  if (getSpan(block, S.span).Type === "Citation") {
    return removeAndJoin(withCaret(state, S));
  }
  if (!selection.collapsed) {
    return removeAndJoin(state);
  }
  if (S.offset === 0 && S.span > 0 && block.Spans.get(S.span - 1).Type === "Citation") {
    return withCaret(state, Point(b, S.span - 1, 0));
  }
  if (!isBlockStart(S)) {
    return removeCharacterBefore(state, S);
  }
  if (b > 0 && blocks.get(b - 1).Type === "Image") {
    if (isBlockEmpty(state, b) && block.Type !== "Final" && !isTableType(block.Type)) {
      return removeBlock(state, b, Point(b - 1, 0, 0));
    }
    return withCaret(state, Point(b - 1, 0, 0));
  }
  if (isTableType(block.Type) || (b > 0 && isTableType(blocks.get(b - 1).Type))) {
    return state;
  }
  if (block.Type === "Final") {
    if (b === 0) {
      return state;
    }
    if (isBlockEmpty(state, b - 1)) {
      return removeBlock(state, b - 1, Point(b - 1, 0, 0));
    }
    return withCaret(state, blockEndPoint(blocks, b - 1));
  }
  if (block.Type === "Bulleted" || block.Type === "Numbered") {
    assert(block.Level >= 1, block.Type === "Bulleted" ? "ERR083" : "ERR098");
    return replaceBlock(state, b, block.set("Type", "Plain").set("Level", block.Level - 1), S);
  }
  if (block.Type === "Plain" && block.Level > 0) {
    return replaceBlock(state, b, block.set("Level", block.Level - 1), S);
  }
  if (b === 0) {
    return isBlockEmpty(state, 0) ? removeBlock(state, 0, Point(0, 0, 0)) : state;
  }
  if (isBlockEmpty(state, b)) {
    return removeBlock(state, b, blockEndPoint(blocks, b - 1));
  }
  if (block.Type === "Note" && !isBlockEmpty(state, b - 1)) {
    return state;
  }
  return joinBlocks(state, b - 1, b);
}

// Delete.
export function deleteForwardImpl(state) {
  var blocks = state.blocks;
  var selection = state.selection;
  var S = selection.start;
  var E = selection.end;
  if (getBlock(blocks, E.block).Type === "Image") {
    return removeBlock(state, E.block, Point(E.block, 0, 0));
  }
  if (!selection.collapsed) {
    return removeAndJoin(state);
  }
  var b = S.block;
  var block = getBlock(blocks, b);
  var spans = block.Spans;
  var span = getSpan(block, S.span);
  if (span.Type === "Citation") {
    return removeAndJoin(state);
  }
  if (S.offset >= span.Text.length) {
    var next = spanAfter(spans, S.span);
    if (next < spans.size && spans.get(next).Type === "Citation") {
      return withCaret(state, Point(b, next, 0));
    }
  }
  if (!isBlockEndForDelete(blocks, S)) {
    return removeCharacterAfter(state, S);
  }
  if (block.Type === "Final") {
    return state;
  }
  var after = blocks.get(b + 1);
  if (after.Type === "Image") {
    return withCaret(state, Point(b + 1, 0, 0));
  }
  if (isTableType(block.Type) || isTableType(after.Type)) {
    return state;
  }
  if (after.Type === "Final") {
    return isBlockEmpty(state, b) ? removeBlock(state, b, Point(b, 0, 0)) : state;
  }
  if (after.Type === "Note" && !isBlockEmpty(state, b)) {
    return state;
  }
  return joinBlocks(state, b, b + 1);
}

// Ctrl+Backspace: within one span, the spaces before the caret and the word before them.
export function deleteWordBackwardImpl(state) {
  var selection = state.selection;
  var S = selection.start;
  var block = getBlock(state.blocks, S.block);
  var spans = block.Spans;
  if (!selection.collapsed || isBlockStart(S) || block.Type === "Image" || getSpan(block, S.span).Type === "Citation") {
    return deleteBackwardImpl(state);
  }
  var t;
  var end;
  if (S.offset > 0 && !isHiddenUrl(spans, S.span)) {
    t = S.span;
    end = S.offset;
  } else {
    t = S.span - 1;
    var type = spans.get(t).Type;
    if (S.offset === 0 && (type === "Break" || type === "Citation")) {
      return deleteBackwardImpl(state);
    }
    if (isHiddenUrl(spans, t)) {
      t--;
    }
    end = spans.get(t).Text.length;
  }
  var text = spans.get(t).Text;
  var start = end;
  while (start > 0 && text.charAt(start - 1) === " ") {
    start--;
  }
  while (start > 0 && text.charAt(start - 1) !== " ") {
    start--;
  }
  return removeWordText(state, S, t, start, end, Point(S.block, t, start));
}

// Ctrl+Delete: within one span, the spaces after the caret and the word after them.
export function deleteWordForwardImpl(state) {
  var selection = state.selection;
  var S = selection.start;
  var block = getBlock(state.blocks, S.block);
  var spans = block.Spans;
  var span = getSpan(block, S.span);
  if (!selection.collapsed || isBlockEndForDelete(state.blocks, S) || block.Type === "Image" || span.Type === "Citation") {
    return deleteForwardImpl(state);
  }
  var t;
  var pos;
  if (S.offset < span.Text.length && !isHiddenUrl(spans, S.span)) {
    t = S.span;
    pos = S.offset;
  } else {
    t = spanAfter(spans, S.span);
    while (t < spans.size && spans.get(t).Text === "" && spans.get(t).Type !== "Citation") {
      t++;
    }
    if (t >= spans.size || spans.get(t).Type === "Break" || spans.get(t).Type === "Citation") {
      return deleteForwardImpl(state);
    }
    pos = 0;
  }
  var text = spans.get(t).Text;
  var end = pos;
  while (end < text.length && text.charAt(end) === " ") {
    end++;
  }
  while (end < text.length && text.charAt(end) !== " ") {
    end++;
  }
  return removeWordText(state, S, t, pos, end, S);
}

// Removes text [start, end) of span t and puts the caret at the point. The spans are not
// normalised and a span that is emptied stays, except a link's text, which takes its address with
// it (and then the spans around it are normalised).
function removeWordText(state, S, t, start, end, caret) {
  var b = S.block;
  var spans = getBlock(state.blocks, b).Spans;
  var text = spans.get(t).Text;
  if (emptiesLabel(getBlock(state.blocks, b), t, text.slice(0, start) + text.slice(end))) {
    return removeReference(state, b, t, caret.span === t ? Point(b, t, 0) : caret);
  }
  var updated = spans.set(t, spans.get(t).set("Text", text.slice(0, start) + text.slice(end)));
  if (isLinkWithAddress(updated, t) && updated.get(t).Text === "") {
    var edit = new SpanEdit(updated, caret.span, caret.offset);
    dropEmptiedLink(edit, t);
    return edit.apply(state, b);
  }
  if (updated === spans) {
    return withCaret(state, caret);
  }
  var block = getBlock(state.blocks, b).set("Spans", updated);
  return replaceBlock(state, b, block, caret);
}

// ---------------------------------------------------------------------------------------------
// Page functions: each reads the state once, installs at most one new state and answers false.

function keyCommand(impl) {
  return function (editor) {
    runCommand(editor, impl);
    return false;
  };
}

export var deletionApi = {
  deleteBackward: keyCommand(deleteBackwardImpl),
  deleteForward: keyCommand(deleteForwardImpl),
  deleteWordBackward: keyCommand(deleteWordBackwardImpl),
  deleteWordForward: keyCommand(deleteWordForwardImpl),
};
