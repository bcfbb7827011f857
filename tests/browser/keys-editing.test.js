// The editing keys with real key presses in Chromium: Enter, Shift+Enter, Backspace, Delete,
// Ctrl+Backspace, the arrows and Tab, and typing where the page must prepare the model first. After
// every key the screen shows exactly the model (getTextJson and the rendered spans agree), the
// focus stays in the editor, and a change is one undo step (undo gives back the document before
// the key, redo the one after it).
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadDocument, hostEvents, useEditorPage, para, textJson, putCaret } from "./browser.js";

let page;
useEditorPage((_, opened) => {
  page = opened;
});

const doc = (...blocks) => JSON.stringify(["text", ...blocks]);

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

// Presses a key (or types text) and checks the document after it. expected: the editor JSON after
// the key, or null when the document must stay as it was (a movement, or nothing to do).
async function press(key, expected, { type = false } = {}) {
  const before = await textJson(page);
  const depth = await undoDepth();
  const events = (await hostEvents(page)).length;
  if (type) await page.keyboard.type(key);
  else await page.keyboard.press(key);
  assert.deepEqual(await screenMismatches(), [], `after ${key}`);
  const afterKey = await textJson(page);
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
  assert.equal(await textJson(page), before, `undo after ${key}`);
  assert.deepEqual(await screenMismatches(), [], `undo after ${key}`);
  await page.evaluate(() => window.redo());
  assert.equal(await textJson(page), afterKey, `redo after ${key}`);
  assert.deepEqual(await screenMismatches(), [], `redo after ${key}`);
  await putCaret(page, ...(Array.isArray(where[0]) ? where[1] : where));
}

test("Enter and Shift+Enter", async () => {
  await loadDocument(page, ["text", para(["plain", "hello world"])]);
  await putCaret(page, 0, 0, 5);
  await press("Enter", doc(para(["plain", "hello"]), para(["plain", " world"])));
  assert.deepEqual(await caret(), [1, 0, 0]);
  await press("X", doc(para(["plain", "hello"]), para(["plain", "X world"])), { type: true });
  await press("Shift+Enter", doc(para(["plain", "hello"]), para(["plain", "X"], ["break", "\n"], ["plain", " world"])));
  assert.deepEqual(await caret(), [1, 2, 0]);
  await press("Y", doc(para(["plain", "hello"]), para(["plain", "X"], ["break", "\n"], ["plain", "Y world"])), { type: true });

  // A list item: Enter at its end adds an item, Enter in the empty item ends the list.
  await loadDocument(page, ["text", ["bulleted", { level: 1 }, ["plain", "item"]]]);
  await putCaret(page, 0, 0, 4);
  await press("Enter", doc(["bulleted", { level: 1 }, ["plain", "item"]], ["bulleted", { level: 1 }]));
  await press("Enter", doc(["bulleted", { level: 1 }, ["plain", "item"]], ["para", { level: 0 }]));
  // Ctrl+Enter is Enter when no accelerator takes it.
  await press("Control+Enter", doc(["bulleted", { level: 1 }, ["plain", "item"]], ["para", { level: 0 }], ["para", { level: 0 }]));

  // A link is never split.
  await loadDocument(page, ["text", para(["plain", "a "], ["linktext", "link"], ["url", "http://x.org"], ["plain", " b"])]);
  await putCaret(page, 0, 1, 2);
  await press("Enter", doc(para(["plain", "a "], ["linktext", "link"], ["url", "http://x.org"]), para(["plain", " b"])));

  // In a code block Enter adds a line, Shift+Enter starts a new block.
  await loadDocument(page, ["text", ["verbatim", { level: 0 }, ["plain", "abcd"]]]);
  await putCaret(page, 0, 0, 2);
  await press("Enter", doc(["verbatim", { level: 0 }, ["plain", "ab"], ["break", "\n"], ["plain", "cd"]]));
  await press("Shift+Enter", doc(["verbatim", { level: 0 }, ["plain", "ab"], ["break", "\n"]], ["verbatim", { level: 0 }, ["plain", "cd"]]));

  // In a table cell Enter does nothing.
  await loadDocument(page, ["text", ["row", { level: 1 }, ["plain", "a"]], ["col", { level: 2 }, ["plain", "bc"]]]);
  await putCaret(page, 1, 0, 1);
  await press("Enter", null);
  await press("Shift+Enter", null);
});

test("Backspace, Shift+Backspace, Delete, Ctrl+Backspace and Ctrl+Delete", async () => {
  await loadDocument(page, ["text", para(["plain", "one two  "]), para(["plain", "a\u{1F600}b"], ["emph", "cd"])]);
  await putCaret(page, 0, 0, 9);
  await press("Control+Backspace", doc(para(["plain", "one "]), para(["plain", "a\u{1F600}b"], ["emph", "cd"])));
  await putCaret(page, 1, 0, 3);
  // The whole emoji goes, never half of it.
  await press("Backspace", doc(para(["plain", "one "]), para(["plain", "ab"], ["emph", "cd"])));
  assert.deepEqual(await caret(), [1, 0, 1]);
  await press("Shift+Backspace", doc(para(["plain", "one "]), para(["plain", "b"], ["emph", "cd"])));
  await press("Backspace", doc(para(["plain", "one b"], ["emph", "cd"])));
  assert.deepEqual(await caret(), [0, 0, 4]);
  await press("Delete", doc(para(["plain", "one "], ["emph", "cd"])));
  await press("Control+Delete", doc(para(["plain", "one "])));
  // At the end of the last block Delete does nothing.
  await press("Delete", null);

  // Backspace after a citation first selects it, then removes it; after a link it deletes the
  // link's visible text, never its hidden address.
  await loadDocument(page, ["text", para(["plain", "see "], ["citation", "doe99"], ["plain", " and "], ["linktext", "ab"], ["url", "http://x.org"], ["plain", "!"])]);
  await putCaret(page, 0, 2, 0);
  await press("Backspace", null);
  assert.deepEqual(await caret(), [0, 1, 0]);
  await press("Backspace", doc(para(["plain", "see  and "], ["linktext", "ab"], ["url", "http://x.org"], ["plain", "!"])));
  await putCaret(page, 0, 3, 0);
  await press("Backspace", doc(para(["plain", "see  and "], ["linktext", "a"], ["url", "http://x.org"], ["plain", "!"])));
  await press("Backspace", doc(para(["plain", "see  and !"])));

  // An image: selected by Backspace from the paragraph after it, removed by the next.
  await loadDocument(page, ["text", para(["plain", "x"]), ["image", { level: 0 }, ["url", "pic.png"]], para(["plain", "y"])]);
  await putCaret(page, 2, 0, 0);
  await press("Backspace", null);
  assert.deepEqual(await caret(), [1, 0, 0]);
  await press("Backspace", doc(para(["plain", "x"]), para(["plain", "y"])));

  // A selection across blocks.
  await loadDocument(page, ["text", ["heading", { level: -6 }, ["plain", "Title"]], para(["plain", "body"], ["strong", "text"])]);
  await putCaret(page, 0, 0, 2, [1, 1, 1]);
  await press("Delete", doc(["heading", { level: -6 }, ["plain", "Ti"], ["strong", "ext"]]));
});

test("arrow keys move over what the screen hides", async () => {
  await loadDocument(page, ["text", para(["plain", "ab"], ["break", "\n"], ["plain", "cd "], ["linktext", "link"], ["url", "http://x.org"], ["plain", "ef"])]);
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
  await press("Z", doc(para(["plain", "ab"], ["break", "\n"], ["plain", "cd "], ["linktext", "link"], ["url", "http://x.org"], ["plain", "eZf"])), { type: true });
  // Left after the link: before its last letter.
  await putCaret(page, 0, 5, 0);
  await press("ArrowLeft", null);
  assert.deepEqual(await caret(), [0, 3, 3]);

  // Ctrl+Up and Ctrl+Down go by paragraphs.
  await loadDocument(page, ["text", para(["plain", "one"]), para(["plain", "two"]), para(["plain", "three"])]);
  await putCaret(page, 1, 0, 1);
  await press("Control+ArrowDown", null);
  assert.deepEqual(await caret(), [1, 0, 3]);
  await press("Control+ArrowDown", null);
  assert.deepEqual(await caret(), [2, 0, 5]);
  await press("Control+ArrowUp", null);
  assert.deepEqual(await caret(), [2, 0, 0]);
  await press("Control+ArrowUp", null);
  assert.deepEqual(await caret(), [1, 0, 0]);

  // Up and Down in a table go by rows, in the same column, and out of the table.
  await loadDocument(page, ["text", para(["plain", "before"]), ["row", { level: 1 }, ["plain", "a"]], ["col", { level: 2 }, ["plain", "b"]], ["row", { level: 1 }, ["plain", "c"]], ["col", { level: 2 }, ["plain", "d"]], para(["plain", "after"])]);
  await putCaret(page, 4, 0, 1);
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
  await loadDocument(page, ["text", para(["plain", "x"]), ["image", { level: 0 }, ["url", "pic.png"]], para(["plain", "y"])]);
  await putCaret(page, 0, 0, 1);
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
  await loadDocument(page, ["text", para(["plain", "ab"])]);
  await putCaret(page, 0, 0, 1);
  await press("Tab", doc(["para", { level: 1 }, ["plain", "ab"]]));
  await press("Shift+Tab", doc(para(["plain", "ab"])));
  await press("Shift+Tab", null);
  assert.deepEqual(await caret(), [0, 0, 1]);
});

test("typed text lands where the model has prepared it", async () => {
  // Into the empty Final block: a new paragraph before it, saved with the document.
  await loadDocument(page, ["text", para(["plain", "x"])]);
  await putCaret(page, 1, 0, 0);
  await press("n", doc(para(["plain", "x"]), para(["plain", "n"])), { type: true });
  await page.keyboard.type("ew");
  assert.equal(await textJson(page), doc(para(["plain", "x"]), para(["plain", "new"])));
  assert.deepEqual(await screenMismatches(), []);

  // Over a selection that starts in bold text: the bold text is replaced by a bold letter.
  await loadDocument(page, ["text", para(["strong", "bold"], ["plain", " and "], ["emph", "more"])]);
  await putCaret(page, 0, 0, 0, [0, 2, 2]);
  await press("Q", doc(para(["strong", "Q"], ["emph", "re"])), { type: true });
  assert.deepEqual(await caret(), [0, 0, 1]);

  // With the caret on a citation that ends its block, and on one before a line break.
  await loadDocument(page, ["text", para(["plain", "see "], ["citation", "doe99"], ["break", "\n"], ["plain", "z"]), para(["citation", "k"])]);
  await putCaret(page, 0, 1, 0);
  await press("W", doc(para(["plain", "see "], ["citation", "doe99"], ["plain", "W"], ["break", "\n"], ["plain", "z"]), para(["citation", "k"])), { type: true });
  await putCaret(page, 1, 0, 0);
  await press("V", doc(para(["plain", "see "], ["citation", "doe99"], ["plain", "W"], ["break", "\n"], ["plain", "z"]), para(["citation", "k"], ["plain", "V"])), { type: true });

  // With an image selected: a new paragraph above it.
  await loadDocument(page, ["text", ["image", { level: 0 }, ["url", "pic.png"]]]);
  await putCaret(page, 0, 0, 0);
  await press("P", doc(para(["plain", "P"]), ["image", { level: 0 }, ["url", "pic.png"]]), { type: true });

  // With the browser's caret in a block's Start span.
  await loadDocument(page, ["text", para(["emph", "ab"])]);
  await page.evaluate(() => {
    editor.element.focus();
    const start = editor.element.querySelector("span.Start").firstChild;
    window.getSelection().collapse(start, 0);
  });
  await press("S", doc(para(["emph", "Sab"])), { type: true });
});
