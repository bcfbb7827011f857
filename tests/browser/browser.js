// Opens the built editor page in Debian's Chromium through playwright-core. The page is the same
// HTML that the program embeds (ORVEL_WEB_DIR/201.html, made by the build).
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { getTextJsonImpl, setTextJsonImpl } from "../../page/src/document.js";
import { Block, Point, Range, Span, State } from "../../page/src/model.js";
import { parse, print, printBlocks } from "../page/fixture.js";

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

// Loads the document of a fixture (the notation of tests/page/fixture.js) into the page as the host
// loads a document, through setTextJson, and clears the recorded host events. When the fixture marks
// a selection ("|", "^"), the editor takes the keyboard focus with that selection. Fails when the page
// holds other blocks than the fixture's (a fixture that is not in the form a loaded document takes).
export async function load(page, fixture) {
  const state = parse(fixture);
  const marked = /[|^]/.test(fixture.replace(/\\./g, ""));
  const json = getTextJsonImpl(state);
  await page.evaluate(([json, selection]) => {
    window.setTextJson(json);
    if (window.hostEvents) window.hostEvents.length = 0;
    if (selection) {
      const [a, f] = selection;
      editor.element.focus();
      editor.doc.updateDomSelection(Range(Point(a.block, a.span, a.offset), Point(f.block, f.span, f.offset)));
    }
  }, [json, marked ? [state.selection.anchor.toJS(), state.selection.focus.toJS()] : null]);
  const loaded = documentNotation(await pageState(page));
  const expected = documentNotation(state);
  if (loaded !== expected) throw new Error(`the fixture loads as ${loaded}, not as ${expected}`);
}

// The page's state in the fixture notation: its metadata, its blocks (the Final block as print writes
// it) and the selection the browser holds.
export async function read(page) {
  return print(await pageState(page));
}

// The page's document in the fixture notation as the page saves it (getTextJson, read back as a
// loaded document is): its metadata and its blocks, without the Final block and selection markers.
export async function readDocument(page) {
  return documentNotation(setTextJsonImpl(await textJson(page)));
}

// The page's state (editor.getState(): the selection is the browser's) rebuilt in node.
async function pageState(page) {
  const shown = await page.evaluate(() => {
    const state = editor.getState();
    return { blocks: state.blocks.toJS(), selection: state.selection.toJS(), metadata: state.metadata };
  });
  const blocks = shown.blocks.map((b) => Block(b.Type, b.Level, b.Spans.map((s) => Span(s.Type, s.Text, s.Attributes)), b.RTL, b.Attributes));
  const point = (p) => Point(p.block, p.span, p.offset);
  return State(blocks, Range(point(shown.selection.anchor), point(shown.selection.focus)), shown.metadata);
}

// The metadata and the blocks before the Final block of a state in the fixture notation.
function documentNotation(state) {
  const metadata = Object.keys(state.metadata).length > 0 ? JSON.stringify(state.metadata) + " " : "";
  return metadata + printBlocks(state.blocks.filter((b) => b.Type !== "Final"));
}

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
