import { test } from "node:test";
import assert from "node:assert/strict";
import { Alt, Browser, Ctrl, None, Shift, Swallow, dispatchKey, findKeyAction, isAllowedInput, isKeyMark, keyTable } from "../../page/src/keys.js";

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

test("a character key held with Alt or Super types nothing; AltGr, Ctrl and keys without a character are left alone", () => {
  const event = (key, mods) => ({
    key,
    keyCode: { ArrowLeft: 0x25, F4: 0x73, Dead: 0xde }[key] ?? (key.length === 1 ? key.toUpperCase().charCodeAt(0) : 0),
    ctrlKey: false, altKey: false, shiftKey: false, metaKey: false,
    ...mods,
    prevented: false,
    preventDefault() { this.prevented = true; },
  });
  const altGraph = { getModifierState: (name) => name === "AltGraph" };
  // key, modifiers, consumed
  const cases = [
    ["y", { altKey: true }, true],
    ["K", { altKey: true, shiftKey: true }, true],
    ["x", { metaKey: true }, true], // Super+X
    ["é", { altKey: true }, true],
    ["\u{1F600}", { metaKey: true }, true], // a character outside the BMP
    ["y", {}, false], // plain typing
    ["Y", { shiftKey: true }, false],
    ["@", { ...altGraph }, false], // AltGr+Q on a German keyboard
    ["€", { altKey: true, ...altGraph }, false], // AltGr reported together with Alt
    ["y", { ctrlKey: true, altKey: true }, false], // Ctrl: the browser types nothing itself
    ["ArrowLeft", { altKey: true }, false], // Alt+Left
    ["F4", { altKey: true }, false],
    ["Dead", { altKey: true }, false],
  ];
  for (const [key, mods, consumed] of cases) {
    const e = event(key, mods);
    dispatchKey(keyTable, e, () => assert.fail("no page function"));
    assert.equal(e.prevented, consumed, `${key} ${JSON.stringify(mods)}`);
  }
  // A row for an Alt key still decides for itself.
  const withRow = event("b", { altKey: true });
  dispatchKey([[0x42, Alt, Browser]], withRow, () => assert.fail("no page function"));
  assert.equal(withRow.prevented, false);
});

test("the key mark is Ctrl+Alt+Shift+F24 and nothing else", () => {
  const mark = { key: "F24", keyCode: 0x87, ctrlKey: true, altKey: true, shiftKey: true, metaKey: false };
  assert.equal(isKeyMark(mark), true);
  for (const change of [{ ctrlKey: false }, { altKey: false }, { shiftKey: false }, { metaKey: true }, { key: "F23", keyCode: 0x86 }]) {
    assert.equal(isKeyMark({ ...mark, ...change }), false, JSON.stringify(change));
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
