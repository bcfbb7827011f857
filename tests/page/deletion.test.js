// Removing selections, joining blocks and the four deletion keys, as one-line cases in the fixture
// notation: before, expected after. "same" means nothing happens (the very same state comes back);
// "caret: …" means only the caret moves (the block list stays the same object, so no undo step);
// any other expectation is a change. checkInvariants runs after every case.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  deleteBackwardImpl,
  deleteForwardImpl,
  deleteWordBackwardImpl,
  deleteWordForwardImpl,
  joinBlocks,
  removeAndJoin,
} from "../../page/src/deletion.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { checkEdits as check } from "./page-harness.js";

test("removeAndJoin", () => {
  check(removeAndJoin, [
    ['Plain "a^bc|d"', 'Plain "a|d"'],
    ['Plain "a|bc^d"', 'Plain "a|d"'],
    ['Plain "a^b" em"c|d"', 'Plain "a|" em"d"'],
    ['Plain "a^b" / Plain "c|d"', 'Plain "a|d"'],
    // A selection of whole blocks leaves the kind and level of the block after it.
    ['Heading "^ab" / Plain "cd" / Bulleted2 "|ef"', 'Bulleted2 "|ef"'],
    // From the middle of a heading to the very start of a paragraph: the heading stays.
    ['Heading "a^b" / Plain "|cd"', 'Heading "a|cd"'],
    ['Plain "a^b" / Heading "c" / Plain "d|e" / Plain "f"', 'Plain "a|e" / Plain "f"'],
    // Line breaks stay apart from the block's ends and from each other.
    ['Plain "a" br "^b" br "|c"', 'Plain "a" br "|c"'],
    ['Plain "a" br "^b|" br "c"', 'Plain "a" br "|" br "c"'],
    ['Plain "^a" br "b|"', 'Plain "|"'],
    ['Plain "a" br "^b|"', 'Plain "a" br "|"'],
    ['Plain "^a|" br "b"', 'Plain "|" br "b"'],
    ['Plain "a" br "^b" / Plain "c|" br "d"', 'Plain "a" br "|" br "d"'],
    ['Plain "a" br "^b" / Plain "c|" em"d"', 'Plain "a" br em"|d"'],
    // The Final block: the selection ends at the end of the block before it.
    ['Plain "a^b" / Final "|"', 'Plain "a|"'],
    ['Plain "^ab" / Plain "cd" / Final "|"', 'Plain "|"'],
    ['Final "|"', "same"],
    ['Plain "a" / Plain "|" / Final "^"', 'caret: Plain "a" / Plain "|"'],
    // Atoms: an image at the start goes alone; a citation at the start goes alone.
    ['Image url"^x.png" / Plain "a|b"', 'Plain "|ab"'],
    ['Plain "a" / Image url"|x.png" / Plain "b"', 'Plain "a" / Plain "|b"'],
    ['Plain "a" cite"^k" "b|c"', 'Plain "a|bc"'],
    ['Plain "a" cite"|k"', 'Plain "a|"'],
    ['Plain "a" cite"|k" cite"m"', 'Plain "a|" cite"m"'],
    // A selection that ends at an image ends before it.
    ['Plain "a^b" / Image url"|x.png"', 'Plain "a|" / Image url"x.png"'],
    ['Plain "ab^" / Image url"|x.png"', 'caret: Plain "ab|" / Image url"x.png"'],
    ['Plain "a^b" / Image url"x.png" / Image url"|y.png"', 'Plain "a|" / Image url"y.png"'],
    // Formulas that come together stay two.
    ['Plain math"a" "^ and |" math"b"', 'Plain math"a|" math"b"'],
    ['Plain math"a^" / Plain "x" / Plain "|" math"b"', 'Plain math"a|" math"b"'],
    // A caret that is neither on an image nor on a citation removes nothing.
    ['Plain "a|b"', "same"],
    // What is joined fits its block: no styled text in code.
    ['Code "a^b" / Plain "x" em"y|z"', 'Code "a|z"'],
    ['Code "a^b" / Plain "x" cite"k" "|z"', 'Code "a|z"'],
    // A note keeps its label. From before the label the selection takes the note's text only (the
    // label alone, selected whole, stays; part of it goes, which renames the note).
    ['Note ref"^1" "text" / Plain "a|b"', 'Note ref"1|" "b"'],
    ['Note2 ref"^1" "text" / Plain "a|b"', 'Note2 ref"1|" "b"'],
    ['Note ref"1" "t^ext" / Plain "a|b"', 'Note ref"1" "t|b"'],
    ['Note ref"1^" "te|xt"', 'Note ref"1|" "xt"'],
    ['Plain "x" / Note ref"|1" "text^"', 'Plain "x" / Note ref"1|"'],
    ['Plain "x" / Note ref"^1" "text" / Plain "|ab"', 'Plain "x" / Note ref"1|" / Plain "ab"'],
    ['Note ref"^1|" "text"', 'caret: Note ref"|1" "text"'],
    ['Note ref"^1|2" "text"', 'Note ref"|2" "text"'],
    // From an earlier block, a selection that ends inside a note (its first paragraph or a further
    // one) ends before the note; one that holds the note whole takes it, with the references to it.
    ['Plain "a^b" / Note ref"1" "te|xt"', 'Plain "a|" / Note ref"1" "text"'],
    ['Plain "ab^" / Note ref"1|" "text"', 'caret: Plain "ab|" / Note ref"1" "text"'],
    ['Bulleted "ab^" / Note ref"1" "x" / Plain1 "y|z"', 'caret: Bulleted "ab|" / Note ref"1" "x" / Plain1 "yz"'],
    ['Plain "a^b" / Note ref"1" "x" / Plain1 "|yz"', 'Plain "a|" / Note ref"1" "x" / Plain1 "yz"'],
    ['Plain "^ab" / Note ref"1" "x" / Plain1 "y|z"', 'Note ref"|1" "x" / Plain1 "yz"'],
    ['Plain "a" ref"1" "b^" / Note ref"1" "text|"', 'Plain "ab|"'],
    ['Plain "a" ref"1" "^b" / Note ref"1" "x" / Plain "c|d" / Plain "e" ref"1"', 'Plain "a|d" / Plain "e"'],
    ['Plain "a" ref"1" link"l" ref"2" "^b" / Note ref"1" "x" / Note ref"2" url"u|"', 'Plain "a" link"l" ref"2|"'],
    ['Plain "a" ref"1" "^b" / Note ref"1" "x|" / Note ref"1" "y"', 'Plain "a" ref"1|" / Note ref"1" "y"'],
    // A table wholly inside the selection goes with everything else.
    ['Plain "a^b" / Row "c" / Cell "d" / Plain "e|f"', 'Plain "a|f"'],
    // Into a table: the rest of the paragraph, whole rows, emptied cells before the end point.
    ['Plain "ab^cd" / Row "r1" / Cell "c1" / Row "r2" / Cell "c|2" / Row "r3" / Cell "c3"', 'Plain "ab|" / Row / Cell "2" / Row "r3" / Cell "c3"'],
    ['Plain "ab" strong"^cd" / Row "x" / Cell "y|z"', 'Plain "ab|" / Row / Cell "z"'],
    ['Plain "^ab" / Row "x" / Cell "yz|"', 'Final "|"'],
    ['Plain "^ab" / Row "x" / Cell "yz|" / Plain "p"', 'Plain "|p"'],
    // Out of a table: the rest of the row is emptied, the paragraph keeps its end.
    ['Row "a^b" / Cell "c" / Plain "d|e"', 'Row "a|" / Cell / Plain "e"'],
    ['Row "a^b" / Cell "c" / Row "d" / Cell "e" / Plain "f|g"', 'Row "a|" / Cell / Plain "g"'],
    ['Row "a" / Cell "b" / Row "^c" / Cell "d" / Plain "e|"', 'Row "a" / Cell "b" / Final "|"'],
    // Inside one table: cells between the ends are emptied, whole rows go.
    ['Row "a^b" / Cell "c" / Row "d" / Cell "e|f"', 'Row "a|" / Cell / Row / Cell "f"'],
    ['Row "a^b" / Cell "c" / Row "d" / Cell "e" / Row "g" / Cell "h|i"', 'Row "a|" / Cell / Row / Cell "i"'],
    ['Row "^a" / Cell "b" / Row "c" / Cell "d" / Row "g" / Cell "h|i"', 'Row "|" / Cell "i"'],
    // Two tables joined by the removal are evened out to the wider row.
    ['Row "a" / Cell "b" / Row "^c" / Cell "d" / Plain "p|" / Row "e" / Cell "f" / Cell "g"', 'Row "a" / Cell "b" / Cell / Row "|e" / Cell "f" / Cell "g"'],
    ['Row "a" / Cell "b" / Cell "c" / Row "^d" / Cell "e" / Cell "f" / Plain "p|" / Row "g" / Cell "h" / Row "i" / Cell "j"', 'Row "a" / Cell "b" / Cell "c" / Row "|g" / Cell "h" / Cell / Row "i" / Cell "j" / Cell'],
  ], "removeAndJoin");
  // A document of nothing but the Final block holds no selection to remove.
  assert.throws(() => removeAndJoin(parse('Final "|"').set("selection", parse('Plain "^a|"').selection)), /^Error: ERR\?\?\?$/);
});

test("joinBlocks", () => {
  const join = (first, last) => (state) => joinBlocks(state, first, last);
  check(join(0, 1), [
    ['Plain "ab" / Plain "cd"', 'Plain "ab|cd"'],
    ['Heading2 rtl "ab" / Quotation "cd"', 'Heading2 rtl "ab|cd"'],
    // An empty first block is removed; the next keeps its own kind.
    ['Plain / Heading "x"', 'Heading "|x"'],
    ['Plain "a" br "" / Plain "" br "b"', 'Plain "a" br "|" br "b"'],
    ['Plain em"a" / Plain em"b"', 'Plain em"a|b"'],
    ['Plain "a" cite"k" / Plain "b"', 'Plain "a" cite"k" "|b"'],
    ['Plain link"a" url"u" / Plain "b"', 'Plain link"a|" url"u" "b"'],
    ['Code "x" / Plain em"y"', 'Code "x|y"'],
    ['Note ref"1" "x" / Plain "y"', 'Note ref"1" "x|y"'],
  ], "joinBlocks(0, 1)");
  check(join(0, 2), [['Plain "a" / Plain / Plain "b"', 'Plain "a|b"']], "joinBlocks(0, 2)");
  check(join(1, 1), [['Plain "a" / Plain "b"', { throws: "ERR088" }]], "joinBlocks(1, 1)");
});

test("deleteBackward", () => {
  check(deleteBackwardImpl, [
    // 1. An image is removed; the caret lies in the block that followed.
    ['Plain "a" / Image url"|x.png" / Plain "b"', 'Plain "a" / Plain "|b"'],
    // An image between two tables leaves an empty paragraph, so the tables stay two.
    ['Row "a" / Cell "b" / Image url"|x.png" / Row "c"', 'Row "a" / Cell "b" / Plain "|" / Row "c"'],
    // 2. A citation under the caret is removed, also when it ends its block.
    ['Plain "a" cite"|k" "b"', 'Plain "a|b"'],
    ['Plain "a" cite"|k"', 'Plain "a|"'],
    // 3. A selection is removed.
    ['Plain "a^bc|d"', 'Plain "a|d"'],
    // 4. After a citation the caret first moves onto it.
    ['Plain "a" cite"k" "|b"', 'caret: Plain "a" cite"|k" "b"'],
    // 5. One character: in the span, at the end of the span before, a line break.
    ['Plain "ab|c"', 'Plain "a|c"'],
    ['Plain "ab" em"|c"', 'Plain "a|" em"c"'],
    ['Plain "a" em"b" "|c"', 'Plain "a" em"|" "c"'],
    ['Plain em"ab" "|"', 'Plain em"a|"'],
    ['Plain "a" em"" "|b"', 'caret: Plain "a" em"|" "b"'],
    ['Plain "a" br "|b"', 'Plain "a|b"'],
    ['Plain em"a" br em"|b"', 'Plain em"a|b"'],
    ['Plain "a" br "|" br "b"', 'Plain "a|" br "b"'],
    ['Plain "a" br "" br "|b"', 'Plain "a" br "|b"'],
    ['Plain "" br "|b"', 'Plain "|b"'],
    // Whole characters: a surrogate pair, an emoji with its modifier, a letter with its accent.
    ['Plain "a\ud83d\ude00|b"', 'Plain "a|b"'],
    ['Plain "a\ud83d\udc4d\ud83c\udffd|"', 'Plain "a|"'],
    ['Plain "xe\u0301|"', 'Plain "x|"'],
    ['Plain "\ud83d\ude00" em"|b"', 'Plain "|" em"b"'],
    // A link: the text before the caret, never the hidden address; an emptied link goes whole.
    ['Plain "a" link"xy" url"http://u" "|z"', 'Plain "a" link"x|" url"http://u" "z"'],
    ['Plain link"xy" url"http://u" "|z"', 'Plain link"x|" url"http://u" "z"'],
    ['Plain "a" link"x" url"http://u" "|z"', 'Plain "a|z"'],
    ['Plain "a" link"x|" url"http://u"', 'Plain "a|"'],
    ['Plain "a" em"b" link"x" url"http://u" "|"', 'Plain "a" em"b|"'],
    ['Plain link"ab" url"u" br "|c"', 'Plain link"ab|" url"u" "c"'],
    // 6. At the start of a block after an image: onto the image, an empty block goes.
    ['Image url"x.png" / Plain "|a"', 'caret: Image url"|x.png" / Plain "a"'],
    ['Image url"x.png" / Plain "|" / Plain "b"', 'Image url"|x.png" / Plain "b"'],
    ['Image url"x.png" / Final "|"', 'caret: Image url"|x.png"'],
    // (a table's empty first cell stays: removing it would break the table)
    ['Image url"x.png" / Row "|" / Cell "a"', 'caret: Image url"|x.png" / Row / Cell "a"'],
    // 7. Tables: never joined.
    ['Row "a" / Cell "|b"', "same"],
    ['Row "|a" / Cell "b"', "same"],
    ['Row "a" / Cell "b" / Plain "|c"', "same"],
    // 8. The Final block: an empty block before it goes, else the caret moves to its end.
    ['Plain "a" / Plain / Final "|"', 'Plain "a" / Final "|"'],
    ['Plain "ab" / Final "|"', 'caret: Plain "ab|"'],
    ['Plain link"ab" url"u" / Final "|"', 'caret: Plain link"ab|" url"u"'],
    ['Final "|"', "same"],
    // 9. List items become plain paragraphs one level up, keeping their text.
    ['Bulleted3 "|a"', 'Plain2 "|a"'],
    ['Numbered "|a" em"b"', 'Plain "|a" em"b"'],
    ['Bulleted0 "|a"', { throws: "ERR083" }],
    ['Numbered0 "|a"', { throws: "ERR098" }],
    // 10. An indented paragraph goes one level up.
    ['Plain "x" / Plain2 "|a"', 'Plain "x" / Plain1 "|a"'],
    // 11. The first block: removed when empty, else nothing.
    ['Heading "|a"', "same"],
    ['Plain "|" / Plain "b"', 'Plain "|b"'],
    // 12. An empty block is removed.
    ['Plain "a" / Heading "|"', 'Plain "a|"'],
    ['Plain "a" cite"k" / Heading "|"', 'Plain "a" cite"|k"'],
    // 13. Joined to the block before, which keeps its kind (an empty one goes instead).
    ['Plain "a" / Quotation "|b"', 'Plain "a|b"'],
    // (A note never joins the block before it: see "a note never joins the block before it".)
    ['Plain "x" / Note ref"|1" "b"', "same"],
    // A note's own label keeps its last character: an empty label names no note.
    ['Plain "x" / Note ref"1" "|b"', "same"],
    ['Plain "x" / Definition "|b"', 'Plain "x|b"'],
    ['Plain / Quotation "|b"', 'Quotation "|b"'],
    ['Heading "a" em"b" / Plain "|c"', 'Heading "a" em"b|" "c"'],
    ['Plain link"a" url"u" / Plain "|b"', 'Plain link"a|" url"u" "b"'],
    ['Plain "a" cite"k" / Plain "|b"', 'Plain "a" cite"k" "|b"'],
    ['Code "x" / Plain em"|y"', 'Code "x|y"'],
  ], "deleteBackward");

  // A bulleted item at level 3: three Backspaces lower it to level 0, the fourth joins it.
  let state = parse('Plain "p" / Bulleted3 "|item"');
  const seen = [];
  for (let i = 0; i < 4; i++) {
    state = deleteBackwardImpl(state);
    checkInvariants(state);
    seen.push(print(state));
  }
  assert.deepEqual(seen, [
    'Plain "p" / Plain2 "|item"',
    'Plain "p" / Plain1 "|item"',
    'Plain "p" / Plain "|item"',
    'Plain "p|item"',
  ]);
  // After a citation and after an image, the second Backspace removes the atom.
  assert.equal(print(deleteBackwardImpl(deleteBackwardImpl(parse('Plain "a" cite"k" "|b"')))), 'Plain "a|b"');
  assert.equal(print(deleteBackwardImpl(deleteBackwardImpl(parse('Plain "a" / Image url"x.png" / Plain "|b"')))), 'Plain "a" / Plain "|b"');
});

test("deleteForward", () => {
  check(deleteForwardImpl, [
    // 1. An image at the selection's end is removed.
    ['Plain "a" / Image url"|x.png" / Plain "b"', 'Plain "a" / Plain "|b"'],
    // 2. A selection is removed.
    ['Plain "a|bc^d"', 'Plain "a|d"'],
    // 3. A citation under the caret is removed.
    ['Plain "a" cite"|k" "b"', 'Plain "a|b"'],
    // 4. Before a citation the caret first moves onto it (also past a link's address).
    ['Plain "a|" cite"k" "b"', 'caret: Plain "a" cite"|k" "b"'],
    ['Plain link"a|" url"u" cite"k"', 'caret: Plain link"a" url"u" cite"|k"'],
    // 5. One character; the caret stays at its place in the text.
    ['Plain "a|bc"', 'Plain "a|c"'],
    ['Plain "ab|" em"cd"', 'Plain "ab|" em"d"'],
    ['Plain "ab|" em"c" "d"', 'Plain "ab|" em"" "d"'],
    ['Plain "a|" br "b"', 'Plain "a|b"'],
    ['Plain "a" br "|" br "b"', 'Plain "a" br "|b"'],
    ['Plain em"x" "|" em"yz"', 'Plain em"x|z"'],
    ['Plain "a|\ud83d\ude00b"', 'Plain "a|b"'],
    ['Plain "|e\u0301x"', 'Plain "|x"'],
    // Empty spans between the caret and the next character go with it.
    ['Plain "ab|" em"" "cd"', 'Plain "ab|d"'],
    // Nothing but empty spans after the caret: as at the end of the block.
    ['Plain "ab|" em""', "same"],
    ['Plain "ab|" em"" / Plain "c"', 'Plain "ab|c"'],
    // Links: at the end of a link's text the character after the address goes; an emptied link
    // goes whole.
    ['Plain link"ab|" url"u" "cd"', 'Plain link"ab|" url"u" "d"'],
    ['Plain "a|" link"b" url"u" "c"', 'Plain "a|c"'],
    ['Plain link"|b" url"u" "c"', 'Plain "|c"'],
    // 6. The Final block: nothing.
    ['Final "|"', "same"],
    ['Plain "a" / Final "|"', "same"],
    // 7. Before an image: onto the image.
    ['Plain "a|" / Image url"x.png"', 'caret: Plain "a" / Image url"|x.png"'],
    // 8. Tables: never joined.
    ['Row "a" / Cell "b|"', "same"],
    ['Row "a|" / Cell "b"', "same"],
    ['Plain "a|" / Row "b" / Cell "c"', "same"],
    // 9. Before the Final block: an empty block goes, else nothing.
    ['Plain "a|"', "same"],
    ['Plain "x" / Plain "|"', 'Plain "x" / Final "|"'],
    // 10. Joined with the block after; the caret stays where the block ended.
    ['Plain "a|" / Heading "b"', 'Plain "a|b"'],
    ['Plain "|" / Heading "b"', 'Heading "|b"'],
    ['Plain link"ab|" url"u" / Plain "c"', 'Plain link"ab|" url"u" "c"'],
    ['Plain "a" br "|" / Plain "b"', 'Plain "a" br "|b"'],
    ['Code "a|" / Plain strong"b"', 'Code "a|b"'],
  ], "deleteForward");
});

test("deleteWordBackward", () => {
  check(deleteWordBackwardImpl, [
    // Spaces before the caret, then the word before them; only " " separates words.
    ['Plain "one two  |"', 'Plain "one |"'],
    ['Plain "one tw|o"', 'Plain "one |o"'],
    ['Plain "one,two|"', 'Plain "|"'],
    // Never into another span; a span it empties stays.
    ['Plain "ab" em"cd|"', 'Plain "ab" em"|"'],
    ['Plain "ab cd" em"|ef"', 'Plain "ab |" em"ef"'],
    // Directly after a line break: the break goes.
    ['Plain "a" br "|b"', 'Plain "a|b"'],
    // After a link: its text, not its address; an emptied link goes whole.
    ['Plain "x " link"ab cd" url"u" "|e"', 'Plain "x " link"ab |" url"u" "e"'],
    ['Plain "x " link"ab" url"u" "|e"', 'Plain "x |e"'],
    // Citations as in Backspace: first selected, then removed.
    ['Plain "a" cite"k" "|b"', 'caret: Plain "a" cite"|k" "b"'],
    ['Plain "a" cite"|k" "b"', 'Plain "a|b"'],
    ['Plain "a" em"" "|b"', 'caret: Plain "a" em"|" "b"'],
    // A selection, the start of a block, an image: as Backspace.
    ['Plain "a^bc|d"', 'Plain "a|d"'],
    ['Plain "x" / Bulleted "|a"', 'Plain "x" / Plain "|a"'],
    ['Plain "a" / Image url"|x.png"', 'Plain "a" / Final "|"'],
  ], "deleteWordBackward");
});

test("deleteWordForward", () => {
  check(deleteWordForwardImpl, [
    ['Plain "|one two"', 'Plain "| two"'],
    ['Plain "one|  two x"', 'Plain "one| x"'],
    ['Plain "a|" em"bc de"', 'Plain "a|" em" de"'],
    ['Plain "a|" br "b"', 'Plain "a|b"'],
    ['Plain "a|" em"" "bc"', 'Plain "a|" em"" ""'],
    ['Plain "a|" em"" ""', "same"],
    ['Plain link"ab|" url"u" "cd ef"', 'Plain link"ab|" url"u" " ef"'],
    ['Plain "x|" link"ab" url"u" "c"', 'Plain "x|c"'],
    ['Plain "a|" cite"k" "b"', 'caret: Plain "a" cite"|k" "b"'],
    ['Plain "a" cite"|k" "b"', 'Plain "a|b"'],
    // At the end of a block (also after a link that ends it): as Delete.
    ['Plain "a|" / Plain "b"', 'Plain "a|b"'],
    ['Plain link"a|" url"u" / Plain "b"', 'Plain link"a|" url"u" "b"'],
    ['Plain "a" / Image url"|x.png" / Plain "b"', 'Plain "a" / Plain "|b"'],
  ], "deleteWordForward");
});

test("a deletion never leaves a note label empty", () => {
  const note = ' / Note ref"1" "n"';
  const cases = [
    // [deletion, before, expected]
    // The last character of a reference: the reference goes, and the note it named with it.
    [deleteBackwardImpl, 'Plain "text" ref"1|" " more"' + note, 'Plain "text| more"'],
    [deleteBackwardImpl, 'Plain "text" ref"1" "| more"' + note, 'Plain "text| more"'],
    [deleteForwardImpl, 'Plain "text|" ref"1" " more"' + note, 'Plain "text| more"'],
    [deleteForwardImpl, 'Plain "text|" em"" ref"1" " more"' + note, 'Plain "text|" em"" " more"'],
    [deleteWordBackwardImpl, 'Plain "a" ref"12|" / Note ref"12" "n"', 'Plain "a|"'],
    [deleteWordForwardImpl, 'Plain "a|" ref"12" "b" / Note ref"12" "n"', 'Plain "a|b"'],
    [deleteBackwardImpl, 'Plain "a" ref"1|" "b"', 'Plain "a|b"'],
    // The note goes with its further blocks, wherever it stands; the caret keeps its place.
    [deleteBackwardImpl, 'Bulleted "a" ref"1|" / Note2 ref"1" "n" / Plain2 "more" / Plain1 "b"', 'Bulleted "a|" / Plain1 "b"'],
    [deleteBackwardImpl, 'Note ref"1" "n" / Plain1 "more" / Note ref"2" "m" / Plain "a" ref"1|" ref"2"', 'Note ref"2" "m" / Plain "a|" ref"2"'],
    [deleteBackwardImpl, 'Plain "a" ref"1|" / Note ref"1" "n" / Note ref"1" "m"', 'Plain "a|" / Note ref"1" "m"'],
    // A note between two tables leaves an empty paragraph, so the tables stay two.
    [deleteBackwardImpl, 'Row "a" ref"1|" / Row "b" / Note ref"1" "n" / Row "c"', 'Row "a|" / Row "b" / Plain / Row "c"'],
    // Another reference still names the note (in the text or in a note), or the reference stands
    // in its own note: the note stays.
    [deleteBackwardImpl, 'Plain "a" ref"1|" " b" ref"1"' + note, 'Plain "a| b" ref"1"' + note],
    [deleteBackwardImpl, 'Plain "a" ref"1|"' + note + ' / Note ref"2" "m" ref"1"', 'Plain "a|"' + note + ' / Note ref"2" "m" ref"1"'],
    [deleteBackwardImpl, 'Note ref"1" "n" ref"1|"', 'Note ref"1" "n|"'],
    // A note's own label and a link's label keep their last character.
    [deleteBackwardImpl, 'Plain "a" ref"1" / Note ref"1|" "n"', "same"],
    [deleteForwardImpl, 'Plain "a" ref"1" / Note ref"|1" "n"', "same"],
    [deleteWordBackwardImpl, 'Plain "a" ref"1" / Note ref"1|" "n"', "same"],
    [deleteBackwardImpl, 'Plain link"t" ref"a|" / Note ref"a" url"http://x.org"', "same"],
    [deleteForwardImpl, 'Plain link"t|" ref"a" / Note ref"a" url"http://x.org"', "same"],
    // A label of several characters loses one.
    [deleteBackwardImpl, 'Plain "a" ref"12|" / Note ref"12" "n"', 'Plain "a" ref"1|" / Note ref"12" "n"'],
  ];
  for (const [impl, before, expected] of cases) {
    check(impl, [[before, expected]], impl.name);
  }
});

// A note's label joined to another block's text would become a second reference there, and the note
// would be gone from the saved document: Backspace at a note's start and Delete before it do nothing
// (an empty block before the note goes instead). Within a note, and from a paragraph after it, blocks
// still join the note's text.
test("a note never joins the block before it", () => {
  const cases = [
    // [deletion, before, expected]
    [deleteBackwardImpl, 'Plain "Word" ref"1" " after." / Note ref"|1" "The note text."', "same"],
    [deleteForwardImpl, 'Plain "Word" ref"1" " after.|" / Note ref"1" "The note text."', "same"],
    [deleteForwardImpl, 'Plain "a" link"b|" url"u" em"" / Note ref"1" "n"', "same"],
    [deleteWordBackwardImpl, 'Plain "a" ref"1" / Note ref"|1" "n"', "same"],
    [deleteWordForwardImpl, 'Plain "a" ref"1|" / Note ref"1" "n"', "same"],
    // Another note, also after a note's further paragraph, and a deeper note.
    [deleteBackwardImpl, 'Note ref"1" "a" / Note ref"|2" "b"', "same"],
    [deleteForwardImpl, 'Note ref"1" "a|" / Note ref"2" "b"', "same"],
    [deleteBackwardImpl, 'Note ref"1" "a" / Plain1 "more" / Note ref"|2" "b"', "same"],
    [deleteBackwardImpl, 'Bulleted "x" / Note2 ref"|1" "b"', "same"],
    // An empty block before the note goes.
    [deleteBackwardImpl, 'Plain "a" / Plain / Note ref"|1" "n"', 'Plain "a" / Note ref"|1" "n"'],
    [deleteForwardImpl, 'Plain "a" / Plain "|" / Note ref"1" "n"', 'Plain "a" / Note ref"|1" "n"'],
    // A note's further paragraph: Backspace first takes it out of the note, then joins it to the
    // note's text; Delete at the end of the note's text joins it; so does a paragraph after the note.
    [deleteBackwardImpl, 'Note ref"1" "a" / Plain1 "|b"', 'Note ref"1" "a" / Plain "|b"'],
    [deleteBackwardImpl, 'Note ref"1" "a" / Plain "|b"', 'Note ref"1" "a|b"'],
    [deleteForwardImpl, 'Note ref"1" "a|" / Plain1 "b"', 'Note ref"1" "a|b"'],
    [deleteForwardImpl, 'Note ref"1" "a|" / Plain "b"', 'Note ref"1" "a|b"'],
    // Ordinary paragraphs, quotations and list items join as before.
    [deleteBackwardImpl, 'Plain "a" / Plain "|b"', 'Plain "a|b"'],
    [deleteForwardImpl, 'Quotation "a|" / Bulleted "b"', 'Quotation "a|b"'],
    // A selection that ends at a note's start ends before the note; from a block's very start the
    // note takes that block's place.
    [removeAndJoin, 'Plain "a^b" / Note ref"|1" "n"', 'Plain "a|" / Note ref"1" "n"'],
    [removeAndJoin, 'Plain "ab^" / Note ref"|1" "n"', 'caret: Plain "ab|" / Note ref"1" "n"'],
    [deleteBackwardImpl, 'Plain "a" ref"1" "^b" / Plain "c" / Note ref"|1" "n"', 'Plain "a" ref"1|" / Note ref"1" "n"'],
    [removeAndJoin, 'Plain "^ab" / Note ref"|1" "n"', 'Note ref"|1" "n"'],
  ];
  for (const [impl, before, expected] of cases) {
    check(impl, [[before, expected]], impl.name);
  }
});

// A link's text and its hidden address are one. A selection that holds all of a link's text takes
// the address along (else the address is left to join what is pasted or typed in the selection's
// place: "[link](http://a.bhttp://a.b)"); one that begins inside a link's text and reaches past it
// leaves that part a link with its address (never a link's text alone, written as literal brackets).
test("a removed selection keeps a link whole or takes it whole", () => {
  check(removeAndJoin, [
    // The selection ends at the end of a link's text, or on its hidden address.
    ['Plain "Start ^see " link"link|" url"http://a.b"', 'Plain "Start |"'],
    ['Plain "Start see " link"^link|" url"http://a.b" " z"', 'Plain "Start see | z"'],
    ['Plain "^a " link"b" url"ht|tp://a.b" "c"', 'Plain "|c"'],
    ['Plain "x" / Plain "^a" link"b|" url"u" / Plain "y"', 'Plain "x" / Plain "|" / Plain "y"'],
    ['Plain "x^y" / Plain "a" link"b|" url"u"', 'Plain "x|"'],
    // ... but begins inside the link's text: the link keeps its address.
    ['Plain "x " link"li^nk|" url"http://a.b" " y"', 'Plain "x " link"li|" url"http://a.b" " y"'],
    ['Plain "x " link"li^nk" url"h|ttp://a.b" " y"', 'Plain "x " link"li|" url"http://a.b" " y"'],
    // The selection begins inside a link's text and ends after the link.
    ['Plain "x " link"li^nk" url"http://a.b" " y|"', 'Plain "x " link"li|" url"http://a.b"'],
    ['Plain "x " link"li^nk" url"http://a.b" " y" em"z|w"', 'Plain "x " link"li|" url"http://a.b" em"w"'],
    ['Plain "x " link"li^nk" url"u" / Plain "a|b"', 'Plain "x " link"li|" url"u" "b"'],
    ['Plain "x " link"l^ink" url"u" " y" link"t|wo" url"v"', 'Plain "x " link"l|" url"u" link"wo" url"v"'],
    ['Plain "x " link"li^nk" ref"1" " y|" / Note ref"1" url"http://a.b"', 'Plain "x " link"li|" ref"1" / Note ref"1" url"http://a.b"'],
    // ... or at the link's start: the link goes whole.
    ['Plain "x " link"^link" url"http://a.b" " y|"', 'Plain "x |"'],
    ['Plain "x^ " link"link" url"http://a.b" " y|"', 'Plain "x|"'],
    // The selection begins on a link's hidden address: after the link.
    ['Plain "x " link"link" url"^http" " y|"', 'Plain "x " link"link|" url"http"'],
    // Within the link's text.
    ['Plain "x " link"l^in|k" url"u"', 'Plain "x " link"l|k" url"u"'],
  ], "removeAndJoin");
});
