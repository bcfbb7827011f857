// The editing keys with real key presses in Chromium: Enter, Shift+Enter, Backspace, Delete,
// Ctrl+Backspace, the arrows and Tab, and typing where the page must prepare the model first. After
// every key the screen shows exactly the model (the saved document and the rendered spans agree), the
// focus stays in the editor, and a change is one undo step (undo gives back the document before
// the key, redo the one after it).
import { test } from "node:test";
import assert from "node:assert/strict";
import { hostEvents, load, putCaret, readDocument, useEditorPage } from "./browser.js";

let page;
useEditorPage((_, opened) => {
  page = opened;
});

// The model selection read from the browser, as [block, span, offset] of the focus (and of the
// anchor when the selection is not collapsed).
async function caret() {
  return page.evaluate(() => {
    const r = editor.getState().selection;
    const p = (x) => [x.block, x.span, x.offset];
    return r.collapsed ? p(r.focus) : [p(r.anchor), p(r.focus)];
  });
}

// Everything that differs between the rendered document and the model.
async function screenMismatches() {
  return page.evaluate(() => {
    const ZWSP = "\u200b";
    const state = editor.getState();
    const found = [];
    const divs = editor.element.querySelectorAll("div[data-key]");
    if (divs.length !== state.blocks.size) found.push(`${divs.length} block elements for ${state.blocks.size} blocks`);
    state.blocks.forEach((block, b) => {
      const div = divs[b];
      if (!div) return;
      if (div.getAttribute("data-key") !== String(block.Key)) found.push(`block ${b}: key ${div.getAttribute("data-key")} for ${block.Key}`);
      if (!div.classList.contains(block.Type)) found.push(`block ${b}: class ${div.className} for ${block.Type}`);
      if (!div.classList.contains("Indent" + block.Level)) found.push(`block ${b}: class ${div.className} for level ${block.Level}`);
      if (block.Type === "Image") {
        const source = div.querySelector("img").getAttribute("src");
        // (a picture that cannot be loaded shows the placeholder)
        if (source !== block.Spans.get(0).Text && !source.startsWith("data:image/svg+xml")) found.push(`block ${b}: image source`);
        return;
      }
      const spans = [...div.children].filter((e) => e.hasAttribute("data-index") && Number(e.getAttribute("data-index")) >= 0);
      if (spans.length !== block.Spans.size) found.push(`block ${b}: ${spans.length} span elements for ${block.Spans.size} spans`);
      block.Spans.forEach((span, s) => {
        const e = spans[s];
        if (!e) return;
        const shown = span.Type === "Citation" ? renderCitation(span.Text, span.Attributes) : span.Text;
        if (e.className !== span.Type) found.push(`block ${b} span ${s}: class ${e.className} for ${span.Type}`);
        if (e.childNodes.length !== 1 || e.textContent !== ZWSP + shown + ZWSP) {
          found.push(`block ${b} span ${s}: shows ${JSON.stringify(e.textContent)} for ${JSON.stringify(shown)}`);
        }
      });
    });
    if (document.activeElement !== editor.element) found.push(`the focus is on ${document.activeElement?.tagName}`);
    return found;
  });
}

async function undoDepth() {
  return page.evaluate(() => editor.undoredo.undoStack.length);
}

// Presses a key (or types text) and checks the document after it. expected: the document after the
// key in the fixture notation, or null when the document must stay as it was (a movement, or
// nothing to do).
async function press(key, expected, { type = false } = {}) {
  const before = await readDocument(page);
  const depth = await undoDepth();
  const events = (await hostEvents(page)).length;
  if (type) await page.keyboard.type(key);
  else await page.keyboard.press(key);
  assert.deepEqual(await screenMismatches(), [], `after ${key}`);
  const afterKey = await readDocument(page);
  if (expected === null) {
    assert.equal(afterKey, before, `${key} changed the document`);
    assert.equal(await undoDepth(), depth, `${key} recorded an undo step`);
    assert.equal((await hostEvents(page)).length, events, `${key} raised an event`);
    return;
  }
  assert.equal(afterKey, expected, key);
  assert.equal(await undoDepth(), depth + 1, `${key}: one undo step`);
  assert.deepEqual((await hostEvents(page)).slice(events), ["onChangeDone"], key);
  const where = await caret();
  await page.evaluate(() => window.undo());
  assert.equal(await readDocument(page), before, `undo after ${key}`);
  assert.deepEqual(await screenMismatches(), [], `undo after ${key}`);
  await page.evaluate(() => window.redo());
  assert.equal(await readDocument(page), afterKey, `redo after ${key}`);
  assert.deepEqual(await screenMismatches(), [], `redo after ${key}`);
  await putCaret(page, ...(Array.isArray(where[0]) ? where[1] : where));
}

test("Enter and Shift+Enter", async () => {
  await load(page, 'Plain "hello| world"');
  await press("Enter", 'Plain "hello" / Plain " world"');
  assert.deepEqual(await caret(), [1, 0, 0]);
  await press("X", 'Plain "hello" / Plain "X world"', { type: true });
  await press("Shift+Enter", 'Plain "hello" / Plain "X" br " world"');
  assert.deepEqual(await caret(), [1, 2, 0]);
  await press("Y", 'Plain "hello" / Plain "X" br "Y world"', { type: true });

  // A list item: Enter at its end adds an item, Enter in the empty item ends the list.
  await load(page, 'Bulleted2 "item|"');
  await press("Enter", 'Bulleted2 "item" / Bulleted2');
  await press("Enter", 'Bulleted2 "item" / Plain');
  // Ctrl+Enter is Enter when no accelerator takes it.
  await press("Control+Enter", 'Bulleted2 "item" / Plain / Plain');

  // A link is never split.
  await load(page, 'Plain "a " link"li|nk" url"http://x.org" " b"');
  await press("Enter", 'Plain "a " link"link" url"http://x.org" / Plain " b"');

  // In a code block Enter adds a line, Shift+Enter starts a new block.
  await load(page, 'Code "ab|cd"');
  await press("Enter", 'Code "ab" br "cd"');
  await press("Shift+Enter", 'Code "ab" br "" / Code "cd"');

  // In a table cell Enter does nothing.
  await load(page, 'Row "a" / Cell0 "b|c"');
  await press("Enter", null);
  await press("Shift+Enter", null);
});

test("Backspace, Shift+Backspace, Delete, Ctrl+Backspace and Ctrl+Delete", async () => {
  await load(page, 'Plain "one two  |" / Plain "a😀b" em"cd"');
  await press("Control+Backspace", 'Plain "one " / Plain "a😀b" em"cd"');
  await putCaret(page, 1, 0, 3);
  // The whole emoji goes, never half of it.
  await press("Backspace", 'Plain "one " / Plain "ab" em"cd"');
  assert.deepEqual(await caret(), [1, 0, 1]);
  await press("Shift+Backspace", 'Plain "one " / Plain "b" em"cd"');
  await press("Backspace", 'Plain "one b" em"cd"');
  assert.deepEqual(await caret(), [0, 0, 4]);
  await press("Delete", 'Plain "one " em"cd"');
  await press("Control+Delete", 'Plain "one "');
  // At the end of the last block Delete does nothing.
  await press("Delete", null);

  // Backspace after a citation first selects it, then removes it; after a link it deletes the
  // link's visible text, never its hidden address.
  await load(page, 'Plain "see " cite"doe99" "| and " link"ab" url"http://x.org" "!"');
  await press("Backspace", null);
  assert.deepEqual(await caret(), [0, 1, 0]);
  await press("Backspace", 'Plain "see  and " link"ab" url"http://x.org" "!"');
  await putCaret(page, 0, 3, 0);
  await press("Backspace", 'Plain "see  and " link"a" url"http://x.org" "!"');
  await press("Backspace", 'Plain "see  and !"');

  // An image: selected by Backspace from the paragraph after it, removed by the next.
  await load(page, 'Plain "x" / Image url"pic.png" / Plain "|y"');
  await press("Backspace", null);
  assert.deepEqual(await caret(), [1, 0, 0]);
  await press("Backspace", 'Plain "x" / Plain "y"');

  // A selection across blocks.
  await load(page, 'Heading "Ti^tle" / Plain "body" strong"t|ext"');
  await press("Delete", 'Heading "Ti" strong"ext"');
});

test("arrow keys move over what the screen hides", async () => {
  await load(page, 'Plain "ab" br "cd " link"link" url"http://x.org" "ef"');
  // Left at the start of a line: the end of the line before, no character skipped.
  await putCaret(page, 0, 2, 0);
  await press("ArrowLeft", null);
  assert.deepEqual(await caret(), [0, 0, 2]);
  await press("ArrowRight", null);
  assert.deepEqual(await caret(), [0, 2, 0]);
  // Inside a span the browser moves.
  await press("ArrowRight", null);
  assert.deepEqual(await caret(), [0, 2, 1]);
  // Right at the end of a link's text passes the hidden address.
  await putCaret(page, 0, 3, 4);
  await press("ArrowRight", null);
  assert.deepEqual(await caret(), [0, 5, 1]);
  await press("Z", 'Plain "ab" br "cd " link"link" url"http://x.org" "eZf"', { type: true });
  // Left after the link: before its last letter.
  await putCaret(page, 0, 5, 0);
  await press("ArrowLeft", null);
  assert.deepEqual(await caret(), [0, 3, 3]);

  // Ctrl+Up and Ctrl+Down go by paragraphs.
  await load(page, 'Plain "one" / Plain "t|wo" / Plain "three"');
  await press("Control+ArrowDown", null);
  assert.deepEqual(await caret(), [1, 0, 3]);
  await press("Control+ArrowDown", null);
  assert.deepEqual(await caret(), [2, 0, 5]);
  await press("Control+ArrowUp", null);
  assert.deepEqual(await caret(), [2, 0, 0]);
  await press("Control+ArrowUp", null);
  assert.deepEqual(await caret(), [1, 0, 0]);

  // Up and Down in a table go by rows, in the same column, and out of the table.
  await load(page, 'Plain "before" / Row "a" / Cell0 "b" / Row "c" / Cell0 "d|" / Plain "after"');
  await press("ArrowUp", null);
  assert.deepEqual(await caret(), [2, 0, 0]);
  await press("ArrowUp", null);
  assert.deepEqual(await caret(), [0, 0, 0]);
  await putCaret(page, 2, 0, 0);
  await press("ArrowDown", null);
  assert.deepEqual(await caret(), [4, 0, 0]);
  await press("ArrowDown", null);
  assert.deepEqual(await caret(), [5, 0, 0]);
  await press("ArrowUp", null);
  assert.deepEqual(await caret(), [3, 0, 0]);

  // Left and Right select an image and leave it.
  await load(page, 'Plain "x|" / Image url"pic.png" / Plain "y"');
  await press("ArrowRight", null);
  assert.deepEqual(await caret(), [1, 0, 0]);
  await press("ArrowRight", null);
  assert.deepEqual(await caret(), [2, 0, 0]);
  await press("ArrowLeft", null);
  assert.deepEqual(await caret(), [1, 0, 0]);
  await press("ArrowLeft", null);
  assert.deepEqual(await caret(), [0, 0, 1]);
});

test("Tab indents and keeps the focus in the editor", async () => {
  await load(page, 'Plain "a|b"');
  await press("Tab", 'Plain1 "ab"');
  await press("Shift+Tab", 'Plain "ab"');
  await press("Shift+Tab", null);
  assert.deepEqual(await caret(), [0, 0, 1]);
});

test("typed text lands where the model has prepared it", async () => {
  // Into the empty Final block: a new paragraph before it, saved with the document.
  await load(page, 'Plain "x" / Final "|"');
  await press("n", 'Plain "x" / Plain "n"', { type: true });
  await page.keyboard.type("ew");
  assert.equal(await readDocument(page), 'Plain "x" / Plain "new"');
  assert.deepEqual(await screenMismatches(), []);

  // Over a selection that starts in bold text: the bold text is replaced by a bold letter.
  await load(page, 'Plain strong"^bold" " and " em"mo|re"');
  await press("Q", 'Plain strong"Q" em"re"', { type: true });
  assert.deepEqual(await caret(), [0, 0, 1]);

  // With the caret on a citation that ends its block, and on one before a line break.
  await load(page, 'Plain "see " cite"|doe99" br "z" / Plain cite"k"');
  await press("W", 'Plain "see " cite"doe99" "W" br "z" / Plain cite"k"', { type: true });
  await putCaret(page, 1, 0, 0);
  await press("V", 'Plain "see " cite"doe99" "W" br "z" / Plain cite"k" "V"', { type: true });

  // With an image selected: a new paragraph above it.
  await load(page, 'Image url"|pic.png"');
  await press("P", 'Plain "P" / Image url"pic.png"', { type: true });

  // With the browser's caret in a block's Start span.
  await load(page, 'Plain em"ab"');
  await page.evaluate(() => {
    editor.element.focus();
    const start = editor.element.querySelector("span.Start").firstChild;
    window.getSelection().collapse(start, 0);
  });
  await press("S", 'Plain em"Sab"', { type: true });
});

// The key mark that the host sends behind the user's keys before a clipboard command: the page counts
// it and does nothing else; the keys around it type as usual.
test("the key mark is counted and leaves no trace", async () => {
  await load(page, 'Plain "ab|"');
  const cdp = await page.context().newCDPSession(page);
  const Alt = 1, Ctrl = 2, Shift = 8;
  const send = async (key, code, keyCode, modifiers, text) => {
    await cdp.send("Input.dispatchKeyEvent", { type: text ? "keyDown" : "rawKeyDown", key, code, windowsVirtualKeyCode: keyCode, modifiers, text });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: keyCode, modifiers });
  };
  const marks = await page.evaluate(() => window.getKeyMarks());
  const events = (await hostEvents(page)).length;
  await send("F24", "F24", 0x87, Ctrl | Alt | Shift);
  await send("c", "KeyC", 0x43, 0, "c");
  await send("F24", "F24", 0x87, Ctrl | Alt | Shift);
  assert.equal(await page.evaluate(() => window.getKeyMarks()), marks + 2);
  assert.equal(await readDocument(page), 'Plain "abc"');
  assert.deepEqual((await hostEvents(page)).slice(events), ["onChangeDone"]);
  assert.deepEqual(await screenMismatches(), []);
  await cdp.detach();
});

// Left, Right, Ctrl+Left and Ctrl+Right, with and without Shift, go by one visible character or
// word and cross block boundaries: the framing characters of the spans never take a press. Each
// case: the document, the keys, and the document after typing "X" there.
test("character and word movement crosses block boundaries, with and without Shift", async () => {
  const cases = [
    // Paragraphs.
    ['Plain "one two|" / Plain "three"', ["Control+ArrowRight"], 'Plain "one two" / Plain "threeX"'],
    ['Plain "one two" / Plain "|three"', ["Control+ArrowLeft"], 'Plain "one Xtwo" / Plain "three"'],
    ['Plain "ab|" / Plain "cd"', ["Shift+ArrowRight", "Shift+ArrowRight"], 'Plain "abXd"'],
    ['Plain "ab" / Plain "|cd"', ["Shift+ArrowLeft", "Shift+ArrowLeft"], 'Plain "aXcd"'],
    ['Plain "ab|" em"cd"', ["Shift+ArrowRight"], 'Plain "abX" em"d"'],
    ['Plain "one two|" / Plain "three four"', ["Control+Shift+ArrowRight"], 'Plain "one twoX four"'],
    ['Plain "one two" / Plain "|three"', ["Control+Shift+ArrowLeft"], 'Plain "one Xthree"'],
    // A heading and a list item.
    ['Heading "ab|" / Plain "cd"', ["Shift+ArrowRight", "Shift+ArrowRight"], 'Heading "abXd"'],
    ['Plain "ab" / Heading "|cd"', ["Control+ArrowLeft"], 'Plain "Xab" / Heading "cd"'],
    ['Bulleted "one" / Bulleted "|two"', ["Shift+ArrowLeft", "Shift+ArrowLeft"], 'Bulleted "onXtwo"'],
    ['Bulleted "one|" / Bulleted "two"', ["Control+ArrowRight"], 'Bulleted "one" / Bulleted "twoX"'],
    // Before an image: the image is one character and one word.
    ['Plain "ab|" / Image url"pic.png" / Plain "cd"', ["Control+ArrowRight", "Control+ArrowRight"], 'Plain "ab" / Image url"pic.png" / Plain "cdX"'],
    ['Plain "ab" / Image url"pic.png" / Plain "|cd"', ["Control+ArrowLeft", "Control+ArrowLeft"], 'Plain "Xab" / Image url"pic.png" / Plain "cd"'],
    ['Plain "ab|" / Image url"pic.png" / Plain "cd"', ["Shift+ArrowRight", "Shift+ArrowRight", "Shift+ArrowRight"], 'Plain "abXd"'],
    // A table.
    ['Plain "ab|" / Row "c" / Cell0 "d"', ["Control+ArrowRight", "Control+ArrowRight"], 'Plain "ab" / Row "c" / Cell0 "dX"'],
    ['Row "c" / Cell0 "|d"', ["Control+ArrowLeft"], 'Row "Xc" / Cell0 "d"'],
    ['Row "c|" / Cell0 "de"', ["ArrowRight", "Shift+ArrowRight"], 'Row "c" / Cell0 "Xe"'],
    // A note.
    ['Plain "a" ref"1" " b|" / Note ref"1" " body"', ["Control+ArrowRight", "Control+ArrowRight"], 'Plain "a" ref"1" " b" / Note ref"1" " bodyX"'],
    ['Plain "a" ref"1" " b" / Note ref"1" " |body"', ["Control+ArrowLeft", "Control+ArrowLeft"], 'Plain "a" ref"1" " Xb" / Note ref"1" " body"'],
    ['Plain "a" ref"1" " b" / Note ref"1" " |body"', ["Shift+ArrowLeft", "Shift+ArrowRight", "Shift+ArrowRight"], 'Plain "a" ref"1" " b" / Note ref"1" " Xody"'],
  ];
  for (const [fixture, keys, expected] of cases) {
    await load(page, fixture);
    for (const key of keys) await press(key, null);
    await press("X", expected, { type: true });
  }
});

// In a right-to-left paragraph Left and Right go the way the screen reads: Left on in the text,
// Right back, with Shift and Ctrl alike, and across the paragraph's ends to the paragraph that
// follows or precedes it in reading order. Each case: the document, the keys, and the document
// after typing "X" there.
test("Left and Right move visually in right-to-left paragraphs", async () => {
  const shalom = "\u05e9\u05dc\u05d5\u05dd";
  const olam = "\u05e2\u05d5\u05dc\u05dd";
  const cases = [
    [`Plain rtl "|${shalom} ${olam}"`, ["ArrowLeft"], `Plain rtl "\u05e9X\u05dc\u05d5\u05dd ${olam}"`],
    [`Plain rtl "${shalom}|"`, ["ArrowRight"], `Plain rtl "\u05e9\u05dc\u05d5X\u05dd"`],
    [`Plain rtl "|${shalom}"`, ["ArrowRight"], `Plain rtl "X${shalom}"`],
    [`Plain rtl "${shalom}|" / Plain rtl "${olam}"`, ["ArrowLeft"], `Plain rtl "${shalom}" / Plain rtl "X${olam}"`],
    [`Plain rtl "${shalom}" / Plain rtl "|${olam}"`, ["ArrowRight"], `Plain rtl "${shalom}X" / Plain rtl "${olam}"`],
    [`Plain rtl "${shalom}|" em"${olam}"`, ["ArrowLeft"], `Plain rtl "${shalom}" em"\u05e2X\u05d5\u05dc\u05dd"`],
    [`Plain rtl "${shalom}|" / Plain "abc"`, ["ArrowLeft"], `Plain rtl "${shalom}" / Plain "Xabc"`],
    [`Plain "abc" / Plain rtl "|${shalom}"`, ["ArrowLeft"], `Plain "abc" / Plain rtl "\u05e9X\u05dc\u05d5\u05dd"`],
    [`Plain "abc" / Plain rtl "|${shalom}"`, ["ArrowRight"], `Plain "abcX" / Plain rtl "${shalom}"`],
    [`Bulleted rtl "${shalom}|" / Bulleted rtl "${olam}"`, ["ArrowLeft", "ArrowLeft"], `Bulleted rtl "${shalom}" / Bulleted rtl "\u05e2X\u05d5\u05dc\u05dd"`],
    [`Plain rtl "|${shalom} ${olam}"`, ["Control+ArrowLeft"], `Plain rtl "${shalom}X ${olam}"`],
    [`Plain rtl "${shalom} ${olam}|"`, ["Control+ArrowRight"], `Plain rtl "${shalom} X${olam}"`],
    [`Plain rtl "|${shalom}"`, ["Shift+ArrowLeft", "Shift+ArrowLeft"], `Plain rtl "X\u05d5\u05dd"`],
    [`Plain rtl "${shalom}|" / Plain rtl "${olam}"`, ["Shift+ArrowLeft", "Shift+ArrowLeft"], `Plain rtl "${shalom}X\u05d5\u05dc\u05dd"`],
    [`Plain rtl "${shalom} ${olam}|" / Plain rtl "${olam}"`, ["Control+Shift+ArrowRight"], `Plain rtl "${shalom} X" / Plain rtl "${olam}"`],
  ];
  for (const [fixture, keys, expected] of cases) {
    await load(page, fixture);
    for (const key of keys) await press(key, null);
    await press("X", expected, { type: true });
  }
});

// Where the browser draws the caret: the left edge of the collapsed range at the focus (its last
// box at a line's end), and where the character typed last is drawn: the left edge of the letter
// before the browser's caret. A caret on a citation stands inside the citation's box, at the end of
// its text: the two are then apart by the box's padding and border.
const nearby = 4;
async function caretLeft() {
  return page.evaluate(() => {
    const s = window.getSelection();
    const range = document.createRange();
    range.setStart(s.focusNode, s.focusOffset);
    const boxes = range.getClientRects();
    return boxes[boxes.length - 1].left;
  });
}

async function typedLeft() {
  return page.evaluate(() => {
    const s = window.getSelection();
    const range = document.createRange();
    range.setStart(s.focusNode, s.focusOffset - 1);
    range.setEnd(s.focusNode, s.focusOffset);
    return range.getBoundingClientRect().left;
  });
}

// A citation is one character to Left and Right: one press past it, with a place on either side of
// it, and text typed goes where the caret is drawn, also with the citation selected by Backspace.
test("Left and Right stop before, on and after a citation, one press each, and typed text goes where the caret is drawn", async () => {
  const text = 'Plain "Text " cite"doe99" " more"';
  const cases = [
    ['Plain "Text " cite"doe99" " m|ore"', ["ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft"], 'Plain "Text X" cite"doe99" " more"'],
    ['Plain "Text " cite"doe99" " m|ore"', ["ArrowLeft", "ArrowLeft", "ArrowLeft"], 'Plain "Text " cite"doe99" "X more"'],
    ['Plain "Text " cite"doe99" " m|ore"', ["ArrowLeft", "ArrowLeft"], 'Plain "Text " cite"doe99" "X more"'],
    ['Plain "Text| " cite"doe99" " more"', ["ArrowRight", "ArrowRight"], 'Plain "Text " cite"doe99" "X more"'],
    ['Plain "Text| " cite"doe99" " more"', ["ArrowRight"], 'Plain "Text X" cite"doe99" " more"'],
    ['Plain "Text " cite"doe99" "| more"', ["ArrowLeft", "ArrowRight"], 'Plain "Text " cite"doe99" "X more"'],
    ['Plain "Text " cite"doe99" "| more"', ["Backspace"], 'Plain "Text " cite"doe99" "X more"'],
    ['Plain "Text " cite"doe99" "| more"', ["Control+ArrowLeft"], 'Plain "Text X" cite"doe99" " more"'],
    ['Plain "Text |" cite"doe99" " more"', ["Control+ArrowRight"], 'Plain "Text " cite"doe99" "X more"'],
    ['Plain "Text " cite"doe99" br "|more"', ["ArrowLeft"], 'Plain "Text " cite"doe99" "X" br "more"'],
  ];
  for (const [fixture, keys, expected] of cases) {
    await load(page, fixture);
    for (const key of keys) await press(key, null);
    const drawn = await caretLeft();
    await page.keyboard.type("X");
    assert.equal(await readDocument(page), expected, `${fixture} ${keys}`);
    assert.ok(Math.abs((await typedLeft()) - drawn) < nearby, `${fixture} ${keys}: the caret was drawn at ${drawn}, X typed at ${await typedLeft()}`);
  }
  // A click into the citation's text puts the caret after it, where typing goes.
  await load(page, text);
  await page.evaluate(() => {
    editor.element.focus();
    window.getSelection().collapse(document.querySelector("span.Citation").firstChild, 3);
  });
  await page.waitForFunction(() => window.getSelection().focusOffset === window.getSelection().focusNode.length - 1);
  const drawn = await caretLeft();
  await page.keyboard.type("X");
  assert.equal(await readDocument(page), 'Plain "Text " cite"doe99" "X more"');
  assert.ok(Math.abs((await typedLeft()) - drawn) < nearby);
});

// The carets the page puts itself are in view at once, as the browser's own moves keep theirs.
async function focusInView() {
  return page.evaluate(() => {
    const selection = window.getSelection();
    const range = document.createRange();
    range.setStart(selection.focusNode, selection.focusOffset);
    const box = range.getClientRects()[0] || selection.focusNode.parentNode.getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  });
}

test("a caret moved by the page is scrolled into view", async () => {
  const lines = [];
  for (let i = 0; i < 200; i++) lines.push(`Plain "line ${i}"`);
  const cases = [
    [0, "Control+ArrowDown"],
    [0, "ArrowRight"],
    [0, "Shift+ArrowRight"],
    [0, "Control+ArrowRight"],
    [199, "Control+ArrowUp"],
    [199, "ArrowLeft"],
    [199, "Shift+ArrowLeft"],
    [199, "Control+ArrowLeft"],
  ];
  for (const [start, key] of cases) {
    await load(page, lines.join(" / "));
    await putCaret(page, start, 0, start === 0 ? 0 : 8);
    await page.evaluate((down) => window.scrollTo(0, down ? document.scrollingElement.scrollHeight : 0), start === 0);
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press(key);
      assert.ok(await focusInView(), `${key} ${i + 1} times from block ${start}: ${JSON.stringify(await caret())}`);
    }
  }
  // Undo and redo bring their caret into view too.
  await load(page, lines.join(" / "));
  await putCaret(page, 0, 0, 6);
  await page.keyboard.type("Y");
  await page.evaluate(() => window.scrollTo(0, document.scrollingElement.scrollHeight));
  await page.evaluate(() => window.undo());
  assert.ok(await focusInView(), "undo");
  await page.evaluate(() => window.scrollTo(0, document.scrollingElement.scrollHeight));
  await page.evaluate(() => window.redo());
  assert.ok(await focusInView(), "redo");
});

// Pasted text that ends with a link leaves the caret after the link, in plain text.
test("typing after a pasted link goes after the link", async () => {
  const fragment = JSON.stringify(["inline", ["para", { level: 0 }, ["plain", "b "], ["linktext", "Linky"], ["url", "http://u"]]]);
  for (const [fixture, expected] of [
    ['Plain "a|"', 'Plain "ab " link"Linky" url"http://u" "XY"'],
    ['Plain "a| c"', 'Plain "ab " link"Linky" url"http://u" "XY c"'],
    ['Heading "a|"', 'Heading "ab " link"Linky" url"http://u" "XY"'],
    ['Bulleted "a|"', 'Bulleted "ab " link"Linky" url"http://u" "XY"'],
  ]) {
    await load(page, fixture);
    await page.evaluate((json) => window.paste(json), fragment);
    await page.keyboard.type("XY");
    assert.equal(await readDocument(page), expected, fixture);
    assert.deepEqual(await screenMismatches(), [], fixture);
  }
});

// A note's start, reached with Down: the first Right steps past its label, and neither Backspace
// there nor Delete at the end of the paragraph before merges the note into the paragraph. Within
// the note its further paragraph still joins its text.
test("a note stays a note at its edges", async () => {
  const doc = 'Plain "Word" ref"1" " after." / Note ref"1" "The note text."';
  await load(page, 'Plain "|Word" ref"1" " after." / Note ref"1" "The note text."');
  await press("ArrowDown", null);
  assert.deepEqual(await caret(), [1, 0, 0]);
  await press("Backspace", null);
  assert.deepEqual(await caret(), [1, 0, 0]);
  await press("ArrowRight", null);
  assert.deepEqual(await caret(), [1, 0, 1]);
  await press("ArrowRight", null);
  assert.deepEqual(await caret(), [1, 1, 1]);
  await press("End", null);
  await press("ArrowUp", null);
  await press("End", null);
  assert.deepEqual(await caret(), [0, 2, 7]);
  await press("Delete", null);
  await press("Shift+ArrowRight", null);
  await press("Delete", null);
  assert.equal(await readDocument(page), doc);

  // The same first Right at a list item's start, reached with Down.
  await load(page, 'Plain "|ab" / Bulleted "cd"');
  await press("ArrowDown", null);
  await press("ArrowRight", null);
  assert.deepEqual(await caret(), [1, 0, 1]);

  await load(page, 'Plain "Word" ref"1" / Note ref"1" "The note" / Plain1 "| text."');
  await press("Backspace", 'Plain "Word" ref"1" / Note ref"1" "The note" / Plain " text."');
  await press("Backspace", 'Plain "Word" ref"1" / Note ref"1" "The note text."');
  assert.deepEqual(await caret(), [1, 1, 8]);
});

// Selections that cut a link, made with Shift and the arrows or End, then typed over, deleted, or
// pasted over with what copy answered: the link keeps its one address or goes whole.
test("a link keeps its address when a selection cuts it", async () => {
  await load(page, 'Plain "x " link"link" url"http://a.b" " y|"');
  for (let i = 0; i < 4; i++) await press("Shift+ArrowLeft", null);
  await press("Z", 'Plain "x " link"liZ" url"http://a.b"', { type: true });

  await load(page, 'Plain "x " link"link" url"http://a.b" " y|"');
  for (let i = 0; i < 4; i++) await press("Shift+ArrowLeft", null);
  await press("Backspace", 'Plain "x " link"li" url"http://a.b"');

  await load(page, 'Plain "x " link"link" url"http://a.b" " y|"');
  for (let i = 0; i < 6; i++) await press("Shift+ArrowLeft", null);
  await press("Backspace", 'Plain "x "');

  await load(page, 'Plain "Start |see " link"link" url"http://a.b"');
  await press("Shift+End", null);
  await page.evaluate(() => window.paste(window.copy()));
  assert.equal(await readDocument(page), 'Plain "Start see " link"link" url"http://a.b"');
  assert.deepEqual(await screenMismatches(), []);
});

// Selections made with Shift and the movement keys that reach across a note's label, from before
// the label (Down from the paragraph above, or Home in the note) or from the end of the paragraph
// before, then typed over, deleted or cut: the note keeps its label and stays a note; the selection
// takes the note's text only, or stops at the note's start.
test("a selection across a note's label leaves the note a note", async () => {
  const word = 'Plain "Word" ref"1" " after."';
  const note = 'Note ref"1" "The note text."';
  const cut = async () => page.evaluate(() => window.cut());
  // [document, keys before the action, the action, document after (null: unchanged)]
  const cases = [
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Shift+ArrowRight", "Shift+ArrowRight", "Shift+ArrowRight"], "Z", `${word} / Note ref"1" "Ze note text."`],
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Shift+ArrowRight", "Shift+ArrowRight"], "Backspace", `${word} / Note ref"1" "he note text."`],
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Shift+End"], "Z", `${word} / Note ref"1" "Z"`],
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Shift+ArrowDown"], "Delete", `${word} / Note ref"1"`],
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Control+Shift+End"], "Z", `${word} / Note ref"1" "Z"`],
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Control+Shift+ArrowRight"], "Backspace", `${word} / Note ref"1" " note text."`],
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Shift+ArrowRight", "Shift+ArrowRight", "Shift+ArrowRight"], cut, `${word} / Note ref"1" "e note text."`],
    [`${word} / Note ref"1" "The note|"`, ["Home", "Shift+End"], "Delete", `${word} / Note ref"1"`],
    [`${word} / Note ref"1" "The note text.|"`, ["Shift+Home"], "Z", `${word} / Note ref"1" "Z"`],
    // The label alone, selected and typed over, renames the note and its reference.
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Shift+ArrowRight"], "7", `Plain "Word" ref"7" " after." / Note ref"7" "The note text."`],
    [`Plain "|Word" ref"1" " after." / ${note}`, ["ArrowDown", "Shift+ArrowRight"], "Backspace", null],
    // From the end of the paragraph before: the selection stops at the note's start.
    [`Plain "Word" ref"1" " after.|" / ${note}`, ["Shift+ArrowRight", "Shift+ArrowRight"], "Z", `Plain "Word" ref"1" " after.Z" / ${note}`],
    [`Plain "Word" ref"1" " after.|" / ${note}`, ["Shift+ArrowDown"], "Delete", null],
    [`Plain "Word" ref"1" " after.|" / ${note}`, ["Control+Shift+ArrowRight"], "Delete", null],
    [`Plain "Word" ref"1" " after.|" / ${note}`, ["Shift+ArrowRight", "Shift+ArrowRight", "Shift+ArrowRight"], cut, null],
    [`Bulleted "Word" ref"1" " after.|" / Note2 ref"1" "The note text."`, ["Shift+ArrowDown"], "Delete", null],
    [`Bulleted "Word" ref"1" " after.|" / Note2 ref"1" "The note text."`, ["Shift+ArrowRight", "Shift+ArrowRight"], "Z",
      `Bulleted "Word" ref"1" " after.Z" / Note2 ref"1" "The note text."`],
    // The note's whole text with the break before it: the note goes, with its reference.
    [`Plain "Word" ref"1" " after.|" / ${note}`, ["Control+Shift+End"], "Delete", 'Plain "Word after."'],
  ];
  for (const [fixture, keys, action, expected] of cases) {
    await load(page, fixture);
    for (const key of keys) await press(key, null);
    const label = `${fixture} ${keys.join(" ")}`;
    if (typeof action === "function") {
      await action();
      assert.deepEqual(await screenMismatches(), [], label);
      assert.equal(await readDocument(page), expected === null ? fixture.replace("|", "") : expected, label);
    } else {
      await press(action, expected, { type: action.length === 1 });
    }
  }
});

// A plain word pasted over a selection that ends inside a link's text, then typing: the typed text
// continues the pasted word and the link keeps the rest of its text.
test("typing after a paste continues the pasted text", async () => {
  const word = JSON.stringify(["inline", ["para", { level: 0 }, ["plain", "Start"]]]);
  await load(page, 'Plain "Start se|e " link"link" url"http://a.b" " end"');
  for (let i = 0; i < 4; i++) await press("Shift+ArrowRight", null);
  assert.deepEqual(await caret(), [[0, 0, 8], [0, 1, 2]]);
  await page.evaluate((json) => window.paste(json), word);
  await press("Z", 'Plain "Start seStartZ" link"nk" url"http://a.b" " end"', { type: true });
  // Pasted before a bold word, the typed text is not bold.
  await load(page, 'Plain "a |" strong"bold"');
  await page.evaluate((json) => window.paste(json), word);
  await press("Z", 'Plain "a StartZ" strong"bold"', { type: true });
});

// Selections made with the keys that take a note's only reference, typed over, deleted or cut: the
// note goes with the reference, one undo step gives both back; a reference left keeps the note.
test("a note goes with its last reference", async () => {
  const note = 'Note ref"1" "The note text."';
  const cut = async () => page.evaluate(() => window.cut());
  const intoNote = ["ArrowRight", "ArrowRight", "Shift+ArrowDown", "Shift+ArrowRight", "Shift+ArrowRight", "Shift+ArrowRight"];
  const reference = ["ArrowRight", "ArrowRight", "ArrowRight", "ArrowRight", "Shift+ArrowRight"];
  // [document, keys from the document's start, the action, document after]
  const cases = [
    [`Plain "Word" ref"1" " after." / ${note}`, intoNote, "q", 'Plain "Woq"'],
    [`Plain "Word" ref"1" " after." / ${note}`, intoNote, "Delete", 'Plain "Wo"'],
    [`Plain "Word" ref"1" " after." / ${note} / Plain1 "Its second paragraph."`, intoNote, "Backspace", 'Plain "Wo"'],
    [`Bulleted "Word" ref"1" " after." / Note2 ref"1" "The note text."`, intoNote, cut, 'Bulleted "Wo"'],
    [`Plain "Word" ref"1" " after." / ${note}`, reference, "q", 'Plain "Wordq after."'],
    [`Plain "Word" ref"1" " after." / ${note}`, reference, "Backspace", 'Plain "Word after."'],
    [`Plain "Word" ref"1" " after." / ${note}`, reference, "Delete", 'Plain "Word after."'],
    [`Plain "Word" ref"1" " after." / ${note}`, reference, cut, 'Plain "Word after."'],
    [`Plain "Word" ref"1" ref"2" " after." / ${note} / Note ref"2" "Two."`, reference, "Backspace", 'Plain "Word" ref"2" " after." / Note ref"2" "Two."'],
    // Another reference to the note is left: the note stays.
    [`Plain "Word" ref"1" " after" ref"1" "." / ${note}`, reference, "Backspace", `Plain "Word after" ref"1" "." / ${note}`],
    [`Plain "Word" ref"1" " after." / ${note} / Plain "Again" ref"1" "."`, intoNote, "q", `Plain "Woq" / ${note} / Plain "Again" ref"1" "."`],
  ];
  for (const [fixture, keys, action, expected] of cases) {
    await load(page, fixture);
    await putCaret(page, 0, 0, 0);
    for (const key of keys) await press(key, null);
    const label = `${fixture} ${keys.join(" ")}`;
    if (typeof action === "function") {
      const depth = await undoDepth();
      await action();
      assert.deepEqual(await screenMismatches(), [], label);
      assert.equal(await readDocument(page), expected, label);
      await page.evaluate(() => window.undo());
      assert.equal(await readDocument(page), fixture, `${label}: undo`);
      assert.equal(await undoDepth(), depth, `${label}: undo`);
    } else {
      await press(action, expected, { type: action.length === 1 });
    }
  }
});

// A part of a link copied and pasted right before a link, then typed on: the typed text continues
// the pasted text, never the link after it. A copied paragraph end pasted inside a word splits the
// paragraph once.
test("typing after a part of a link pasted before a link, and a pasted paragraph end", async () => {
  const copyFrom = async (anchor, focus) => {
    await putCaret(page, ...anchor, focus);
    return page.evaluate(() => window.copy());
  };
  const cases = [
    // [document, the part copied [anchor, focus], where the caret goes [block, span, offset], document after typing XY]
    ['Plain "Start see " link"link" url"http://a.b" " end"', [[0, 1, 1], [0, 1, 3]], [0, 0, 10],
      'Plain "Start see " link"inXY" url"http://a.b" link"link" url"http://a.b" " end"'],
    ['Plain "Start see " link"link" ref"r" " end" / Note ref"r" url"http://a.b"', [[0, 1, 1], [0, 1, 3]], [0, 0, 10],
      'Plain "Start see " link"inXY" url"http://a.b" link"link" ref"r" " end" / Note ref"r" url"http://a.b"'],
    ['Plain "Start " link"one" url"http://c.d" link"link" url"http://a.b" " end"', [[0, 3, 1], [0, 3, 3]], [0, 1, 3],
      'Plain "Start " link"one" url"http://c.d" link"inXY" url"http://a.b" link"link" url"http://a.b" " end"'],
  ];
  for (const [fixture, [anchor, focus], at, expected] of cases) {
    await load(page, fixture);
    const fragment = await copyFrom(anchor, focus);
    await putCaret(page, ...at);
    await page.evaluate((json) => window.paste(json), fragment);
    await page.keyboard.type("XY");
    assert.equal(await readDocument(page), expected, fixture);
    assert.deepEqual(await screenMismatches(), [], fixture);
  }
  // "two." with its paragraph end (Shift+Right past the end), pasted at "On|e".
  await load(page, 'Plain "One |two." / Plain "Three."');
  await press("Shift+End", null);
  await press("Shift+ArrowRight", null);
  const fragment = await page.evaluate(() => window.copy());
  await press("Control+Home", null);
  await press("ArrowRight", null);
  await press("ArrowRight", null);
  await page.evaluate((json) => window.paste(json), fragment);
  assert.equal(await readDocument(page), 'Plain "Ontwo." / Plain "e two." / Plain "Three."');
  assert.deepEqual(await screenMismatches(), []);
  await press("Z", 'Plain "Ontwo.Z" / Plain "e two." / Plain "Three."', { type: true });
});
