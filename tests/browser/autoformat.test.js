// Autoformatting and word styles in Chromium: typed markers become structure on screen and in the
// model, each rule is an undo step after its typed character, and a word style at a caret makes the
// text typed next take the kind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadDocument, useEditorPage, para, textJson, putCaret } from "./browser.js";

let page;
useEditorPage((opened, editorPage) => {
  page = editorPage;
});

const blockClasses = () => page.evaluate(() => Array.from(document.querySelectorAll("[data-key]"), (e) => e.className.split(" ")[0]));

test("a typed list marker makes a bulleted item; two undos bring back the marker and the dash", async () => {
  await page.evaluate(() => { window.setAutoformatting("true"); window.setSmartQuotes("true"); });
  await loadDocument(page, ["text", para(["plain", ""])]);
  await putCaret(page, 0, 0, 0);
  await page.keyboard.type("- ");
  assert.equal(await textJson(page), '["text",["bulleted",{"level":0}]]');
  assert.equal((await blockClasses())[0], "Bulleted");

  await page.evaluate(() => window.undo());
  assert.equal(await textJson(page), '["text",["para",{"level":0},["plain","- "]]]');
  assert.equal((await blockClasses())[0], "Plain");
  await page.evaluate(() => window.undo());
  assert.equal(await textJson(page), '["text",["para",{"level":0},["plain","-"]]]');
  assert.equal(await page.evaluate(() => document.querySelector("[data-key] span.Plain").textContent.replace(/\u200b/g, "")), "-");

  // Redone, the item takes typed text.
  await page.evaluate(() => { window.redo(); window.redo(); });
  await putCaret(page, 0, 0, 0);
  await page.keyboard.type("item");
  assert.equal(await textJson(page), '["text",["bulleted",{"level":0},["plain","item"]]]');
});

test("typed inline markers and quotes, and typing goes on after them", async () => {
  await loadDocument(page, ["text", para(["plain", ""])]);
  await putCaret(page, 0, 0, 0);
  await page.keyboard.type('**bold** *it* `code` see @doe99, "q" it\'s');
  assert.equal(
    await textJson(page),
    '["text",["para",{"level":0},["strong","bold"],["plain"," "],["emph","it"],["plain"," "],["code","code"],["plain"," see "],["citation","doe99"],["plain",", \u201cq\u201d it\u2019s"]]]'
  );
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll("span.Strong, span.Emphasis, span.Code, span.Citation"), (e) => e.className)), ["Strong", "Emphasis", "Code", "Citation"]);
});

test("a word style at a caret: the text typed next takes the kind", async () => {
  await loadDocument(page, ["text", para(["plain", "a "])]);
  await putCaret(page, 0, 0, 2);
  await page.evaluate(() => window.styleWordEmphasis());
  await page.keyboard.type("word");
  await page.evaluate(() => window.styleWordEmphasis());
  await page.keyboard.type(" b");
  assert.equal(await textJson(page), '["text",["para",{"level":0},["plain","a "],["emph","word"],["plain"," b"]]]');
  assert.equal(await page.evaluate(() => document.querySelector("span.Emphasis").textContent.replace(/\u200b/g, "")), "word");
});
