// Notes, links, citations and images: the page functions that insert and inspect the document's
// references, and Follow Link's page half for notes.
//
// A footnote is a NoteRef span in the text and a Note block that starts with a NoteRef of the same
// label; a link is a LinkText span followed by its Url span (the hidden address), or a bare Url
// span; a citation is a Citation span whose text is the key and whose attributes hold prefix,
// suffix and mode; an image is an Image block holding one Url span.
//
// The commands are pure functions fooImpl(state, args...) -> state; referencesApi binds them as
// page functions. Arguments that carry a structure are JSON text; text that does not parse makes
// the function throw, changing nothing.
import { assert, Block, BlockTraits, Point, Range, Span, getBlock, getSpan, isTableType } from "./model.js";
import {
  copyBlocks,
  copySpans,
  generateUniqueReference,
  getSelectedBlocks,
  indexForNewNote,
  insertPlainBeforeFinal,
  isBlockEmpty,
  splitSpans,
} from "./operations.js";
import { removableRange, removeAndJoin, removeAndJoinKeepingNotes } from "./deletion.js";
import { blockEndPoint, caretOutOfLabel, emptyPlain, insertBlock, settleBlock, withCaret } from "./editing.js";
import { runCommand } from "./editor.js";
import { findHeading } from "./links.js";

function spanAt(state, point) {
  return getSpan(getBlock(state.blocks, point.block), point.span);
}

function blockAt(state, point) {
  return getBlock(state.blocks, point.block);
}

function isVerbatim(block) {
  return BlockTraits[block.Type].Verbatim;
}

function stringMember(object, name) {
  var value = object[name];
  return typeof value === "string" ? value : "";
}

function parseObject(text) {
  var value = JSON.parse(text);
  assert(value !== null && typeof value === "object" && !Array.isArray(value), "ERR???");
  return value;
}

// Replaces block b's spans by `items`, settled into normal form with the caret carried along to
// (caretSpan, caretOffset) of the items.
function settleInto(state, b, items, caretSpan, caretOffset) {
  var settled = settleBlock(getBlock(state.blocks, b), items, caretSpan, caretOffset);
  return state
    .set("blocks", state.blocks.set(b, settled.block))
    .set("selection", Range(Point(b, settled.span, settled.offset)));
}

// The caret where an inline insertion goes: a selection is removed first; a caret in an image moves
// into a new empty paragraph after it, one in the Final block into a new one before it, one inside a
// note's label to the label's end.
function prepareInlineCaret(state) {
  if (!state.selection.collapsed) {
    state = removeAndJoin(state);
  }
  var b = state.selection.start.block;
  var kind = getBlock(state.blocks, b).Type;
  if (kind === "Image") {
    return insertBlock(state, b + 1, Block.Plain(), Point(b + 1, 0, 0));
  }
  if (kind === "Final") {
    return insertPlainBeforeFinal(state);
  }
  return caretOutOfLabel(state);
}

// Puts `middle` (an array of spans) between the two parts of the caret's block split at the caret;
// the caret goes to the start of the span after them. Into a verbatim block, which holds plain text
// only, goes `plainText` instead, the caret after it.
function insertAtCaret(state, middle, plainText) {
  var caret = state.selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  var parts = splitSpans(block.Spans, caret.span, caret.offset);
  var before = parts.Before.toArray();
  var after = parts.After.toArray();
  if (isVerbatim(block)) {
    before.push(Span.Plain(plainText));
    return settleInto(state, b, before.concat(after.length > 0 ? after : [emptyPlain()]), before.length - 1, plainText.length);
  }
  var items = before.concat(middle);
  var caretSpan = items.length;
  items = items.concat(after.length > 0 ? after : [emptyPlain()]);
  return settleInto(state, b, items, caretSpan, 0);
}

// ---------------------------------------------------------------------------------------------
// Footnotes

// The spans a removal of the selection takes out, one block after the other: a selection that
// starts on a citation removes that citation alone, and one that reaches across a note's label
// leaves the label.
function gatherSelectedSpans(state) {
  var range = state.selection;
  if (spanAt(state, range.start).Type === "Citation") {
    return [spanAt(state, range.start)];
  }
  range = removableRange(state.blocks, range);
  if (range.collapsed) {
    return [];
  }
  if (range.start.block === range.end.block) {
    return copySpans(state, range.start, range.end).toArray();
  }
  var spans = [];
  copyBlocks(state, range.start, range.end).forEach(function (block) {
    spans = spans.concat(block.Spans.toArray());
  });
  return spans;
}

// A new note for a reference in block b, at the level opening the saved document gives it: one
// below the text of the paragraph or list item that refers to it, so that it stays inside the list
// item and the item's further paragraphs stay the item's; beside a quotation (its blocks are not
// quoted), another note or an image's caption; at the top for a heading, title or table.
function newNote(blocks, b, label) {
  var block = getBlock(blocks, b);
  var level = 1;
  if (block.Type === "Quotation" || block.Type === "Note" || (block.Type === "Definition" && b > 0 && blocks.get(b - 1).Type === "Image")) {
    level = block.Level;
  } else if (block.Type === "Plain" || block.Type === "Bulleted" || block.Type === "Numbered" || block.Type === "Definition") {
    level = block.Level + 1;
  }
  var traits = BlockTraits.Note;
  return Block.Note(Math.max(traits.MinLevel, Math.min(level, traits.MaxLevel)), [Span.NoteRef(label), emptyPlain()]);
}

// Inserts a note reference at the caret and its note after the caret's paragraph (after its table,
// after the notes that already follow); the caret goes into the note. A selection moves into the
// new note, the reference taking its place. Nothing happens at an image or when a selected block
// is verbatim.
export function insertFootnoteImpl(state) {
  if (blockAt(state, state.selection.start).Type === "Image") {
    return state;
  }
  var selected = getSelectedBlocks(state.selection);
  var last = Math.min(selected.end, state.blocks.size - 2);
  for (var i = selected.start; i <= last; i++) {
    if (isVerbatim(state.blocks.get(i))) {
      return state;
    }
  }
  // Labels are counted before the selection leaves, so the note never takes a label that the text
  // moving into it holds.
  var label = generateUniqueReference(state);
  var original = state;
  state = insertPlainBeforeFinal(state);
  var gathered = null;
  if (!state.selection.collapsed) {
    gathered = gatherSelectedSpans(state);
    state = insertPlainBeforeFinal(removeAndJoinKeepingNotes(state));
  }
  state = caretOutOfLabel(state);
  var caret = state.selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  // A removal of whole blocks can leave the caret in the verbatim block or the image after them.
  if (isVerbatim(block) || block.Type === "Image") {
    return original;
  }
  var parts = splitSpans(block.Spans, caret.span, caret.offset);
  var spans = parts.Before.push(Span.NoteRef(label)).concat(parts.After.size > 0 ? parts.After : [emptyPlain()]);
  state = state.set("blocks", state.blocks.set(b, block.set("Spans", spans)));
  var index = indexForNewNote(state.blocks, b);
  state = insertBlock(state, index, newNote(state.blocks, b, label), Point(index, 1, 0));
  if (gathered === null) {
    return state;
  }
  var note = getBlock(state.blocks, index);
  var items = note.Spans.toArray().concat(gathered);
  state = settleInto(state, index, items, 0, 0);
  return withCaret(state, blockEndPoint(state.blocks, index));
}

// Follow Link for a note target ({"Type": "note", "Target": label}): the caret goes to the start of
// the text of the first note with exactly that label; a label without a note gets a new empty note
// after the caret's paragraph first. For a heading target ({"Type": "heading", "Target":
// identifier}) the caret goes to the start of the heading with that identifier, and nowhere when
// there is none. Any other target does nothing.
export function followTargetImpl(state, text) {
  var target = parseObject(text);
  if (target.Type === "heading" && typeof target.Target === "string") {
    var heading = findHeading(state.blocks, headingTarget(target.Target));
    return heading === -1 ? state : withCaret(state, Point(heading, 0, 0));
  }
  if (target.Type !== "note" || typeof target.Target !== "string") {
    return state;
  }
  var label = target.Target;
  var blocks = state.blocks;
  for (var i = 0; i < blocks.size; i++) {
    var block = blocks.get(i);
    if (block.Type === "Note" && block.Spans.first().Type === "NoteRef" && block.Spans.first().Text === label) {
      return withCaret(state, noteTextStart(block, i));
    }
  }
  // The Final block stays last.
  var b = state.selection.start.block;
  var index = Math.min(indexForNewNote(blocks, b), blocks.size - 1);
  return insertBlock(state, index, newNote(blocks, b, label), Point(index, 1, 0));
}

// An identifier as a link's address gives it: percent-encoded characters read as what they stand
// for (an address that is no valid encoding is taken as it is).
function headingTarget(identifier) {
  try {
    return decodeURIComponent(identifier);
  } catch (e) {
    return identifier;
  }
}

// After the note's label: the start of its text, or the end of the label when a line break or
// nothing follows it.
function noteTextStart(block, b) {
  if (block.Spans.size > 1 && block.Spans.get(1).Type !== "Break") {
    return Point(b, 1, 0);
  }
  return Point(b, 0, block.Spans.first().Text.length);
}

// ---------------------------------------------------------------------------------------------
// Links

function isBlank(text) {
  return text.trim() === "";
}

// Inserts a link at the caret, replacing a selection: a link's text and its address when both are
// given, a bare address when the title is empty, the title as plain text when only it is given.
// The caret goes after what was inserted (before the title when that alone was inserted). A new
// link never joins a link before or after it, and an address already at the caret keeps its place.
export function insertHyperlinkImpl(state, title, address) {
  title = title === undefined ? "" : title;
  address = address === undefined ? "" : address;
  if (title === "" && address === "") {
    return state.selection.collapsed ? state : removeAndJoin(state);
  }
  state = prepareInlineCaret(state);
  var caret = state.selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  var parts = splitSpans(block.Spans, caret.span, caret.offset);
  if (isVerbatim(block)) {
    var text = title === "" ? address : address === "" ? title : title + " (" + address + ")";
    return insertAtCaret(state, [], text);
  }
  var before = parts.Before.toArray();
  var after = parts.After.toArray();
  // A caret at the end of a link's text stands before its hidden address: the address stays with
  // its link.
  if (before.length > 0 && before[before.length - 1].Type === "LinkText" && after.length > 0 && after[0].Type === "Url") {
    before.push(after.shift());
  }
  var last = before.length > 0 ? before[before.length - 1] : null;
  if (last !== null && (last.Type === "LinkText" || last.Type === "Url")) {
    before.push(emptyPlain());
  }
  var middle;
  var caretSpan;
  if (address === "") {
    middle = [Span.Plain(title)];
    caretSpan = before.length;
  } else if (title === "") {
    middle = [Span.Url(address)];
    caretSpan = before.length + 1;
  } else {
    middle = [Span.LinkText(title), Span.Url(address)];
    caretSpan = before.length + 2;
  }
  if (after.length === 0 || after[0].Type === "Url" || after[0].Type === "LinkText") {
    after.unshift(emptyPlain());
  }
  return settleInto(state, b, before.concat(middle, after), caretSpan, 0);
}

// ---------------------------------------------------------------------------------------------
// Citations

// The citation JSON text read into {key (trimmed), attributes}; null when the key is empty or holds
// white space, which no citation can be read back with.
function readCitation(text) {
  var citation = parseObject(text);
  var key = stringMember(citation, "key").trim();
  if (key === "" || /\s/.test(key)) {
    return null;
  }
  return {
    key: key,
    attributes: {
      prefix: stringMember(citation, "prefix"),
      suffix: stringMember(citation, "suffix"),
      mode: stringMember(citation, "mode"),
    },
  };
}

// A letter or a digit: written right before "@key", it would make the citation read as text.
function endsWithWordCharacter(text) {
  if (text === "") {
    return false;
  }
  var ch = text.charAt(text.length - 1);
  return /[0-9]/.test(ch) || ch.toLowerCase() !== ch.toUpperCase() || /[\u00aa\u00ba\u01bb-\u01c3\u0294\u05d0-\u05ea\u0620-\u064a\u0900-\u0dff\u0e00-\u0e7f\u3040-\u30ff\u3400-\u9fff\uac00-\ud7af]/.test(ch);
}

// "Image" for a caret in an image; "Citation" or "Hyperlink" for a citation, a link's text or an
// address at the selection's start; "" otherwise.
export function selectionType(state) {
  var start = state.selection.start;
  if (blockAt(state, start).Type === "Image") {
    return "Image";
  }
  var type = spanAt(state, start).Type;
  if (type === "Citation") {
    return "Citation";
  }
  if (type === "LinkText" || type === "Url") {
    return "Hyperlink";
  }
  return "";
}

// The citation JSON of the citation at the selection's start (prefix, suffix and mode "" when it has
// no attributes), or "".
export function selectedCitation(state) {
  var span = spanAt(state, state.selection.start);
  if (span.Type !== "Citation") {
    return "";
  }
  var attributes = span.Attributes !== null && typeof span.Attributes === "object" ? span.Attributes : {};
  return JSON.stringify({
    key: span.Text,
    prefix: stringMember(attributes, "prefix"),
    suffix: stringMember(attributes, "suffix"),
    mode: stringMember(attributes, "mode"),
  });
}

// Inserts a citation at the caret, replacing a selection; the caret goes to the start of the span
// after it. A textual citation right after a letter or digit gets a space before it. A key that is
// empty or holds white space inserts nothing.
export function insertCitationImpl(state, text) {
  var citation = readCitation(text);
  if (citation === null) {
    return state;
  }
  state = prepareInlineCaret(state);
  var caret = state.selection.start;
  var block = blockAt(state, caret);
  if (!isVerbatim(block) && citation.attributes.mode === "AuthorInText") {
    var previous = splitSpans(block.Spans, caret.span, caret.offset).Before.last();
    if (previous !== undefined && previous.Type === "Plain" && endsWithWordCharacter(previous.Text)) {
      return insertAtCaret(state, [Span.Plain(" "), Span.Citation(citation.key, citation.attributes)], "@" + citation.key);
    }
  }
  return insertAtCaret(state, [Span.Citation(citation.key, citation.attributes)], "@" + citation.key);
}

// Changes the citation at the selection's start to the given one and puts the caret on it; nothing
// happens elsewhere, or for a key that is empty or holds white space.
export function setSelectedCitationImpl(state, text) {
  var citation = readCitation(text);
  var start = state.selection.start;
  var span = spanAt(state, start);
  if (citation === null || span.Type !== "Citation") {
    return state;
  }
  var next = span.set("Text", citation.key).set("Attributes", citation.attributes);
  var blocks = state.blocks.setIn([start.block, "Spans", start.span], next);
  return state.set("blocks", blocks).set("selection", Range(Point(start.block, start.span, 0)));
}

// ---------------------------------------------------------------------------------------------
// Images

// The source of the image at the selection's start, or "".
export function selectedImage(state) {
  var start = state.selection.start;
  var block = blockAt(state, start);
  if (block.Type !== "Image") {
    return "";
  }
  var span = spanAt(state, start);
  return span.Type === "Url" ? span.Text : "";
}

// The end of the table that holds block b (the index after its last block).
function tableEnd(blocks, b) {
  var index = b;
  while (index < blocks.size && isTableType(blocks.get(index).Type)) {
    index++;
  }
  return index;
}

// Inserts an image block with the source at the selection's start block N: before the Final block,
// after N's table, in place of an empty block or an image, else after N (and after a table that
// follows it). The caret goes onto the image. A blank source inserts nothing.
export function insertImageImpl(state, source) {
  if (typeof source !== "string" || isBlank(source)) {
    return state;
  }
  var blocks = state.blocks;
  var n = state.selection.start.block;
  var kind = getBlock(blocks, n).Type;
  var image = Block.Image(0, [Span.Url(source)]);
  var index;
  if (kind === "Final") {
    index = n;
  } else if (isTableType(kind)) {
    index = tableEnd(blocks, n);
  } else if (kind === "Image" || isBlockEmpty(state, n)) {
    blocks = blocks.remove(n);
    index = n;
  } else {
    index = tableEnd(blocks, n + 1);
  }
  return state.set("blocks", blocks.insert(index, image)).set("selection", Range(Point(index, 0, 0)));
}

// ---------------------------------------------------------------------------------------------
// Page functions

export var referencesApi = {
  // One undo step; false when refused at an image.
  insertFootnote: function (editor) {
    var state = editor.getState();
    if (blockAt(state, state.selection.start).Type === "Image") {
      return false;
    }
    runCommand(editor, insertFootnoteImpl);
  },
  // A new note is one undo step; going to an existing note only moves the caret.
  followTarget: function (editor, text) {
    runCommand(editor, followTargetImpl, text);
  },
  insertHyperlink: function (editor, title, address) {
    runCommand(editor, insertHyperlinkImpl, title, address);
  },
  getSelectionType: function (editor) {
    return selectionType(editor.getState());
  },
  getSelectedCitation: function (editor) {
    return selectedCitation(editor.getState());
  },
  insertCitation: function (editor, text) {
    runCommand(editor, insertCitationImpl, text);
  },
  setSelectedCitation: function (editor, text) {
    runCommand(editor, setSelectedCitationImpl, text);
  },
  getSelectedImage: function (editor) {
    return selectedImage(editor.getState());
  },
  insertImage: function (editor, source) {
    runCommand(editor, insertImageImpl, source);
  },
};
