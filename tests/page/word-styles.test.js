// Word styles as one-line cases in the fixture notation: before, expected after. "same" means
// nothing happens (the very same state comes back); "caret: …" means only the caret moves (no undo
// step). checkInvariants runs before and after every case.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  applySpanType,
  getSelectedWordStyleImpl,
  styleWordPlainImpl,
  styleWordReferenceImpl,
  switchSpanType,
  wordStylesApi,
} from "../../page/src/wordStyles.js";
import { Point } from "../../page/src/model.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { checkEdits as check, makePage } from "./page-harness.js";

const toggle = (kind) => (state) => switchSpanType(state, kind);

test("a kind toggles on the word at the caret and on a selection", () => {
  check(toggle("Emphasis"), [
    // A caret inside a word: the whole word, the caret stays where it was; again makes it plain.
    ['Plain "a wo|rd b"', 'Plain "a " em"wo|rd" " b"'],
    ['Plain "a " em"wo|rd" " b"', 'Plain "a wo|rd b"'],
    ['Plain "wo|rd"', 'Plain em"wo|rd"'],
    // A selection keeps its text and direction.
    ['Plain "a ^word| b"', 'Plain "a ^" em"word|" " b"'],
    ['Plain "a |word^ b"', 'Plain "a |" em"word^" " b"'],
    ['Plain "x^y" / Heading "z|w"', 'Plain "x^" em"y" / Heading em"z|" "w"'],
  ], "Emphasis");
  check(toggle("Strong"), [
    // A selection that is partly strong: the strong part becomes plain, the rest stays.
    ['Plain "a^b" strong"cd" "e|f"', 'Plain "a^bcde|f"'],
    ['Plain "a^b" em"c" strong"d|e"', 'Plain "a^b" em"c" "d|" strong"e"'],
    // No strong text: all of it becomes strong, inline code included.
    ['Plain "a^b" code"c" "d|e"', 'Plain "a^" strong"bcd|" "e"'],
    // Line breaks stay.
    ['Plain "a^b" br "c|d"', 'Plain "a^" strong"b" br strong"c|" "d"'],
    // Over several blocks: the first block after the start, the ones between whole, the last
    // before the end.
    ['Plain "a^b" / Bulleted "cd" / Plain "e|f"', 'Plain "a^" strong"b" / Bulleted strong"cd" / Plain strong"e|" "f"'],
    // A selection into the Final block ends with the block before it.
    ['Plain "a^b" / Final "|"', 'Plain "a^" strong"b" / Final "|"'],
  ], "Strong");
  for (const [kind, prefix] of [["Code", "code"], ["Math", "math"], ["RawTex", "tex"], ["LinkText", "link"], ["Url", "url"]]) {
    check(toggle(kind), [
      ['Plain "a wo|rd"', `Plain "a " ${prefix}"wo|rd"`],
      [`Plain "a " ${prefix}"wo|rd"`, 'Plain "a wo|rd"'],
    ], kind);
  }
});

test("at a word boundary a kind applies to the text typed next", () => {
  check(toggle("Emphasis"), [
    // After a space: an empty span of the kind, the caret in it.
    ['Plain "a |b"', 'Plain "a " em"|" "b"'],
    ['Plain "a |"', 'Plain "a " em"|"'],
    ['Plain "|a"', 'Plain em"|" "a"'],
    // Again at once: the empty span is plain again, merged with its neighbours.
    ['Plain "a " em"|" "b"', 'Plain "a |b"'],
    ['Plain "a " em"|"', 'Plain "a |"'],
    // A neighbouring span of the wanted kind takes the caret; nothing else changes.
    ['Plain "a|" em"b"', 'caret: Plain "a" em"|b"'],
    ['Plain em"a" "|b"', 'caret: Plain em"a|" "b"'],
    // An empty paragraph; the empty Final block gets a paragraph before it.
    ['Plain "|"', 'Plain em"|"'],
    ['Final "|"', 'Plain em"|"'],
    ['Plain "x" / Final "|"', 'Plain "x" / Plain em"|"'],
    // Between line breaks, and before a citation.
    ['Plain "a" br "|" br "b"', 'Plain "a" br em"|" br "b"'],
    ['Plain "a " cite"|k"', 'Plain "a " em"|" cite"k"'],
    // The end of a link is the end of its hidden address: the link is never split.
    ['Plain link"li|nk" url"u"', 'Plain em"li|nk" url"u"'],
    ['Plain "a " link"link|" url"u" "b"', 'Plain "a " link"link" url"u" em"|" "b"'],
    // A note's label never loses its place at the note's start.
    ['Note ref"|1" "text"', "same"],
    ['Note ref"1|" " text"', 'Note ref"1" em"|" " text"'],
  ], "Emphasis at a caret");
  check(toggle("Url"), [['Plain "a " link"link|" url"u"', "same"]], "Url at the end of a link");
});

test("word styles change only text spans", () => {
  const strong = toggle("Strong");
  check(strong, [
    // Citations, note references, link addresses and image addresses keep their kinds.
    ['Plain "^a " cite"k" " b" ref"1" " c|"', 'Plain strong"^a " cite"k" strong" b" ref"1" strong" c|"'],
    ['Plain "^see " link"here" url"http://x" "|"', 'Plain strong"^see here" url"http://x|" ""'],
    ['Plain "^a" / Image url"p.png" / Note ref"1" "n|"', 'Plain strong"^a" / Image url"p.png" / Note ref"1" strong"n|"'],
    // Only an image, only a label, only a citation: nothing to do.
    ['Image url"|p.png"', "same"],
    ['Image url"^p.png" / Final "|"', "same"],
    ['Note ref"1^2|" "x"', "same"],
    ['Note ref"1|2" "x"', "same"],
    ['Plain "a" cite"^k" "|b"', "same"],
    // Verbatim blocks hold no inline kinds; a selection into one changes only the paragraph.
    ['Code "a|b"', "same"],
    ['Formula "a|b"', "same"],
    ['RawTex "a|b"', "same"],
    ['Code "^ab" / Yaml "c|"', "same"],
    ['Plain "a^b" / Code "c|d"', 'Plain "a^" strong"b" / Code "c|d"'],
  ], "Strong over structure");
  // Select All + Ctrl+B, then Clear Formatting: every structure survives both.
  const all = 'Plain "^see " cite"doe99" " and" ref"1" / Image url"p.png" / Note ref"1" "note" / Plain link"l" url"u" / Final "|"';
  const bold = strong(parse(all));
  checkInvariants(bold);
  assert.equal(print(bold), 'Plain strong"^see " cite"doe99" strong" and" ref"1" / Image url"p.png" / Note ref"1" strong"note" / Plain strong"l" url"u" / Final "|"');
  const cleared = styleWordPlainImpl(bold);
  checkInvariants(cleared);
  assert.equal(print(cleared), 'Plain "^see " cite"doe99" " and" ref"1" / Image url"p.png" / Note ref"1" "note" / Plain "lu" / Final "|"');
});

// Two formulas side by side stay two ("\\alpha" and "x" joined would be "\\alphax"); a selection
// made math is one formula, whatever kinds its text had.
test("a selection made math is one formula, and a formula beside it stays apart", () => {
  check(toggle("Math"), [
    ['Plain "^a " em"b" "c|"', 'Plain math"^a bc|"'],
    ['Plain "^a" em"" "c|"', 'Plain math"^ac|"'],
    ['Plain math"a" "^x| y"', 'Plain math"a^" math"x|" " y"'],
    ['Plain "y ^x|" math"a"', 'Plain "y ^" math"x|" math"a"'],
    ['Plain math"a" "^x" br "y|"', 'Plain math"a^" math"x" br math"y|"'],
  ], "Math");
});

test("Clear Formatting", () => {
  check(styleWordPlainImpl, [
    ['Plain "a " em"wo|rd"', "same"],
    ['Plain "^a " em"b" strong"c" code"d" math"e" tex"f|"', 'Plain "^a bcdef|"'],
    ['Plain "a^" em"b" br strong"c|d"', 'Plain "a^b" br "c|" strong"d"'],
    // A link's address stays with its text; an address of its own becomes plain text.
    ['Plain "^a " link"b" url"u" " " url"http://x|"', 'Plain "^a b" url"u" " http://x|"'],
    ['Plain em"^a" / Image url"p.png" / Plain em"b|"', 'Plain "^a" / Image url"p.png" / Plain "b|"'],
    ['Plain "^plain|"', "same"],
    ['Plain em"a^b" / Final "|"', 'Plain em"a^" "b" / Final "|"'],
  ], "styleWordPlain");
});

test("applySpanType gives the kind to every text span of the range", () => {
  const state = parse('Plain "ab" br em"cd" cite"k" "ef"');
  const after = applySpanType(state, Point(0, 0, 1), Point(0, 4, 1), "Code");
  checkInvariants(after);
  assert.equal(print(after), 'Plain "|a" code"b" br code"cd" cite"k" code"e" "f"');
  assert.throws(() => applySpanType(state, Point(0, 0, 1), Point(0, 0, 1), "Code"), /ERR049/);
});

test("note references", () => {
  check(styleWordReferenceImpl, [
    // At a word boundary: a new reference with the next free label, selected.
    ['Plain "a |" / Note ref"1" "x" / Note ref"2" "y"', 'Plain "a " ref"^3|" "" / Note ref"1" "x" / Note ref"2" "y"'],
    ['Plain "a |b"', 'Plain "a " ref"^1|" "b"'],
    // Inside a word: the word becomes the label, the caret stays.
    ['Plain "a wo|rd"', 'Plain "a " ref"wo|rd"'],
    // Over a selection nothing changes; an existing reference is never turned back into text.
    ['Plain "^ab|"', "same"],
    ['Plain "a " ref"1|2" " b"', "same"],
  ], "styleWordReference");
});

test("the word-style page functions", () => {
  const { page, editor, view, events } = makePage('Plain "a wo|rd"', [wordStylesApi]);
  assert.equal(page.getSelectedWordStyle(), "Plain");
  assert.equal(page.styleWordEmphasis(), "");
  assert.equal(print(view.state), 'Plain "a " em"wo|rd"');
  assert.equal(page.getSelectedWordStyle(), "Emphasis");
  page.styleWordStrong();
  assert.equal(print(view.state), 'Plain "a " strong"wo|rd"');
  assert.deepEqual(events, ["done", "done"]);
  editor.undo();
  assert.equal(print(view.state), 'Plain "a " em"wo|rd"');

  // Moving to a neighbouring span of the kind records no undo step.
  const move = makePage('Plain "a|" em"b"', [wordStylesApi]);
  move.page.styleWordEmphasis();
  assert.equal(move.shown(), 'Plain "a" em"|b"');
  assert.deepEqual(move.events, []);
  assert.equal(move.editor.undoredo.undoStack.length, 0);

  // Clear Formatting with only a caret does nothing.
  const caret = makePage('Plain em"a|b"', [wordStylesApi]);
  caret.page.styleWordPlain();
  assert.equal(caret.view.installs, 0);
  assert.equal(getSelectedWordStyleImpl(parse('Plain "a" cite"|k"')), "Citation");
});
