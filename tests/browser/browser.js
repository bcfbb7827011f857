// Opens the built editor page in Debian's Chromium through playwright-core. The page is the same
// HTML that the program embeds (ORVEL_WEB_DIR/201.html, made by the build).
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function webDir() {
  return resolve(process.env.ORVEL_WEB_DIR || "build/web");
}

// Starts a browser with a fresh profile folder; close() ends it and removes the folder.
export async function launchBrowser() {
  const userDataDir = mkdtempSync(join(tmpdir(), "orvel-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: chromiumFlags,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// A new tab holding the editor page, loaded and with its scripts run. options.initScript (a
// function) runs in the page before the page's own script, as the native host's injected script does.
export async function openEditorPage(browser, options = {}) {
  const file = join(webDir(), "201.html");
  if (!existsSync(file)) throw new Error(`${file} is missing: build Orvel first`);
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  if (options.initScript) await page.addInitScript(options.initScript);
  await page.goto(pathToFileURL(file).href);
  page.orvelErrors = errors;
  return page;
}

// One editor page for all the tests of a file: a before() hook starts the browser and opens the page
// and hands both to opened(browser, page); an after() hook checks that the page raised no script
// error and closes the browser.
export function useEditorPage(opened) {
  let browser;
  let page;
  before(async () => {
    browser = await launchBrowser();
    page = await openEditorPage(browser);
    opened(browser, page);
  });
  after(async () => {
    try {
      assert.deepEqual(page?.orvelErrors.map(String), []);
    } finally {
      await browser?.close();
    }
  });
}

// A paragraph of editor JSON holding `spans`.
export const para = (...spans) => ["para", { level: 0 }, ...spans];

// The page's document as editor JSON text.
export function textJson(page) {
  return page.evaluate(() => window.getTextJson());
}

// Gives the editor the keyboard focus and puts the model selection at (block, span, offset), or from
// there to focus ([block, span, offset]) when it is given.
export async function putCaret(page, block, span, offset, focus) {
  await page.evaluate(([b, s, o, f]) => {
    editor.element.focus();
    editor.doc.updateDomSelection(f ? Range(Point(b, s, o), Point(f[0], f[1], f[2])) : Range(Point(b, s, o)));
  }, [block, span, offset, focus]);
}

// Loads an editor JSON document (given as an array) into the page and clears the recorded host
// events.
export async function loadDocument(page, doc) {
  await page.evaluate((json) => {
    window.setTextJson(json);
    if (window.hostEvents) window.hostEvents.length = 0;
  }, JSON.stringify(doc));
}

// The events the page raised since the last load, as recorded by its stand-ins for the host.
export async function hostEvents(page) {
  return page.evaluate(() => window.hostEvents.slice());
}

// The marker that each block's Prefix span shows (its CSS content, counters resolved), in document
// order; null for a block whose Prefix is not displayed. Read from the accessibility tree, the one
// place where Chromium exposes generated content with its counter values.
export async function prefixMarkers(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const byBackend = new Map(nodes.map((n) => [n.backendDOMNodeId, n]));
    const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
    const { nodeIds } = await cdp.send("DOM.querySelectorAll", { nodeId: root.nodeId, selector: "[data-key] > span.Prefix" });
    const markers = [];
    for (const nodeId of nodeIds) {
      const { node } = await cdp.send("DOM.describeNode", { nodeId });
      const ax = byBackend.get(node.backendNodeId);
      if (!ax || ax.ignored) {
        markers.push(null);
        continue;
      }
      const texts = [];
      const walk = (n) => {
        if (!n) return;
        if (n.role?.value === "StaticText") texts.push(n.name?.value ?? "");
        for (const c of n.childIds ?? []) walk(byId.get(c));
      };
      walk(ax);
      markers.push(texts.join("").replace(/\u200b/g, "").trim());
    }
    return markers;
  } finally {
    await cdp.detach();
  }
}
