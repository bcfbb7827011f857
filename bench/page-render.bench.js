// The editor page in Chromium: the initial render of a 1,000- and a 10,000-paragraph document
// (setTextJson, and the part of it that is the browser's first layout of the document, forced when
// the selection is placed), and the work per typed character: from the key-down to the end of the
// render that takes the character into the model, and the part of it after the browser inserted the
// character (the page's own work). Prints medians and 90th percentiles; judges nothing.
// Run after a build: ORVEL_WEB_DIR=<web folder> node bench/page-render.bench.js
import { launchBrowser, openEditorPage } from "../tests/browser/browser.js";

const SIZES = [1000, 10000];
const LOADS = 5;
const KEYSTROKES = 60;

// A deterministic document: paragraphs of 15 words, some with emphasis, a line break, a citation,
// headings and list items, and a small table every 500 paragraphs.
function makeDocument(paragraphs) {
  const words = ["lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit.", "sed", "do"];
  const doc = ["text"];
  for (let i = 0; i < paragraphs; i++) {
    const text = [];
    for (let w = 0; w < 15; w++) text.push(words[(i * 7 + w * 3) % words.length]);
    const spans = [["plain", text.slice(0, 6).join(" ") + " "]];
    spans.push([i % 3 === 0 ? "emph" : "plain", text.slice(6, 9).join(" ")]);
    spans.push(i % 5 === 0 ? ["break", "\n"] : ["plain", " "]);
    spans.push(["plain", text.slice(9).join(" ")]);
    if (i % 11 === 0) spans.push(["citation", `key${i}`, { prefix: "", suffix: "p. 1", mode: "NormalCitation" }]);
    const kind = i % 13 === 0 ? "heading" : i % 4 === 0 ? "numbered" : "para";
    doc.push([kind, { level: kind === "heading" ? -5 : 0 }, ...spans]);
    if (i % 500 === 250) {
      doc.push(["row", { level: 1 }, ["plain", "a"]], ["col", { level: 2 }, ["plain", "b"]]);
      doc.push(["row", { level: 1 }, ["plain", "c"]], ["col", { level: 2 }, ["plain", "d"]]);
    }
  }
  return JSON.stringify(doc);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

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

// Times every typed character: the key-down (captured before the page's own listeners), the input
// event (the browser has inserted the character), and the end of the installation of the state
// that holds it.
async function measureTyping(page, block) {
  await page.evaluate((b) => {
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
    const json = makeDocument(size);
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
