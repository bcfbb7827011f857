// The editing keys in the middle of a long document, in Chromium: Enter (a paragraph split),
// Backspace at the start of the new paragraph (the join back) and Backspace inside a paragraph
// (one character), each pressed as a real key. Measured per key: the page's work from the key-down
// to the end of the installation of the new state, split into the command (reading the state,
// computing the new one, the undo record), React's render and the placing of the selection, for
// which the browser lays out the changed document. Prints medians and 90th percentiles; judges
// nothing.
// Run after a build: ORVEL_WEB_DIR=<web folder> node bench/editing-keys.bench.js
import { launchBrowser, openEditorPage } from "../tests/browser/browser.js";
import { editorDocument } from "./documents.js";
import { median, percentile } from "./lib.js";

const SIZES = [1000, 10000];
const PRESSES = 40;

const fmt = (ms) => ms.toFixed(2).padStart(6);

// Times every key: from the key-down (captured on the window, before the page's own listener) to
// the start of the installation (the command: reading the state, computing the new one, the undo
// record), the installation up to placing the selection (React's render), placing the selection
// (which makes the browser lay out the changed document), and the total.
async function instrument(page) {
  await page.evaluate(() => {
    window.benchTimes = [];
    window.benchDown = null;
    window.addEventListener("keydown", () => { window.benchDown = performance.now(); }, true);
    const install = editor.doc.install;
    const place = editor.doc.updateDomSelection;
    let mark = null;
    editor.doc.updateDomSelection = function (range) {
      const t = performance.now();
      const result = place.call(this, range);
      if (mark !== null) mark.selection += performance.now() - t;
      return result;
    };
    editor.doc.install = function (state) {
      const start = performance.now();
      mark = { selection: 0 };
      install.call(this, state);
      const end = performance.now();
      if (window.benchDown !== null) {
        window.benchTimes.push({
          command: start - window.benchDown,
          render: end - start - mark.selection,
          selection: mark.selection,
          total: end - window.benchDown,
        });
        window.benchDown = null;
      }
      mark = null;
    };
  });
}

// The caret in the middle of a plain paragraph near the given block.
async function placeCaret(page, near, offset) {
  return page.evaluate(([b, o]) => {
    const blocks = editor.getState().blocks;
    while (blocks.get(b).Type !== "Plain") b++;
    editor.element.focus();
    editor.doc.updateDomSelection(Range(Point(b, 0, o)));
    window.benchDown = null;
    return b;
  }, [near, offset]);
}

// Lets the page finish the frame after the last change (its selection-change handling and the
// browser's layout), so a key's figures hold only that key's work.
async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function times(page) {
  return page.evaluate(() => window.benchTimes.splice(0));
}

async function measure(page, size) {
  const middle = Math.floor(size / 2);
  const keys = { enter: [], join: [], character: [] };
  for (let i = 0; i < PRESSES; i++) {
    const b = await placeCaret(page, middle, 10);
    await settle(page);
    await page.keyboard.press("Enter");
    keys.enter.push(...(await times(page)));
    await settle(page);
    await page.keyboard.press("Backspace");
    keys.join.push(...(await times(page)));
    await placeCaret(page, b, 20);
    await settle(page);
    await page.keyboard.press("Backspace");
    keys.character.push(...(await times(page)));
  }
  for (const [name, list] of Object.entries(keys)) {
    if (list.length !== PRESSES) throw new Error(`${name}: ${list.length} of ${PRESSES} keys were taken in`);
  }
  return keys;
}

const browser = await launchBrowser();
try {
  console.log("page work per key (ms) in the middle of the document: median (90th percentile)");
  console.log("paragraphs | key                   |         total |       command |  React render | selection+layout");
  const show = (list, field) => `${fmt(median(list.map((t) => t[field])))} (${fmt(percentile(list.map((t) => t[field]), 0.9)).trim()})`;
  for (const size of SIZES) {
    const json = editorDocument({ paragraphs: size });
    const page = await openEditorPage(browser);
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.evaluate((text) => window.setTextJson(text), json);
    const before = await page.evaluate(() => window.getTextJson());
    await instrument(page);
    const r = await measure(page, size);
    const names = { enter: "Enter (split)", join: "Backspace (join)", character: "Backspace (character)" };
    for (const key of Object.keys(names)) {
      console.log(
        `${String(size).padStart(10)} | ${names[key].padEnd(21)} | ${show(r[key], "total")} | ${show(r[key], "command")} | ${show(r[key], "render")} | ${show(r[key], "selection")}`
      );
    }
    // Every Enter was joined back, so the document keeps its blocks.
    const after = JSON.parse(await page.evaluate(() => window.getTextJson()));
    if (after.length !== JSON.parse(before).length || page.orvelErrors.length > 0) {
      throw new Error(`unexpected document after the run: ${after.length - 1} blocks, errors ${page.orvelErrors}`);
    }
    await page.close();
  }
} finally {
  await browser.close();
}
