import { test } from "node:test";
import assert from "node:assert/strict";
import { encodeAnswer, installHostEvents } from "../../page/src/host.js";
import { bindPageApi } from "../../page/src/pageApi.js";

test("answers are encoded as the native caller receives them", () => {
  // value, answer text
  const cases = [
    ["text", "text"],
    ["", ""],
    ["ünïcødé ✓ \u{1F600}", "ünïcødé ✓ \u{1F600}"],
    [true, "true"],
    [false, "false"],
    [42, "42"],
    [-7, "-7"],
    [0, "0"],
    [-0, ""],
    [2147483647, "2147483647"],
    [-2147483648, "-2147483648"],
    [2147483648, ""],
    [2.5, ""],
    [NaN, ""],
    [Infinity, ""],
    [undefined, ""],
    [null, ""],
    [{}, ""],
    [[1], ""],
    [() => 1, ""],
  ];
  for (const [value, expected] of cases) {
    assert.equal(encodeAnswer(value), expected, String(value));
  }
});

test("the host's event functions are kept; missing ones record their calls", () => {
  const hostCalls = [];
  const win = { onChangeDone: () => hostCalls.push("host") };
  installHostEvents(win);
  assert.equal(typeof win.onChangeUndone, "function");
  win.onChangeDone();
  win.onNavigation();
  win.onChangeUndone();
  assert.deepEqual(hostCalls, ["host"]);
  assert.deepEqual(win.hostEvents, ["onNavigation", "onChangeUndone"]);

  const hosted = { onChangeDone() {}, onChangeUndone() {}, onNavigation() {} };
  const before = { ...hosted };
  installHostEvents(hosted);
  assert.deepEqual(hosted, before);
  assert.equal(hosted.hostEvents, undefined);
});

test("bound page functions get the editor first, the caller's arguments, and answer text", () => {
  const editor = { name: "the editor" };
  const seen = [];
  const win = {};
  bindPageApi(win, editor, [
    {
      count: () => 3,
      flag: (ed, a) => a === "true",
      args: (ed, ...rest) => {
        seen.push([ed, rest]);
      },
    },
    { fails: () => { throw new Error("ERR107"); } },
  ]);
  assert.equal(win.count(), "3");
  assert.equal(win.flag("true"), "true");
  assert.equal(win.flag("True"), "false");
  assert.equal(win.args(), "");
  win.args("");
  win.args("a", "b");
  assert.deepEqual(seen, [
    [editor, []],
    [editor, [""]],
    [editor, ["a", "b"]],
  ]);
  assert.throws(() => win.fails(), /ERR107/);
  assert.throws(() => bindPageApi({}, editor, [{ a() {} }, { a() {} }]));
});
