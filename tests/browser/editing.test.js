// The editor page at work in Chromium: typed and composed text, undo and redo with their events,
// navigation mode, the editing-key table and edit guard, search, the frame's page functions, and the
// contract with the native host.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { openEditorPage, load, hostEvents, useEditorPage, read, readDocument } from "./browser.js";

let browser;
let page;
useEditorPage((opened, editorPage) => {
  browser = opened;
  page = editorPage;
});

test("typed text lands in the model, one undo step per change event", async () => {
  await load(page, 'Plain "ab" em"c|d"');
  const loaded = await readDocument(page);
  await page.keyboard.type("word");
  assert.equal(await read(page), 'Plain "ab" em"cword|d"');
  assert.deepEqual(await hostEvents(page), Array(4).fill("onChangeDone"));

  for (let i = 0; i < 4; i++) assert.equal(await page.evaluate(() => window.undo()), "");
  assert.equal(await readDocument(page), loaded);
  // The screen follows the model after undo, also back to the text rendered before the typing.
  assert.equal(await page.evaluate(() => document.querySelector("span.Emphasis").textContent), "\u200bcd\u200b");
  await page.evaluate(() => window.undo());
  assert.deepEqual((await hostEvents(page)).slice(4), Array(4).fill("onChangeUndone"));

  await page.evaluate(() => window.redo());
  assert.equal(await readDocument(page), 'Plain "ab" em"cwd"');
  assert.deepEqual((await hostEvents(page)).slice(8), ["onChangeDone"]);
  assert.equal(await page.evaluate(() => document.querySelector("span.Emphasis").textContent), "\u200bcwd\u200b");

  // One character typed and undone: the span shows again the text it was rendered with.
  await load(page, 'Plain "ab|"');
  await page.keyboard.type("z");
  await page.evaluate(() => window.undo());
  assert.equal(await page.evaluate(() => document.querySelector("span.Plain").textContent), "\u200bab\u200b");
});

test("composed text lands in the model as one change", async () => {
  await load(page, 'Plain "a|b"');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.imeSetComposition", { text: "に", selectionStart: 1, selectionEnd: 1 });
  await cdp.send("Input.imeSetComposition", { text: "にほ", selectionStart: 2, selectionEnd: 2 });
  assert.equal(await readDocument(page), 'Plain "ab"');
  await cdp.send("Input.insertText", { text: "日本" });
  await cdp.detach();
  assert.equal(await readDocument(page), 'Plain "a日本b"');
  assert.deepEqual(await hostEvents(page), ["onChangeDone"]);
  await page.keyboard.type("!");
  assert.equal(await readDocument(page), 'Plain "a日本!b"');
  await page.evaluate(() => { window.undo(); window.undo(); });
  assert.equal(await readDocument(page), 'Plain "ab"');
});

test("Ctrl+click follows a link; a plain click and a click on an image do not", async () => {
  await load(page, 'Plain "see " link"link" url"http://example.com" / Image url"x.png"');
  await page.click("span.LinkText");
  assert.equal(await page.evaluate(() => editor.element.className), "editor");
  await page.keyboard.down("Control");
  assert.equal(await page.evaluate(() => editor.element.className), "editor navigation");
  await page.hover("span.LinkText");
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector("span.LinkText")).color), "rgb(81, 131, 196)");
  await page.click("span.LinkText");
  assert.equal(await page.evaluate(() => window.getTarget()), '{"Type":"url","Target":"http://example.com"}');
  await page.click("div.Image img");
  await page.keyboard.up("Control");
  assert.equal(await page.evaluate(() => editor.element.className), "editor");
  assert.deepEqual(await hostEvents(page), ["onNavigation"]);
  // The click on the picture selected the image.
  await page.waitForFunction(() => document.getElementById("ActiveBlock")?.classList.contains("Image"));
  assert.deepEqual(
    await page.evaluate(() => [editor.getState().selection.focus.toJS(), document.getElementById("ActiveSpan").className]),
    [{ block: 1, span: 0, offset: 0 }, "ImageBorder"]
  );
  // Navigation mode ends when the window loses the focus.
  await page.keyboard.down("Control");
  await page.evaluate(() => window.dispatchEvent(new Event("blur")));
  assert.equal(await page.evaluate(() => editor.element.className), "editor");
  await page.keyboard.up("Control");
});

test("keys: swallowed rows, browser rows and the edit guard", async () => {
  await load(page, 'Plain "one| two" / Plain "three"');
  // The markup without the marks of the caret's span and block, which follow the selection.
  const dom = () => page.evaluate(() => editor.element.innerHTML.replace(/ id="Active(Span|Block)"/g, ""));
  const before = await dom();
  // Swallowed: the browser's own bold, undo and redo never run; edits other than inserting text
  // are cancelled (Alt+Enter and Ctrl+Shift+Backspace have no row and reach the browser).
  for (const key of ["Control+b", "Control+z", "Control+y", "Control+Shift+z", "Escape", "Alt+Enter", "Control+Shift+Backspace", "Insert"]) {
    await page.keyboard.press(key);
    assert.equal(await dom(), before, key);
  }
  assert.equal(await readDocument(page), 'Plain "one two" / Plain "three"');
  assert.deepEqual(await hostEvents(page), []);
  // Left to the browser: Shift+End extends the selection, Ctrl+A selects the whole document.
  await page.keyboard.press("Shift+End");
  assert.equal(await page.evaluate(() => window.getSelection().toString().replace(/\u200b/g, "")), " two");
  await page.keyboard.press("Control+a");
  assert.match(await page.evaluate(() => window.getSelection().toString().replace(/\u200b/g, "")), /^one two\nthree\n*$/);
});

test("search finds text across spans, wraps once and records nothing", async () => {
  await load(page, 'Plain "alpha" em"beta" link"gamma" url"http://hidden.org" / Plain "de|lta alpha"');
  await page.evaluate(() => window.prepareSearch());
  const selection = () => page.evaluate(() => {
    const r = editor.getState().selection;
    return [r.start.block, r.start.span, r.start.offset, r.end.block, r.end.span, r.end.offset];
  });
  // From the remembered selection's start; letter case ignored; across the spans' framing.
  await page.evaluate(() => window.startSearch("HABE"));
  assert.deepEqual(await selection(), [0, 0, 3, 0, 1, 2]);
  await page.evaluate(() => window.continueSearch("alpha"));
  assert.deepEqual(await selection(), [1, 0, 6, 1, 0, 11]);
  // Only before the selection: found after wrapping.
  await page.evaluate(() => window.continueSearch("delta"));
  assert.deepEqual(await selection(), [1, 0, 0, 1, 0, 5]);
  await page.evaluate(() => window.continueSearch("beta"));
  assert.deepEqual(await selection(), [0, 1, 0, 0, 1, 4]);
  // A hidden link address is not searched; what is not found leaves the caret at the start.
  await page.evaluate(() => window.continueSearch("hidden"));
  assert.deepEqual(await selection(), [0, 0, 0, 0, 0, 0]);
  await page.evaluate(() => window.startSearch("delta"));
  assert.deepEqual(await selection(), [1, 0, 0, 1, 0, 5]);
  assert.deepEqual(await hostEvents(page), []);
  assert.equal(await page.evaluate(() => editor.undoredo.undoStack.length), 0);
});

test("view functions: zoom, theme, base URL, scrolling, read-only", async () => {
  const folder = mkdtempSync(join(tmpdir(), "orvel-base-"));
  try {
    writeFileSync(join(folder, "pic.svg"), '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"/>');
    const results = await page.evaluate((url) => {
      window.setBaseUrl("file:///nowhere/");
      window.setBaseUrl(url);
      window.setZoomFactor("1.500000");
      const zoom = document.body.style.zoom;
      window.setZoomFactor("1.000000");
      window.setThemeCss("div.Heading { color: rgb(1, 2, 3); }");
      return {
        bases: [...document.head.querySelectorAll("base")].map((b) => b.getAttribute("href")),
        zoom,
        theme: document.getElementById("theme.css").textContent,
        scrollToSelection: window.scrollToSelection(),
      };
    }, pathToFileURL(folder).href + "/");
    assert.deepEqual(results, {
      bases: [pathToFileURL(folder).href + "/"],
      zoom: "150%",
      theme: "div.Heading { color: rgb(1, 2, 3); }",
      scrollToSelection: "true",
    });
    await load(page, 'Heading "H" / Image url"pic.svg"');
    await page.waitForFunction(() => document.querySelector("div.Image img").complete);
    assert.deepEqual(
      await page.evaluate(() => [document.querySelector("div.Image img").naturalWidth, getComputedStyle(document.querySelector("div.Heading")).color]),
      [40, "rgb(1, 2, 3)"]
    );
    await page.evaluate(() => window.setThemeCss(""));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }

  await load(page, Array.from({ length: 300 }, (_, i) => `Plain "paragraph ${i}"`).join(" / "));
  const scrolling = await page.evaluate(() => {
    const out = [window.getScrolling()];
    window.setScrolling("50");
    out.push(Number(window.getScrolling()));
    const kept = window.getScrolling();
    window.setScrolling("0");
    window.setScrolling(kept);
    out.push(window.getScrolling() === kept);
    window.setScrolling("");
    out.push(window.getScrolling());
    window.setScrolling("25");
    window.setScrolling("not a number");
    out.push(window.getScrolling());
    return out;
  });
  assert.equal(scrolling[0], "0");
  assert.ok(Math.abs(scrolling[1] - 50) < 0.1, String(scrolling[1]));
  assert.deepEqual(scrolling.slice(2), [true, "0", "0"]);

  await page.evaluate(() => window.readOnlyOn());
  assert.equal(await page.evaluate(() => editor.element.isContentEditable), false);
  await page.evaluate(() => window.readOnlyOff());
  assert.equal(await page.evaluate(() => editor.element.isContentEditable), true);
});

test("page functions answer text; a failing one throws and changes nothing", async () => {
  await load(page, 'Plain "Hello, world!"');
  const answers = await page.evaluate(() => [
    window.getWordCount(),
    window.getCharCount(),
    window.getWordCountSelected(),
    window.setTextJson('["text",["para",{"level":0},["plain","x y"]]]'),
    window.getWordCount(),
    window.getMetadata(),
    typeof window.initEditor,
  ]);
  assert.deepEqual(answers, ["2", "13", "0", "", "2", "{}", "function"]);
  const failed = await page.evaluate(() => {
    try {
      window.setTextJson('["inline",["para",{"level":0},["plain","z"]]]');
      return "no error";
    } catch (e) {
      return e.message;
    }
  });
  assert.equal(failed, "ERR074");
  assert.equal(await readDocument(page), 'Plain "x y"');
});

test("with a native host, its event functions are kept and called", async () => {
  const hosted = await openEditorPage(browser, {
    initScript: () => {
      window.hostCalls = [];
      window.onChangeDone = () => window.hostCalls.push("changedone");
      window.onChangeUndone = () => window.hostCalls.push("changeundone");
      window.onNavigation = () => window.hostCalls.push("navigation");
    },
  });
  await load(hosted, 'Plain "a|"');
  await hosted.keyboard.type("b");
  await hosted.evaluate(() => window.undo());
  await hosted.keyboard.down("Control");
  await hosted.click("span.Plain");
  await hosted.keyboard.up("Control");
  assert.deepEqual(await hosted.evaluate(() => [window.hostCalls, window.hostEvents]), [["changedone", "changeundone", "navigation"], undefined]);
  assert.deepEqual(hosted.orvelErrors.map(String), []);
  await hosted.close();
});

test("the host hears each time the selection becomes a range, never for a caret", async () => {
  const hosted = await openEditorPage(browser, {
    initScript: () => {
      window.selectionsMade = 0;
      window.onSelectionMade = () => window.selectionsMade++;
    },
  });
  // The count once the browser has sent its selection events for what was done.
  const made = () => hosted.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(window.selectionsMade), 0))));
  const reaches = (count) => hosted.waitForFunction((n) => window.selectionsMade >= n, count);
  await load(hosted, 'Plain "ab|cd" / Plain "ef ghij klmn"');
  await hosted.keyboard.press("ArrowRight");
  await hosted.keyboard.type("x");
  assert.equal(await made(), 0);
  await hosted.keyboard.press("Shift+ArrowRight");
  await hosted.keyboard.press("Shift+ArrowRight");
  await hosted.keyboard.press("Shift+ArrowDown");
  await reaches(1);
  await hosted.keyboard.press("ArrowLeft");
  assert.equal(await made(), 1);  // one range, however it grew
  await hosted.keyboard.press("Control+a");
  await reaches(2);
  await hosted.keyboard.press("ArrowRight");
  const box = await hosted.locator("span.Plain", { hasText: "ghij" }).boundingBox();
  await hosted.mouse.move(box.x + 2, box.y + box.height / 2);
  await hosted.mouse.down();
  await hosted.mouse.move(box.x + box.width - 2, box.y + box.height / 2, { steps: 4 });
  await hosted.mouse.up();
  await reaches(3);
  assert.equal(await made(), 3);
  assert.deepEqual(hosted.orvelErrors.map(String), []);
  await hosted.close();
});

test("when the window gets the focus, the editor takes it with the caret of the document", async () => {
  await load(page, 'Plain "abc"');
  await page.evaluate(() => {
    editor.doc.install(editor.getContent().set("selection", Range(Point(0, 0, 2))));
    editor.element.blur();
  });
  assert.notEqual(await page.evaluate(() => document.activeElement === editor.element), true);
  await page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
  assert.equal(await page.evaluate(() => document.activeElement === editor.element), true);
  await page.keyboard.type("X");
  assert.equal(await readDocument(page), 'Plain "abXc"');
});
