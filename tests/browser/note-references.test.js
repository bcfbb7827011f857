// Typing beside a note reference in Chromium: the browser's caret after End, Home or a click next
// to a reference stands at the edge of the reference's label, and typed text must go beside the
// label, never into it (a changed label no longer names its note).
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, read, readDocument, useEditorPage } from "./browser.js";

let page;
useEditorPage((opened, editorPage) => {
  page = editorPage;
});

// A click just right of (or left of) the first note reference's box.
async function clickBeside(side) {
  const [x, y] = await page.evaluate((side) => {
    const r = document.querySelector("[data-key] > span.NoteRef").getBoundingClientRect();
    return [side === "right" ? r.right + 2 : r.left - 1, r.top + r.height / 2];
  }, side);
  await page.mouse.click(x, y);
}

test("text typed beside a note reference goes beside its label", async () => {
  const note = ' / Note ref"1" "the note"';
  const cases = [
    // [document, how the caret gets there, typed, document after]
    ['Plain "a|" ref"1"', "End", " more", 'Plain "a" ref"1" " more"'],
    ['Plain "a|" ref"1"', "click right", " more", 'Plain "a" ref"1" " more"'],
    ['Plain "a|" ref"1" "bb"', "click right", "c", 'Plain "a" ref"1" "cbb"'],
    ['Plain ref"1" "|a"', "Home", "b ", 'Plain "b " ref"1" "a"'],
    ['Bulleted "a|" ref"1"', "End", "b", 'Bulleted "a" ref"1" "b"'],
    ['Heading "a|" ref"1"', "End", "b", 'Heading "a" ref"1" "b"'],
  ];
  for (const [before, how, typed, after] of cases) {
    await load(page, before + note);
    if (how.startsWith("click")) {
      await clickBeside(how.slice(6));
    } else {
      await page.keyboard.press(how);
    }
    await page.keyboard.type(typed);
    assert.equal(await readDocument(page), after + note, `${before}, ${how}: ${await read(page)}`);
  }
});
