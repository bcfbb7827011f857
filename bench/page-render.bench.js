// The editor page in Chromium: the initial render of a 1,000- and a 10,000-paragraph document
// (setTextJson, and the part of it that is the browser's first layout of the document, forced when
// the selection is placed), and the work per typed character: from the key-down to the end of the
// render that takes the character into the model, and the part of it after the browser inserted the
// character (the page's own work). Prints medians and 90th percentiles; judges nothing.
// Run after a build: ORVEL_WEB_DIR=<web folder> node bench/page-render.bench.js
import { launchBrowser, openEditorPage } from "../tests/browser/browser.js";
import { editorDocument } from "./documents.js";
import { median, percentile } from "./lib.js";

const SIZES = [1000, 10000];
const LOADS = 5;
const KEYSTROKES = 60;

const fmt = (ms) => ms.toFixed(1).padStart(8);

async function measureLoad(page, json) {
  return page.evaluate((json) => {
    window.setTextJson('["text"]');
    document.body.offsetHeight;
    const doc = editor.doc;
    const place = doc.updateDomSelection;
    let layout = 0;
    doc.updateDomSelection = function (range) {
      const t = performance.now();
      document.body.offsetHeight;
      layout += performance.now() - t;
      return place.call(this, range);
    };
    const t0 = performance.now();
    window.setTextJson(json);
    const total = performance.now() - t0;
    doc.updateDomSelection = place;
    return { total, layout };
  }, json);
}

// Times every typed character in the first paragraph from `block` on: the key-down (captured before the page's own listeners), the input
// event (the browser has inserted the character), and the end of the installation of the state
// that holds it.
async function measureTyping(page, block) {
  await page.evaluate((b) => {
    while (editor.getState().blocks.get(b).Type !== "Plain") b++;
    const times = (window.benchTimes = []);
    let down = null;
    let input = null;
    document.addEventListener("keydown", () => { down = performance.now(); }, true);
    document.addEventListener("input", () => { input = performance.now(); }, true);
    const install = editor.doc.install;
    editor.doc.install = function (state) {
      install.call(this, state);
      if (down !== null && input !== null) {
        const rendered = performance.now();
        times.push({ total: rendered - down, page: rendered - input });
        down = input = null;
      }
    };
    editor.element.focus();
    editor.doc.updateDomSelection(Range(Point(b, 0, 3)));
  }, block);
  for (let i = 0; i < KEYSTROKES; i++) await page.keyboard.type("x");
  return page.evaluate(() => window.benchTimes);
}

const browser = await launchBrowser();
try {
  console.log("paragraphs | load (ms): total  of it layout | keystroke (ms): total  p90 | after insertion  p90");
  for (const size of SIZES) {
    const json = editorDocument({ paragraphs: size });
    const page = await openEditorPage(browser);
    await page.setViewportSize({ width: 1000, height: 800 });
    const loads = [];
    for (let i = 0; i < LOADS; i++) loads.push(await measureLoad(page, json));
    const typed = await measureTyping(page, Math.floor(size / 2));
    const saved = await page.evaluate(() => JSON.parse(window.getTextJson()).length - 1);
    if (typed.length !== KEYSTROKES || page.orvelErrors.length > 0) {
      throw new Error(`typing was not taken in: ${typed.length} renders, errors ${page.orvelErrors}`);
    }
    const total = typed.map((t) => t.total);
    const own = typed.map((t) => t.page);
    console.log(
      `${String(size).padStart(10)} |       ${fmt(median(loads.map((l) => l.total)))}  ${fmt(median(loads.map((l) => l.layout)))}   |` +
        `     ${fmt(median(total))} ${fmt(percentile(total, 0.9))} |    ${fmt(median(own))} ${fmt(percentile(own, 0.9))}` +
        `   (${saved} blocks saved)`
    );
    await page.close();
  }
} finally {
  await browser.close();
}
