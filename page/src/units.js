// The units of a document as the page renders it: its top-level pieces, in order: Blocks, Images
// and Tables (maximal runs of Row and Cell blocks). The Document keeps them from render to render
// and makes a new block list's units from the previous ones, regrouping only the blocks that
// changed, so that the work of a keystroke does not grow with the length of the document.
//
// Each unit is {key, first, last, parts, keys, element, height, estimate, level, numbered, table}:
// its React key (its first block's key), the indices of its first and last block, its block records
// and their keys, its React element (made once, so React passes over an unchanged unit without any
// work), its measured height (null until the page measures it) and estimated height (null until it
// is needed), and what the numbering needs of it. A unit lives as long as its blocks are the same
// records; only its indices move.
import { BlockTraits } from "./model.js";

function isTablePart(block) {
  return block.Type === "Row" || block.Type === "Cell";
}

function makeUnit(first, parts, elementOf) {
  var block = parts[0];
  var keys = new Array(parts.length);
  for (var i = 0; i < parts.length; i++) {
    keys[i] = String(parts[i].Key);
  }
  var unit = {
    key: keys[0],
    first: first,
    last: first + parts.length - 1,
    parts: parts,
    keys: keys,
    element: null,
    height: null,
    estimate: null,
    level: block.Type === "Heading" ? 0 : block.Level,
    numbered: block.Type === "Numbered",
    table: isTablePart(block),
  };
  unit.element = elementOf(unit);
  return unit;
}

// The rows of a table unit's blocks: a Row starts a row, and so does a Cell without a Row before it.
export function tableRows(parts) {
  var rows = [];
  var row = null;
  for (var i = 0; i < parts.length; i++) {
    if (parts[i].Type === "Row" || row === null) {
      row = [parts[i]];
      rows.push(row);
    } else {
      row.push(parts[i]);
    }
  }
  return rows;
}

function sameParts(a, b) {
  if (a.length !== b.length) {
    return false;
  }
  for (var i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      return false;
    }
  }
  return true;
}

// The units of records[from..to), which must start and end at unit boundaries. A unit of `reuse`
// (old units by key) whose blocks are the same records is kept, moved to its new index.
function groupUnits(records, from, to, reuse, elementOf) {
  var units = [];
  var index = from;
  function add(parts) {
    var old = reuse[String(parts[0].Key)];
    if (old !== undefined && sameParts(old.parts, parts)) {
      old.first = index;
      old.last = index + parts.length - 1;
      units.push(old);
    } else {
      units.push(makeUnit(index, parts, elementOf));
    }
    index += parts.length;
  }
  var tableParts = null;
  for (var b = from; b < to; b++) {
    var block = records[b];
    if (isTablePart(block)) {
      if (tableParts === null) {
        tableParts = [];
      }
      tableParts.push(block);
      continue;
    }
    if (tableParts !== null) {
      add(tableParts);
      tableParts = null;
    }
    add([block]);
  }
  if (tableParts !== null) {
    add(tableParts);
  }
  return units;
}

// The index of the unit holding a block (the last unit starting at or before it), by binary
// search; -1 when there are no units.
export function unitIndexOf(units, block) {
  var low = 0;
  var high = units.length - 1;
  if (high < 0) {
    return -1;
  }
  while (low < high) {
    var middle = (low + high + 1) >> 1;
    if (units[middle].first <= block) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

var SHIFT = 5;
var WIDTH = 1 << SHIFT;

// The first and the last index at which two Immutable lists of the same size hold different
// values, found by walking their tries side by side and passing over the nodes they share: a list
// made by setting one value shares all but one path of nodes with the list before it. Answers
// {first, last} (first -1 when they hold the same values), or null when the lists are not laid out
// alike (then the caller compares them value by value). Relies on the layout of Immutable 3.8's
// List: _origin, _capacity, _level, _root and _tail, nodes holding their entries in `array`.
export function changedRange(a, b) {
  var size = a.size;
  if (
    b.size !== size ||
    a._origin !== 0 ||
    b._origin !== 0 ||
    a._capacity !== size ||
    b._capacity !== size ||
    a._level !== b._level ||
    typeof a._level !== "number"
  ) {
    return null;
  }
  var tailOffset = size < WIDTH ? 0 : ((size - 1) >>> SHIFT) << SHIFT;
  var first = -1;
  var last = -1;
  var laidOutAlike = true;
  function mark(index) {
    if (index < tailOffset) {
      if (first < 0) {
        first = index;
      }
      last = index;
    }
  }
  function visit(x, y, level, offset) {
    if (x === y || offset >= tailOffset || !laidOutAlike) {
      return;
    }
    if (!x || !y || !x.array || !y.array) {
      laidOutAlike = false;
      return;
    }
    var ax = x.array;
    var ay = y.array;
    var count = Math.max(ax.length, ay.length);
    for (var i = 0; i < count; i++) {
      if (level === 0) {
        if (ax[i] !== ay[i]) {
          mark(offset + i);
        }
      } else {
        visit(ax[i], ay[i], level - SHIFT, offset + (i << level));
      }
    }
  }
  visit(a._root, b._root, a._level, 0);
  if (!laidOutAlike) {
    return null;
  }
  if (size > tailOffset) {
    if (!a._tail || !b._tail || !a._tail.array || !b._tail.array) {
      return null;
    }
    for (var t = 0; t < size - tailOffset; t++) {
      if (a._tail.array[t] !== b._tail.array[t]) {
        if (first < 0) {
          first = tailOffset + t;
        }
        last = tailOffset + t;
      }
    }
  }
  return { first: first, last: last };
}

// The units of a new block list, made from the previous ones: `previous` is {blocks, records,
// units} of the previous render (its list, the list's records as an array, its units). Only the
// blocks between the first and the last changed record are regrouped, with the units around them;
// the units after them move. elementOf(unit) makes a new unit's React element. Answers {blocks,
// records, units}; the previous records array is reused when the size is the same.
export function updateUnits(previous, blocks, elementOf) {
  var old = previous.records;
  var units = previous.units;
  if (blocks === previous.blocks) {
    return previous;
  }
  var records;
  var start;
  var endOld;
  var endNew;
  var range = previous.blocks ? changedRange(previous.blocks, blocks) : null;
  if (range !== null && old.length === blocks.size) {
    if (range.first < 0) {
      return { blocks: blocks, records: old, units: units };
    }
    records = old;
    for (var r = range.first; r <= range.last; r++) {
      records[r] = blocks.get(r);
    }
    start = range.first;
    endOld = endNew = range.last + 1;
  } else {
    records = blocks.toArray();
    var n = records.length;
    var p = old.length;
    start = 0;
    while (start < n && start < p && records[start] === old[start]) {
      start++;
    }
    if (start === n && n === p) {
      return { blocks: blocks, records: records, units: units };
    }
    endOld = p;
    endNew = n;
    while (endOld > start && endNew > start && records[endNew - 1] === old[endOld - 1]) {
      endOld--;
      endNew--;
    }
  }
  if (old.length === 0 || units.length === 0) {
    return { blocks: blocks, records: records, units: groupUnits(records, 0, records.length, {}, elementOf) };
  }
  // The units around the change: from the one holding the unchanged block before it to the one
  // holding the unchanged block after it, so that a table beside the change is regrouped too.
  var p0 = old.length;
  var ua = unitIndexOf(units, start > 0 ? start - 1 : 0);
  var ub = unitIndexOf(units, endOld < p0 ? endOld : p0 - 1);
  var delta = endNew - endOld;
  var reuse = {};
  for (var u = ua; u <= ub; u++) {
    reuse[units[u].key] = units[u];
  }
  var middle = groupUnits(records, units[ua].first, units[ub].last + 1 + delta, reuse, elementOf);
  var after = units.slice(ub + 1);
  if (delta !== 0) {
    for (var a = 0; a < after.length; a++) {
      after[a].first += delta;
      after[a].last += delta;
    }
  }
  return { blocks: blocks, records: records, units: units.slice(0, ua).concat(middle, after) };
}

// The height of a unit in CSS pixels: measured, else estimated once from its text.
export function unitHeight(unit) {
  if (unit.height !== null) {
    return unit.height;
  }
  if (unit.estimate === null) {
    unit.estimate = estimateHeight(unit);
  }
  return unit.estimate;
}

// Lines of about 95 characters (Verdana 14px in the editor's 818px), 18px each, and the margin
// between paragraphs. A table counts one line per row.
function estimateHeight(unit) {
  var block = unit.parts[0];
  if (unit.table) {
    var rows = 0;
    for (var r = 0; r < unit.parts.length; r++) {
      if (unit.parts[r].Type === "Row") {
        rows++;
      }
    }
    return 30 * Math.max(rows, 1) + 7;
  }
  if (block.Type === "Image") {
    return 120;
  }
  var lines = 1;
  var column = 0;
  block.Spans.forEach(function (span) {
    var text = span.Text;
    var from = 0;
    for (;;) {
      var newline = text.indexOf("\n", from);
      var length = (newline < 0 ? text.length : newline) - from;
      column += length;
      if (newline < 0) {
        break;
      }
      lines += Math.floor(column / 95) + 1;
      column = 0;
      from = newline + 1;
    }
  });
  lines += Math.floor(column / 95);
  var lineHeight = block.Type === "Heading" ? [36, 26, 18][block.Level] || 18 : 18;
  var padding = BlockTraits[block.Type] !== undefined && BlockTraits[block.Type].Verbatim ? 8 : 0;
  return lines * lineHeight + padding + 7;
}

// The numbering counters Cnt1 to Cnt5 after a unit, as the default look's counter rules leave
// them: a heading or a level 0 paragraph restarts every counter, a paragraph of level N the
// counters of the deeper levels, and a Numbered paragraph of level N counts on CntN. Tables keep
// their counters inside their cells.
export function countUnit(counters, unit) {
  if (unit.table) {
    return;
  }
  var level = unit.level;
  for (var n = level + 1; n <= 5; n++) {
    counters[n] = 0;
  }
  if (unit.numbered && level >= 1 && level <= 5) {
    counters[level]++;
  }
}
