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
import { BlockTraits, spliceOf } from "./model.js";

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
var MASK = WIDTH - 1;

// The node of an Immutable 3.8 List's trie that holds the value at `index`, and the value's place
// in the node's array, as the list itself finds it (its _origin, _capacity, _level, _root and
// _tail); null when the list is not laid out that way. Values at the same place of the same node are
// the same values in every list that holds the node: a list never changes a node it shares.
function leafOf(list, index) {
  var raw = list._origin + index;
  var capacity = list._capacity;
  var level = list._level;
  if (typeof raw !== "number" || typeof capacity !== "number" || typeof level !== "number") {
    return null;
  }
  var node;
  if (raw >= (capacity < WIDTH ? 0 : ((capacity - 1) >>> SHIFT) << SHIFT)) {
    node = list._tail;
  } else if (raw < 1 << (level + SHIFT)) {
    node = list._root;
    for (; node && level > 0; level -= SHIFT) {
      node = node.array[(raw >>> level) & MASK];
    }
  }
  return node && node.array ? { node: node, at: raw & MASK } : null;
}

// How many values from `index` on (towards the end, or towards the start when `back`) two lists
// hold alike, stopping at `limit` values: whole runs of a node that both lists share are passed
// over at once, so a list made from the other by changing a few values is compared in a number of
// steps that grows with the number of nodes, not of values.
function sameRun(a, indexA, b, indexB, back, limit) {
  var step = back ? -1 : 1;
  var done = 0;
  while (done < limit) {
    var x = leafOf(a, indexA + step * done);
    var y = leafOf(b, indexB + step * done);
    if (x === null || y === null) {
      while (done < limit && a.get(indexA + step * done) === b.get(indexB + step * done)) {
        done++;
      }
      return done;
    }
    var run = back ? Math.min(x.at, y.at) + 1 : WIDTH - Math.max(x.at, y.at);
    run = Math.min(run, limit - done);
    if (x.node !== y.node || x.at !== y.at) {
      var ax = x.node.array;
      var ay = y.node.array;
      for (var k = 0; k < run; k++) {
        if (ax[x.at + step * k] !== ay[y.at + step * k]) {
          return done + k;
        }
      }
    }
    done += run;
  }
  return done;
}

// Where two lists differ: {start, endA, endB}, such that they hold the same values before `start`,
// and a from endA on holds the same values as b from endB on (start <= endA, start <= endB; all
// three are the sizes when the lists hold the same values). A list that spliceList made from the
// other answers its splice, which may take in values that did not change.
export function changedRange(a, b) {
  var splice = spliceOf(a, b);
  if (splice !== null) {
    return { start: splice.index, endA: splice.index + splice.count, endB: splice.index + splice.added };
  }
  var start = sameRun(a, 0, b, 0, false, Math.min(a.size, b.size));
  var tail = sameRun(a, a.size - 1, b, b.size - 1, true, Math.min(a.size, b.size) - start);
  return { start: start, endA: a.size - tail, endB: b.size - tail };
}

// Calls Array.prototype.splice without passing a long list of arguments.
function spliceArray(array, start, count, values) {
  if (values.length < 1000) {
    array.splice.apply(array, [start, count].concat(values));
    return array;
  }
  return array.slice(0, start).concat(values, array.slice(start + count));
}

// The units of a new block list, made from the previous ones: `previous` is {blocks, records,
// units} of the previous render (its list, the list's records as an array, its units). Only the
// blocks between the first and the last changed record are regrouped, with the units around them;
// the units after them move. elementOf(unit) makes a new unit's React element. Answers {blocks,
// records, units, changed}: changed is the index of the first unit that is new or has moved (the
// number of units when none has). The previous records and units arrays are changed in place and
// answered, so the work grows with the size of the change, not with the length of the document.
export function updateUnits(previous, blocks, elementOf) {
  var records = previous.records;
  var units = previous.units;
  if (blocks === previous.blocks) {
    return previous;
  }
  if (previous.blocks === null || units.length === 0) {
    records = blocks.toArray();
    return { blocks: blocks, records: records, units: groupUnits(records, 0, records.length, {}, elementOf), changed: 0 };
  }
  var range = changedRange(previous.blocks, blocks);
  var start = range.start;
  var endOld = range.endA;
  var endNew = range.endB;
  if (start === endOld && start === endNew) {
    return { blocks: blocks, records: records, units: units, changed: units.length };
  }
  var added = new Array(endNew - start);
  for (var r = start; r < endNew; r++) {
    added[r - start] = blocks.get(r);
  }
  // The units around the change: from the one holding the unchanged block before it to the one
  // holding the unchanged block after it, so that a table beside the change is regrouped too.
  var p0 = records.length;
  var ua = unitIndexOf(units, start > 0 ? start - 1 : 0);
  var ub = unitIndexOf(units, endOld < p0 ? endOld : p0 - 1);
  var delta = endNew - endOld;
  records = spliceArray(records, start, endOld - start, added);
  var reuse = {};
  for (var u = ua; u <= ub; u++) {
    reuse[units[u].key] = units[u];
  }
  var middle = groupUnits(records, units[ua].first, units[ub].last + 1 + delta, reuse, elementOf);
  units = spliceArray(units, ua, ub - ua + 1, middle);
  if (delta !== 0) {
    for (var a = ua + middle.length; a < units.length; a++) {
      units[a].first += delta;
      units[a].last += delta;
    }
  }
  return { blocks: blocks, records: records, units: units, changed: ua };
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

// The counters after units[u] (indices 1 to 5 of the answer), as countUnit leaves them after all
// the units up to it: found by looking back from it only as far as the last paragraph that
// restarted each counter, so a paragraph of level 0 ends the search.
export function countersAfter(units, u) {
  var counters = [0, 0, 0, 0, 0, 0];
  var settled = 6;
  for (var i = u; i >= 0 && settled > 1; i--) {
    var unit = units[i];
    if (!unit.table) {
      var level = unit.level;
      if (unit.numbered && level >= 1 && level < settled) {
        counters[level]++;
      }
      if (level + 1 < settled) {
        settled = level + 1;
      }
    }
  }
  return counters;
}
