// Word styles: giving the selected text, or the word at the caret, an inline kind (emphasis, strong
// emphasis, inline code, inline math, raw TeX, link text, link address, note reference), or
// clearing it back to plain text. The kind commands toggle: text that already has the kind loses it.
// With only a caret at a word boundary they set the kind of what is typed next, through an empty
// span of that kind at the caret.
//
// Only text spans change kind: plain text, emphasis, strong emphasis, code, math, TeX and link text.
// Citations, note references and labels, line breaks, a link's address and an image's address keep
// theirs, so that styling a selection never makes an image unsaveable, loses a footnote or turns a
// citation into its key. An address that stands alone (not after a link's text) is a link of its
// own that may be cleared back to plain text. Verbatim blocks and images hold no inline kinds.
import { Immutable, assert, BlockTraits, Point, Range, Span, SeparateSpanTypes, getBlock, getSpan } from "./model.js";
import {
  generateUniqueReference,
  getBlockEnd,
  getSelectedBlocks,
  getWordRangeAtPoint,
  insertPlainBeforeFinal,
  pointToOffset,
} from "./operations.js";
import { caretAtOffset, isHiddenUrl, isLinkWithAddress, settleSpans } from "./editing.js";
import { runCommand } from "./editor.js";

var TextKinds = { Plain: true, Emphasis: true, Strong: true, Code: true, Math: true, RawTex: true, LinkText: true };

// True when a block can hold inline kinds at all.
function holdsInlineKinds(block) {
  return block.Type !== "Image" && block.Type !== "Final" && !BlockTraits[block.Type].Verbatim;
}

// The kind span i takes when the range gives it kind, or null when it keeps its own. A link's text
// does not become an address (it would merge with its own).
function restyledKind(spans, i, kind) {
  var span = spans.get(i);
  if (TextKinds[span.Type] === true) {
    return kind === "Url" && isLinkWithAddress(spans, i) ? null : kind;
  }
  if (span.Type === "Url" && !isHiddenUrl(spans, i) && kind === "Plain") {
    return kind;
  }
  return null;
}

// The spans of a block with the text between the character offsets lo and hi restyled by pick
// (spans, i) -> kind or null; spans at the range's ends are split so that only the text inside
// changes. Answers the settled list, or the very same list when nothing changed.
function restyleSpans(spans, lo, hi, pick) {
  var items = [];
  var changed = false;
  var at = 0;
  // The last piece restyled, while it ends the list: the pieces of the range that take a kind kept
  // apart from its neighbours (math) make one span of it, as a selection made math is one formula.
  var restyled = -1;
  spans.forEach(function (span, i) {
    var length = span.Text.length;
    var from = Math.max(lo, at);
    var to = Math.min(hi, at + length);
    var kind = from < to ? pick(spans, i) : null;
    if (length === 0 && restyled >= 0 && restyled === items.length - 1 && at < hi && TextKinds[span.Type] === true) {
      // An empty span inside the range would keep its pieces apart.
      changed = true;
    } else if (kind === null || kind === span.Type) {
      items.push(span);
    } else {
      if (from > at) {
        items.push(span.set("Text", span.Text.slice(0, from - at)));
      }
      var piece = span.Text.slice(from - at, to - at);
      if (restyled >= 0 && restyled === items.length - 1 && items[restyled].Type === kind && SeparateSpanTypes[kind] === true) {
        items[restyled] = items[restyled].set("Text", items[restyled].Text + piece);
      } else {
        items.push(Span(kind, piece));
      }
      restyled = items.length - 1;
      if (to < at + length) {
        items.push(span.set("Text", span.Text.slice(to - at)));
      }
      changed = true;
    }
    at += length;
  });
  return changed ? settleSpans(items, 0, 0).spans : spans;
}

// The parts of the range [start, end] in each block that holds inline kinds: calls
// visit(b, block, lo, hi) with character offsets. A range over several blocks that ends in the
// Final block ends at the end of the block before it.
function eachRangePart(state, start, end, visit) {
  var blocks = state.blocks;
  if (start.block !== end.block && getBlock(blocks, end.block).Type === "Final") {
    assert(end.block > 0, "ERR097");
    end = getBlockEnd(blocks, end.block - 1);
  }
  for (var b = start.block; b <= end.block; b++) {
    var block = getBlock(blocks, b);
    if (!holdsInlineKinds(block)) {
      continue;
    }
    var lo = b === start.block ? pointToOffset(state, start) : 0;
    var hi = b === end.block ? pointToOffset(state, end) : pointToOffset(state, getBlockEnd(blocks, b));
    visit(b, block, lo, hi);
  }
}

// The state with pick applied to the range; the very same state when no span changed.
function restyleRange(state, start, end, pick) {
  var blocks = state.blocks;
  eachRangePart(state, start, end, function (b, block, lo, hi) {
    var spans = restyleSpans(block.Spans, lo, hi, pick);
    if (spans !== block.Spans) {
      blocks = blocks.set(b, block.set("Spans", spans));
    }
  });
  return blocks === state.blocks ? state : state.set("blocks", blocks);
}

// True when a span of the range has the kind and would lose it.
function rangeHasKind(state, start, end, kind) {
  var found = false;
  eachRangePart(state, start, end, function (b, block, lo, hi) {
    var at = 0;
    block.Spans.forEach(function (span, i) {
      var length = span.Text.length;
      if (!found && span.Type === kind && Math.max(lo, at) < Math.min(hi, at + length) && restyledKind(block.Spans, i, "Plain") !== null) {
        found = true;
      }
      at += length;
    });
  });
  return found;
}

// Gives every text span between start and end (points in document order) the kind; line breaks and
// the spans that carry structure keep theirs.
export function applySpanType(state, start, end, kind) {
  if (start.block === end.block) {
    assert(pointToOffset(state, start) < pointToOffset(state, end), "ERR049");
  }
  return restyleRange(state, start, end, function (spans, i) {
    return restyledKind(spans, i, kind);
  });
}

function clearSpanType(state, start, end, kind) {
  return restyleRange(state, start, end, function (spans, i) {
    return spans.get(i).Type === kind ? restyledKind(spans, i, "Plain") : null;
  });
}

// The selection set back from character offsets within the anchor's and the focus's blocks.
function selectionFromOffsets(state, anchorBlock, anchorOffset, focusBlock, focusOffset) {
  var anchor = caretAtOffset(getBlock(state.blocks, anchorBlock).Spans, anchorOffset);
  var focus = caretAtOffset(getBlock(state.blocks, focusBlock).Spans, focusOffset);
  return state.set("selection", Range(Point(anchorBlock, anchor.span, anchor.offset), Point(focusBlock, focus.span, focus.offset)));
}

// A selection without characters in it: collapsed, or two points on one boundary between spans.
function isEmptySelection(state, selection) {
  return (
    selection.collapsed ||
    (selection.start.block === selection.end.block && pointToOffset(state, selection.start) === pointToOffset(state, selection.end))
  );
}

// Sets the kind of what is typed next at a caret that stands at a word boundary: into an empty span
// of the kind, or of plain text when the caret's span has the kind already.
function kindAtCaret(state, kind) {
  var caret = state.selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  var spans = block.Spans;
  if (block.Type === "Note" && caret.span === 0 && caret.offset === 0) {
    return state;
  }
  var s = caret.span;
  var offset = caret.offset;
  var wanted = getSpan(block, s).Type === kind ? "Plain" : kind;
  // The end of a link's text is the end of its hidden address: a link is never split.
  if (isLinkWithAddress(spans, s) && offset === spans.get(s).Text.length) {
    s += 1;
    offset = spans.get(s).Text.length;
    if (wanted === "Url") {
      return state;
    }
  }
  var span = spans.get(s);
  var separate = SeparateSpanTypes[wanted] === true;
  if (span.Text === "") {
    var items = spans.toArray();
    items[s] = Span(wanted, "");
    var at = s;
    var caretOffset = 0;
    if (s > 0 && items[s - 1].Type === wanted && !separate && !isHiddenUrl(spans, s - 1)) {
      items.splice(s, 1);
      at = s - 1;
      caretOffset = items[at].Text.length;
    }
    if (at + 1 < items.length && items[at + 1].Type === wanted && !separate) {
      items[at] = items[at].set("Text", items[at].Text + items[at + 1].Text);
      items.splice(at + 1, 1);
    }
    return withSpans(state, b, items, at, caretOffset);
  }
  if (offset === span.Text.length && s + 1 < spans.size && spans.get(s + 1).Type === wanted && !isHiddenUrl(spans, s + 1)) {
    return state.set("selection", Range(Point(b, s + 1, 0)));
  }
  if (offset === 0 && s > 0 && spans.get(s - 1).Type === wanted && !isHiddenUrl(spans, s - 1)) {
    return state.set("selection", Range(Point(b, s - 1, spans.get(s - 1).Text.length)));
  }
  var before = spans.slice(0, s).toArray();
  if (offset > 0) {
    before.push(span.set("Text", span.Text.slice(0, offset)));
  }
  var after = offset < span.Text.length ? [span.set("Text", span.Text.slice(offset))] : [];
  var caretSpan = before.length;
  return withSpans(state, b, before.concat([Span(wanted, "")], after, spans.slice(s + 1).toArray()), caretSpan, 0);
}

// The spans in block b with the caret in span caretSpan; the state itself when that span would be
// a link's hidden address (an empty address typed after a link's text) or would stand beside a
// span of its kind that it cannot join (an address beside a link's address).
function withSpans(state, b, items, caretSpan, caretOffset) {
  var type = items[caretSpan].Type;
  var before = caretSpan > 0 ? items[caretSpan - 1].Type : null;
  var after = caretSpan + 1 < items.length ? items[caretSpan + 1].Type : null;
  if ((type === "Url" && before === "LinkText") || (SeparateSpanTypes[type] !== true && (before === type || after === type))) {
    return state;
  }
  var block = getBlock(state.blocks, b).set("Spans", Immutable.List(items));
  return state.set("blocks", state.blocks.set(b, block)).set("selection", Range(Point(b, caretSpan, caretOffset)));
}

// The toggle behind the kind commands: the selection, or the word at the caret, loses the kind
// when some of its text has it, and takes it otherwise. At a word boundary the kind applies to the
// text typed next.
export function switchSpanType(state, kind) {
  var original = state;
  state = insertPlainBeforeFinal(state);
  var selected = getSelectedBlocks(state.selection);
  var any = false;
  for (var b = selected.start; b <= selected.end; b++) {
    if (holdsInlineKinds(getBlock(state.blocks, b))) {
      any = true;
    }
  }
  if (!any) {
    return original;
  }
  var selection = state.selection;
  var range = selection;
  if (isEmptySelection(state, selection)) {
    if (!selection.collapsed) {
      selection = Range(selection.start);
      state = state.set("selection", selection);
    }
    range = getWordRangeAtPoint(state, selection.start);
  }
  if (range.collapsed) {
    var typed = kindAtCaret(state, kind);
    return typed === state ? original : typed;
  }
  var anchorOffset = pointToOffset(state, selection.anchor);
  var focusOffset = pointToOffset(state, selection.focus);
  var next = rangeHasKind(state, range.start, range.end, kind)
    ? clearSpanType(state, range.start, range.end, kind)
    : applySpanType(state, range.start, range.end, kind);
  if (next === state) {
    return original;
  }
  return selectionFromOffsets(next, selection.anchor.block, anchorOffset, selection.focus.block, focusOffset);
}

// Clear Formatting: every text span of the selection becomes plain text. Nothing at a caret.
export function styleWordPlainImpl(state) {
  var selection = state.selection;
  if (isEmptySelection(state, selection)) {
    return state;
  }
  var anchorOffset = pointToOffset(state, selection.anchor);
  var focusOffset = pointToOffset(state, selection.focus);
  var next = applySpanType(state, selection.start, selection.end, "Plain");
  if (next === state) {
    return state;
  }
  return selectionFromOffsets(next, selection.anchor.block, anchorOffset, selection.focus.block, focusOffset);
}

// A note reference: the word at the caret becomes one whose label is the word; at a word boundary
// a new reference with the next free label is inserted and its label selected. Over a selection
// nothing changes.
export function styleWordReferenceImpl(state) {
  var next = switchSpanType(state, "NoteRef");
  var selection = next.selection;
  if (!selection.collapsed) {
    return state;
  }
  var caret = selection.start;
  var block = getBlock(next.blocks, caret.block);
  var span = getSpan(block, caret.span);
  if (span.Type !== "NoteRef" || span.Text !== "") {
    return next;
  }
  var label = generateUniqueReference(next);
  var spans = block.Spans.set(caret.span, span.set("Text", label));
  if (caret.span === spans.size - 1) {
    spans = spans.push(Span("Plain", ""));
  }
  return next
    .set("blocks", next.blocks.set(caret.block, block.set("Spans", spans)))
    .set("selection", Range(Point(caret.block, caret.span, 0), Point(caret.block, caret.span, label.length)));
}

// The kind of the span at the selection's start, as its name.
export function getSelectedWordStyleImpl(state) {
  var start = state.selection.start;
  return getSpan(getBlock(state.blocks, start.block), start.span).Type;
}

function styleCommand(kind) {
  return function (editor) {
    runCommand(editor, switchSpanType, kind);
  };
}

export var wordStylesApi = {
  styleWordEmphasis: styleCommand("Emphasis"),
  styleWordStrong: styleCommand("Strong"),
  styleWordCode: styleCommand("Code"),
  styleWordMath: styleCommand("Math"),
  styleWordTex: styleCommand("RawTex"),
  styleWordLink: styleCommand("LinkText"),
  styleWordUrl: styleCommand("Url"),
  styleWordReference: function (editor) {
    runCommand(editor, styleWordReferenceImpl);
  },
  styleWordPlain: function (editor) {
    runCommand(editor, styleWordPlainImpl);
  },
  getSelectedWordStyle: function (editor) {
    return getSelectedWordStyleImpl(editor.getState());
  },
};
