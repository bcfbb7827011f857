// The rendered document in Chromium: element structure per block kind, the default look, and the
// mapping between model points and DOM positions.
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, prefixMarkers, useEditorPage } from "./browser.js";

let page;
useEditorPage((_, opened) => {
  page = opened;
});

const Z = "\u200b";

const rich = [
  'Plain "ab" em"cd" code"x"',
  'Plain rtl "rtl"',
  'Plain',
  'Code "code"',
  'Plain "see " cite"doe99"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"} "."',
  'Plain "one" br "two"',
  'Row "a1"',
  'Cell0 "b1"',
  'Row "a2"',
  'Cell0 "b2"',
  'Plain "between"',
  'Row "c1"',
  'Cell0 "d1"',
  'Image url"does-not-exist.png"',
  'Bulleted "item"',
].join(" / ");

// Every element of the editor, described compactly: "tag.class [attr=value ...] |text|" with its
// children indented below it.
function describe() {
  const lines = [];
  const walk = (el, depth) => {
    const attrs = ["data-key", "data-index", "dir", "spellcheck", "contenteditable"]
      .filter((a) => el.hasAttribute(a))
      .map((a) => (a === "data-key" ? "key" : `${a}=${el.getAttribute(a)}`));
    const text = el.childNodes.length === 1 && el.firstChild.nodeType === 3 ? ` |${el.firstChild.data.replace(/\u200b/g, "~")}|` : "";
    const cls = el.className ? `.${el.className.replace(/ /g, ".")}` : "";
    lines.push(`${"  ".repeat(depth)}${el.tagName.toLowerCase()}${cls}${attrs.length ? " " + attrs.join(" ") : ""}${text}`);
    for (const child of el.children) walk(child, depth + 1);
  };
  for (const child of document.querySelector(".editor").children) walk(child, 0);
  return lines;
}

test("each block kind renders its element structure", async () => {
  await load(page, rich);
  const lines = await page.evaluate(describe);
  const block = (cls, extra = "") => [`div.${cls} key${extra}`, "  span.Start data-index=-1 |~|", "  span.Prefix contenteditable=false |~|"];
  const expected = [
    ...block("Plain.Indent0", " dir=ltr"),
    "  span.Plain data-index=0 |~ab~|",
    "  span.Emphasis data-index=1 |~cd~|",
    "  span.Code data-index=2 spellcheck=false |~x~|",
    ...block("Plain.Indent0", " dir=rtl"),
    "  span.Plain data-index=0 |~rtl~|",
    ...block("Plain.Indent0", " dir=ltr"),
    "  span.Plain data-index=0 |~~|",
    ...block("Code.Indent0", " dir=ltr spellcheck=false"),
    "  span.Plain data-index=0 |~code~|",
    ...block("Plain.Indent0", " dir=ltr"),
    "  span.Plain data-index=0 |~see ~|",
    "  span.Citation data-index=1 spellcheck=false |~(see doe99, p. 3)~|",
    "  span.Plain data-index=2 |~.~|",
    ...block("Plain.Indent0", " dir=ltr"),
    "  span.Plain data-index=0 |~one~|",
    "  span.Break data-index=1 spellcheck=false |~\n~|",
    "  span.Plain data-index=2 |~two~|",
    "div.Table",
    "  div.TableRow",
    "    div.TableCell",
    ...block("Row.Indent0", " dir=ltr").map((l) => "      " + l),
    "        span.Plain data-index=0 |~a1~|",
    "    div.TableCell",
    ...block("Cell.Indent0", " dir=ltr").map((l) => "      " + l),
    "        span.Plain data-index=0 |~b1~|",
    "  div.TableRow",
    "    div.TableCell",
    ...block("Row.Indent0", " dir=ltr").map((l) => "      " + l),
    "        span.Plain data-index=0 |~a2~|",
    "    div.TableCell",
    ...block("Cell.Indent0", " dir=ltr").map((l) => "      " + l),
    "        span.Plain data-index=0 |~b2~|",
    ...block("Plain.Indent0", " dir=ltr"),
    "  span.Plain data-index=0 |~between~|",
    "div.Table",
    "  div.TableRow",
    "    div.TableCell",
    ...block("Row.Indent0", " dir=ltr").map((l) => "      " + l),
    "        span.Plain data-index=0 |~c1~|",
    "    div.TableCell",
    ...block("Cell.Indent0", " dir=ltr").map((l) => "      " + l),
    "        span.Plain data-index=0 |~d1~|",
    ...block("Image.Indent0", " spellcheck=false"),
    "  span.ImageBorder data-index=0",
    "    img",
    ...block("Bulleted.Indent1", " dir=ltr"),
    "  span.Plain data-index=0 |~item~|",
    ...block("Final.Indent0", " dir=ltr"),
    "  span.Plain data-index=0 |~~|",
  ];
  assert.deepEqual(lines, expected);

  // Block divs carry the model's keys, in document order.
  const keys = await page.evaluate(() => [
    [...document.querySelectorAll("[data-key]")].map((d) => Number(d.getAttribute("data-key"))),
    editor.getState().blocks.map((b) => b.Key).toArray(),
  ]);
  assert.deepEqual(keys[0], keys[1]);

  // A picture that cannot be loaded shows the grey square outline instead.
  await page.waitForFunction(() => document.querySelector("div.Image img").src.startsWith("data:image/svg+xml"));
  const placeholder = await page.evaluate(async () => {
    const img = document.querySelector("div.Image img");
    const svg = decodeURIComponent(img.getAttribute("src").slice("data:image/svg+xml,".length));
    await img.decode();
    return { svg, width: img.naturalWidth, height: img.naturalHeight };
  });
  assert.match(placeholder.svg, /width="100px" height="100px"/);
  assert.match(placeholder.svg, /<path d="M0,0 L100,0 L100,100 L0,100 Z" stroke="#979797" fill="none"\/>/);
  assert.deepEqual([placeholder.width, placeholder.height], [100, 100]);
});

test("an unchanged block keeps its element when another block changes", async () => {
  await load(page, 'Plain "one" / Plain "two"');
  const same = await page.evaluate(() => {
    const [first, second] = document.querySelectorAll("[data-key]");
    const state = editor.getState();
    editor.setState(state.setIn(["blocks", 1, "Spans", 0, "Text"], "TWO"));
    const after = document.querySelectorAll("[data-key]");
    return [after[0] === first, after[0].firstChild === first.firstChild, after[1] === second, after[1].textContent];
  });
  assert.deepEqual(same, [true, true, true, `${Z}${Z}${Z}TWO${Z}`]);
});

test("paragraph markers and numbering", async () => {
  await load(
    page,
    [
      'Numbered "1"',
      'Bulleted2 "bullet at level 2"',
      'Numbered "2"',
      'Numbered2 "level 2, 1"',
      'Plain2 "continuation at level 2"',
      'Numbered2 "level 2, 2"',
      'Numbered "3"',
      'Heading1 "a heading of level 2 restarts the numbering"',
      'Numbered "1 again"',
      'Plain "a plain paragraph restarts it"',
      'Numbered "1 once more"',
      'Heading2 "a heading of level 3 restarts it too"',
      'Numbered "1"',
      'Numbered "2"',
      'Definition "definition"',
      'Note "note"',
      'Quotation "quotation"',
      'Plain1 "indented"',
    ].join(" / ")
  );
  assert.deepEqual(await prefixMarkers(page), [
    "1", "•", "2", "1", "", "2", "3", null, "1", null, "1", null, "1", "2", "~", "\u25b5", "", "", null,
  ]);
});

test("the default look: indentation, links, headings, tables, active span, printing", async () => {
  await load(
    page,
    [
      'Heading1 "Heading 2"',
      'Plain1 "plain"',
      'Bulleted "bullet"',
      'Plain link"link" url"http://a.org" " and " url"http://b.org" em"em"',
      'Row "a"',
      'Cell0 "b"',
      'Row "c"',
      'Cell0 "d"',
    ].join(" / ")
  );
  const look = await page.evaluate(() => {
    const style = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
    const textLeft = (sel) => {
      const node = document.querySelector(sel).firstChild;
      const range = document.createRange();
      range.setStart(node, 1);
      range.setEnd(node, 2);
      return range.getBoundingClientRect().left;
    };
    const cells = document.querySelectorAll("div.TableCell");
    return {
      headingIndent: style("div.Heading", "marginLeft"),
      headingColor: style("div.Heading", "color"),
      plainAndBulletLevel: textLeft("div.Plain.Indent1 span.Plain") - textLeft("div.Bulleted.Indent1 span.Plain"),
      plainTextIndent: textLeft("div.Plain.Indent1 span.Plain") - document.querySelector("div.Heading").getBoundingClientRect().left,
      linkAddress: style("span.LinkText + span.Url", "display"),
      linkUnderline: style("span.LinkText", "borderBottomStyle"),
      bareUrl: [style("span.Plain + span.Url", "display"), style("span.Plain + span.Url", "borderBottomStyle")],
      cellBorders: [...cells].map((c) => [getComputedStyle(c).borderTopStyle, getComputedStyle(c).borderLeftStyle].join(" ")),
    };
  });
  assert.deepEqual(look, {
    headingIndent: "0px",
    headingColor: "rgb(81, 131, 196)",
    plainAndBulletLevel: 0,
    plainTextIndent: 25,
    linkAddress: "none",
    linkUnderline: "dotted",
    bareUrl: ["inline", "solid"],
    cellBorders: ["solid solid", "solid none", "none solid", "none none"],
  });

  // The caret's span and block are marked; a non-plain span is highlighted.
  await page.evaluate(() => {
    editor.element.focus();
    editor.doc.updateDomSelection(Range(Point(3, 4, 1)));
  });
  await page.waitForFunction(() => document.getElementById("ActiveSpan")?.className === "Emphasis");
  assert.deepEqual(
    await page.evaluate(() => [
      document.getElementById("ActiveBlock").getAttribute("data-key") === String(editor.getState().blocks.get(3).Key),
      getComputedStyle(document.getElementById("ActiveSpan")).backgroundColor,
    ]),
    [true, "rgb(224, 240, 255)"]
  );

  await page.emulateMedia({ media: "print" });
  const printed = await page.evaluate(() => [
    getComputedStyle(document.querySelector("div.Final")).display,
    getComputedStyle(document.querySelector("div.Heading")).color,
    getComputedStyle(document.body).zoom,
  ]);
  await page.emulateMedia({ media: "screen" });
  assert.deepEqual(printed, ["none", "rgb(0, 0, 0)", "0.8"]);
});

test("model points and DOM positions map to each other and back", async () => {
  await load(page, rich);
  const failures = await page.evaluate(() => {
    const doc = editor.doc;
    const bad = [];
    editor.getState().blocks.forEach((block, b) => {
      block.Spans.forEach((span, s) => {
        const last = block.Type === "Image" || span.Type === "Citation" ? 0 : span.Text.length;
        for (let o = 0; o <= last; o++) {
          const { node, offset } = doc.pointToNode(Point(b, s, o));
          const back = doc.nodeToPoint(node, offset);
          const expected = block.Type === "Image" ? [b, 0, 0] : [b, s, o];
          if (JSON.stringify([back.block, back.span, back.offset]) !== JSON.stringify(expected)) bad.push([b, s, o, back.toJS()]);
        }
      });
    });
    return bad;
  });
  assert.deepEqual(failures, []);

  // Every caret position inside a span's framing characters maps to a model point and back to it.
  const domFailures = await page.evaluate(() => {
    const doc = editor.doc;
    const bad = [];
    for (const span of editor.element.querySelectorAll("[data-key] > span[data-index]:not(.Start):not(.ImageBorder)")) {
      const node = span.firstChild;
      const last = span.className === "Citation" ? 1 : node.length - 1;
      for (let offset = 1; offset <= last; offset++) {
        const point = doc.nodeToPoint(node, offset);
        const back = doc.pointToNode(point);
        if (back.node !== node || back.offset !== offset) bad.push([span.className, node.data, offset, point.toJS()]);
      }
    }
    return bad;
  });
  assert.deepEqual(domFailures, []);
});

test("DOM positions map to model points", async () => {
  await load(page, rich);
  // [selector of the span element, DOM offset in its text node (or "element:n"), expected point]
  const cases = [
    ["[data-key]:nth-child(1) span.Plain", 0, [0, 0, 0]],
    ["[data-key]:nth-child(1) span.Plain", 1, [0, 0, 0]],
    ["[data-key]:nth-child(1) span.Plain", 3, [0, 0, 2]],
    ["[data-key]:nth-child(1) span.Plain", 4, [0, 0, 2]],
    ["[data-key]:nth-child(1) span.Emphasis", 1, [0, 1, 0]],
    ["[data-key]:nth-child(3) span.Plain", 0, [2, 0, 0]],
    ["[data-key]:nth-child(3) span.Plain", 2, [2, 0, 0]],
    ["span.Citation", 1, [4, 1, 0]],
    ["span.Citation", 7, [4, 1, 0]],
    ["span.Break", 1, [5, 1, 0]],
    ["[data-key]:nth-child(1) span.Start", 1, [0, -1, 0]],
    ["div.Image span.ImageBorder", "element:0", [13, 0, 0]],
    ["div.Image span.ImageBorder", "element:1", [13, 0, 0]],
    ["div.Table div.Cell span.Plain", 2, [7, 0, 1]],
  ];
  const results = await page.evaluate((cases) =>
    cases.map(([selector, offset]) => {
      const el = document.querySelector(selector);
      const p = typeof offset === "string" ? editor.doc.nodeToPoint(el, Number(offset.split(":")[1])) : editor.doc.nodeToPoint(el.firstChild, offset);
      return [p.block, p.span, p.offset];
    }), cases);
  assert.deepEqual(results, cases.map((c) => c[2]));

  // The editor element itself and table divs lead to the block at that child.
  const divs = await page.evaluate(() => {
    const el = editor.element;
    const tableIndex = [...el.children].indexOf(document.querySelector("div.Table"));
    return [el, 0, el, tableIndex, document.querySelector("div.TableRow"), 1].reduce((out, v, i, a) => {
      if (i % 2 === 0) {
        const p = editor.doc.nodeToPoint(a[i], a[i + 1]);
        out.push([p.block, p.span, p.offset]);
      }
      return out;
    }, []);
  });
  assert.deepEqual(divs, [[0, 0, 0], [6, 0, 0], [7, 0, 0]]);
});

test("the browser's caret is corrected out of framing characters, line breaks and citations", async () => {
  await load(page, rich);
  await page.evaluate(() => editor.element.focus());
  // [selector, DOM offset set, expected span class and DOM offset after correction, model point]
  const cases = [
    ["[data-key]:nth-child(1) span.Emphasis", 0, ["Emphasis", 1], [0, 1, 0]],
    ["[data-key]:nth-child(1) span.Emphasis", 4, ["Emphasis", 3], [0, 1, 2]],
    ["[data-key]:nth-child(3) span.Plain", 0, ["Plain", 1], [2, 0, 0]],
    // A caret in a citation's text goes after the text, before the closing framing character.
    ["span.Citation", 5, ["Citation", 18], [4, 1, 0]],
    ["span.Citation", 1, ["Citation", 18], [4, 1, 0]],
    ["span.Break", 0, ["Plain", 4], [5, 0, 3]],
    ["span.Break", 1, ["Plain", 4], [5, 0, 3]],
    ["span.Break", 2, ["Plain", 1], [5, 2, 0]],
    ["span.Break", 3, ["Plain", 1], [5, 2, 0]],
  ];
  for (const [selector, offset, [cls, domOffset], point] of cases) {
    await page.evaluate(([selector, offset]) => {
      window.getSelection().collapse(document.querySelector(selector).firstChild, offset);
    }, [selector, offset]);
    await page.waitForFunction(([cls, domOffset]) => {
      const s = window.getSelection();
      return s.anchorNode.nodeType === 3 && s.anchorNode.parentNode.className === cls && s.anchorOffset === domOffset;
    }, [cls, domOffset]);
    const p = await page.evaluate(() => editor.getState().selection.focus.toJS());
    assert.deepEqual([p.block, p.span, p.offset], point, `${selector} ${offset}`);
  }

  // A selection that ends inside a citation is cut back to the citation's start.
  await page.evaluate(() => {
    const text = document.querySelector("[data-key]:nth-child(5) span.Plain").firstChild;
    window.getSelection().setBaseAndExtent(text, 2, document.querySelector("span.Citation").firstChild, 4);
  });
  await page.waitForFunction(() => window.getSelection().focusOffset === 1);
  const range = await page.evaluate(() => editor.getState().selection.toJS());
  assert.deepEqual([range.anchor, range.focus], [{ block: 4, span: 0, offset: 1 }, { block: 4, span: 1, offset: 0 }]);
});

test("a model selection outside the document is shown clamped into it", async () => {
  await load(page, 'Plain "abc"');
  const shown = await page.evaluate(() => {
    const state = editor.getState();
    editor.setState(state.set("selection", Range(Point(0, 0, 99), Point(5, 3, 1))));
    const s = window.getSelection();
    return [s.anchorNode.data, s.anchorOffset, s.focusNode.parentNode.parentNode.className, s.focusOffset];
  });
  assert.deepEqual(shown, [`${Z}abc${Z}`, 4, "Final Indent0", 1]);
});
