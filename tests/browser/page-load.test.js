import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openEditorPage } from "./browser.js";

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test("the built page starts in Chromium without script errors", async () => {
  const page = await openEditorPage(browser);
  assert.deepEqual(page.orvelErrors.map(String), []);
  assert.equal(await page.evaluate(() => typeof window.Immutable.List), "function");
  assert.equal(await page.locator(".editor[contenteditable=true]").count(), 1);
  await page.close();
});
