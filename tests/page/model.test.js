import { test } from "node:test";
import assert from "node:assert/strict";
import {
  Block,
  BlockModel,
  Immutable,
  Point,
  Range,
  Span,
  State,
  getBlock,
  getSpan,
  spliceList,
  spliceOf,
} from "../../page/src/model.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";

test("block constructors default the level to the kind's minimum, 0 counting as absent", () => {
  const cases = [
    [() => Block.Numbered(), "Numbered", 1],
    [() => Block.Numbered(0), "Numbered", 1],
    [() => Block.Plain(0), "Plain", 0],
    [() => Block.Heading(3), "Heading", 3],
    [() => Block.Bulleted(4), "Bulleted", 4],
    [() => Block.Cell(0), "Cell", 1],
    [() => Block.Final(), "Final", 0],
    [() => Block("Bulleted", 0), "Bulleted", 0], // the generic constructor stores the level as given
    [() => Block("Quotation"), "Quotation", 0],
  ];
  for (const [make, type, level] of cases) {
    const block = make();
    assert.equal(block.Type, type);
    assert.equal(block.Level, level, `${type} level`);
    assert.equal(block.RTL, false);
    assert.equal(block.Attributes, null);
    assert.equal(block.Spans.size, 1);
    assert.ok(Immutable.is(block.Spans.get(0), Span.Plain("")));
  }
  const spans = Immutable.List([Span.Plain("x")]);
  const cell = Block.Cell(0, spans, true);
  assert.equal(cell.Level, 1);
  assert.equal(cell.Spans, spans);
  assert.equal(cell.RTL, true);
  assert.equal(BlockModel, Block);
  const code = Block("Code", 2, [Span.Plain("x")], false, { Classes: ["hs"] });
  assert.ok(Immutable.List.isList(code.Spans));
  assert.deepEqual(code.Attributes, { Classes: ["hs"] });
});

test("keys: consecutive for new blocks, kept by field updates", () => {
  const a = Block.Plain();
  const b = Block.Heading(1);
  assert.ok(Number.isInteger(a.Key) && a.Key >= 1);
  assert.equal(b.Key, a.Key + 1);
  assert.equal(a.set("Level", 3).Key, a.Key);
  assert.equal(a.set("Spans", Immutable.List([Span.Emphasis("x")])).Key, a.Key);
  assert.equal(Block.Plain().Key, b.Key + 1);
});

test("span constructors", () => {
  const cases = [
    [Span(), "Plain", "", null],
    [Span("Strong", "x"), "Strong", "x", null],
    [Span.Plain(), "Plain", "", null],
    [Span.Emphasis("e"), "Emphasis", "e", null],
    [Span.Citation("doe", { mode: "AuthorInText" }), "Citation", "doe", { mode: "AuthorInText" }],
    [Span.NoteRef("1"), "NoteRef", "1", null],
    // a Break stands for one line feed; an empty Break would be dropped when the document is written
    [Span.Break(), "Break", "\n", null],
  ];
  for (const [span, type, text, attributes] of cases) {
    assert.deepEqual([span.Type, span.Text, span.Attributes], [type, text, attributes]);
  }
});

test("ranges order their ends and compare points by value", () => {
  const p = Point(1, 0, 2);
  const q = Point(2, 1, 0);
  const r = Range(p);
  assert.ok(r.collapsed);
  for (const x of [r.anchor, r.focus, r.start, r.end]) assert.ok(Immutable.is(x, p));

  const back = Range(q, p);
  assert.ok(!back.collapsed);
  assert.ok(Immutable.is(back.anchor, q) && Immutable.is(back.focus, p));
  assert.ok(Immutable.is(back.start, p) && Immutable.is(back.end, q));

  // the end of span 0 and the start of span 1 name the same place but are different points
  assert.equal(Range(Point(0, 0, 3), Point(0, 1, 0)).collapsed, false);
  // equal by value, not by identity; plain objects are accepted
  assert.equal(Range(Point(0, 1, 1), { block: 0, span: 1, offset: 1 }).collapsed, true);
  const fromObjects = Range({ block: 3, span: 0, offset: 0 }, { block: 0, span: 2, offset: 5 });
  assert.ok(Immutable.is(fromObjects.start, Point(0, 2, 5)));
  // document order: block, then span, then offset
  const order = [Point(0, 5, 9), Point(1, 0, 0), Point(1, 0, 1), Point(1, 1, 0)];
  for (let i = 0; i + 1 < order.length; i++) {
    assert.ok(Immutable.is(Range(order[i + 1], order[i]).start, order[i]));
  }
});

test("the default state is one Final block with a caret at its start", () => {
  const s = State();
  checkInvariants(s);
  assert.equal(s.blocks.size, 1);
  assert.equal(s.blocks.get(0).Type, "Final");
  assert.deepEqual(s.metadata, {});
  assert.notEqual(State().metadata, s.metadata, "each state gets its own metadata object");
  assert.ok(Immutable.is(s.selection, Range(Point(0, 0, 0))));
  assert.equal(print(s), 'Final "|"');
});

test("spliceIn replaces elements of the list at a path", () => {
  const s = parse('Plain "a|" / Heading "b"');
  const cases = [
    [["blocks"], 1, 1, [Block.Quotation(2, [Span.Plain("q")])], 'Plain "a|" / Quotation2 "q"'],
    [["blocks"], 0, 0, [Block.Title(0, [Span.Plain("T")]), Block.Author(0, [Span.Plain("A")])], 'Title "T|" / Author "A" / Plain "a" / Heading "b"'], // the selection is not moved
    [["blocks", 1, "Spans"], 1, 0, [Span.Emphasis("e"), Span.Plain("p")], 'Plain "a|" / Heading "b" em"e" "p"'],
  ];
  for (const [path, index, count, items, expected] of cases) {
    const after = s.spliceIn(path, index, count, ...items);
    checkInvariants(after);
    assert.equal(print(after), expected);
    assert.equal(print(s), 'Plain "a|" / Heading "b"', "the original state is unchanged");
  }
  // the unchanged block stays the same record
  const after = s.spliceIn(["blocks", 1, "Spans"], 0, 1, Span.Plain("c"));
  assert.equal(after.blocks.get(0), s.blocks.get(0));
  assert.equal(after.blocks.get(1).Key, s.blocks.get(1).Key);
});

test("list indexes that Immutable would wrap around are refused", () => {
  const s = parse('Plain "a|" / Heading "b" em"c"');
  const bad = [
    () => s.spliceIn(["blocks"], -1, 1),
    () => s.spliceIn(["blocks"], 0, -1),
    () => s.spliceIn(["blocks"], 4, 0),
    () => s.spliceIn(["blocks"], 1, 5),
    () => s.spliceIn(["blocks", -1, "Spans"], 0, 1),
    () => s.spliceIn(["blocks", NaN, "Spans"], 0, 1),
    () => getBlock(s.blocks, -1),
    () => getBlock(s.blocks, 3),
    () => getSpan(s.blocks.get(1), -1),
    () => getSpan(s.blocks.get(1), NaN),
    () => getSpan(s.blocks.get(1), 0.5),
    () => getSpan(s.blocks.get(1), 2),
  ];
  for (const f of bad) assert.throws(f, Error, String(f));
  assert.equal(getSpan(s.blocks.get(1), 1).Text, "c");
});

test("spliceList answers the list List.splice answers, and the list goes on working as a list", () => {
  let seed = 5;
  const pick = (n) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), seed % n);
  // Sizes at the edges of the tail and of each trie level.
  for (const size of [0, 1, 31, 32, 33, 64, 1024, 1056, 1057, 2000, 33824]) {
    const values = Array.from({ length: size }, (_, i) => i);
    const list = Immutable.List(values);
    for (let round = 0; round < 12; round++) {
      const index = pick(size + 1);
      const count = pick(Math.min(size - index, 40) + 1);
      const added = Array.from({ length: pick(40) }, (_, i) => -1 - i);
      const label = `size ${size}, splice(${index}, ${count}, ${added.length} values)`;
      const made = spliceList(list, index, count, added);
      const expected = list.splice(index, count, ...added);
      assert.deepEqual(made.toArray(), expected.toArray(), label);
      assert.ok(Immutable.is(made, expected), label);
      assert.deepEqual(list.toArray(), values, `${label}: the list given is unchanged`);
      // Reading, changing and growing the list made, from both ends.
      const last = made.size - 1;
      if (last >= 0) {
        assert.equal(made.get(last), expected.get(last), label);
        assert.deepEqual(made.set(last, "x").pop().push("y").toArray(), expected.set(last, "x").pop().push("y").toArray(), label);
      }
      assert.equal(made.hashCode(), expected.hashCode(), label);
      // A run of further changes, by List's own operations and by spliceList, on both.
      let x = made;
      let y = expected;
      for (let step = 0; step < 25; step++) {
        const at = pick(y.size + 1);
        switch (pick(6)) {
          case 0:
            if (at < y.size) [x, y] = [x.set(at, "s"), y.set(at, "s")];
            break;
          case 1:
            [x, y] = [x.push("p", "q"), y.push("p", "q")];
            break;
          case 2:
            [x, y] = [x.pop(), y.pop()];
            break;
          case 3:
            [x, y] = [x.insert(at, "i"), y.insert(at, "i")];
            break;
          case 4:
            [x, y] = [x.shift().unshift("u"), y.shift().unshift("u")];
            break;
          case 5: {
            const n = pick(Math.min(y.size - at, 3) + 1);
            [x, y] = [spliceList(x, at, n, ["t"]), y.splice(at, n, "t")];
            break;
          }
        }
        assert.equal(x.size, y.size, `${label}, step ${step}`);
      }
      assert.deepEqual(x.toArray(), y.toArray(), label);
      assert.deepEqual(x.slice(3, -3).toArray(), y.slice(3, -3).toArray(), label);
    }
  }
  // Changes at the edges of the tail and of the levels: the tail moves into the trie or out of it,
  // and the trie gains or loses a level.
  const edges = [
    [1100, 1050, 50, 0],
    [1100, 1024, 76, 0],
    [1056, 1056, 0, 1],
    [1057, 1056, 1, 0],
    [2000, 1000, 40, 0],
    [1060, 0, 36, 0],
    [1030, 1030, 0, 40],
    [32800, 32768, 32, 0],
    [32790, 100, 0, 40],
  ];
  for (const [size, index, count, added] of edges) {
    const list = Immutable.List(Array.from({ length: size }, (_, i) => i));
    const values = Array.from({ length: added }, (_, i) => -1 - i);
    const made = spliceList(list, index, count, values);
    const expected = list.splice(index, count, ...values);
    const label = `size ${size}, splice(${index}, ${count}, ${added} values)`;
    assert.deepEqual(made.toArray(), expected.toArray(), label);
    assert.deepEqual(made.push(1, 2).toArray(), expected.push(1, 2).toArray(), label);
    assert.deepEqual(made.pop().pop().toArray(), expected.pop().pop().toArray(), label);
  }
  const list = Immutable.List([1, 2]);
  assert.equal(spliceList(list, 1, 0, []), list);
  assert.throws(() => spliceList(list, 2, 1, []));
  assert.throws(() => spliceList(list, -1, 0, [3]));
});

test("spliceOf tells the splice that made a list from another, and nothing for other pairs", () => {
  const list = Immutable.List(Array.from({ length: 5000 }, (_, i) => i));
  const made = spliceList(list, 2500, 1, ["a", "b"]);
  assert.deepEqual(spliceOf(list, made), { index: 2500, count: 1, added: 2 });
  const again = spliceList(made, 10, 0, ["c"]);
  assert.deepEqual(spliceOf(made, again), { index: 10, count: 0, added: 1 });
  assert.equal(spliceOf(list, again), null);
  assert.equal(spliceOf(made, list), null);
  assert.equal(spliceOf(list, made.set(0, "x")), null);
  assert.equal(spliceOf(Immutable.List(list.toArray()), made), null);
});
