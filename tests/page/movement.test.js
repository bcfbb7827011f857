// Caret movement, as one-line cases in the fixture notation: before, expected after. "browser"
// means the browser moves the caret itself (the function answers true); "same" means the key does
// nothing (answers false, nothing installed); any other expectation is the caret the page puts.
// A move never changes the blocks, so it never records an undo step.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  extendBackwardImpl,
  extendForwardImpl,
  extendWordBackwardImpl,
  extendWordForwardImpl,
  extendLeftImpl,
  extendRightImpl,
  moveBackwardImpl,
  moveDownImpl,
  moveForwardImpl,
  moveLeftImpl,
  moveRightImpl,
  moveToBeginningOfParagraphImpl,
  moveToEndOfParagraphImpl,
  moveUpImpl,
  moveWordBackwardImpl,
  moveWordForwardImpl,
  moveWordLeftImpl,
  moveWordRightImpl,
  movementApi,
} from "../../page/src/movement.js";
import { Immutable } from "../../page/src/model.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { makePage } from "./page-harness.js";

function check(impl, cases, name, { extends: extending = false } = {}) {
  for (const [before, expected] of cases) {
    const state = parse(before);
    checkInvariants(state);
    const label = `${name}: ${before}`;
    const after = impl(state);
    if (expected === "browser") {
      assert.equal(after, null, label);
    } else if (expected === "same") {
      assert.equal(after, state, label);
    } else {
      checkInvariants(after);
      assert.equal(after.blocks, state.blocks, `${label}: the blocks changed`);
      if (!extending) assert.ok(after.selection.collapsed, label);
      else assert.ok(Immutable.is(after.selection.anchor, state.selection.anchor), `${label}: the anchor moved`);
      assert.equal(print(after), expected, label);
    }
  }
}

test("moveBackward (Left)", () => {
  check(moveBackwardImpl, [
    ['Plain "a|b"', "browser"],
    ['Plain "a^b|"', "browser"],
    ['Plain "ab" em"c|d"', "browser"],
    // At the start of a span: one character before the end of the span before.
    ['Plain "ab" em"|cd"', 'Plain "a|b" em"cd"'],
    ['Plain "a\ud83d\ude00" em"|b"', 'Plain "a|\ud83d\ude00" em"b"'],
    ['Plain "a\ud83d\udc4d\ud83c\udffd" em"|b"', 'Plain "a|\ud83d\udc4d\ud83c\udffd" em"b"'],
    ['Plain "a" em"" "|b"', 'Plain "a" em"|" "b"'],
    // After a line break: the end of the previous line, no character skipped.
    ['Plain "ab" br "|c"', 'Plain "ab|" br "c"'],
    ['Plain "a" br "" br "|c"', 'Plain "a" br "|" br "c"'],
    ['Plain link"ab" url"u" br "|c"', 'Plain link"ab|" url"u" br "c"'],
    // After a link, also one that begins its paragraph: before its last letter, past the address.
    ['Plain "x" link"ab" url"u" "|c"', 'Plain "x" link"a|b" url"u" "c"'],
    ['Plain link"ab" url"u" "|c"', 'Plain link"a|b" url"u" "c"'],
    // Citations: onto it from the place after it, then on to the place before it (a caret on a
    // citation is drawn after it, where typing goes).
    ['Plain "a" cite"k" "|b"', 'Plain "a" cite"|k" "b"'],
    ['Plain "ab" cite"|k"', 'Plain "ab|" cite"k"'],
    ['Plain cite"k" cite"|m"', 'Plain cite"|k" cite"m"'],
    ['Plain cite"k" cite"m" "|x"', 'Plain cite"k" cite"|m" "x"'],
    ['Plain link"ab" url"u" cite"k" "|c"', 'Plain link"ab" url"u" cite"|k" "c"'],
    ['Plain "a" br cite"k" "|b"', 'Plain "a" br cite"|k" "b"'],
    ['Plain "x" / Plain cite"k" "|b"', 'Plain "x" / Plain cite"|k" "b"'],
    ['Plain "x" / Plain cite"|k" "b"', 'Plain "x|" / Plain cite"k" "b"'],
    ['Plain cite"k" "|b"', 'Plain cite"|k" "b"'],
    // Block boundaries.
    ['Plain "ab" / Plain "|c"', 'Plain "ab|" / Plain "c"'],
    ['Plain link"a" url"u" / Plain "|c"', 'Plain link"a|" url"u" / Plain "c"'],
    ['Plain "a" cite"k" / Plain "|c"', 'Plain "a" cite"|k" / Plain "c"'],
    ['Plain "|a"', "same"],
    ['Plain "p" / Plain "|a" cite"k"', 'Plain "p|" / Plain "a" cite"k"'],
    // Images: selected from the block after them; left again to the end of the block before.
    ['Image url"x.png" / Plain "|a"', 'Image url"|x.png" / Plain "a"'],
    ['Image url"x.png" / Plain "^a|"', 'Image url"|x.png" / Plain "a"'],
    ['Plain "ab" / Image url"|x.png"', 'Plain "ab|" / Image url"x.png"'],
    ['Image url"|x.png"', "same"],
    ['Image url"a.png" / Image url"|b.png"', 'Image url"|a.png" / Image url"b.png"'],
  ], "moveBackward");
});

test("moveForward (Right)", () => {
  check(moveForwardImpl, [
    ['Plain "a|b"', "browser"],
    ['Plain "^a|b"', "browser"],
    // At a block's very start (where the browser's caret may stand before the block's marker and
    // its own step would only pass the marker): one character into the text.
    ['Plain "x" / Note ref"|1" " body"', 'Plain "x" / Note ref"1|" " body"'],
    ['Plain "x" / Note ref"|12" " body"', 'Plain "x" / Note ref"1|2" " body"'],
    ['Bulleted "|\ud83d\ude00b"', 'Bulleted "\ud83d\ude00|b"'],
    ['Plain1 "|ab"', 'Plain1 "a|b"'],
    ['Quotation cite"|k" "b"', 'Quotation cite"k" "|b"'],
    // At the end of a span: one character into the span after.
    ['Plain "a|" em"bc"', 'Plain "a" em"b|c"'],
    ['Plain "a|" em"\ud83d\ude00c"', 'Plain "a" em"\ud83d\ude00|c"'],
    ['Plain "a|" em"" "b"', 'Plain "a" em"|" "b"'],
    // Before a line break: the start of the next line.
    ['Plain "a|" br "b"', 'Plain "a" br "|b"'],
    // At the end of a link's text: past the address, one character into what follows.
    ['Plain link"ab|" url"u" "cd"', 'Plain link"ab" url"u" "c|d"'],
    ['Plain link"ab|" url"u" br "c"', 'Plain link"ab" url"u" br "|c"'],
    ['Plain link"ab|" url"u" / Plain "c"', 'Plain link"ab" url"u" / Plain "|c"'],
    // Citations: onto it from the place before it, then on to the start of the text after it;
    // where a line break, a citation or the block's end follows, on as from the citation's end.
    ['Plain "a|" cite"k" "b"', 'Plain "a" cite"|k" "b"'],
    ['Plain "a|" cite"k" br "b"', 'Plain "a" cite"|k" br "b"'],
    ['Plain "a|" cite"k"', 'Plain "a" cite"|k"'],
    ['Plain "a|" cite"k" cite"m"', 'Plain "a" cite"|k" cite"m"'],
    ['Plain "a" cite"|k" cite"m" "x"', 'Plain "a" cite"k" cite"|m" "x"'],
    ['Plain link"a|" url"u" cite"k" "b"', 'Plain link"a" url"u" cite"|k" "b"'],
    ['Plain "a" cite"|k" "bc"', 'Plain "a" cite"k" "|bc"'],
    ['Plain "a" cite"|k" / Plain "b"', 'Plain "a" cite"k" / Plain "|b"'],
    // Block boundaries; the end of the last block does nothing.
    ['Plain "a|" / Plain "b"', 'Plain "a" / Plain "|b"'],
    ['Plain "a|"', 'Plain "a" / Final "|"'],
    ['Plain "a" / Final "|"', "same"],
    // Images.
    ['Plain "a|" / Image url"x.png"', 'Plain "a" / Image url"|x.png"'],
    ['Plain link"a|" url"u" / Image url"x.png"', 'Plain link"a" url"u" / Image url"|x.png"'],
    ['Image url"|x.png" / Plain "b"', 'Image url"x.png" / Plain "|b"'],
    ['Plain "^a|" / Image url"x.png"', 'Plain "a" / Image url"|x.png"'],
  ], "moveForward");
});

// Shift+Left and Shift+Right move the focus by the same steps as Left and Right move the caret, so
// no press is lost where the browser would only step over a framing character: at span and block
// ends, around images, into table cells and note paragraphs.
test("moveBackwardAndModifySelection and moveForwardAndModifySelection (Shift+Left, Shift+Right)", () => {
  check(extendForwardImpl, [
    ['Plain "a|b"', "browser"],
    ['Plain "^a|b" / Plain "c"', "browser"],
    ['Plain "ab|" / Plain "cd"', 'Plain "ab^" / Plain "|cd"'],
    ['Plain "^ab|" / Plain "cd"', 'Plain "^ab" / Plain "|cd"'],
    ['Plain "ab^" / Plain "|cd"', 'Plain "ab^" / Plain "c|d"'],
    ['Heading "ab|" / Plain "cd"', 'Heading "ab^" / Plain "|cd"'],
    ['Bulleted "ab|" / Bulleted "cd"', 'Bulleted "ab^" / Bulleted "|cd"'],
    ['Plain "a|" em"bc"', 'Plain "a^" em"b|c"'],
    ['Plain link"ab|" url"u" " c"', 'Plain link"ab^" url"u" " |c"'],
    ['Plain "ab|" / Image url"x.png" / Plain "c"', 'Plain "ab^" / Image url"|x.png" / Plain "c"'],
    ['Plain "ab^" / Image url"|x.png" / Plain "c"', 'Plain "ab^" / Image url"x.png" / Plain "|c"'],
    ['Plain "ab|" / Row "c" / Cell "d"', 'Plain "ab^" / Row "|c" / Cell "d"'],
    ['Row "c|" / Cell "d"', 'Row "c^" / Cell "|d"'],
    ['Plain "t" ref"1" " x|" / Note ref"1" " body"', 'Plain "t" ref"1" " x^" / Note ref"|1" " body"'],
    ['Plain "a^b" / Final "|"', "same"],
  ], "moveForwardAndModifySelection", { extends: true });
  check(extendBackwardImpl, [
    ['Plain "a|b"', "browser"],
    ['Plain "ab" / Plain "|cd"', 'Plain "ab|" / Plain "^cd"'],
    ['Plain "ab" / Plain "c|d^"', "browser"],
    ['Plain "ab" / Heading "^c" / Plain "|d"', 'Plain "ab" / Heading "^c|" / Plain "d"'],
    ['Plain "ab" em"|c"', 'Plain "a|b" em"^c"'],
    ['Plain "ab" / Image url"x.png" / Plain "|c"', 'Plain "ab" / Image url"|x.png" / Plain "^c"'],
    ['Plain "ab" / Image url"|x.png" / Plain "^c"', 'Plain "ab|" / Image url"x.png" / Plain "^c"'],
    ['Row "c" / Cell "|d"', 'Row "c|" / Cell "^d"'],
    ['Plain "t" ref"1" " x" / Note ref"|1" " body"', 'Plain "t" ref"1" " x|" / Note ref"^1" " body"'],
    ['Plain "|ab"', "same"],
  ], "moveBackwardAndModifySelection", { extends: true });
});

// Ctrl+Right goes to the end of the next word, Ctrl+Left to the start of the word before, over the
// text the screen shows: across spans and blocks, past a link's hidden address, a citation and an
// image each being one word.
test("moveWordForward and moveWordBackward (Ctrl+Right, Ctrl+Left), with and without Shift", () => {
  check(moveWordForwardImpl, [
    ['Plain "|one two" / Plain "three"', 'Plain "one| two" / Plain "three"'],
    ['Plain "on|e two"', 'Plain "one| two"'],
    ['Plain "one two|" / Plain "three"', 'Plain "one two" / Plain "three|"'],
    ['Plain "one two  |" / Heading "  three four"', 'Plain "one two  " / Heading "  three| four"'],
    ['Plain "one|, two."', 'Plain "one, two|."'],
    ['Plain "|un" em"believ" "able x"', 'Plain "un" em"believ" "able| x"'],
    ['Plain "a|" br "b"', 'Plain "a" br "b|"'],
    ['Plain "a| " link"bc" url"http://u.org/x" " d"', 'Plain "a " link"bc|" url"http://u.org/x" " d"'],
    ['Plain "a " link"bc|" url"http://u.org/x" " d"', 'Plain "a " link"bc" url"http://u.org/x" " d|"'],
    ['Plain "see| " cite"doe" " x"', 'Plain "see " cite"doe" "| x"'],
    ['Plain "see| " cite"doe" br "x"', 'Plain "see " cite"|doe" br "x"'],
    ['Bulleted "ab|" / Bulleted "cd"', 'Bulleted "ab" / Bulleted "cd|"'],
    ['Plain "ab|" / Image url"x.png" / Plain "cd"', 'Plain "ab" / Image url"|x.png" / Plain "cd"'],
    ['Plain "ab" / Image url"|x.png" / Plain "cd"', 'Plain "ab" / Image url"x.png" / Plain "cd|"'],
    ['Row "ab|" / Cell "cd"', 'Row "ab" / Cell "cd|"'],
    ['Plain "t" ref"1" " x|" / Note ref"1" " body"', 'Plain "t" ref"1" " x" / Note ref"1|" " body"'],
    ['Plain "^one| two"', 'Plain "one two|"'],
    ['Plain "one|"', 'Plain "one" / Final "|"'],
    ['Plain "one" / Final "|"', "same"],
  ], "moveWordForward");
  check(moveWordBackwardImpl, [
    ['Plain "one two" / Plain "|three"', 'Plain "one |two" / Plain "three"'],
    ['Plain "one tw|o"', 'Plain "one |two"'],
    ['Plain "one two" / Plain "  |three"', 'Plain "one |two" / Plain "  three"'],
    ['Plain "one, two|."', 'Plain "one, |two."'],
    ['Plain "un" em"believ" "able| x"', 'Plain "|un" em"believ" "able x"'],
    ['Plain "a " link"bc" url"http://u.org/x" " |d"', 'Plain "a " link"|bc" url"http://u.org/x" " d"'],
    ['Plain "see " cite"doe" " |x"', 'Plain "see |" cite"doe" " x"'],
    ['Plain "see " cite"|doe" " x"', 'Plain "see |" cite"doe" " x"'],
    ['Heading "ab" / Numbered "|cd"', 'Heading "|ab" / Numbered "cd"'],
    ['Plain "ab" / Image url"x.png" / Plain "|cd"', 'Plain "ab" / Image url"|x.png" / Plain "cd"'],
    ['Plain "ab" / Image url"|x.png" / Plain "cd"', 'Plain "|ab" / Image url"x.png" / Plain "cd"'],
    ['Row "ab" / Cell "|cd"', 'Row "|ab" / Cell "cd"'],
    ['Plain "t" ref"1" " x" / Note ref"|1" " body"', 'Plain "t" ref"1" " |x" / Note ref"1" " body"'],
    ['Plain "  |one"', 'Plain "|  one"'],
    ['Plain "|one"', "same"],
  ], "moveWordBackward");
  check(extendWordForwardImpl, [
    ['Plain "one two|" / Plain "three"', 'Plain "one two^" / Plain "three|"'],
    ['Plain "^one| two"', 'Plain "^one two|"'],
    ['Plain "one|" / Image url"x.png"', 'Plain "one^" / Image url"|x.png"'],
  ], "moveWordForwardAndModifySelection", { extends: true });
  check(extendWordBackwardImpl, [
    ['Plain "one two" / Plain "|three"', 'Plain "one |two" / Plain "^three"'],
    ['Plain "one two|^"', 'Plain "one |two^"'],
  ], "moveWordBackwardAndModifySelection", { extends: true });
});

// The keys go the way the screen reads: Left and Right (with Shift and Ctrl alike) step back and on
// in the text of a left-to-right block and the other way round in a right-to-left one, across the
// block's ends to the block before or after in reading order. Inside a span the browser moves.
test("Left and Right in left-to-right and right-to-left blocks", () => {
  check(moveLeftImpl, [
    ['Plain "ab" em"|cd"', 'Plain "a|b" em"cd"'],
    ['Plain "ab" / Plain "|cd"', 'Plain "ab|" / Plain "cd"'],
    ['Plain rtl "של|ום"', "browser"],
    // At the start of the first right-to-left paragraph: on into the text (the page steps in at a
    // block's very start, where the browser's caret may stand before the block's marker).
    ['Plain rtl "|שלום"', 'Plain rtl "ש|לום"'],
    ['Plain rtl "ab|" em"cd"', 'Plain rtl "ab" em"c|d"'],
    ['Plain rtl "ab|" / Plain rtl "cd"', 'Plain rtl "ab" / Plain rtl "|cd"'],
    ['Plain rtl "ab|" / Plain "cd"', 'Plain rtl "ab" / Plain "|cd"'],
    ['Plain rtl "ab" / Final rtl "|"', "same"],
    ['Plain rtl "a|" cite"k" "b"', 'Plain rtl "a" cite"|k" "b"'],
    ['Plain rtl link"ab|" url"u" " c"', 'Plain rtl link"ab" url"u" " |c"'],
    ['Bulleted rtl "ab|" / Bulleted rtl "cd"', 'Bulleted rtl "ab" / Bulleted rtl "|cd"'],
    ['Row rtl "ab|" / Cell rtl "cd"', 'Row rtl "ab" / Cell rtl "|cd"'],
    ['Plain "t" ref"1" / Note rtl ref"1" " ab|"', 'Plain "t" ref"1" / Note rtl ref"1" " ab" / Final "|"'],
    // An image goes with the paragraph before it: on through it in reading order.
    ['Plain rtl "ab|" / Image url"x.png" / Plain rtl "cd"', 'Plain rtl "ab" / Image url"|x.png" / Plain rtl "cd"'],
    ['Plain rtl "ab" / Image url"|x.png" / Plain rtl "cd"', 'Plain rtl "ab" / Image url"x.png" / Plain rtl "|cd"'],
    ['Plain rtl "^ab|"', "browser"],
  ], "moveLeft");
  check(moveRightImpl, [
    ['Plain "ab|" em"cd"', 'Plain "ab" em"c|d"'],
    ['Plain rtl "של|ום"', "browser"],
    ['Plain rtl "ab" em"|cd"', 'Plain rtl "a|b" em"cd"'],
    ['Plain rtl "ab" / Plain rtl "|cd"', 'Plain rtl "ab|" / Plain rtl "cd"'],
    ['Plain "ab" / Plain rtl "|cd"', 'Plain "ab|" / Plain rtl "cd"'],
    ['Plain rtl "|ab"', "same"],
    ['Plain rtl "a" cite"k" "|b"', 'Plain rtl "a" cite"|k" "b"'],
    ['Plain rtl "ab" / Image url"x.png" / Plain rtl "|cd"', 'Plain rtl "ab" / Image url"|x.png" / Plain rtl "cd"'],
    ['Plain rtl "ab" / Image url"|x.png" / Plain rtl "cd"', 'Plain rtl "ab|" / Image url"x.png" / Plain rtl "cd"'],
  ], "moveRight");
  check(extendLeftImpl, [
    ['Plain "ab" / Plain "|cd"', 'Plain "ab|" / Plain "^cd"'],
    ['Plain rtl "ab|" / Plain rtl "cd"', 'Plain rtl "ab^" / Plain rtl "|cd"'],
    ['Plain rtl "a|b"', "browser"],
  ], "moveLeftAndModifySelection", { extends: true });
  check(extendRightImpl, [
    ['Plain rtl "ab" / Plain rtl "|cd"', 'Plain rtl "ab|" / Plain rtl "^cd"'],
  ], "moveRightAndModifySelection", { extends: true });
  check(moveWordLeftImpl, [
    ['Plain "one tw|o"', 'Plain "one |two"'],
    ['Plain rtl "|one two"', 'Plain rtl "one| two"'],
    ['Plain rtl "one two|" / Plain rtl "three"', 'Plain rtl "one two" / Plain rtl "three|"'],
  ], "moveWordLeft");
  check(moveWordRightImpl, [
    ['Plain rtl "one tw|o"', 'Plain rtl "one |two"'],
    ['Plain rtl "one" / Plain rtl "|two"', 'Plain rtl "|one" / Plain rtl "two"'],
  ], "moveWordRight");
});

test("moveUp and moveDown (tables)", () => {
  const table = 'Plain "p" / Row "a" / Cell "b" / Row "c" / Cell "d" / Plain "e"';
  const at = (marked) => table.replace(marked.replace("|", ""), marked);
  check(moveUpImpl, [
    ['Plain "a|b"', "browser"],
    ['Plain "a" / Plain "b|"', "browser"],
    [at('Cell "|d"'), at('Cell "|b"')],
    [at('Row "c|"'), at('Row "|a"')],
    // The first row goes to the start of the block before the table.
    [at('Cell "b|"'), at('Plain "|p"')],
    // A table at the very start of the document: nothing.
    ['Row "a" / Cell "|b"', "same"],
    // From the paragraph after a table: the first cell of its last row.
    [at('Plain "e|"'), at('Row "|c"')],
    ['Row "a" / Cell "b" / Cell "c" / Plain "^x|"', 'Row "|a" / Cell "b" / Cell "c" / Plain "x"'],
  ], "moveUp");
  check(moveDownImpl, [
    ['Plain "a|b"', "browser"],
    // Into a table from above: left to the browser.
    [at('Plain "p|"'), "browser"],
    [at('Cell "|b"'), at('Cell "|d"')],
    [at('Row "a|"'), at('Row "|c"')],
    // The last row goes to the start of the block after the table.
    [at('Cell "d|"'), at('Plain "|e"')],
    ['Row "a" / Cell "|b"', 'Row "a" / Cell "b" / Final "|"'],
  ], "moveDown");
  // A row above that is narrower than the table allows (rows are equally wide) is refused.
  assert.throws(() => moveUpImpl(parse('Row "a" / Row "|b" / Cell "c" / Cell "d"')), /^Error: ERR103$/);
  assert.throws(() => moveDownImpl(parse('Row "a" / Cell "|b" / Row "c"')), /^Error: ERR102$/);
  assert.throws(() => moveDownImpl(parse('Row "|a" !nofinal')), /^Error: ERR101$/);
});

test("moveToBeginningOfParagraph and moveToEndOfParagraph (Ctrl+Up, Ctrl+Down)", () => {
  check(moveToBeginningOfParagraphImpl, [
    ['Plain "ab|c"', 'Plain "|abc"'],
    ['Plain "x" / Plain "|abc"', 'Plain "|x" / Plain "abc"'],
    ['Plain "|abc"', "same"],
    ['Plain "a" / Plain "b^c" / Plain "d|e"', 'Plain "a" / Plain "|bc" / Plain "de"'],
    ['Image url"x.png" / Plain "|a"', 'Image url"|x.png" / Plain "a"'],
  ], "moveToBeginningOfParagraph");
  check(moveToEndOfParagraphImpl, [
    ['Plain "a|bc"', 'Plain "abc|"'],
    ['Plain "ab|" / Plain "cd"', 'Plain "ab" / Plain "cd|"'],
    ['Plain "ab|"', 'Plain "ab" / Final "|"'],
    ['Plain "a" / Final "|"', "same"],
    // A selection from block 3 to block 5: the end of block 3.
    ['Plain / Plain / Plain / Plain "a^b" / Plain "c" / Plain "d|e"', 'Plain / Plain / Plain / Plain "ab|" / Plain "c" / Plain "de"'],
    // The end of a block that ends with a link is the end of the link's text.
    ['Plain "x" link"a|b" url"u"', 'Plain "x" link"ab|" url"u"'],
    ['Plain "x" link"ab|" url"u" / Plain "c"', 'Plain "x" link"ab" url"u" / Plain "c|"'],
    ['Plain "x|" / Image url"x.png"', 'Plain "x" / Image url"|x.png"'],
  ], "moveToEndOfParagraph");
});

test("the movement page functions answer true only for the browser's own movement", () => {
  const { page, editor, view, events } = makePage('Plain "ab|" em"cd"', [movementApi]);
  assert.equal(page.moveForward(), "false");
  assert.equal(print(view.state), 'Plain "ab" em"c|d"');
  assert.equal(page.moveForward(), "true");
  assert.equal(page.moveUp(), "true");
  assert.equal(page.moveToBeginningOfParagraph(), "false");
  assert.equal(page.moveToBeginningOfParagraph(), "false");
  assert.equal(view.installs, 2);
  assert.equal(page.moveBackward(), "false");
  assert.equal(page.moveDown(), "true");
  assert.equal(page.moveToEndOfParagraph(), "false");
  assert.equal(print(view.state), 'Plain "ab" em"cd|"');
  assert.deepEqual(events, []);
  assert.equal(editor.undoredo.undoStack.length, 0);
});

// Page Up and Page Down are the browser's moves; the page only asks its view to bring the caret into
// view once the browser has moved it.
test("Page Up and Page Down leave the move to the browser and have the caret revealed after it", () => {
  const { page, view, events } = makePage('Plain "ab|"', [movementApi], { view: { reveals: 0, revealAfterBrowserMove() { this.reveals++; } } });
  for (const name of ["movePageUp", "movePageDown", "movePageUpAndModifySelection", "movePageDownAndModifySelection"]) {
    assert.equal(page[name](), "true", name);
  }
  assert.equal(view.reveals, 4);
  assert.equal(view.installs, 0);
  assert.deepEqual(events, []);
});
