// What the writer saves, read back by the real Pandoc reader that opens documents
// ("markdown-smart"), must give back the same text and structure.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";

function pandocAvailable() {
  try {
    execFileSync("pandoc", ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}
const skip = pandocAvailable() ? false : "pandoc is not on PATH";

const BR = ["break", "\n"];
const RLM = "\u200f";
const span = (s) => (typeof s === "string" ? ["plain", s] : s);
const B = (kind, level, ...spans) => [kind, { level }, ...spans.map(span)];
const P = (...spans) => B("para", 0, ...spans);
const RTL = (block) => [block[0], { ...block[1], direction: "rtl" }, ...block.slice(2)];

const write = (blocks, options) => editorToMarkdown(JSON.stringify(["text", ...blocks]), JSON.stringify(options));
const read = (markdown) => JSON.parse(execFileSync("pandoc", ["--from", "markdown-smart", "--to", "json"], { input: markdown, encoding: "utf8" })).blocks;
const roundTrip = (blocks, options = {}) => {
  const markdown = write(blocks, options);
  return { markdown, blocks: read(markdown) };
};

// The text of inlines that are nothing but text, blanks and line breaks; null for anything else.
function plainText(inlines) {
  const pieces = [];
  for (const inline of inlines) {
    if (inline.t === "Str") pieces.push(inline.c);
    else if (inline.t === "Space" || inline.t === "SoftBreak") pieces.push(" ");
    else if (inline.t === "LineBreak") pieces.push("\n");
    else return null;
  }
  return pieces.join("");
}

const OPTION_SETS = [{}, { wrap: false }, { atx: true, referenceLinks: true, pipetables: false, backticks: true, mathSingleDollar: true }];

// Texts that Markdown would read as something else if written as they are.
const TRICKY = [
  "1. one", "2020. A year", "1.", "(1) first", "a) first", "iv. fourth", "B) second",
  "[x](y)", "![i](p)", "[x]: y", "[x]{.c}", "[^1]: note", "see [1] and [^2]",
  "- a", "+ b", "* c", "# h", "> q", "| a | b |", "---", "===", "- - -", "::: div", "~~~", "```",
  "  two leading blanks", "    four leading blanks", "\ttab first",
  "a_b (_c_) _d_ e_ __f__", "*x* **y** `z` $m$ $$n$$ ~s~ ^p^ <b> &amp; &#32; @cite \\ end\\",
  "<http://x.org> <a@b.org> <!-- c -->", "Table: caption", "x {.class}",
];

test("tricky texts come back as plain paragraphs with the same text", { skip }, () => {
  for (const options of OPTION_SETS) {
    for (const text of TRICKY) {
      for (const [where, blocks] of [["first", [P(text)]], ["after another", [P("before"), P(text)]]]) {
        const result = roundTrip(blocks, options);
        const label = `${JSON.stringify(text)} ${where} ${JSON.stringify(options)}\n${result.markdown}`;
        assert.equal(result.blocks.length, blocks.length, label);
        const last = result.blocks[result.blocks.length - 1];
        assert.equal(last.t, "Para", label);
        assert.equal(plainText(last.c), text, label);
      }
    }
  }
  // The title-block mark matters only at the very start of a document.
  const first = roundTrip([P("% Title"), P("% x")]);
  assert.deepEqual(first.blocks.map((b) => plainText(b.c)), ["% Title", "% x"]);
});

test("tricky texts inside list items, quotes and notes keep their structure", { skip }, () => {
  for (const text of TRICKY) {
    for (const options of OPTION_SETS.slice(0, 2)) {
      const result = roundTrip([B("bulleted", 0, "item"), B("bulleted", 1, text), B("quote", 0, text)], options);
      const label = `${JSON.stringify(text)} ${JSON.stringify(options)}\n${result.markdown}`;
      assert.deepEqual(result.blocks.map((b) => b.t), ["BulletList", "BlockQuote"], label);
      const inner = result.blocks[0].c[0][1];
      assert.equal(inner.t, "BulletList", label);
      assert.equal(plainText(inner.c[0][0].c), text, label);
      assert.equal(plainText(result.blocks[1].c[0].c), text, label);
    }
  }
});

test("wrapped lines never begin with a marker", { skip }, () => {
  const words = ["1.", "2020.", "-", "+", "*", "=", "==", "---", ":", "(1)", "a)", "iv."];
  for (const word of words) {
    // The word at every position against the end of the line, inside list items, where a marker
    // at a line start would open a nested list; in plain text and inside inline code.
    const texts = [];
    const blocks = [P("term")];
    for (let pad = 60; pad < 80; pad++) {
      const text = `${"x".repeat(pad)} ${word} y ${"z ".repeat(40)}tail`;
      texts.push(text);
      blocks.push(B("bulleted", 0, "a", BR, text), B("bulleted", 0, ["code", text]));
    }
    const result = roundTrip(blocks);
    const label = `${word}\n${result.markdown}`;
    assert.deepEqual(result.blocks.map((b) => b.t), ["Para", "BulletList"], label);
    const items = result.blocks[1].c;
    assert.equal(items.length, 2 * texts.length, label);
    texts.forEach((text, i) => {
      assert.equal(items[2 * i].length, 1, label);
      assert.equal(plainText(items[2 * i][0].c), `a\n${text}`, label);
      assert.deepEqual(items[2 * i + 1].map((b) => b.c.map((inline) => inline.t)), [["Code"]], label);
    });
  }
});

test("line breaks: in runs, at the start and at the end", { skip }, () => {
  const cases = [
    [["a", BR, BR, "b"], "a\n\nb"],
    [["a", BR], "a\n"],
    [["a", BR, BR], "a\n\n"],
    [[BR, "b"], "\nb"],
    [[BR], "\n"],
    [["a", BR, "  b"], "a\n  b"],
    [["a", BR, "1. b", BR, "- c", BR, "==="], "a\n1. b\n- c\n==="],
    [["a", BR, ": b", BR, "---"], "a\n: b\n---"],
  ];
  for (const options of OPTION_SETS.slice(0, 2)) {
    for (const [spans, text] of cases) {
      for (const kind of ["para", "bulleted"]) {
        const result = roundTrip([B(kind, 0, ...spans)], options);
        const label = `${JSON.stringify(spans)} ${kind}\n${result.markdown}`;
        assert.equal(result.blocks.length, 1, label);
        const para = kind === "para" ? result.blocks[0] : result.blocks[0].c[0][0];
        assert.equal(plainText(para.c), text, label);
      }
    }
  }
});

test("right-to-left blocks keep their kind and start with the mark", { skip }, () => {
  const cases = [
    [[RTL(P("a ".repeat(60) + "b"))], "Para"],
    [[RTL(B("bulleted", 0, "a ".repeat(60) + "b"))], "BulletList"],
    [[RTL(B("numbered", 0, "a"))], "OrderedList"],
    [[RTL(B("quote", 0, "a"))], "BlockQuote"],
    [[RTL(B("heading", -6, "a"))], "Header"],
    [[RTL(B("heading", -3, "a"))], "Header"],
    [[P("term"), RTL(B("definition", 0, "a"))], "DefinitionList"],
    [[RTL(B("verbatim", 0, "a", BR, "b"))], "CodeBlock"],
  ];
  for (const options of OPTION_SETS) {
    for (const [blocks, kind] of cases) {
      const result = roundTrip(blocks, options);
      const label = `${kind} ${JSON.stringify(options)}\n${result.markdown}`;
      assert.equal(result.blocks.length, 1, label);
      assert.equal(result.blocks[0].t, kind, label);
      assert.ok(JSON.stringify(result.blocks[0]).includes(`"${RLM}a`), label);
    }
  }
});

test("tables: a line break in a cell keeps the row whole", { skip }, () => {
  for (const pipetables of [true, false]) {
    const result = roundTrip([B("row", 1, "a", BR, "b"), B("col", 2, "c"), B("row", 1, "d"), B("col", 2, "e")], { pipetables });
    const label = result.markdown;
    assert.equal(result.blocks.length, 1, label);
    const [, , , head, bodies] = result.blocks[0].c;
    const rows = [...head[1], ...bodies.flatMap((body) => body[3])];
    assert.equal(rows.length, 2, label);
    const cells = rows.map((row) => row[1].map((cell) => JSON.stringify(cell[4])));
    assert.ok(cells[0][0].includes('"<br>"') && cells[0][0].includes('"b"'), label);
    assert.ok(cells[1][1].includes('"e"'), label);
  }
  // A paragraph beside a table that starts like a caption stays a paragraph.
  const captioned = roundTrip([P("Table: one"), B("row", 1, "a"), B("row", 1, "b"), P(": two")]);
  assert.deepEqual(captioned.blocks.map((b) => b.t), ["Para", "Table", "Para"], captioned.markdown);
  assert.deepEqual(captioned.blocks[1].c[1], [null, []], captioned.markdown);
});

test("code blocks: inner fences and several classes", { skip }, () => {
  for (const backticks of [false, true]) {
    const lines = ["```", "~".repeat(90), "````", "~~~"];
    const code = ["verbatim", { level: 0, classes: ["a", "b"] }, ...lines.flatMap((l, i) => (i ? [BR, span(l)] : [span(l)]))];
    const result = roundTrip([code, P("after")], { backticks });
    assert.equal(result.blocks.length, 2, result.markdown);
    assert.equal(result.blocks[0].t, "CodeBlock", result.markdown);
    assert.deepEqual(result.blocks[0].c[0][1], ["a", "b"], result.markdown);
    assert.equal(result.blocks[0].c[1], lines.join("\n"), result.markdown);
  }
  const longClass = roundTrip([["verbatim", { level: 0, classes: ["c".repeat(79)] }, span("x")]]);
  assert.equal(longClass.blocks[0].t, "CodeBlock", longClass.markdown);
});

test("links: extra text in a link block and numbers already in use", { skip }, () => {
  const linkOf = (inlines) => inlines.find((i) => i.t === "Link");
  const extra = roundTrip([P(["linktext", "a"], ["linkref", "1"]), B("link", 0, ["linkref", "1"], ["url", "http://u.org"], "more text")]);
  assert.equal(linkOf(extra.blocks[0].c).c[2][0], "http://u.org", extra.markdown);
  assert.equal(plainText(extra.blocks[1].c), "more text", extra.markdown);

  const reused = roundTrip(
    [P(["linktext", "a"], ["linkref", "1"]), B("link", 0, ["linkref", "1"], ["url", "http://one.org"]), P(["linktext", "b"], ["url", "http://two.org"])],
    { referenceLinks: true },
  );
  const targets = reused.blocks.map((b) => linkOf(b.c)).filter(Boolean).map((l) => l.c[2][0]);
  assert.deepEqual(targets, ["http://one.org", "http://two.org"], reused.markdown);
});

test("a paragraph that starts with a reference and a colon is no definition", { skip }, () => {
  const note = B("note", 0, ["noteref", "1"], "the note");
  for (const options of OPTION_SETS.slice(0, 2)) {
    const start = roundTrip([P(["noteref", "1"], ": x"), note], options);
    assert.deepEqual(start.blocks.map((b) => b.t), ["Para"], start.markdown);
    assert.deepEqual(start.blocks[0].c.map((i) => i.t), ["Note", "Str", "Space", "Str"], start.markdown);
  }
});

test("emphasis with blanks at its ends, and an empty formula", { skip }, () => {
  const result = roundTrip([P("x", ["emph", " a "], "b", ["strong", "c "], "d")]);
  assert.deepEqual(result.blocks[0].c.map((i) => i.t), ["Str", "Space", "Emph", "Space", "Str", "Strong", "Space", "Str"], result.markdown);
  const formula = roundTrip([B("formula", 0)]);
  assert.equal(formula.blocks[0].c[0].t, "Math", formula.markdown);
});

test("a list item after an image's caption is a list item, not a code block", { skip }, () => {
  const image = (level) => B("image", level, ["url", "i.png"]);
  const cases = [
    [[image(0), B("definition", 0, "cap"), B("bulleted", 1, "b"), P("after")], ["Para", "BulletList", "Para"]],
    [[image(0), B("definition", 0, "cap"), B("numbered", 1, "b"), B("bulleted", 2, "c")], ["Para", "OrderedList"]],
    [[B("bulleted", 0, "a"), image(1), B("definition", 1, "cap"), B("bulleted", 2, "b")], ["BulletList"]],
  ];
  for (const options of OPTION_SETS) {
    for (const [blocks, kinds] of cases) {
      const result = roundTrip(blocks, options);
      assert.deepEqual(result.blocks.map((b) => b.t), kinds, result.markdown);
      assert.ok(!JSON.stringify(result.blocks).includes("CodeBlock"), result.markdown);
      assert.ok(JSON.stringify(result.blocks).includes('"cap"'), result.markdown);
    }
  }
});

// The words of a Pandoc tree, notes included, in order.
function words(tree) {
  const found = [];
  const walk = (node) => {
    if (Array.isArray(node)) node.forEach(walk);
    else if (node !== null && typeof node === "object") {
      if (node.t === "Str") found.push(node.c);
      else walk(node.c);
    }
  };
  walk(tree);
  return found;
}

test("a note that nothing refers to keeps its text", { skip }, () => {
  const note = (level, ...spans) => B("note", level, ["noteref", "1"], ...spans);
  const cases = [
    [[P("text"), note(0, "body")], ["text", "body"]],
    [[P("text"), B("note", 0, "body")], ["text", "body"]],
    [[B("bulleted", 0, "item"), note(1, "body"), B("para", 2, "more"), B("bulleted", 0, "next")], ["item", "body", "more", "next"]],
    // One note referred to, one not: the first stays a note.
    [[P("a", ["noteref", "1"]), note(0, "n"), B("note", 0, ["noteref", "2"], "m")], ["a", "n", "m"]],
  ];
  for (const options of OPTION_SETS) {
    for (const [blocks, expected] of cases) {
      const result = roundTrip(blocks, options);
      assert.deepEqual(words(result.blocks), expected, result.markdown);
    }
  }
  assert.equal(read(write([P("a", ["noteref", "1"]), note(0, "n")]))[0].c[1].t, "Note");
});
