// Typing (the preparation before the browser inserts text), Enter and Shift+Enter, as one-line
// cases in the fixture notation: before, expected after. "same" means nothing happens (the very
// same state comes back); "caret: …" means only the caret moves (the block list stays the same
// object). checkInvariants runs after every case, and typed cases also check that the browser's
// insertion at the prepared caret keeps the document sound.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  insertLineBreakImpl,
  insertLineBreakKeyImpl,
  insertNewlineImpl,
  insertNewlineKeyImpl,
  shouldInsertTextImpl,
  typingApi,
} from "../../page/src/typing.js";
import { Point, Range } from "../../page/src/model.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { checkEdits as check, makePage as makePageOver } from "./page-harness.js";

// What the browser does after the preparation: the text goes into the span under the caret, and
// the caret after it.
function typeAt(state, text) {
  const caret = state.selection.focus;
  const span = state.blocks.get(caret.block).Spans.get(caret.span);
  const blocks = state.blocks.setIn([caret.block, "Spans", caret.span], span.set("Text", span.Text.slice(0, caret.offset) + text + span.Text.slice(caret.offset)));
  return state.set("blocks", blocks).set("selection", Range(Point(caret.block, caret.span, caret.offset + text.length)));
}

test("shouldInsertText prepares the caret for typed text", () => {
  check(shouldInsertTextImpl, [
    ['Plain "a|b"', "same"],
    ['Plain "ab" em"|c"', "same"],
    // An image: a new paragraph above it.
    ['Image url"|x.png"', 'Plain "|" / Image url"x.png"'],
    // A citation: the text goes after it, into a new plain span when none can take it.
    ['Plain "a" cite"|k"', 'Plain "a" cite"k" "|"'],
    ['Plain "a" cite"|k" cite"m"', 'Plain "a" cite"k" "|" cite"m"'],
    ['Plain "a" cite"|k" br "b"', 'Plain "a" cite"k" "|" br "b"'],
    ['Plain "a" cite"|k" "b"', 'caret: Plain "a" cite"k" "|b"'],
    // The Final block: a new paragraph before it.
    ['Final "|"', 'Plain "|"'],
    ['Plain "x" / Final "|"', 'Plain "x" / Plain "|"'],
    // A selection is replaced; the text takes the kind of the span where the selection began.
    ['Plain strong"^bold|" " c"', 'Plain strong"|" " c"'],
    ['Plain "a^b" em"c|d"', 'Plain "a|" em"d"'],
    ['Plain "a" em"b^c" "d|e"', 'Plain "a" em"b|" "e"'],
    ['Plain "ab" em"^cd" "e|f"', 'Plain "ab" em"|" "f"'],
    ['Heading "a^b" / Plain "c" em"d|e"', 'Heading "a|" em"e"'],
    ['Plain "a^b" / Final "|"', 'Plain "a|"'],
    // Never a citation key, an image source or a line break.
    ['Plain "a" cite"^k" "b|c"', 'Plain "a|bc"'],
    ['Plain "a" cite"k" "^b|"', 'Plain "a" cite"k" "|"'],
    ['Image url"^x.png" / Plain "a|b"', 'Plain "|ab"'],
    ['Image url"^x.png" / Image url"|y.png"', 'Plain "|" / Image url"y.png"'],
    ['Plain "a" br "^b|"', 'Plain "a" br "|"'],
    // Nor styled text in a verbatim block.
    ['Plain em"^a" / Code "|b"', 'Code "|b"'],
    // At the end of a note reference the text goes after it, never into its label.
    ['Plain "a" ref"1|"', 'Plain "a" ref"1" "|"'],
    ['Heading "a" ref"1|"', 'Heading "a" ref"1" "|"'],
    ['Bulleted "a" ref"1|"', 'Bulleted "a" ref"1" "|"'],
    ['Plain "a" ref"1|" " b"', 'caret: Plain "a" ref"1" "| b"'],
    ['Plain "a" ref"1|" em"b"', 'caret: Plain "a" ref"1" em"|b"'],
    ['Plain "a" ref"1|" ref"2"', 'Plain "a" ref"1" "|" ref"2"'],
    ['Plain "a" ref"1|" br "b"', 'Plain "a" ref"1" "|" br "b"'],
    ['Plain "a" ref"1|" cite"k"', 'Plain "a" ref"1" "|" cite"k"'],
    ['Plain "a" ref"1|" url"http://x.org"', 'Plain "a" ref"1" "|" url"http://x.org"'],
    ['Plain "a" link"text" ref"1|"', 'Plain "a" link"text" ref"1" "|"'],
    // At its start the text goes before it.
    ['Plain ref"|1" "a"', 'Plain "|" ref"1" "a"'],
    ['Plain "a" br ref"|1"', 'Plain "a" br "|" ref"1"'],
    ['Plain "a" ref"|1"', 'caret: Plain "a|" ref"1"'],
    ['Plain ref"1" ref"|2"', 'Plain ref"1" "|" ref"2"'],
    ['Plain link"text" ref"|1"', 'caret: Plain link"text|" ref"1"'],
    // At a note's own label, into the note's text.
    ['Note ref"1|" "text"', 'caret: Note ref"1" "|text"'],
    ['Note ref"|1" "text"', 'caret: Note ref"1" "|text"'],
    ['Note ref"1|"', 'Note ref"1" "|"'],
    ['Note ref"|1" br "b"', 'Note ref"1" "|" br "b"'],
    // Inside a label, or into an empty one, the text is the label's.
    ['Plain "a" ref"1|2"', "same"],
    ['Plain "a" ref"|"', "same"],
    // Typed over a selected label, the text is the new label; over text after the label, text.
    ['Plain "a" ref"^12|"', 'Plain "a" ref"|"'],
    ['Plain "a" ref"1^2|"', 'Plain "a" ref"1|"'],
    ['Note ref"^1|" "t"', 'Note ref"|" "t"'],
    ['Plain "a" ref"1^" "bc|"', 'Plain "a" ref"1" "|"'],
    ['Plain "a" ref"1^" em"bc|" "d"', 'Plain "a" ref"1" "|d"'],
    ['Plain "a" ref"1" "^bc|"', 'Plain "a" ref"1" "|"'],
  ], "shouldInsertText");
  // Where text typed into a label ended, typing goes on in the label (a new label being typed);
  // the label's start still leads before it.
  check((state) => shouldInsertTextImpl(state, true), [
    ['Plain "a" ref"n|"', "same"],
    ['Note ref"n|" "t"', "same"],
    ['Plain "a" cite"|k"', 'Plain "a" cite"k" "|"'],
    ['Plain ref"|1" "a"', 'Plain "|" ref"1" "a"'],
  ], "shouldInsertText where typing left off");

  // The browser's insertion at the prepared caret.
  const typed = [
    ['Final "|"', 'Plain "x|"'],
    ['Plain "p" / Final "|"', 'Plain "p" / Plain "x|"'],
    ['Image url"|x.png"', 'Plain "x|" / Image url"x.png"'],
    ['Plain "a" cite"|k"', 'Plain "a" cite"k" "x|"'],
    ['Plain "a" cite"|k" br "b"', 'Plain "a" cite"k" "x|" br "b"'],
    ['Plain strong"^bold|" " c"', 'Plain strong"x|" " c"'],
    ['Plain "a" ref"1|"', 'Plain "a" ref"1" "x|"'],
    ['Plain ref"|1"', 'Plain "x|" ref"1"'],
    ['Note ref"1|" "t"', 'Note ref"1" "x|t"'],
    ['Plain "a" ref"^1|"', 'Plain "a" ref"x|"'],
    // Over a selection that cuts a link: the rest of the link's text keeps its address and takes
    // the text; a link wholly selected goes with its address, and the text is plain; a selection
    // from a link's start into its text leaves the text a link.
    ['Plain "x " link"li^nk" url"http://a.b" " y|"', 'Plain "x " link"lix|" url"http://a.b"'],
    ['Plain "x " link"li^nk" url"http://a.b" " y" / Plain "a|b"', 'Plain "x " link"lix|" url"http://a.b" "b"'],
    ['Plain "x " link"^link" url"http://a.b" " y|"', 'Plain "x x|"'],
    ['Plain em"x " link"^link" url"http://a.b" " y|"', 'Plain em"x " "x|"'],
    ['Plain "Start ^see " link"link|" url"http://a.b"', 'Plain "Start x|"'],
    ['Plain "x " link"^li|nk" url"http://a.b"', 'Plain "x " link"x|nk" url"http://a.b"'],
    ['Plain "x " link"li^nk|" url"http://a.b" " y"', 'Plain "x " link"lix|" url"http://a.b" " y"'],
  ];
  for (const [before, expected] of typed) {
    const after = typeAt(shouldInsertTextImpl(parse(before)), "x");
    checkInvariants(after);
    assert.equal(print(after), expected, before);
  }
});

test("insertNewline (Enter)", () => {
  check(insertNewlineKeyImpl, [
    // At the end of a block: the next block's kind follows the block's kind.
    ['Bulleted2 "a|"', 'Bulleted2 "a" / Bulleted2 "|"'],
    ['Numbered "a|"', 'Numbered "a" / Numbered "|"'],
    ['Heading2 "a|"', 'Heading2 "a" / Plain "|"'],
    ['Plain3 "a|"', 'Plain3 "a" / Plain3 "|"'],
    ['Quotation2 "a|"', 'Quotation2 "a" / Plain "|"'],
    ['Plain rtl "a|"', 'Plain rtl "a" / Plain rtl "|"'],
    ['Plain "a" cite"|k"', 'Plain "a" cite"k" / Plain "|"'],
    // An empty list item ends the list: it becomes a plain paragraph, nothing is added.
    ['Bulleted2 "|"', 'Plain "|"'],
    ['Numbered3 rtl "|"', 'Plain rtl "|"'],
    // At the start of a non-empty block: an empty block before it.
    ['Heading "|Title"', 'Plain / Heading "|Title"'],
    ['Numbered2 "|a"', 'Numbered2 / Numbered2 "|a"'],
    ['Plain rtl "|a"', 'Plain / Plain rtl "|a"'],
    // Anywhere else the block is split; the new block has no attributes.
    ['Heading1 rtl "ab|cd"', 'Heading1 rtl "ab" / Heading1 rtl "|cd"'],
    ['Plain "a" em"b|c" "d"', 'Plain "a" em"b" / Plain em"|c" "d"'],
    ['Plain "ab|" em"cd"', 'Plain "ab" / Plain em"|cd"'],
    ['Plain "a" br "|b"', 'Plain "a" br "" / Plain "|b"'],
    ['Plain "a|" br "b"', 'Plain "a" / Plain "|" br "b"'],
    // A note keeps its label; the rest becomes a further paragraph of the note.
    ['Note ref"1" "ab|cd"', 'Note ref"1" "ab" / Plain1 "|cd"'],
    ['Note ref"1|2" "ab"', 'Note ref"12" / Plain1 "|ab"'],
    // So does a note reference: the new paragraph starts after it.
    ['Plain "a" ref"1|2" "b"', 'Plain "a" ref"12" / Plain "|b"'],
    ['Plain "a" ref"1|2"', 'Plain "a" ref"12" / Plain "|"'],
    ['Plain ref"|12" "b"', 'Plain / Plain ref"|12" "b"'],
    ['Plain "a" ref"|12" "b"', 'Plain "a" / Plain ref"|12" "b"'],
    // A link is never split: the new paragraph starts after it.
    ['Plain "a" link"li|nk" url"u" "b"', 'Plain "a" link"link" url"u" / Plain "|b"'],
    ['Plain "a" link"link|" url"u"', 'Plain "a" link"link" url"u" / Plain "|"'],
    ['Plain "a" link"|link" url"u"', 'Plain "a" / Plain link"|link" url"u"'],
    // A selection is removed first.
    ['Plain "a^bc|d"', 'Plain "a" / Plain "|d"'],
    ['Plain "a^b" / Plain "c|"', 'Plain "a" / Plain "|"'],
    // Verbatim blocks get a line break; an image a paragraph after it.
    ['Code "ab|cd"', 'Code "ab" br "|cd"'],
    ['Code .hs "ab|"', 'Code .hs "ab" br "|"'],
    ['Image url"|x.png"', 'Image url"x.png" / Plain "|"'],
    // Tables: only at the very start of a table, a paragraph above it.
    ['Row "|a" / Cell "b"', 'Plain / Row "|a" / Cell "b"'],
    ['Plain "p" / Row "|a" / Cell "b"', 'Plain "p" / Plain / Row "|a" / Cell "b"'],
    ['Row "a|b" / Cell "c"', "same"],
    ['Row "a" / Cell "|b"', "same"],
    ['Row "a" / Cell "b" / Row "|c" / Cell "d"', "same"],
    ['Row "a^b" / Cell "c|"', "same"],
    // The Final block: an empty paragraph before it, the caret stays in it.
    ['Final "|"', 'Plain / Final "|"'],
    ['Plain "a" / Final "|"', 'Plain "a" / Plain / Final "|"'],
  ], "insertNewline");
  // The new-paragraph operation itself leaves tables and images alone.
  check(insertNewlineImpl, [['Row "a|b" / Cell "c"', "same"], ['Image url"|x.png"', "same"]], "insertNewlineImpl");
});

test("insertLineBreak (Shift+Enter)", () => {
  check(insertLineBreakKeyImpl, [
    ['Plain "ab|cd"', 'Plain "ab" br "|cd"'],
    ['Plain "|a"', 'Plain "" br "|a"'],
    ['Plain "a|"', 'Plain "a" br "|"'],
    ['Plain "|"', 'Plain "" br "|"'],
    ['Plain "a" br "|b"', 'Plain "a" br "" br "|b"'],
    ['Plain "a|" br "b"', 'Plain "a" br "|" br "b"'],
    // Before a bold word: the break before it, the caret at the start of the word.
    ['Plain "a " strong"|bold" " c"', 'Plain "a " br strong"|bold" " c"'],
    ['Plain "a |" strong"bold" " c"', 'Plain "a " br strong"|bold" " c"'],
    // A link is never split.
    ['Plain link"a|b" url"u" "c"', 'Plain link"ab" url"u" br "|c"'],
    ['Plain link"a|b" url"u"', 'Plain link"ab" url"u" br "|"'],
    ['Plain "a" cite"|k"', 'Plain "a" br cite"|k"'],
    ['Plain "a^b" em"c|d"', 'Plain "a" br em"|d"'],
    // Verbatim blocks are split into two blocks of their kind.
    ['Code "ab|cd"', 'Code "ab" / Code "|cd"'],
    ['Code .hs "ab|cd"', 'Code .hs "ab" / Code "|cd"'],
    ['Code "ab|"', 'Code "ab" / Plain "|"'],
    ['Formula "x|" br "y"', 'Formula "x" / Formula "|" br "y"'],
    // A note keeps its label first.
    ['Note ref"|1" "text"', 'Note ref"1" br "|text"'],
    ['Note ref"1|" "text"', 'Note ref"1" br "|text"'],
    ['Note ref"" "^x" / Final "|"', 'Note ref"" br "|"'],
    // So does a note reference.
    ['Plain "a" ref"1|2" "b"', 'Plain "a" ref"12" br "|b"'],
    ['Plain "a" ref"1|2"', 'Plain "a" ref"12" br "|"'],
    ['Plain "a" ref"|12"', 'Plain "a" br ref"|12"'],
    // Nothing in tables and images.
    ['Row "a|b" / Cell "c"', "same"],
    ['Image url"|x.png"', "same"],
    // The Final block: an empty paragraph before it.
    ['Final "|"', 'Plain "|"'],
  ], "insertLineBreak");
  check(insertLineBreakImpl, [['Row "a|b" / Cell "c"', "same"]], "insertLineBreakImpl");
});

// The page functions over an editor whose view is a plain object holding the state; prepared counts
// the preparations of the selection for the browser's text entry.
const makePage = (fixture) =>
  makePageOver(fixture, [typingApi], { view: { prepared: 0, prepareSelectionForTextEntry() { this.prepared++; } } });

test("the typing page functions: answers, undo steps and events", () => {
  const { page, editor, view, events } = makePage('Plain "ab|"');
  assert.equal(page.insertNewline(), "false");
  assert.equal(page.insertLineBreak(), "false");
  assert.equal(print(view.state), 'Plain "ab" / Plain "" br "|"');
  assert.deepEqual(events, ["done", "done"]);
  assert.equal(editor.undoredo.undoStack.length, 2);

  // Typing: the preparation is always one undo step, recorded without an event; the text change
  // that follows joins it.
  page.shouldInsertText();
  assert.equal(view.prepared, 1);
  assert.equal(editor.undoredo.undoStack.length, 3);
  assert.deepEqual(events, ["done", "done"]);
  editor.textChanged(typeAt(view.state, "z"));
  assert.equal(editor.undoredo.undoStack.length, 3);
  assert.deepEqual(events, ["done", "done", "done"]);
  assert.equal(print(view.state), 'Plain "ab" / Plain "" br "z|"');

  // Enter where nothing happens records nothing.
  const table = makePage('Row "a|b" / Cell "c"');
  assert.equal(table.page.insertNewline(), "false");
  assert.equal(table.editor.undoredo.undoStack.length, 0);
  assert.deepEqual(table.events, []);

  // A selection is removed by the page, not corrected by the view.
  const over = makePage('Plain "a^bc|d"');
  over.page.shouldInsertText();
  assert.equal(over.view.prepared, 0);
  assert.equal(print(over.view.state), 'Plain "a|d"');
});
