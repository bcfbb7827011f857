// The document model of the editor page: paragraph kinds and their traits, inline kinds and their
// traits, and the immutable records Span, Block, Point, Range and State. Every change of the document
// builds new records; nothing here is ever changed in place.
//
// Indexes into Immutable lists are checked before use: List.get(-1) answers the last element and
// List.set(-1, x) replaces it, so a span index of -1 (the Start span of a rendered block) or NaN (the
// Prefix span) would silently address the wrong span.
import Immutable from "immutable";
import assert from "../../convert/scripts/assert.js";

export { Immutable, assert };

// Paragraph kinds with their traits: MinLevel, MaxLevel, Verbatim, Prefixed, Rendered.
var blockKindTable = [
  ["Title", 0, 0, false, false, false],
  ["Author", 0, 0, false, false, false],
  ["Heading", 0, 5, false, false, false],
  ["Plain", 0, 5, false, false, false],
  ["Bulleted", 1, 5, false, true, false],
  ["Numbered", 1, 5, false, true, false],
  ["Definition", 1, 5, false, true, false],
  ["Code", 0, 5, true, false, false],
  ["Formula", 0, 5, true, false, false],
  ["RawTex", 0, 5, true, false, false],
  ["Yaml", 0, 0, true, false, false],
  ["Note", 1, 5, false, true, false],
  ["Image", 0, 5, false, false, true],
  ["Quotation", 1, 5, false, true, false],
  ["Row", 0, 0, false, false, false],
  ["Cell", 1, 1, false, false, false],
  ["Final", 0, 0, false, false, false],
];

// Inline kinds with their one trait, SpellCheck.
var spanKindTable = [
  ["Plain", true],
  ["Break", false],
  ["Emphasis", true],
  ["Strong", true],
  ["Code", false],
  ["Math", false],
  ["RawTex", false],
  ["Citation", false],
  ["Url", false],
  ["NoteRef", false],
  ["LinkText", true],
];

export var BlockType = {};
export var BlockTraits = {};
export var SpanType = {};
export var SpanTraits = {};

(function () {
  var i, row;
  for (i = 0; i < blockKindTable.length; i++) {
    row = blockKindTable[i];
    BlockType[row[0]] = row[0];
    BlockTraits[row[0]] = { MinLevel: row[1], MaxLevel: row[2], Verbatim: row[3], Prefixed: row[4], Rendered: row[5] };
  }
  for (i = 0; i < spanKindTable.length; i++) {
    row = spanKindTable[i];
    SpanType[row[0]] = row[0];
    SpanTraits[row[0]] = { SpellCheck: row[1] };
  }
})();

var hasOwn = Object.prototype.hasOwnProperty;

// True when the value names a member of the kind table (a plain lookup would also find "toString").
export function isBlockType(type) {
  return typeof type === "string" && hasOwn.call(BlockType, type);
}

export function isSpanType(type) {
  return typeof type === "string" && hasOwn.call(SpanType, type);
}

// Span kinds that normal form never merges with a neighbour of the same kind: each is one item.
// Two formulas side by side stay two: joined, "\alpha" and "x" would make the command "\alphax".
export var SeparateSpanTypes = { Break: true, Citation: true, NoteRef: true, Math: true };

// The only span kinds a verbatim block holds.
export var VerbatimSpanTypes = { Plain: true, Break: true };

// The kinds that make up a table.
export function isTableType(type) {
  return type === "Row" || type === "Cell";
}

// The text of a Break span.
export var BreakText = "\n";

// ---------------------------------------------------------------------------------------------
// Records

var SpanRecord = Immutable.Record({ Type: "Plain", Text: "", Attributes: null }, "Span");

var emptySpan = new SpanRecord({});
var emptySpans = Immutable.List([emptySpan]);

var BlockRecord = Immutable.Record(
  { Type: "Plain", Spans: emptySpans, Level: 0, RTL: false, Key: 0, Attributes: null },
  "Block"
);

var PointRecord = Immutable.Record({ block: 0, span: 0, offset: 0 }, "PointRecord");

var RangeRecord = Immutable.Record(
  { anchor: null, focus: null, start: null, end: null, collapsed: true },
  "RangeRecord"
);

// A new span record; a missing kind is Plain, a missing text "", missing attributes null. (Setting
// only the fields that differ from the defaults is several times faster than the record constructor,
// which matters when a long document is loaded.)
export function Span(type, text, attributes) {
  var span = emptySpan;
  if (type !== undefined && type !== "Plain") {
    span = span.set("Type", type);
  }
  if (text !== undefined && text !== "") {
    span = span.set("Text", text);
  }
  if (attributes !== undefined && attributes !== null) {
    span = span.set("Attributes", attributes);
  }
  return span;
}

// Span.Plain(text, attributes), Span.Emphasis(...) and so on. A Break span's text defaults to the
// line feed it stands for (an empty Break would vanish when the document is written).
(function () {
  function maker(type) {
    var defaultText = type === "Break" ? BreakText : "";
    return function (text, attributes) {
      return Span(type, text === undefined ? defaultText : text, attributes);
    };
  }
  for (var i = 0; i < spanKindTable.length; i++) {
    Span[spanKindTable[i][0]] = maker(spanKindTable[i][0]);
  }
})();

// Keys identify blocks for rendering; each block made by Block takes the next one. 0 is never given
// out (the default state's Final block has it).
var nextKey = 1;

// A new block record with a fresh Key. Arguments left out take the record's defaults: kind Plain,
// level 0, one empty Plain span, left to right, no attributes. A JS array of spans becomes a List.
export function Block(type, level, spans, rtl, attributes) {
  if (spans === undefined || spans === null) {
    spans = emptySpans;
  } else if (Array.isArray(spans)) {
    spans = Immutable.List(spans);
  }
  return new BlockRecord({
    Type: type === undefined ? "Plain" : type,
    Spans: spans,
    Level: level === undefined || level === null ? 0 : level,
    RTL: rtl === undefined || rtl === null ? false : rtl,
    Key: nextKey++,
    Attributes: attributes === undefined ? null : attributes,
  });
}

// Block.Plain(level, spans, rtl), Block.Final() and so on: the level defaults to the kind's MinLevel,
// and a level of 0 counts as absent (Block.Bulleted(0) is a level 1 item).
(function () {
  function maker(type) {
    var minLevel = BlockTraits[type].MinLevel;
    return function (level, spans, rtl) {
      return Block(type, level === undefined || level === null || level === 0 ? minLevel : level, spans, rtl);
    };
  }
  for (var i = 0; i < blockKindTable.length; i++) {
    Block[blockKindTable[i][0]] = maker(blockKindTable[i][0]);
  }
})();

export var BlockModel = Block;

export function Point(block, span, offset) {
  return new PointRecord({
    block: block === undefined ? 0 : block,
    span: span === undefined ? 0 : span,
    offset: offset === undefined ? 0 : offset,
  });
}

// A point record from a point record or from a plain object with block, span and offset.
export function toPoint(p) {
  if (p instanceof PointRecord) {
    return p;
  }
  assert(p !== null && typeof p === "object");
  return Point(p.block, p.span, p.offset);
}

export function isPoint(p) {
  return p instanceof PointRecord;
}

// Document order: negative when a comes before b, 0 when they are the same point, positive after.
export function comparePoints(a, b) {
  if (a.block !== b.block) {
    return a.block < b.block ? -1 : 1;
  }
  if (a.span !== b.span) {
    return a.span < b.span ? -1 : 1;
  }
  if (a.offset !== b.offset) {
    return a.offset < b.offset ? -1 : 1;
  }
  return 0;
}

// A new range. The focus defaults to the anchor; start and end are computed here, which is why a
// range is always rebuilt with Range() rather than updated field by field.
export function Range(anchor, focus) {
  var a = anchor === undefined || anchor === null ? Point(0, 0, 0) : toPoint(anchor);
  var f = focus === undefined || focus === null ? a : toPoint(focus);
  var forward = comparePoints(a, f) <= 0;
  return new RangeRecord({
    anchor: a,
    focus: f,
    start: forward ? a : f,
    end: forward ? f : a,
    collapsed: Immutable.is(a, f),
  });
}

export function isRange(r) {
  return r instanceof RangeRecord;
}

var StateRecord = Immutable.Record(
  {
    blocks: Immutable.List([new BlockRecord({ Type: "Final" })]),
    selection: Range(Point(0, 0, 0)),
    metadata: {},
  },
  "State"
);

// True for a whole number that can index a list of the given size (index < size).
export function isIndex(n, size) {
  return typeof n === "number" && n >= 0 && n % 1 === 0 && n < size;
}

// state.spliceIn(path, index, count, item...): in the list found at the path (for instance
// ["blocks"] or ["blocks", 3, "Spans"]), count elements at index are replaced by the items.
StateRecord.prototype.spliceIn = function (path, index, count) {
  var items = Array.prototype.slice.call(arguments, 3);
  var target = this;
  for (var i = 0; i < path.length; i++) {
    if (Immutable.List.isList(target)) {
      assert(isIndex(path[i], target.size));
    }
    target = target.get(path[i]);
  }
  assert(Immutable.List.isList(target));
  assert(isIndex(index, target.size + 1) && isIndex(count, target.size - index + 1));
  return this.setIn(path, target.splice.apply(target, [index, count].concat(items)));
};

// A new state. Missing blocks give the one-Final-block document, a missing selection a caret at
// (0, 0, 0), missing metadata a new empty object.
export function State(blocks, selection, metadata) {
  var values = { metadata: metadata === undefined || metadata === null ? {} : metadata };
  if (blocks !== undefined && blocks !== null) {
    values.blocks = Array.isArray(blocks) ? Immutable.List(blocks) : blocks;
  }
  if (selection !== undefined && selection !== null) {
    values.selection = selection;
  }
  return new StateRecord(values);
}

export function isState(s) {
  return s instanceof StateRecord;
}

export function isSpan(s) {
  return s instanceof SpanRecord;
}

export function isBlock(b) {
  return b instanceof BlockRecord;
}

// Checked list access: the block at index b, the span at index s of a block.
export function getBlock(blocks, b) {
  assert(isIndex(b, blocks.size));
  return blocks.get(b);
}

export function getSpan(block, s) {
  assert(isIndex(s, block.Spans.size));
  return block.Spans.get(s);
}

// The list with `count` values from `index` on replaced by the values of the array `values`, as
// List.splice answers it. List.splice builds the whole list anew, value by value; this keeps the
// trie nodes of the list before the change and builds only the nodes after it, from arrays, so a
// new paragraph in a long document costs a fraction of the work, and the renderer passes over the
// unchanged beginning by its shared nodes. Relies on the layout of Immutable 3.8's List (the one
// List itself keeps: _origin, _capacity, _level, _root, _tail, nodes holding `array`); a list laid
// out otherwise, or a short one, is changed through List's own operations.
export function spliceList(list, index, count, values) {
  var size = list.size;
  assert(isIndex(index, size + 1) && count >= 0 && index + count <= size, "ERR???");
  if (count === 0 && values.length === 0) {
    return list;
  }
  var newSize = size - count + values.length;
  if (newSize < LIST_BUILD_MIN || !isPlainList(list)) {
    return spliceByMoving(list, index, count, values);
  }
  var newTailOffset = tailOffset(newSize);
  var kept = Math.min(index, tailOffset(size), newTailOffset) >>> LIST_SHIFT;
  var from = kept << LIST_SHIFT;
  var pieces = [];
  copyValues(list, from, index, pieces);
  pieces.push(values);
  copyValues(list, index + count, size, pieces);
  var rest = [];
  for (var c = 0; c < pieces.length; c += 1000) {
    rest = rest.concat.apply(rest, pieces.slice(c, c + 1000));
  }
  var Node = list._root.constructor;
  var nodes = new Array(newTailOffset >>> LIST_SHIFT);
  for (var k = 0; k < kept; k++) {
    nodes[k] = leafNode(list, k << LIST_SHIFT);
  }
  for (var n = kept; n < nodes.length; n++) {
    nodes[n] = new Node(rest.slice((n << LIST_SHIFT) - from, ((n + 1) << LIST_SHIFT) - from));
  }
  var level = LIST_SHIFT;
  while (newTailOffset >= 1 << (level + LIST_SHIFT)) {
    level += LIST_SHIFT;
  }
  for (var l = 0; l < level; l += LIST_SHIFT) {
    var parents = [];
    for (var p = 0; p < nodes.length; p += LIST_WIDTH) {
      parents.push(new Node(nodes.slice(p, p + LIST_WIDTH)));
    }
    nodes = parents;
  }
  var made = Object.create(Object.getPrototypeOf(list));
  made.size = newSize;
  made._origin = 0;
  made._capacity = newSize;
  made._level = level;
  made._root = nodes[0];
  made._tail = new Node(rest.slice(newTailOffset - from));
  made.__ownerID = undefined;
  made.__hash = undefined;
  made.__altered = false;
  noteSplice(list, made, index, count, values.length);
  return made;
}

var LIST_SHIFT = 5;
var LIST_WIDTH = 1 << LIST_SHIFT;
var LIST_BUILD_MIN = 1 << (2 * LIST_SHIFT);

// The index of a list's first value kept in its tail node.
function tailOffset(size) {
  return size < LIST_WIDTH ? 0 : ((size - 1) >>> LIST_SHIFT) << LIST_SHIFT;
}

// An immutable list that starts at the start of its trie, with a root node and a tail node.
function isPlainList(list) {
  return (
    list.__ownerID === undefined &&
    list._origin === 0 &&
    list._capacity === list.size &&
    typeof list._level === "number" &&
    list._level >= LIST_SHIFT &&
    list._level % LIST_SHIFT === 0 &&
    list._root !== null &&
    typeof list._root === "object" &&
    Array.isArray(list._root.array) &&
    list._tail !== null &&
    typeof list._tail === "object" &&
    list._tail.constructor === list._root.constructor &&
    Array.isArray(list._tail.array)
  );
}

// The node holding the value at `index` of a plain list.
function leafNode(list, index) {
  if (index >= tailOffset(list.size)) {
    return list._tail;
  }
  var node = list._root;
  for (var level = list._level; level > 0; level -= LIST_SHIFT) {
    node = node.array[(index >>> level) & (LIST_WIDTH - 1)];
  }
  return node;
}

// Appends the values from..to-1 of a plain list to `pieces` as arrays, one per node.
function copyValues(list, from, to, pieces) {
  for (var i = from; i < to; ) {
    var end = Math.min(to, ((i >>> LIST_SHIFT) + 1) << LIST_SHIFT);
    var at = i & (LIST_WIDTH - 1);
    pieces.push(leafNode(list, i).array.slice(at, at + end - i));
    i = end;
  }
}

// What spliceList made each list from, so that the renderer can tell what changed without comparing
// the values after the change: for a list made, the number of the list it was made from (lists are
// numbered as they are first spliced) and the splice. Held weakly: no list is kept alive by them.
var listNumbers = typeof WeakMap === "function" ? new WeakMap() : null;
var splices = typeof WeakMap === "function" ? new WeakMap() : null;
var lastListNumber = 0;

function noteSplice(source, made, index, count, added) {
  if (listNumbers === null) {
    return;
  }
  var number = listNumbers.get(source);
  if (number === undefined) {
    number = ++lastListNumber;
    listNumbers.set(source, number);
  }
  splices.set(made, { source: number, index: index, count: count, added: added });
}

// When `made` was made from `source` by one spliceList: {index, count, added}, the values at
// index..index+count-1 of source having been replaced by `added` values; otherwise null.
export function spliceOf(source, made) {
  if (splices === null) {
    return null;
  }
  var splice = splices.get(made);
  if (splice === undefined || listNumbers.get(source) !== splice.source) {
    return null;
  }
  return { index: splice.index, count: splice.count, added: splice.added };
}

// spliceList through List's own operations: the values after the change move one by one.
function spliceByMoving(list, index, count, values) {
  var size = list.size;
  var delta = values.length - count;
  return list.withMutations(function (edit) {
    var i;
    if (delta > 0) {
      edit.setSize(size + delta);
      for (i = size - 1; i >= index + count; i--) {
        edit.set(i + delta, edit.get(i));
      }
    } else if (delta < 0) {
      for (i = index + count; i < size; i++) {
        edit.set(i + delta, edit.get(i));
      }
      edit.setSize(size + delta);
    }
    for (i = 0; i < values.length; i++) {
      edit.set(index + i, values[i]);
    }
  });
}
