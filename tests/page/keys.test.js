import { test } from "node:test";
import assert from "node:assert/strict";
import { Browser, Ctrl, None, Shift, Swallow, dispatchKey, findKeyAction, isAllowedInput, keyTable } from "../../page/src/keys.js";

function keyDown(keyCode, { ctrl = false, alt = false, shift = false } = {}) {
  return { keyCode, ctrlKey: ctrl, altKey: alt, shiftKey: shift, prevented: false, preventDefault() { this.prevented = true; } };
}

test("the key table: no two rows share a key and a modifier set", () => {
  const seen = new Set();
  for (const [code, mods, action] of keyTable) {
    const id = `${code}/${mods}`;
    assert.ok(!seen.has(id), id);
    seen.add(id);
    assert.ok(action === Browser || action === Swallow || typeof action === "string");
  }
});

test("key-downs are matched on the key and the exact modifier set", () => {
  // key code, modifiers, consumed
  const cases = [
    [0x55, { ctrl: true }, true], // Ctrl+U: swallowed
    [0x1b, {}, true], // Esc
    [0xbe, { ctrl: true }, true], // Ctrl+period
    [0x59, { ctrl: true }, true], // Ctrl+Y
    [0x5a, { ctrl: true, shift: true }, true], // Ctrl+Shift+Z
    [0x56, { ctrl: true, shift: true }, true], // Ctrl+Shift+V
    [0x41, { ctrl: true }, false], // Ctrl+A: the browser selects
    [0x26, { shift: true }, false], // Shift+Up: the browser extends
    [0x24, {}, false], // Home
    [0x41, {}, false], // a printable key
    [0x55, { ctrl: true, alt: true }, false], // Ctrl+Alt+U matches no row
    [0x1b, { shift: true }, false], // Shift+Esc matches no row
  ];
  for (const [code, mods, consumed] of cases) {
    const event = keyDown(code, mods);
    dispatchKey(keyTable, event, () => assert.fail("no page function"));
    assert.equal(event.prevented, consumed, `${code} ${JSON.stringify(mods)}`);
  }
});

test("a page row lets the key through only when its function answers true", () => {
  const table = [[0x25, None, "moveBackward"], [0x0d, Shift, "insertLineBreak"]];
  const calls = [];
  for (const [answer, consumed] of [["true", false], ["false", true], ["", true], ["True", true]]) {
    const event = keyDown(0x25);
    dispatchKey(table, event, (name) => { calls.push(name); return answer; });
    assert.equal(event.prevented, consumed, answer);
  }
  const failing = keyDown(0x0d, { shift: true });
  assert.throws(() => dispatchKey(table, failing, () => { throw new Error("ERR089"); }), /ERR089/);
  assert.equal(failing.prevented, true);
  assert.deepEqual(calls, ["moveBackward", "moveBackward", "moveBackward", "moveBackward"]);
  assert.equal(findKeyAction(table, 0x0d, Ctrl), null);
});

test("the browser may only insert text", () => {
  const allowed = ["insertText", "insertCompositionText", "insertReplacementText"];
  const refused = ["insertParagraph", "insertLineBreak", "deleteContentBackward", "deleteByCut", "insertFromPaste", "insertFromDrop", "historyUndo", "formatBold", "toString", undefined];
  for (const t of allowed) assert.equal(isAllowedInput(t), true, t);
  for (const t of refused) assert.equal(isAllowedInput(t), false, String(t));
});
