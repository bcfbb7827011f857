// Random editing: small documents holding every block kind and every span kind, random selections
// and random editing commands (typing, Enter, Shift+Enter, the four deletions, the six movements,
// the word styles, the paragraph styles, the table commands, indentation, Tab, the paragraph moves,
// footnotes, links, citations and images), with checkInvariants and equally wide table rows after
// every step. Seeded and bounded, so every run is the same; a seed that once failed is kept as a row
// of the tables in deletion.test.js, typing.test.js or movement.test.js.
//
// Besides the model's invariants, every step must leave the caret where the screen can show it
// (never inside a line break, a citation's text or a link's hidden address), must never split a
// surrogate pair, and a movement must never change the blocks.
//
// The Markdown writer's demand on reference links (a link-definition note holds exactly one
// address after its label) is not checked here: ordinary editing of such a note (deleting its
// address, a line break in it, joining it with its neighbour) gives it other content. What is
// checked is that the document can still be saved: the writer accepts whatever editing leaves.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Block, Immutable, Point, Range, Span, State } from "../../page/src/model.js";
import { normalizeSpans } from "../../page/src/operations.js";
import {
  deleteBackwardImpl,
  deleteForwardImpl,
  deleteWordBackwardImpl,
  deleteWordForwardImpl,
  removeAndJoin,
} from "../../page/src/deletion.js";
import { insertLineBreakKeyImpl, insertNewlineKeyImpl, shouldInsertTextImpl } from "../../page/src/typing.js";
import {
  moveBackwardImpl,
  moveDownImpl,
  moveForwardImpl,
  moveToBeginningOfParagraphImpl,
  moveToEndOfParagraphImpl,
  moveUpImpl,
} from "../../page/src/movement.js";
import { styleWordPlainImpl, styleWordReferenceImpl, switchSpanType } from "../../page/src/wordStyles.js";
import { setDirectionImpl, insertAuthorImpl, insertTitleImpl, styleHeadingImpl, styleParagraphImpl, styleParagraphPlainImpl } from "../../page/src/paragraphs.js";
import {
  insertTableColumnBackward,
  insertTableColumnForward,
  insertTableImpl,
  insertTableRowAbove,
  insertTableRowBelow,
  removeTableColumnFunc,
  removeTableRowFunc,
} from "../../page/src/tables.js";
import {
  indentParagraphImpl,
  insertBacktabImpl,
  insertTabImpl,
  shiftParagraphDownImpl,
  shiftParagraphLeftImpl,
  shiftParagraphRightImpl,
  shiftParagraphUpImpl,
  unindentParagraphImpl,
} from "../../page/src/indentation.js";
import { getSelectedBlocks, getTableRows } from "../../page/src/operations.js";
import {
  followTargetImpl,
  insertCitationImpl,
  insertFootnoteImpl,
  insertHyperlinkImpl,
  insertImageImpl,
  setSelectedCitationImpl,
} from "../../page/src/references.js";
import { linkTargetJson } from "../../page/src/links.js";
import { print } from "./fixture.js";
import { getTextJsonImpl } from "../../page/src/document.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { checkInvariants } from "./invariants.js";

const SEEDS = 1000;
const STEPS = 40;

// mulberry32
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const words = ["a", "ab", "word", "two words", " lead", "trail ", "x  y", "\ud83d\ude00", "e\u0301", "\ud83d\udc4d\ud83c\udffd ok", "1"];

function makeDocument(rnd) {
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const text = () => pick(words);
  let labels = 0;
  const inline = () => {
    const spans = [];
    const count = 1 + Math.floor(rnd() * 5);
    for (let i = 0; i < count; i++) {
      switch (Math.floor(rnd() * 11)) {
        case 0: spans.push(Span.Emphasis(text())); break;
        case 1: spans.push(Span.Strong(text())); break;
        case 2: spans.push(Span.Code(text())); break;
        case 3: spans.push(Span.Math("x^2")); break;
        case 4: spans.push(Span.Citation("doe99", rnd() < 0.5 ? null : { prefix: "see", suffix: "", mode: "NormalCitation" })); break;
        case 5: spans.push(Span.Url("http://example.com")); break;
        case 6: spans.push(Span.NoteRef(String(++labels))); break;
        case 7: spans.push(Span.LinkText(text()), Span.Url("http://example.org/x")); break;
        case 8: spans.push(Span.Break()); break;
        case 9: spans.push(Span.Plain("")); break;
        default: spans.push(Span.Plain(text()));
      }
    }
    return settle(spans);
  };
  const verbatim = () => {
    const spans = [Span.Plain(text())];
    if (rnd() < 0.6) spans.push(Span.Break(), Span.Plain(rnd() < 0.3 ? "" : text()));
    return settle(spans);
  };
  const makers = [
    () => Block.Title(0, inline()),
    () => Block.Author(0, inline()),
    () => Block.Heading(Math.floor(rnd() * 6), inline()),
    () => Block.Plain(Math.floor(rnd() * 3), rnd() < 0.2 ? undefined : inline(), rnd() < 0.2),
    () => Block.Bulleted(1 + Math.floor(rnd() * 3), inline()),
    () => Block.Numbered(1 + Math.floor(rnd() * 3), inline()),
    () => Block.Definition(1, inline()),
    () => Block.Quotation(1 + Math.floor(rnd() * 2), inline()),
    () => Block.Code(0, verbatim()),
    () => Block.Formula(0, verbatim()),
    () => Block.RawTex(0, verbatim()),
    () => Block.Yaml(0, [Span.Plain("a: 1")]),
    () => Block.Note(1, settle([Span.NoteRef(String(++labels)), ...inline().toArray()])),
    () => Block.Image(0, [Span.Url("pic.png")]),
    () => {
      const label = "r" + ++labels;
      blocks.push(Block.Plain(0, settle([Span.Plain(text()), Span.LinkText(text()), Span.NoteRef(label), Span.Plain(text())])));
      return Block.Note(1, [Span.NoteRef(label), Span.Url("http://example.net/" + label)]);
    },
    () => "table",
    () => Block.Plain(0),
  ];
  const blocks = [];
  const count = 2 + Math.floor(rnd() * 6);
  for (let i = 0; i < count; i++) {
    const made = pick(makers)();
    if (made !== "table") {
      blocks.push(made);
      continue;
    }
    // Tables that touch are one table, whose rows must be equally wide.
    if (blocks.length > 0 && ["Row", "Cell"].includes(blocks[blocks.length - 1].Type)) blocks.push(Block.Plain(0));
    const width = 1 + Math.floor(rnd() * 3);
    const rows = 1 + Math.floor(rnd() * 3);
    for (let r = 0; r < rows; r++) {
      for (let c = 0; c < width; c++) {
        const spans = rnd() < 0.3 ? undefined : inline();
        blocks.push(c === 0 ? Block.Row(0, spans) : Block.Cell(0, spans));
      }
    }
  }
  blocks.push(Block.Final());
  return State(blocks);
}

// Normal form with line breaks kept apart, for the generated documents.
function settle(spans) {
  const out = [];
  for (const span of normalizeSpans(Immutable.List(spans))) {
    if (span.Type === "Break" && (out.length === 0 || out[out.length - 1].Type === "Break")) out.push(Span.Plain(""));
    out.push(span);
  }
  if (out.length === 0 || out[out.length - 1].Type === "Break") out.push(Span.Plain(""));
  return normalizeSpans(Immutable.List(out));
}

// A point where the browser can put the caret: at a character boundary of a span, off line
// breaks, at offset 0 of a citation, never in a link's hidden address, (b, 0, 0) in an image.
function randomPoint(rnd, blocks) {
  const b = Math.floor(rnd() * blocks.size);
  const block = blocks.get(b);
  if (block.Type === "Image") return Point(b, 0, 0);
  const spans = block.Spans;
  let s = Math.floor(rnd() * spans.size);
  let span = spans.get(s);
  if (span.Type === "Url" && s > 0 && spans.get(s - 1).Type === "LinkText") {
    s--;
    span = spans.get(s);
  }
  if (span.Type === "Break") return Point(b, s + 1, 0);
  if (span.Type === "Citation") return Point(b, s, 0);
  const boundaries = [0];
  const text = span.Text;
  for (let i = 1; i <= text.length; i++) {
    const code = text.charCodeAt(i);
    if (!(code >= 0xdc00 && code <= 0xdfff)) boundaries.push(i);
  }
  return Point(b, s, boundaries[Math.floor(rnd() * boundaries.length)]);
}

function randomSelection(rnd, blocks) {
  const anchor = randomPoint(rnd, blocks);
  return rnd() < 0.6 ? Range(anchor) : Range(anchor, randomPoint(rnd, blocks));
}

// The browser's insertion of typed text at the caret.
function typeText(state, text) {
  const caret = state.selection.focus;
  const span = state.blocks.get(caret.block).Spans.get(caret.span);
  const blocks = state.blocks.setIn([caret.block, "Spans", caret.span], span.set("Text", span.Text.slice(0, caret.offset) + text + span.Text.slice(caret.offset)));
  return state.set("blocks", blocks).set("selection", Range(Point(caret.block, caret.span, caret.offset + text.length)));
}

const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?:^|[^\ud800-\udbff])[\udc00-\udfff]/;

// Where the screen can show a caret: not in a line break, not inside a citation's text, not in a
// link's hidden address.
function checkCaret(state) {
  const selection = state.selection;
  if (!selection.collapsed) return;
  const caret = selection.focus;
  const spans = state.blocks.get(caret.block).Spans;
  const span = spans.get(caret.span);
  assert.notEqual(span.Type, "Break", "the caret is in a line break");
  if (span.Type === "Citation") assert.equal(caret.offset, 0, "the caret is inside a citation");
  const hidden = span.Type === "Url" && caret.span > 0 && spans.get(caret.span - 1).Type === "LinkText";
  assert.ok(!hidden, "the caret is in a link's hidden address");
}

const commands = [
  ["type", (state) => {
    const prepared = shouldInsertTextImpl(state);
    const caret = prepared.selection.focus;
    assert.ok(prepared.selection.collapsed, "type: the prepared selection is not a caret");
    const block = prepared.blocks.get(caret.block);
    const span = block.Spans.get(caret.span);
    assert.ok(block.Type !== "Final" && block.Type !== "Image", `type: the caret is in a ${block.Type} block`);
    assert.ok(span.Type !== "Citation" && span.Type !== "Break", `type: the text would go into a ${span.Type} span`);
    return typeText(prepared, "z");
  }],
  ["insertNewline", insertNewlineKeyImpl],
  ["insertLineBreak", insertLineBreakKeyImpl],
  ["deleteBackward", deleteBackwardImpl],
  ["deleteForward", deleteForwardImpl],
  ["deleteWordBackward", deleteWordBackwardImpl],
  ["deleteWordForward", deleteWordForwardImpl],
  ["removeAndJoin", (state) => (state.selection.collapsed ? state : removeAndJoin(state))],
  ["moveBackward", moveBackwardImpl],
  ["moveForward", moveForwardImpl],
  ["moveUp", moveUpImpl],
  ["moveDown", moveDownImpl],
  ["moveToBeginningOfParagraph", moveToBeginningOfParagraphImpl],
  ["moveToEndOfParagraph", moveToEndOfParagraphImpl],
  ["styleWordEmphasis", (state) => switchSpanType(state, "Emphasis")],
  ["styleWordStrong", (state) => switchSpanType(state, "Strong")],
  ["styleWordCode", (state) => switchSpanType(state, "Code")],
  ["styleWordMath", (state) => switchSpanType(state, "Math")],
  ["styleWordTex", (state) => switchSpanType(state, "RawTex")],
  ["styleWordLink", (state) => switchSpanType(state, "LinkText")],
  ["styleWordUrl", (state) => switchSpanType(state, "Url")],
  ["styleWordReference", styleWordReferenceImpl],
  ["styleWordPlain", styleWordPlainImpl],
  ...["Bulleted", "Numbered", "Code", "Formula", "RawTex", "Quotation", "Note", "Image"].map((kind) => [
    "styleParagraph" + kind,
    (state) => styleParagraphImpl(state, kind),
  ]),
  ["styleParagraphHeading", (state) => styleHeadingImpl(state, 1)],
  ["styleParagraphPlain", styleParagraphPlainImpl],
  ["setRTL", (state) => setDirectionImpl(state, true)],
  ["insertTitle", insertTitleImpl],
  ["insertAuthor", insertAuthorImpl],
  ["insertTable", insertTableImpl],
  ...[
    ["insertTableRowBefore", insertTableRowAbove, "start"],
    ["insertTableRowAfter", insertTableRowBelow, "end"],
    ["insertTableColumnBefore", insertTableColumnBackward, "end"],
    ["insertTableColumnAfter", insertTableColumnForward, "end"],
    ["removeTableRow", removeTableRowFunc, "start"],
    ["removeTableColumn", removeTableColumnFunc, "start"],
  ].map(([name, op, end]) => [name, (state) => op(state, getSelectedBlocks(state.selection)[end])]),
  ["indentParagraph", indentParagraphImpl],
  ["unindentParagraph", unindentParagraphImpl],
  ["insertTab", insertTabImpl],
  ["insertBacktab", insertBacktabImpl],
  ["shiftParagraphUp", shiftParagraphUpImpl],
  ["shiftParagraphDown", shiftParagraphDownImpl],
  ["shiftParagraphLeft", shiftParagraphLeftImpl],
  ["shiftParagraphRight", shiftParagraphRightImpl],
  ["insertFootnote", insertFootnoteImpl],
  ["followTarget", (state) => followTargetImpl(state, linkTargetJson(state))],
  ["insertHyperlink", (state) => insertHyperlinkImpl(state, "t", "http://example.com/t")],
  ["insertHyperlink address", (state) => insertHyperlinkImpl(state, "", "http://example.com/a")],
  ["insertHyperlink title", (state) => insertHyperlinkImpl(state, "title", "")],
  ["insertCitation", (state) => insertCitationImpl(state, JSON.stringify({ key: "roe01", prefix: "", suffix: "", mode: "AuthorInText" }))],
  ["setSelectedCitation", (state) => setSelectedCitationImpl(state, JSON.stringify({ key: "k2", prefix: "see", suffix: "", mode: "NormalCitation" }))],
  ["insertImage", (state) => insertImageImpl(state, "pic.png")],
];

// Every table of the document has rows of one width.
function checkTableWidths(state) {
  const blocks = state.blocks;
  for (let b = 0; b < blocks.size; b++) {
    if (!["Row", "Cell"].includes(blocks.get(b).Type)) continue;
    const rows = getTableRows(state, b);
    const widths = new Set(rows.map((r) => r.end - r.start + 1));
    assert.equal(widths.size, 1, "the rows of a table differ in width");
    b = rows[rows.length - 1].end;
  }
}

test("random editing keeps every invariant", () => {
  let steps = 0;
  for (let seed = 1; seed <= SEEDS; seed++) {
    const rnd = random(seed);
    let state = makeDocument(rnd);
    checkInvariants(state);
    assert.ok(state.blocks.size <= 40);
    state = state.set("selection", randomSelection(rnd, state.blocks));
    for (let step = 0; step < STEPS; step++) {
      const [name, impl] = commands[Math.floor(rnd() * commands.length)];
      const before = state;
      const where = () => `seed ${seed} step ${step} ${name} on ${print(before)}`;
      let next;
      try {
        next = impl(state);
        if (next === null) {
          assert.ok(name.startsWith("move"), "null");
          next = state;
        }
        if (name.startsWith("move")) assert.equal(next.blocks, state.blocks, "a movement changed the blocks");
        checkInvariants(next, { skip: ["writer"] });
        checkCaret(next);
        checkTableWidths(next);
        if (next.blocks !== state.blocks) editorToMarkdown(getTextJsonImpl(next), "{}");
        next.blocks.forEach((block) => block.Spans.forEach((span) => {
          if (loneSurrogate.test(span.Text)) assert.fail(`a split surrogate pair in ${print(next)}`);
        }));
      } catch (e) {
        assert.fail(`${where()}\n${e.message}`);
      }
      state = rnd() < 0.3 ? next.set("selection", randomSelection(rnd, next.blocks)) : next;
      steps++;
    }
  }
  assert.equal(steps, SEEDS * STEPS);
});
