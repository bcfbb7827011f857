// Autoformatting and word styles in Chromium: typed markers become structure on screen and in the
// model, each rule is an undo step after its typed character, and a word style at a caret makes the
// text typed next take the kind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, putCaret, readDocument, useEditorPage } from "./browser.js";

let page;
useEditorPage((opened, editorPage) => {
  page = editorPage;
});

const blockClasses = () => page.evaluate(() => Array.from(document.querySelectorAll("[data-key]"), (e) => e.className.split(" ")[0]));

test("a typed list marker makes a bulleted item; two undos bring back the marker and the dash", async () => {
  await page.evaluate(() => { window.setAutoformatting("true"); window.setSmartQuotes("true"); });
  await load(page, 'Plain "|"');
  await page.keyboard.type("- ");
  assert.equal(await readDocument(page), "Bulleted");
  assert.equal((await blockClasses())[0], "Bulleted");

  await page.evaluate(() => window.undo());
  assert.equal(await readDocument(page), 'Plain "- "');
  assert.equal((await blockClasses())[0], "Plain");
  await page.evaluate(() => window.undo());
  assert.equal(await readDocument(page), 'Plain "-"');
  assert.equal(await page.evaluate(() => document.querySelector("[data-key] span.Plain").textContent.replace(/\u200b/g, "")), "-");

  // Redone, the item takes typed text.
  await page.evaluate(() => { window.redo(); window.redo(); });
  await putCaret(page, 0, 0, 0);
  await page.keyboard.type("item");
  assert.equal(await readDocument(page), 'Bulleted "item"');
});

test("typed inline markers and quotes, and typing goes on after them", async () => {
  await load(page, 'Plain "|"');
  await page.keyboard.type('**bold** *it* `code` see @doe99, "q" it\'s');
  assert.equal(
    await readDocument(page),
    'Plain strong"bold" " " em"it" " " code"code" " see " cite"doe99" ", \u201cq\u201d it\u2019s"'
  );
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll("span.Strong, span.Emphasis, span.Code, span.Citation"), (e) => e.className)), ["Strong", "Emphasis", "Code", "Citation"]);
});

test("a word style at a caret: the text typed next takes the kind", async () => {
  await load(page, 'Plain "a |"');
  await page.evaluate(() => window.styleWordEmphasis());
  await page.keyboard.type("word");
  await page.evaluate(() => window.styleWordEmphasis());
  await page.keyboard.type(" b");
  assert.equal(await readDocument(page), 'Plain "a " em"word" " b"');
  assert.equal(await page.evaluate(() => document.querySelector("span.Emphasis").textContent.replace(/\u200b/g, "")), "word");
});
