// Copy, cut and paste of fragments: the page's side of the clipboard commands.
//
// The native program reaches the system clipboard; the page only turns the selection into editor
// JSON and editor JSON back into content. A fragment whose first element is "inline" is a piece of
// one paragraph and merges into the paragraph at the caret; one whose first element is "text" is a
// run of blocks and goes between blocks. Metadata never travels in a fragment.
//
// The pure halves (copyImpl, cutImpl, pasteImpl, selectedText, selectedHyperlink) read a state and
// answer text and states; clipboardApi binds them as the page functions copy, cut, paste,
// getSelectedText and getSelectedHyperlink.
import { Immutable, assert, Block, BlockTraits, Point, Range, Span, getBlock, getSpan, isTableType } from "./model.js";
import { fromModel, toModel } from "./editorJson.js";
import { copyBlocks, copySpans, indexForNewNote, insertPlainBeforeFinal, isBlockEmpty, normalizeSpans, splitSpans } from "./operations.js";
import { dropUnreferencedNotes, removableRange, removeAndJoin, removeAndJoinKeepingNotes, selectedReferences } from "./deletion.js";
import { blockEndPoint, caretOutOfLabel, endOffset, isHiddenUrl, isLinkWithAddress, settleBlock } from "./editing.js";
import editorToText from "../../convert/scripts/EditorToText.js";

var List = Immutable.List;

function spanAt(state, point) {
  return getSpan(getBlock(state.blocks, point.block), point.span);
}

// ---------------------------------------------------------------------------------------------
// Copy

// A selection widened over the atoms it reaches into: an image is copied whole, and a link's hidden
// address stays with its text (an end at the end of a link's text takes the address along, a start
// inside an address moves past it).
function wholeAtoms(blocks, range) {
  var start = range.start;
  var end = range.end;
  if (getBlock(blocks, start.block).Type === "Image") {
    start = Point(start.block, 0, 0);
    if (end.block === start.block) {
      end = Point(start.block + 1, 0, 0);
    }
  }
  var spans = getBlock(blocks, start.block).Spans;
  if (isHiddenUrl(spans, start.span)) {
    start = Point(start.block, start.span, spans.get(start.span).Text.length);
  }
  spans = getBlock(blocks, end.block).Spans;
  if (getBlock(blocks, end.block).Type === "Image" && (end.span !== 0 || end.offset !== 0)) {
    end = Point(end.block, 0, spans.get(0).Text.length);
  } else if (isLinkWithAddress(spans, end.span) && end.offset === spans.get(end.span).Text.length) {
    end = Point(end.block, end.span + 1, spans.get(end.span + 1).Text.length);
  }
  return start === range.start && end === range.end ? range : Range(start, end);
}

// The range a copy takes, or null when there is nothing to copy. A caret stands for the citation
// under it, for the image block it lies in, or else for the rest of its block.
function copyRange(state) {
  var selection = state.selection;
  if (!selection.collapsed) {
    return wholeAtoms(state.blocks, selection);
  }
  var caret = selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  if (block.Type === "Final" || isBlockEmpty(state, b)) {
    return null;
  }
  var span = spanAt(state, caret);
  if (span.Type === "Citation") {
    return Range(Point(b, caret.span, 0), Point(b, caret.span, span.Text.length));
  }
  var start = block.Type === "Image" ? Point(b, 0, 0) : caret;
  return Range(start, Point(b + 1, 0, 0));
}

// The address of the link whose text is span t: the Url span after the text, or for a reference
// link the Url of the note its label names; null when there is none.
function linkAddress(blocks, spans, t) {
  if (t + 1 >= spans.size) {
    return null;
  }
  var target = spans.get(t + 1);
  if (target.Type === "Url") {
    return target;
  }
  if (target.Type !== "NoteRef") {
    return null;
  }
  var note = blocks.find(function (block) {
    return block.Type === "Note" && block.Spans.first().Type === "NoteRef" && block.Spans.first().Text === target.Text;
  });
  var address =
    note === undefined
      ? undefined
      : note.Spans.find(function (span) {
          return span.Type === "Url";
        });
  return address === undefined ? null : address;
}

// Copied spans that end inside a link's text, or at its end before a reference link's label: the
// part of the text goes with the link's address, as a part that reaches the end of a link with its
// address does (a link's text without its address is written as a link to nothing).
function withLinkAddress(state, spans, end) {
  if (end.offset === 0 || spans.size === 0 || spans.last().Type !== "LinkText") {
    return spans;
  }
  var source = getBlock(state.blocks, end.block).Spans;
  if (source.get(end.span).Type !== "LinkText") {
    return spans;
  }
  var address = linkAddress(state.blocks, source, end.span);
  return address === null ? spans : spans.push(address);
}

// The fragment of a range as a parsed editor JSON array, or null when it holds nothing.
function fragmentOf(state, range) {
  if (range.start.block === range.end.block) {
    var spans = withLinkAddress(state, copySpans(state, range.start, range.end), range.end);
    var doc = fromModel(List([Block("Plain", 0, spans)]));
    if (doc[1].length <= 2) {
      return null;
    }
    doc[0] = "inline";
    return doc;
  }
  var blocks = copyBlocks(state, range.start, range.end);
  var last = blocks.length - 1;
  if (last >= 0 && blocks[last].Key === getBlock(state.blocks, range.end.block).Key) {
    blocks[last] = blocks[last].set("Spans", withLinkAddress(state, blocks[last].Spans, range.end));
  }
  return blocks.length === 0 ? null : fromModel(List(blocks));
}

// The selection as editor JSON text: an inline fragment for a range inside one block, a block
// fragment otherwise; null when there is nothing to copy (the clipboard then keeps what it holds).
export function copyImpl(state) {
  var range = copyRange(state);
  if (range === null) {
    return null;
  }
  var doc = fragmentOf(state, range);
  return doc === null ? null : JSON.stringify(doc);
}

// ---------------------------------------------------------------------------------------------
// Cut

// What a cut removes, as the selection to hand to removeAndJoin, or null when a cut does nothing:
// the image block or the citation under a caret, and for a selection what removeAndJoin removes of
// it (the image block alone when the selection starts in one, the citation alone when it starts on
// one, else the selection less the note labels that a removal keeps), so that the answer holds
// exactly what leaves the document.
function cutSelection(state) {
  var selection = state.selection;
  var start = selection.start;
  var b = start.block;
  var block = getBlock(state.blocks, b);
  var span = spanAt(state, start);
  if (block.Type === "Image") {
    return Range(Point(b, 0, 0));
  }
  if (span.Type === "Citation") {
    return Range(Point(b, start.span, 0));
  }
  if (selection.collapsed) {
    return null;
  }
  var removable = removableRange(state.blocks, wholeAtoms(state.blocks, selection));
  return removable.collapsed ? null : removable;
}

// The blocks outside the range's blocks that a removal took along: the notes whose last reference
// the range held, with their further blocks, in document order.
function blocksTakenAlong(before, after, range) {
  var kept = {};
  after.forEach(function (block) {
    kept["$" + block.Key] = true;
  });
  return before.filter(function (block, b) {
    return (b < range.start.block || b > range.end.block) && kept["$" + block.Key] !== true;
  });
}

// {answer, state}: the cut content as editor JSON text and the state without it; a null answer and
// the same state when there is nothing to cut. The notes that leave with their last reference go
// into the answer after the cut content (after an inline fragment's paragraph as well), so that a
// paste gives them back with their references.
export function cutImpl(state) {
  var selection = cutSelection(state);
  if (selection === null) {
    return { answer: null, state: state };
  }
  var narrowed = state.set("selection", selection);
  var answer = copyImpl(narrowed);
  if (answer === null) {
    return { answer: null, state: state };
  }
  var removed = removeAndJoin(narrowed);
  var notes = blocksTakenAlong(state.blocks, removed.blocks, selection);
  if (notes.size > 0) {
    answer = JSON.stringify(JSON.parse(answer).concat(fromModel(notes).slice(1)));
  }
  return { answer: answer, state: removed };
}

// ---------------------------------------------------------------------------------------------
// Paste

function textLength(spans) {
  var length = 0;
  spans.forEach(function (span) {
    length += span.Text.length;
  });
  return length;
}

// A block holding the given spans (a List or an array), settled into normal form and fitted to its
// kind: no line break opens or closes it, a verbatim block holds plain text, a note that lost its
// label becomes a paragraph.
function settled(block, spans) {
  var items = Immutable.List.isList(spans) ? spans.toArray() : spans;
  return settleBlock(block, items, 0, 0).block;
}

// The caret's point for pasting: a caret inside a link's text counts as standing after the link's
// address, so that a paste never splits a link.
function pastePoint(state) {
  var caret = state.selection.start;
  var spans = getBlock(state.blocks, caret.block).Spans;
  if (caret.offset > 0 && isLinkWithAddress(spans, caret.span)) {
    return Point(caret.block, caret.span + 1, spans.get(caret.span + 1).Text.length);
  }
  return caret;
}

// Whether span s starts a link: a link's text or a bare address.
function startsLink(spans, s) {
  return s < spans.size && (spans.get(s).Type === "LinkText" || spans.get(s).Type === "Url");
}

// Kinds that typed text does not continue at their end: atoms, labels and addresses.
var closedKinds = { Citation: true, Break: true, NoteRef: true, Url: true };

// Inserts spans at the caret: the first part of the caret's block and the new spans, then the rest
// of the block; the caret goes to the end of the new spans, or to the start of the span after them
// when they end with a kind that typing does not continue.
function insertSpans(state, spans) {
  assert(spans.size > 0, "ERR062");
  var caret = pastePoint(state);
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  var parts = splitSpans(block.Spans, caret.span, caret.offset);
  var items = parts.Before.concat(spans).toArray();
  var caretSpan = items.length - 1;
  var caretOffset = items[caretSpan].Text.length;
  items = items.concat(parts.After.size === 0 ? [Span("Plain", "")] : parts.After.toArray());
  var result = settleBlock(block, items, caretSpan, caretOffset);
  var settledBlock = result.block;
  var all = settledBlock.Spans;
  var s = result.span;
  var offset = result.offset;
  if (offset === endOffset(all.get(s)) && isLinkWithAddress(all, s) && startsLink(all, s + 2)) {
    // New spans that end with a link right before another link (no text stands between the two):
    // the caret stays at the end of the new link's text, so that what is typed next continues the
    // pasted text and never joins the link that follows.
  } else if (offset === endOffset(all.get(s)) && isLinkWithAddress(all, s)) {
    // New spans that end with a link leave the caret after its address, in plain text, so that what
    // is typed next does not join the link: a plain span is made there when none follows.
    s += 2;
    offset = 0;
    if (s >= all.size || all.get(s).Type === "Break") {
      settledBlock = settledBlock.set("Spans", all.insert(s, Span("Plain", "")));
    }
  } else if (offset === endOffset(all.get(s)) && s + 1 < all.size && !isHiddenUrl(all, s + 1) && closedKinds[all.get(s).Type] === true) {
    // New spans that end with a citation, a line break, a label or an address: typing goes on
    // after them. Pasted text ends the other way where it stands, and typing continues it, never
    // the span after it (the text of a link that follows, say).
    s += 1;
    offset = 0;
  }
  return state.set("blocks", state.blocks.set(b, settledBlock)).set("selection", Range(Point(b, s, offset)));
}

// A fragment's blocks as spans for a verbatim block: every span becomes plain text, line breaks
// stay, and the blocks are joined with one line break between each two.
function verbatimSpans(fragment) {
  var result = [];
  fragment.forEach(function (block, i) {
    if (i > 0) {
      result.push(Span.Break());
    }
    var spans = block.Spans.map(function (span) {
      return span.Type === "Break" ? Span.Break() : Span("Plain", span.Text);
    });
    normalizeSpans(spans).forEach(function (span) {
      result.push(span);
    });
  });
  return List(result);
}

function trimmedLabel(span) {
  return span.Text.trim();
}

// The label of a Note block (its leading note reference), or null.
function noteLabel(block) {
  if (block.Type !== "Note") {
    return null;
  }
  var first = block.Spans.first();
  return first !== undefined && first.Type === "NoteRef" ? trimmedLabel(first) : null;
}

// The fragment with every note that would share its label with a note of the document relabelled,
// together with the fragment's references to it, so that no two notes share a label.
function relabelNotes(blocks, fragment) {
  var noted = {};
  var used = {};
  blocks.forEach(function (block) {
    var label = noteLabel(block);
    if (label !== null) {
      noted["$" + label] = true;
    }
    block.Spans.forEach(function (span) {
      if (span.Type === "NoteRef") {
        used["$" + trimmedLabel(span)] = true;
      }
    });
  });
  var clashes = [];
  fragment.forEach(function (block) {
    var label = noteLabel(block);
    if (label !== null && noted["$" + label] === true) {
      clashes.push(label);
    }
    block.Spans.forEach(function (span) {
      if (span.Type === "NoteRef") {
        used["$" + trimmedLabel(span)] = true;
      }
    });
  });
  if (clashes.length === 0) {
    return fragment;
  }
  var renamed = {};
  var n = 1;
  for (var i = 0; i < clashes.length; i++) {
    if (!Object.prototype.hasOwnProperty.call(renamed, "$" + clashes[i])) {
      while (used["$" + n] === true) {
        n++;
      }
      used["$" + n] = true;
      renamed["$" + clashes[i]] = String(n);
    }
  }
  return fragment.map(function (block) {
    return block.set(
      "Spans",
      block.Spans.map(function (span) {
        var key = "$" + trimmedLabel(span);
        return span.Type === "NoteRef" && Object.prototype.hasOwnProperty.call(renamed, key)
          ? span.set("Text", renamed[key])
          : span;
      })
    );
  });
}

function clampLevel(type, level) {
  var traits = BlockTraits[type];
  return level < traits.MinLevel ? traits.MinLevel : level > traits.MaxLevel ? traits.MaxLevel : level;
}

function isEmptyPart(spans) {
  return textLength(spans) === 0;
}

// Whether a fragment's first block may run on in block `into`, losing its own kind and level: a
// plain paragraph, whose kind says nothing, or a block of the same kind and level as `into`. Any
// other block (a heading, an item of another list, a note, an image, code) keeps its kind.
function joinsText(block, into) {
  return block !== undefined && (block.Type === "Plain" || (block.Type === into.Type && block.Level === into.Level && !BlockTraits[block.Type].Verbatim));
}

// Inserts a fragment's blocks at the caret: the caret's block is split there, the fragment goes
// between its two parts (before the block at its very start, in its place when it is empty), and
// the caret goes to the end of the last inserted block.
function insertBlocks(state, fragment) {
  var caret = pastePoint(state);
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  var parts = splitSpans(block.Spans, caret.span, caret.offset);
  var before = parts.Before;
  var after = parts.After;
  if (after.size > 0 && after.first().Type !== "Break") {
    after = after.set(0, after.first().set("Text", after.first().Text.replace(/^ +/, "")));
  }
  var inserted = fragment
    .map(function (f) {
      return settled(Block(f.Type, clampLevel(f.Type, f.Level), null, f.RTL, f.Attributes), f.Spans);
    })
    .toArray();
  var items;
  var firstInserted;
  if (!isEmptyPart(before) && !isEmptyPart(after) && joinsText(fragment.first(), block)) {
    // Inside a block's text, the fragment's first block runs on from the text before the caret, and
    // its end (every block of a fragment ends where its paragraph ends) splits the block: the text
    // after the caret follows the fragment as a block of its own.
    items = [settled(block, before.concat(fragment.first().Spans))].concat(inserted.slice(1));
    items.push(settled(Block(block.Type, block.Level, null, block.RTL, block.Attributes), after));
    firstInserted = b;
  } else if (!isEmptyPart(before)) {
    items = [settled(block, before)].concat(inserted);
    if (!isEmptyPart(after)) {
      items.push(settled(Block(block.Type, block.Level, null, block.RTL, block.Attributes), after));
    }
    firstInserted = b + 1;
  } else if (!isEmptyPart(after)) {
    items = inserted.concat([settled(block, after)]);
    firstInserted = b;
  } else {
    items = inserted;
    firstInserted = b;
  }
  var blocks = state.blocks.splice.apply(state.blocks, [b, 1].concat(items));
  var caretBlock = firstInserted + inserted.length - 1;
  var point = caretBlock >= 0 ? blockEndPoint(blocks, caretBlock) : Point(0, 0, 0);
  return state.set("blocks", blocks).set("selection", Range(point));
}

// Pastes a fragment (editor JSON text of an inline fragment, a block fragment or a document) at the
// selection: a selection is removed first; inline fragments, and anything pasted into a table, give
// the spans of their first block; verbatim blocks take the text alone; tables become paragraphs.
export function pasteImpl(state, text) {
  var doc = JSON.parse(text);
  assert(Array.isArray(doc), "ERR074");
  var inline = doc[0] === "inline";
  if (inline) {
    doc[0] = "text";
  }
  var fragment = toModel(doc);
  // The notes of the references that the selection held go only when the pasted content does not
  // name them again (a paste over the same text, say).
  var replaced = selectedReferences(state);
  if (!state.selection.collapsed) {
    state = removeAndJoinKeepingNotes(state);
  }
  return dropUnreferencedNotes(pasteAtSelection(state, fragment, inline), replaced);
}

function pasteAtSelection(state, fragment, inline) {
  state = caretOutOfLabel(state);
  var b = state.selection.start.block;
  var kind = getBlock(state.blocks, b).Type;
  if (kind === "Final") {
    state = insertPlainBeforeFinal(state);
    kind = "Plain";
  } else if (kind === "Image") {
    // Nothing is written into an image: a new paragraph before it.
    state = state.set("blocks", state.blocks.insert(b, Block("Plain", 0))).set("selection", Range(Point(b, 0, 0)));
    kind = "Plain";
  }
  if (BlockTraits[kind].Verbatim) {
    return insertSpans(state, verbatimSpans(fragment));
  }
  fragment = fragment.map(function (block) {
    return isTableType(block.Type) ? Block("Plain", 0, block.Spans, block.RTL) : block;
  });
  if (isTableType(kind)) {
    assert(fragment.size > 0, "ERR062");
    return insertSpans(state, fragment.first().Spans);
  }
  fragment = relabelNotes(state.blocks, fragment);
  if (inline) {
    assert(fragment.size > 0, "ERR062");
    return insertNotes(insertSpans(state, fragment.first().Spans), fragment.rest());
  }
  return insertBlocks(referenceNotes(state, fragment), fragment);
}

// An inline fragment's further blocks (the notes that a cut took along with their references) go
// where a new note for the caret's block goes; the caret stays.
function insertNotes(state, blocks) {
  if (blocks.size === 0) {
    return state;
  }
  var index = indexForNewNote(state.blocks, state.selection.start.block);
  var notes = blocks
    .map(function (f) {
      return settled(Block(f.Type, clampLevel(f.Type, f.Level), null, f.RTL, f.Attributes), f.Spans);
    })
    .toArray();
  return state.set("blocks", state.blocks.splice.apply(state.blocks, [index, 0].concat(notes)));
}

// The fragment's notes that no reference names, neither in the fragment nor in the document, get a
// reference at the caret (a note without a reference is saved as body text): the caret goes after
// the references, or stays before them at the very start of a block, where the fragment goes before
// the block.
function referenceNotes(state, fragment) {
  var referenced = {};
  var count = function (block) {
    block.Spans.forEach(function (span, s) {
      if (span.Type === "NoteRef" && !(s === 0 && block.Type === "Note")) {
        referenced["$" + trimmedLabel(span)] = true;
      }
    });
  };
  state.blocks.forEach(count);
  fragment.forEach(count);
  var references = [];
  fragment.forEach(function (block) {
    var label = noteLabel(block);
    if (label !== null && referenced["$" + label] !== true) {
      referenced["$" + label] = true;
      references.push(Span("NoteRef", label));
    }
  });
  if (references.length === 0) {
    return state;
  }
  var caret = pastePoint(state);
  var atStart = caret.span === 0 && caret.offset === 0 && !isBlockEmpty(state, caret.block);
  var next = insertSpans(state, List(references));
  return atStart ? next.set("selection", Range(Point(caret.block, 0, 0))) : next;
}

// ---------------------------------------------------------------------------------------------
// Selected text and hyperlink

// The selection as plain text: "" for a caret; a range inside one block gives its text, a range
// across blocks each block's text followed by a line feed.
export function selectedText(state) {
  if (state.selection.collapsed) {
    return "";
  }
  var json = copyImpl(state);
  return json === null ? "" : editorToText(json);
}

export var NoHyperlinkJson = '{ "Title": "", "Url": "" }';

// {answer, state}: the hyperlink JSON of the selection's start and the state with the selection
// widened to the whole link when the start lies in one. A link's address is the Url span right
// after its text; link text without one has no address, and the selection then covers the text.
export function selectedHyperlink(state) {
  var start = state.selection.start;
  var b = start.block;
  var spans = getBlock(state.blocks, b).Spans;
  var span = spanAt(state, start);
  var widened;
  if (span.Type === "LinkText") {
    var next = start.span + 1 < spans.size ? spans.get(start.span + 1) : null;
    var hasUrl = next !== null && next.Type === "Url";
    widened = Range(
      Point(b, start.span, 0),
      hasUrl ? Point(b, start.span + 1, next.Text.length) : Point(b, start.span, span.Text.length)
    );
    return {
      answer: JSON.stringify({ Title: span.Text, Url: hasUrl ? next.Text : "" }),
      state: state.set("selection", widened),
    };
  }
  if (span.Type === "Url") {
    widened = Range(Point(b, start.span, 0), Point(b, start.span, span.Text.length));
    return { answer: JSON.stringify({ Title: "", Url: span.Text }), state: state.set("selection", widened) };
  }
  if (!state.selection.collapsed) {
    return { answer: JSON.stringify({ Title: selectedText(state), Url: "" }), state: state };
  }
  return { answer: NoHyperlinkJson, state: state };
}

// ---------------------------------------------------------------------------------------------
// Page functions

function install(editor, before, after) {
  if (after !== before) {
    editor.setState(after);
  }
}

export var clipboardApi = {
  copy: function (editor) {
    return copyImpl(editor.getState());
  },
  // The removal is one undo step.
  cut: function (editor) {
    var state = editor.getState();
    var result = cutImpl(state);
    install(editor, state, result.state);
    return result.answer;
  },
  // One undo step.
  paste: function (editor, text) {
    var state = editor.getState();
    install(editor, state, pasteImpl(state, text));
  },
  getSelectedText: function (editor) {
    return selectedText(editor.getState());
  },
  // Widening the selection records nothing and raises no event.
  getSelectedHyperlink: function (editor) {
    var state = editor.getState();
    var result = selectedHyperlink(state);
    install(editor, state, result.state);
    return result.answer;
  },
};
