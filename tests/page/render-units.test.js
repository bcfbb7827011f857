// The page's units (the top-level pieces it renders: blocks, images and tables) are made anew from
// the previous ones after every change. Whatever the change, they must be the units a whole
// regrouping gives, and every unit whose blocks did not change must be the same object (its element
// and measured height kept), or a keystroke would cost work for the whole document.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Block, Immutable, Span, spliceList } from "../../page/src/model.js";
import { changedRange, countUnit, countersAfter, updateUnits } from "../../page/src/units.js";
import { parse } from "./fixture.js";

const { List } = Immutable;
const noUnits = { blocks: null, records: [], units: [] };

let made = 0;
const elementOf = (unit) => ({ made: ++made, key: unit.key });

// A pseudo-random generator with a fixed seed, so that a failure can be replayed.
function random(seed) {
  let s = seed;
  return (n) => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    return s % n;
  };
}

const kinds = ["Plain", "Numbered", "Bulleted", "Heading", "Row", "Cell", "Cell", "Image", "Code"];

function randomBlock(pick) {
  const type = kinds[pick(kinds.length)];
  return Block(type, type === "Heading" ? pick(3) : 1 + pick(3), [Span.Plain("t" + pick(1000))]);
}

function shape(units) {
  return units.map((u) => [u.first, u.last, u.key, ...u.parts.map((p) => p.Key)].join(" "));
}

// Checks the units of `next` made from `previous` against a whole regrouping, that every unit
// whose blocks are the same records as in the previous units is the same object, and that the
// units before the first one named changed are those before it.
function checkUpdate(previous, blocks, label) {
  const before = new Map(previous.units.map((u) => [u.key, { unit: u, parts: u.parts, first: u.first }]));
  const previousOrder = previous.units.slice();
  const next = updateUnits(previous, blocks, elementOf);
  const whole = updateUnits(noUnits, blocks, elementOf);
  assert.deepEqual(shape(next.units), shape(whole.units), label);
  assert.deepEqual(next.records, blocks.toArray(), label);
  for (const unit of next.units) {
    const old = before.get(unit.key);
    if (old && old.parts.length === unit.parts.length && old.parts.every((p, i) => p === unit.parts[i])) {
      assert.equal(unit, old.unit, `${label}: unit ${unit.key} was made anew`);
    }
  }
  if (next !== previous) {
    for (let u = 0; u < Math.min(next.changed, next.units.length); u++) {
      assert.equal(next.units[u], previousOrder[u], `${label}: unit ${u} before the change`);
      assert.equal(next.units[u].first, before.get(next.units[u].key).first, `${label}: unit ${u} did not move`);
    }
  }
  return next;
}

test("units stay those of a whole regrouping, and unchanged units stay the same objects, through random edits", () => {
  for (const seed of [1, 7, 42]) {
    const pick = random(seed);
    let blocks = List(Array.from({ length: 1500 }, () => randomBlock(pick)));
    let state = checkUpdate(noUnits, blocks, "load");
    for (let step = 0; step < 300; step++) {
      const at = pick(blocks.size);
      const label = `seed ${seed}, step ${step}`;
      switch (pick(7)) {
        case 0: // typing: the same block, new text
        case 1:
          blocks = blocks.set(at, blocks.get(at).setIn(["Spans", 0, "Text"], "typed " + step));
          break;
        case 2: // a new paragraph, made by the page's own splice or by Immutable's
          blocks = pick(2) === 0 ? blocks.insert(at, randomBlock(pick)) : spliceList(blocks, at, 0, [randomBlock(pick)]);
          break;
        case 3: // joining: one block fewer
          if (blocks.size > 2) blocks = pick(2) === 0 ? blocks.remove(at) : spliceList(blocks, at, 1, [randomBlock(pick)]);
          break;
        case 4: // a block turned into another kind (a paragraph into a table cell, or back)
          blocks = blocks.set(at, blocks.get(at).set("Type", kinds[pick(kinds.length)]));
          break;
        case 5: // a range of blocks replaced (paste, deleting a selection)
          blocks = blocks.splice(at, pick(40), ...Array.from({ length: pick(40) }, () => randomBlock(pick)));
          break;
        case 6: // undo to an earlier list, or nothing at all
          blocks = pick(2) === 0 ? state.blocks : blocks;
          break;
      }
      if (blocks.size === 0) blocks = List([randomBlock(pick)]);
      state = checkUpdate(state, blocks, label);
    }
  }
});

test("a keystroke makes one new unit and no new table when it changes a block beside a table", () => {
  const fixture = 'Plain "a" / Row "r1" / Cell "c1" / Row "r2" / Cell "c2" / Plain "b" / Numbered "n" / Final';
  const blocks = parse(fixture).blocks;
  let state = updateUnits(noUnits, blocks, elementOf);
  assert.deepEqual(state.units.map((u) => u.parts.length), [1, 4, 1, 1, 1]);
  const table = state.units[1];
  const before = made;
  state = updateUnits(state, blocks.setIn([5, "Spans", 0, "Text"], "bx"), elementOf);
  assert.equal(made - before, 1);
  assert.equal(state.units[1], table);
  // A paragraph between two tables that becomes a cell joins them into one unit.
  const joined = updateUnits(state, blocks.set(0, Block.Cell()).set(5, Block.Row()), elementOf);
  assert.deepEqual(joined.units.map((u) => u.parts.length), [6, 1, 1]);
});

test("changedRange finds where lists differ, at every depth, however they were made", () => {
  const expect = (a, b, label) => {
    const x = a.toArray();
    const y = b.toArray();
    let start = 0;
    while (start < Math.min(x.length, y.length) && x[start] === y[start]) start++;
    let tail = 0;
    while (tail < Math.min(x.length, y.length) - start && x[x.length - 1 - tail] === y[y.length - 1 - tail]) tail++;
    assert.deepEqual(changedRange(a, b), { start, endA: x.length - tail, endB: y.length - tail }, label);
  };
  for (const size of [1, 31, 32, 33, 1000, 1057, 40000]) {
    const list = List(Array.from({ length: size }, (_, i) => i));
    assert.deepEqual(changedRange(list, list), { start: size, endA: size, endB: size }, `${size}: same list`);
    const middle = size >> 1;
    const cases = [
      ["set first", list.set(0, -1)],
      ["set middle", list.set(middle, -1)],
      ["set last", list.set(size - 1, -1)],
      ["two sets", list.set(1, -1).set(size - 2, -1)],
      ["the same values in another trie", List(list.toArray())],
      ["inserted", spliceList(list, middle, 0, [-1, -2])],
      ["inserted by Immutable", list.insert(middle, -1)],
      ["removed", spliceList(list, middle, 1, [])],
      ["joined", spliceList(list, middle, Math.min(2, size - middle), [-1])],
      ["pushed", list.push(-1)],
      ["another origin", list.shift().push(0)],
      ["emptied", List()],
    ];
    for (const [label, changed] of cases) {
      expect(list, changed, `${size}: ${label}`);
      expect(changed, list, `${size}: ${label}, backwards`);
    }
  }
});

test("numbering counters after units: headings and shallower paragraphs restart deeper counters; tables leave them", () => {
  const blocks = parse('Numbered "1" / Numbered "2" / Numbered2 "2.1" / Numbered "3" / Numbered2 "3.1" / Row "r" / Cell "c" / Numbered2 "3.2" / Heading "h" / Numbered "1"').blocks;
  const counters = [0, 0, 0, 0, 0, 0];
  const after = updateUnits(noUnits, blocks, elementOf).units.map((unit) => {
    countUnit(counters, unit);
    return counters.slice(1, 3).join(".");
  });
  assert.deepEqual(after, ["1.0", "2.0", "2.1", "3.0", "3.1", "3.1", "3.2", "0.0", "1.0", "0.0"]);
});

test("the counters after a unit, found by looking back, are those of counting every unit from the start", () => {
  let seed = 3;
  const pick = (n) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), seed % n);
  const kinds = ["Numbered", "Numbered", "Bulleted", "Plain", "Heading", "Row", "Cell"];
  const blocks = List(
    Array.from({ length: 400 }, () => {
      const type = kinds[pick(kinds.length)];
      // Level 0 paragraphs are rare, so the counters run on over long stretches.
      return Block(type, type === "Cell" ? 1 : pick(9) === 0 ? 0 : 1 + pick(5), [Span.Plain("x")]);
    })
  );
  const units = updateUnits(noUnits, blocks, elementOf).units;
  const counters = [0, 0, 0, 0, 0, 0];
  units.forEach((unit, u) => {
    countUnit(counters, unit);
    assert.deepEqual(countersAfter(units, u), counters, `after unit ${u}`);
  });
});
