// Model-side rules for selections read from and written to the screen: the adjustment of a range
// read from the browser, and the clamping of a range into a document before it is shown.
import { assert, Point, Range } from "./model.js";
import { getSpanEnd } from "./operations.js";

function validSpanIndex(span) {
  return typeof span === "number" && span >= 0 && span % 1 === 0;
}

// A point on the Start span (span -1) or the Prefix span (not a number) stands for the start of its
// block.
function blockStartIfOutside(point) {
  return validSpanIndex(point.span) ? point : Point(point.block, 0, 0);
}

// The browser's selection as the editing commands may use it: points outside the spans go to the
// start of their block, and an anchor on a line break becomes a caret beside it (at the end of the
// span before it for offset 0, else at the start of the span after it). Fails with "ERR114" or
// "ERR115" when that span does not exist.
export function adjustModelSelection(blocks, range) {
  var anchor = blockStartIfOutside(range.anchor);
  var focus = blockStartIfOutside(range.focus);
  var block = blocks.get(anchor.block);
  var span = block ? block.Spans.get(anchor.span) : undefined;
  if (span !== undefined && span.Type === "Break") {
    if (anchor.offset === 0) {
      assert(anchor.span > 0, "ERR114");
      return Range(getSpanEnd(blocks, anchor.block, anchor.span - 1));
    }
    assert(anchor.span + 1 < block.Spans.size, "ERR115");
    return Range(Point(anchor.block, anchor.span + 1, 0));
  }
  if (anchor === range.anchor && focus === range.focus) {
    return range;
  }
  return Range(anchor, focus);
}

function clampNumber(value, low, high) {
  if (typeof value !== "number" || value !== value || value < low) {
    return low;
  }
  return value > high ? high : Math.floor(value);
}

// The nearest point inside the document: block, span and offset each brought into range.
export function clampPoint(blocks, point) {
  var b = clampNumber(point.block, 0, blocks.size - 1);
  var spans = blocks.get(b).Spans;
  var s = clampNumber(point.span, 0, spans.size - 1);
  var o = clampNumber(point.offset, 0, spans.get(s).Text.length);
  if (b === point.block && s === point.span && o === point.offset) {
    return point;
  }
  return Point(b, s, o);
}

export function clampRange(blocks, range) {
  var anchor = clampPoint(blocks, range.anchor);
  var focus = clampPoint(blocks, range.focus);
  if (anchor === range.anchor && focus === range.focus) {
    return range;
  }
  return Range(anchor, focus);
}
