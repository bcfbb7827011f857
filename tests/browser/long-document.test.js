// Long documents: the page renders only the paragraphs in and near the viewport (and those holding
// the selection's ends), with gaps for the rest. What must still work across those gaps: the caret
// and the selection, search, numbering, and the view's place while editing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, prefixMarkers, putCaret, useEditorPage } from "./browser.js";

let page;
useEditorPage((_, opened) => {
  page = opened;
});

const COUNT = 3000;

// COUNT one-line paragraphs "paragraph i"; every fifth is a level 1 numbered item, and every 20th
// block a level 0 paragraph that restarts the numbering.
function longDocument() {
  const blocks = [];
  for (let i = 0; i < COUNT; i++) {
    const kind = i % 20 === 0 ? "Plain" : i % 5 === 0 ? "Numbered2" : "Bulleted2";
    blocks.push(`${kind} "paragraph ${i}"`);
  }
  return blocks.join(" / ");
}

// The number each block shows, counted the way the default look's counters count: level 1
// numbered items count up since the last level 0 paragraph.
function expectedNumbers() {
  const numbers = [];
  let n = 0;
  for (let i = 0; i < COUNT; i++) {
    if (i % 20 === 0) n = 0;
    else if (i % 5 === 0) n++;
    numbers.push(i % 20 === 0 ? null : i % 5 === 0 ? String(n) : "•");
  }
  return numbers;
}

const selection = () =>
  page.evaluate(() => {
    const r = editor.getState().selection;
    return [r.anchor.block, r.anchor.span, r.anchor.offset, r.focus.block, r.focus.span, r.focus.offset];
  });

// Block indices of the rendered block divs, in order.
const renderedBlocks = () =>
  page.evaluate(() => [...document.querySelectorAll("[data-key]")].map((div) => editor.doc.blockIndexOf(div)));

// Two animation frames: scroll events have been handled and the page has been drawn.
const frames = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// The block at the top of the viewport and its distance from the viewport's top.
const topOfView = () =>
  page.evaluate(() => {
    for (const div of document.querySelectorAll("[data-key]")) {
      const box = div.getBoundingClientRect();
      if (box.bottom > 0) return [editor.doc.blockIndexOf(div), Math.round(box.top)];
    }
    return null;
  });

test("a long document renders the blocks near the viewport, the first and the last, and gaps for the rest", async () => {
  await load(page, longDocument());
  const blocks = await renderedBlocks();
  assert.ok(blocks.length < 300, `${blocks.length} blocks rendered`);
  assert.equal(blocks[0], 0);
  assert.equal(blocks[blocks.length - 1], COUNT, "the Final block");
  const gaps = await page.evaluate(() => [...document.querySelectorAll(".editor > .Gap")].map((g) => g.offsetHeight));
  assert.equal(gaps.length, 1);
  // Gap and blocks together are about as high as the whole document laid out at once.
  const heights = await page.evaluate(() => {
    const estimated = document.scrollingElement.scrollHeight;
    window.beforePrintHeight = estimated;
    window.dispatchEvent(new Event("beforeprint"));
    const whole = document.scrollingElement.scrollHeight;
    const all = document.querySelectorAll("[data-key]").length;
    window.dispatchEvent(new Event("afterprint"));
    return { estimated, whole, all };
  });
  assert.equal(heights.all, COUNT + 1, "printing renders every block");
  assert.ok(Math.abs(heights.estimated - heights.whole) < heights.whole * 0.25, JSON.stringify(heights));
});

test("numbering runs on across gaps", async () => {
  await load(page, longDocument());
  const expected = expectedNumbers();
  for (const percentage of ["0", "37.5", "80"]) {
    await page.evaluate((p) => window.setScrolling(p), percentage);
    await frames();
    const blocks = (await renderedBlocks()).filter((b) => b < COUNT);
    assert.ok(blocks.some((b) => b > 500) || percentage === "0");
    const markers = await prefixMarkers(page);
    assert.deepEqual(markers.slice(0, blocks.length), blocks.map((b) => expected[b]), `at ${percentage}%`);
  }
});

test("the caret moves through the document with the keys and the view follows it", async () => {
  await load(page, longDocument());
  await putCaret(page, 0, 0, 3);
  for (let i = 0; i < 120; i++) await page.keyboard.press("ArrowDown");
  assert.deepEqual(await selection(), [120, 0, 3, 120, 0, 3]);
  await page.keyboard.press("PageDown");
  await page.keyboard.press("PageDown");
  const afterPages = (await selection())[0];
  assert.ok(afterPages > 140 && afterPages < 400, String(afterPages));
  await page.keyboard.press("Control+End");
  assert.deepEqual(await selection(), [COUNT, 0, 0, COUNT, 0, 0]);
  await page.keyboard.press("Control+Home");
  assert.deepEqual(await selection(), [0, 0, 0, 0, 0, 0]);
  await page.keyboard.press("Control+a");
  assert.deepEqual(await selection(), [0, 0, 0, COUNT, 0, 0]);
  // Typing at the end of the document after all that goes into the model.
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Control+ArrowUp");
  await page.keyboard.press("End");
  await page.keyboard.type("!");
  assert.equal(await page.evaluate((n) => editor.getState().blocks.get(n).Spans.get(0).Text, COUNT - 1), `paragraph ${COUNT - 1}!`);
});

test("a selection from one end of a long document to the other keeps both ends, and counts and copies all of it", async () => {
  await load(page, longDocument());
  await putCaret(page, 10, 0, 0, [2902, 0, 4]);
  assert.deepEqual(await selection(), [10, 0, 0, 2902, 0, 4]);
  const blocks = await renderedBlocks();
  assert.ok(blocks.includes(10) && blocks.includes(2902));
  // Extending the far end with the keys.
  await page.keyboard.press("Shift+ArrowDown");
  assert.deepEqual(await selection(), [10, 0, 0, 2903, 0, 4]);
  const words = await page.evaluate(() => Number(window.getWordCountSelected()));
  assert.equal(words, 2 * (2903 - 10) + 1);
  const copied = await page.evaluate(() => window.getSelectedText().split("\n").filter((line) => line.trim() !== ""));
  assert.equal(copied.length, 2903 - 10 + 1);
  assert.match(copied[0], /paragraph 10$/);
  assert.match(copied[copied.length - 1], /para$/);
});

test("search finds text far from the viewport and shows it", async () => {
  await load(page, longDocument());
  await putCaret(page, 0, 0, 0);
  await page.evaluate(() => window.prepareSearch());
  await page.evaluate(() => window.startSearch("PARAGRAPH 2500"));
  assert.deepEqual(await selection(), [2500, 0, 0, 2500, 0, 14]);
  await frames();
  const box = await page.evaluate(() => {
    const span = window.getSelection().focusNode.parentNode;
    const r = span.getBoundingClientRect();
    return [r.top >= 0, r.bottom <= window.innerHeight, window.getSelection().toString()];
  });
  assert.deepEqual(box, [true, true, "paragraph 2500"]);
  await page.evaluate(() => window.continueSearch("paragraph 3"));
  assert.deepEqual(await selection(), [3, 0, 0, 3, 0, 11]);
  assert.equal(await page.evaluate(() => editor.undoredo.undoStack.length), 0);
});

test("the view stays on the same text while scrolling and editing far into a long document", async () => {
  await load(page, longDocument());
  await page.evaluate(() => window.setScrolling("50"));
  await frames();
  const [block] = await topOfView();
  assert.ok(block > 1000, String(block));
  // Scrolling down by small steps renders new blocks; the text on screen only moves by the steps.
  for (let i = 0; i < 5; i++) {
    const before = await topOfView();
    await page.mouse.wheel(0, 600);
    await frames();
    const after = await page.evaluate(([b]) => {
      const div = document.querySelector(`[data-key="${editor.getState().blocks.get(b).Key}"]`);
      return div ? Math.round(div.getBoundingClientRect().top) : null;
    }, before);
    assert.equal(after, before[1] - 600, `step ${i}`);
  }
  // Typing and a new paragraph in the middle of the screen leave the text above in place.
  const [top, at] = await topOfView();
  await putCaret(page, top + 5, 0, 0);
  await page.keyboard.type("x");
  await page.keyboard.press("Enter");
  await frames();
  assert.deepEqual(await topOfView(), [top, at]);
  await page.evaluate(() => window.undo());
  await frames();
  assert.deepEqual(await topOfView(), [top, at]);
});

// What every rendered block shows against the model: [index, text shown, model text] for each
// block div whose text is not its block's, and the markers against the numbering of the model's
// kinds (a Numbered item counts since the last Plain paragraph, a Bulleted item shows a bullet).
async function renderedAgainstModel() {
  const shown = await page.evaluate(() => {
    const blocks = editor.getState().blocks;
    const wrong = [];
    const rendered = [];
    for (const div of document.querySelectorAll(".editor > [data-key]")) {
      const b = editor.doc.blockIndexOf(div);
      const text = div.textContent.replace(/\u200b/g, "");
      const model = blocks.get(b).Spans.map((s) => s.Text).join("");
      if (text !== model) wrong.push([b, text, model]);
      rendered.push(b);
    }
    const kinds = blocks.map((b) => b.Type).toArray();
    return { wrong, rendered, kinds };
  });
  const numbers = [];
  let n = 0;
  for (const kind of shown.kinds) {
    if (kind === "Plain" || kind === "Final") n = 0;
    else if (kind === "Numbered") n++;
    numbers.push(kind === "Numbered" ? String(n) : kind === "Bulleted" ? "•" : null);
  }
  const markers = (await prefixMarkers(page)).slice(0, shown.rendered.length);
  return { wrong: shown.wrong, markers, expected: shown.rendered.map((b) => numbers[b]) };
}

test("blocks inserted and removed far above the viewport move the blocks, numbers and gaps below with them", async () => {
  await load(page, longDocument());
  await page.evaluate(() => window.setScrolling("50"));
  await frames();
  // Two numbered items go in at the top of the document; then one of them goes, then both.
  const edits = [
    () => {
      const state = editor.getState();
      const blocks = state.blocks.insert(3, Block.Numbered(2, [Span.Plain("new 1")])).insert(7, Block.Numbered(2, [Span.Plain("new 2")]));
      editor.setState(state.set("blocks", blocks));
    },
    () => {
      const state = editor.getState();
      editor.setState(state.set("blocks", state.blocks.remove(3)));
    },
    () => window.undo(),
    () => window.undo(),
  ];
  const moves = [2, -1, 1, -2];
  for (let e = 0; e < edits.length; e++) {
    const [top, at] = await topOfView();
    await page.evaluate(edits[e]);
    await frames();
    assert.deepEqual(await topOfView(), [top + moves[e], at], `edit ${e}: the view moved`);
    const { wrong, markers, expected } = await renderedAgainstModel();
    assert.deepEqual(wrong, [], `edit ${e}`);
    assert.deepEqual(markers, expected, `edit ${e}`);
    // Further down, past blocks not rendered before the edit, the gaps still hold the right numbers.
    await page.mouse.wheel(0, 3000);
    await frames();
    const below = await renderedAgainstModel();
    assert.deepEqual(below.wrong, [], `edit ${e}, below`);
    assert.deepEqual(below.markers, below.expected, `edit ${e}, below`);
    await page.mouse.wheel(0, -3000);
    await frames();
  }
});

test("a state equal to the one shown is not rendered again, and the browser's selection goes back onto it", async () => {
  await load(page, 'Plain "one" / Plain "two"');
  const after = await page.evaluate(() => {
    editor.element.focus();
    editor.setState(editor.getState().set("selection", Range(Point(1, 0, 2))));
    const spans = [...document.querySelectorAll("[data-index='0']")];
    // A click moves the browser's caret; the state shown is then installed once more.
    window.getSelection().collapse(spans[0].firstChild, 2);
    editor.doc.install(editor.getContent());
    const r = editor.getState().selection;
    const same = [...document.querySelectorAll("[data-index='0']")].every((span, i) => span === spans[i] && span.firstChild === spans[i].firstChild);
    return [r.anchor.block, r.anchor.span, r.anchor.offset, r.collapsed, same];
  });
  assert.deepEqual(after, [1, 0, 2, true, true]);
});

// Whether the browser's focus is inside the viewport.
const focusInView = () =>
  page.evaluate(() => {
    const selection = window.getSelection();
    const range = document.createRange();
    range.setStart(selection.focusNode, selection.focusOffset);
    const box = range.getClientRects()[0] || selection.focusNode.parentNode.getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  });

test("a caret the page moves is in view at once, also when it lands in a part that was not rendered", async () => {
  await load(page, longDocument());
  await putCaret(page, 0, 0, 3);
  for (let i = 1; i <= 60; i++) {
    await page.keyboard.press("Control+ArrowDown");
    assert.ok(await focusInView(), `Control+ArrowDown ${i} times`);
  }
  assert.deepEqual(await selection(), [59, 0, 12, 59, 0, 12]);
  // The next word lies two thousand empty paragraphs further on, in a gap, and back.
  const blocks = ['Plain "start"'];
  for (let i = 0; i < 2000; i++) blocks.push("Plain");
  blocks.push('Plain "end"', 'Plain "after"');
  await load(page, blocks.join(" / "));
  await putCaret(page, 0, 0, 5);
  await page.keyboard.press("Control+ArrowRight");
  assert.deepEqual(await selection(), [2001, 0, 3, 2001, 0, 3]);
  assert.ok(await focusInView(), "Control+ArrowRight into the gap");
  await page.keyboard.type("!");
  assert.equal(await page.evaluate(() => editor.getState().blocks.get(2001).Spans.get(0).Text), "end!");
  await page.keyboard.press("Control+Shift+ArrowLeft");
  await page.keyboard.press("Control+Shift+ArrowLeft");
  assert.deepEqual(await selection(), [2001, 0, 4, 0, 0, 0]);
  assert.ok(await focusInView(), "Control+Shift+ArrowLeft back to the start");
  await frames();
  assert.ok(await focusInView(), "after the window was rendered again");
});

// Page Down and Page Up are the browser's moves: it puts the caret at the view's very edge, and the
// page, rendering the paragraphs around the new view, must not leave it outside. The caret's box
// takes in both lines at a line's soft end, where it may be drawn on either.
test("the caret is in view after every Page Down and Page Up", async () => {
  const words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split(" ");
  const blocks = [];
  for (let i = 0; i < 2000; i++) {
    const length = ((i * 7919) % 60) + 1;
    const text = Array.from({ length }, (_, j) => words[(i + j) % words.length]).join(" ");
    blocks.push(`${i % 13 === 0 ? "Heading1" : i % 7 === 0 ? "Bulleted" : "Plain"} "${text}"`);
  }
  const caretBox = () =>
    page.evaluate(() => {
      const selection = window.getSelection();
      const range = document.createRange();
      range.setStart(selection.focusNode, selection.focusOffset);
      const boxes = range.getClientRects();
      return [boxes[0].top, boxes[boxes.length - 1].bottom, window.innerHeight, editor.getState().selection.focus.block];
    });
  const size = page.viewportSize();
  try {
    for (const zoom of ["1", "0.9"]) {
      await page.setViewportSize({ width: 1000, height: 700 });
      await page.evaluate((factor) => window.setZoomFactor(factor), zoom);
      await load(page, blocks.join(" / "));
      await putCaret(page, 0, 0, 3);
      for (const [key, presses] of [["PageDown", 25], ["PageUp", 25], ["Shift+PageDown", 3], ["Shift+PageUp", 3]]) {
        for (let i = 1; i <= presses; i++) {
          await page.keyboard.press(key);
          await frames();
          const [top, bottom, height, block] = await caretBox();
          assert.ok(top >= 0 && bottom <= height, `zoom ${zoom}, ${key} ${i} times: block ${block} at ${top} to ${bottom}`);
        }
      }
      const [, , , block] = await caretBox();
      assert.ok(block > 0, "the keys moved the caret");
    }
  } finally {
    await page.evaluate(() => window.setZoomFactor("1"));
    await page.setViewportSize(size);
  }
});
