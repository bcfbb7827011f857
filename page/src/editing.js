// Helpers shared by the typing, deletion and caret-movement commands: stepping over whole
// characters, the hidden address of a link, the places where the caret stands at a block's ends,
// span lists rebuilt in normal form with the caret carried along, and small state updates.
//
// A link is a LinkText span directly followed by its Url span; the page hides that Url (the
// address), so the caret never rests in it and the editing keys treat text and address as one.
import { Immutable, Block, BlockTraits, Point, Range, SeparateSpanTypes, Span, getBlock, getSpan, isTableType, spliceList } from "./model.js";
import { getBlockEnd } from "./operations.js";

var List = Immutable.List;

// ---------------------------------------------------------------------------------------------
// Characters. One step of the caret or of a deletion covers a whole user-perceived character: a
// surrogate pair always, and a grapheme cluster (an emoji with its modifiers, a letter with its
// combining marks) where the engine can segment text. Engines without Intl.Segmenter fall back to
// surrogate pairs.

var graphemeSegmenter;

function segmenter() {
  if (graphemeSegmenter === undefined) {
    graphemeSegmenter = null;
    if (typeof Intl !== "undefined" && typeof Intl.Segmenter === "function") {
      try {
        graphemeSegmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });
      } catch (e) {
        graphemeSegmenter = null;
      }
    }
  }
  return graphemeSegmenter;
}

function isHighSurrogate(code) {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code) {
  return code >= 0xdc00 && code <= 0xdfff;
}

// The offset where the character that ends at offset begins.
export function previousCharacter(text, offset) {
  if (offset <= 0) {
    return 0;
  }
  if (offset > text.length) {
    offset = text.length;
  }
  var s = segmenter();
  if (s !== null) {
    return s.segment(text).containing(offset - 1).index;
  }
  var start = offset - 1;
  if (start > 0 && isLowSurrogate(text.charCodeAt(start)) && isHighSurrogate(text.charCodeAt(start - 1))) {
    start--;
  }
  return start;
}

// The offset where the character that begins at offset ends.
export function nextCharacter(text, offset) {
  if (offset >= text.length) {
    return text.length;
  }
  if (offset < 0) {
    offset = 0;
  }
  var s = segmenter();
  if (s !== null) {
    var segment = s.segment(text).containing(offset);
    return segment.index + segment.segment.length;
  }
  var end = offset + 1;
  if (end < text.length && isHighSurrogate(text.charCodeAt(offset)) && isLowSurrogate(text.charCodeAt(end))) {
    end++;
  }
  return end;
}

// ---------------------------------------------------------------------------------------------
// Spans

export function emptyPlain() {
  return Span("Plain", "");
}

// True when span i is the hidden address of a link (a Url right after a LinkText).
export function isHiddenUrl(spans, i) {
  return i > 0 && i < spans.size && spans.get(i).Type === "Url" && spans.get(i - 1).Type === "LinkText";
}

// True when span i is a link's text whose address follows it.
export function isLinkWithAddress(spans, i) {
  return i >= 0 && i + 1 < spans.size && spans.get(i).Type === "LinkText" && spans.get(i + 1).Type === "Url";
}

// A caret inside a note's label (not at either edge) moves to the label's end, so that what is
// inserted there never cuts the label in two: a cut label names no note. Any other selection stays.
export function caretOutOfLabel(state) {
  var caret = state.selection.start;
  if (!state.selection.collapsed) {
    return state;
  }
  var span = getSpan(getBlock(state.blocks, caret.block), caret.span);
  if (span.Type !== "NoteRef" || caret.offset === 0 || caret.offset >= span.Text.length) {
    return state;
  }
  return withCaret(state, Point(caret.block, caret.span, span.Text.length));
}

// The offset of a span's end as a caret position: a citation is an atom whose only position is 0.
export function endOffset(span) {
  return span.Type === "Citation" ? 0 : span.Text.length;
}

// Normal form with line breaks kept apart and the caret carried along. items: an array of spans;
// the caret is at offset of items[span]. Neighbouring spans of one kind merge (except Break,
// Citation, NoteRef and Math); an empty Plain span is put before a leading Break, between two Breaks and
// after a trailing Break; an empty list becomes one empty Plain span. A caret left on a link's
// hidden address goes to the end of the link's text, and a caret on a citation to its offset 0.
// Answers {spans (a List), span, offset}.
export function settleSpans(items, caretSpan, caretOffset) {
  var result = [];
  var texts = [];
  var lengths = [];
  var span = 0;
  var offset = 0;
  function closeLast() {
    var last = result.length - 1;
    if (last >= 0 && texts[last] !== null) {
      result[last] = result[last].set("Text", texts[last].join(""));
      texts[last] = null;
    }
  }
  function push(item) {
    closeLast();
    result.push(item);
    texts.push(null);
    lengths.push(item.Text.length);
  }
  for (var i = 0; i < items.length; i++) {
    var item = items[i];
    var last = result.length > 0 ? result[result.length - 1] : null;
    if (item.Type === "Break" && (last === null || last.Type === "Break")) {
      push(emptyPlain());
      last = result[result.length - 1];
    }
    if (last !== null && last.Type === item.Type && SeparateSpanTypes[item.Type] !== true) {
      var at = result.length - 1;
      if (texts[at] === null) {
        texts[at] = [last.Text];
      }
      if (i === caretSpan) {
        span = at;
        offset = lengths[at] + caretOffset;
      }
      texts[at].push(item.Text);
      lengths[at] += item.Text.length;
      continue;
    }
    push(item);
    if (i === caretSpan) {
      span = result.length - 1;
      offset = caretOffset;
    }
  }
  closeLast();
  if (result.length === 0 || result[result.length - 1].Type === "Break") {
    result.push(emptyPlain());
  }
  var spans = List(result);
  var point = visibleCaret(spans, span, offset);
  return { spans: spans, span: point.span, offset: point.offset };
}

// The caret's place for a position in a span list: off a link's hidden address, onto offset 0 of
// a citation, beside a line break (after it, or before it for its offset 0), inside the span's text.
function visibleCaret(spans, span, offset) {
  if (span >= spans.size) {
    span = spans.size - 1;
    offset = endOffset(spans.get(span));
  }
  if (isHiddenUrl(spans, span)) {
    return { span: span - 1, offset: spans.get(span - 1).Text.length };
  }
  var current = spans.get(span);
  if (current.Type === "Citation") {
    return { span: span, offset: 0 };
  }
  if (current.Type === "Break") {
    if (offset > 0 && span + 1 < spans.size) {
      return { span: span + 1, offset: 0 };
    }
    if (span > 0) {
      return visibleCaret(spans, span - 1, spans.get(span - 1).Text.length);
    }
  }
  return { span: span, offset: Math.max(0, Math.min(offset, current.Text.length)) };
}

// The caret's place at a character offset of a span list: on a boundary, at the end of the earlier
// span, except that the end of a citation or a line break is the start of the span after it and a
// link's hidden address is the end of its text.
export function caretAtOffset(spans, offset) {
  var left = offset;
  for (var i = 0; i < spans.size; i++) {
    var span = spans.get(i);
    var length = span.Text.length;
    if (left <= length) {
      if ((span.Type === "Citation" || span.Type === "Break") && left > 0 && i + 1 < spans.size) {
        left = 0;
        continue;
      }
      return visibleCaret(spans, i, left);
    }
    left -= length;
  }
  return visibleCaret(spans, spans.size - 1, spans.last().Text.length);
}

// The character offset of a point within a span list.
export function characterOffset(spans, span, offset) {
  var total = offset;
  for (var i = 0; i < span; i++) {
    total += spans.get(i).Text.length;
  }
  return total;
}

// A block's new spans, fitted to its kind: a verbatim block holds only Plain and Break spans, and a
// Note block that no longer starts with its label becomes a Plain paragraph (its level one less,
// as for every change from a kind with a marker). Answers {block, span, offset}.
export function settleBlock(block, items, caretSpan, caretOffset) {
  var traits = BlockTraits[block.Type];
  if (traits !== undefined && traits.Verbatim) {
    items = items.map(function (span) {
      return span.Type === "Break" || (span.Type === "Plain" && span.Attributes === null) ? span : Span("Plain", span.Text);
    });
  }
  var settled = settleSpans(items, caretSpan, caretOffset);
  if (block.Type === "Note" && settled.spans.first().Type !== "NoteRef") {
    block = block.set("Type", "Plain").set("Level", Math.max(0, block.Level - 1));
  }
  return { block: block.set("Spans", settled.spans), span: settled.span, offset: settled.offset };
}

// ---------------------------------------------------------------------------------------------
// Editing a block's span list with the caret carried along: spans are changed or removed in an
// array, then settled into normal form once.

export function SpanEdit(spans, caretSpan, caretOffset) {
  this.items = spans.toArray();
  this.span = caretSpan;
  this.offset = caretOffset;
  this.changed = false;
}

SpanEdit.prototype.setText = function (i, text) {
  if (this.items[i].Text !== text) {
    this.items[i] = this.items[i].set("Text", text);
    this.changed = true;
  }
};

SpanEdit.prototype.setCaret = function (span, offset) {
  this.span = span;
  this.offset = offset;
};

// Removes count spans at i. A caret in a removed span goes to the end of the span before them, or,
// when that is a line break or a citation or there is none, to the start of the span after them.
SpanEdit.prototype.remove = function (i, count) {
  if (count <= 0) {
    return;
  }
  this.items.splice(i, count);
  this.changed = true;
  if (this.span >= i + count) {
    this.span -= count;
  } else if (this.span >= i) {
    var before = i > 0 ? this.items[i - 1] : null;
    var after = i < this.items.length ? this.items[i] : null;
    if (before !== null && (after === null || (before.Type !== "Break" && before.Type !== "Citation"))) {
      this.span = i - 1;
      this.offset = endOffset(before);
    } else {
      this.span = i;
      this.offset = 0;
    }
  }
};

// Settles the spans into block b of the state and puts the caret there; the state itself when
// nothing changed but the caret.
SpanEdit.prototype.apply = function (state, b) {
  if (!this.changed) {
    return withCaret(state, Point(b, this.span, this.offset));
  }
  var settled = settleBlock(getBlock(state.blocks, b), this.items, this.span, this.offset);
  return state.set("blocks", state.blocks.set(b, settled.block)).set("selection", Range(Point(b, settled.span, settled.offset)));
};

// ---------------------------------------------------------------------------------------------
// Block ends

export function isBlockStart(point) {
  return point.span === 0 && point.offset === 0;
}

// The caret's place at the end of block b: the end of its last span, except that an image has the
// one position (b, 0, 0), a link that ends the block ends with its text, and a citation that ends
// it is the caret on that citation.
export function blockEndPoint(blocks, b) {
  var block = getBlock(blocks, b);
  if (block.Type === "Image") {
    return Point(b, 0, 0);
  }
  var spans = block.Spans;
  var last = spans.size - 1;
  if (isHiddenUrl(spans, last)) {
    return Point(b, last - 1, spans.get(last - 1).Text.length);
  }
  return Point(b, last, endOffset(spans.get(last)));
}

// True when the point stands at the end of its block, the visible end (blockEndPoint) or the end of
// the block's last span.
export function isBlockEnd(blocks, point) {
  var end = blockEndPoint(blocks, point.block);
  if (point.span === end.span && point.offset >= end.offset) {
    return true;
  }
  var spans = getBlock(blocks, point.block).Spans;
  if (point.span !== spans.size - 1) {
    return false;
  }
  return point.offset >= endOffset(getSpan(getBlock(blocks, point.block), point.span));
}

// The end of block b for removing content up to it: the end of its last span, address included.
export function blockContentEnd(blocks, b) {
  return getBlockEnd(blocks, b);
}

// ---------------------------------------------------------------------------------------------
// States

export function withCaret(state, point) {
  return state.set("selection", Range(point));
}

export function insertBlock(state, index, block, caret) {
  return state.set("blocks", spliceList(state.blocks, index, 0, [block])).set("selection", Range(caret));
}

// Removes block `index`. A block standing between two tables leaves an empty paragraph in its
// place, so that the two tables never become one with rows of different widths.
export function removeBlock(state, index, caret) {
  var blocks = state.blocks;
  getBlock(blocks, index);
  if (index > 0 && index + 1 < blocks.size && isTableType(blocks.get(index - 1).Type) && isTableType(blocks.get(index + 1).Type)) {
    return state.set("blocks", blocks.set(index, Block("Plain", 0))).set("selection", Range(Point(index, 0, 0)));
  }
  return state.set("blocks", spliceList(blocks, index, 1, [])).set("selection", Range(caret));
}

export function replaceBlock(state, index, block, caret) {
  getBlock(state.blocks, index);
  return state.set("blocks", state.blocks.set(index, block)).set("selection", Range(caret));
}
