// Typing beside a note reference in Chromium: the browser's caret after End, Home or a click next
// to a reference stands at the edge of the reference's label, and typed text must go beside the
// label, never into it (a changed label no longer names its note).
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, putCaret, read, readDocument, useEditorPage } from "./browser.js";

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
    // [document, how the caret gets there (keys or a click), typed, document after]
    ['Plain "a|" ref"1"', "End", " more", 'Plain "a" ref"1" " more"'],
    ['Plain "a|" ref"1"', "click right", " more", 'Plain "a" ref"1" " more"'],
    ['Plain "a|" ref"1" "bb"', "click right", "c", 'Plain "a" ref"1" "cbb"'],
    ['Plain ref"1" "|a"', "Home", "b ", 'Plain "b " ref"1" "a"'],
    ['Plain "a|" ref"1"', "ArrowRight", "b", 'Plain "a" ref"1" "b"'],
    ['Plain "a" ref"1" "b|"', "ArrowLeft ArrowLeft", "x", 'Plain "ax" ref"1" "b"'],
    ['Bulleted "a|" ref"1"', "End", "b", 'Bulleted "a" ref"1" "b"'],
    ['Heading "a|" ref"1"', "End", "b", 'Heading "a" ref"1" "b"'],
  ];
  for (const [before, how, typed, after] of cases) {
    await load(page, before + note);
    if (how.startsWith("click")) {
      await clickBeside(how.slice(6));
    } else {
      for (const key of how.split(" ")) await page.keyboard.press(key);
    }
    await page.keyboard.type(typed);
    assert.equal(await readDocument(page), after + note, `${before}, ${how}: ${await read(page)}`);
  }
});

test("a label typed over or into takes its note along, also when typed on past its end", async () => {
  const cases = [
    // [document, selection [block, span, offset] and focus, typed, document after]
    ['Plain "a" ref"12" / Note ref"12" "the note"', [0, 1, 0, [0, 1, 2]], "note", 'Plain "a" ref"note" / Note ref"note" "the note"'],
    ['Plain "a" ref"12" " b" / Note ref"12" "the note"', [0, 1, 1], "34", 'Plain "a" ref"1342" " b" / Note ref"1342" "the note"'],
    ['Plain "a" ref"1" / Note ref"1" "the note"', [1, 0, 0, [1, 0, 1]], "xy", 'Plain "a" ref"xy" / Note ref"xy" "the note"'],
  ];
  for (const [before, [b, s, o, focus], typed, after] of cases) {
    await load(page, before);
    await putCaret(page, b, s, o, focus);
    await page.keyboard.type(typed);
    assert.equal(await readDocument(page), after, `${before}: ${await read(page)}`);
  }
  // A label typed anew, then End (the caret stays where it is) or a click on the same place: the
  // text typed next goes after the reference.
  for (const leave of ["End", "click"]) {
    await load(page, 'Plain "a" ref"1" / Note ref"1" "the note"');
    await putCaret(page, 0, 1, 0, [0, 1, 1]);
    await page.keyboard.type("xy");
    if (leave === "click") {
      await clickBeside("right");
    } else {
      await page.keyboard.press(leave);
    }
    await page.keyboard.type(" more");
    assert.equal(await readDocument(page), 'Plain "a" ref"xy" " more" / Note ref"xy" "the note"', `${leave}: ${await read(page)}`);
  }
});
