// Find in the document, as one-line cases in the fixture notation: before, the text searched for,
// and the selection after. The search reads the model, so it finds text that the page does not
// render; it never changes the blocks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { findNextImpl } from "../../page/src/view.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";

function check(cases) {
  for (const [before, text, expected] of cases) {
    const state = parse(before);
    const after = findNextImpl(state, text);
    const label = `${before} / ${JSON.stringify(text)}`;
    checkInvariants(after);
    assert.equal(after.blocks, state.blocks, `${label}: the blocks changed`);
    assert.equal(print(after), expected, label);
  }
}

test("findNext selects the next occurrence after the selection, letter case ignored", () => {
  check([
    ['Plain "|alpha beta"', "BETA", 'Plain "alpha ^beta|"'],
    ['Plain "alpha beta|" / Plain "beta"', "beta", 'Plain "alpha beta" / Plain "^beta|"'],
    // After a found occurrence the next one is found, not the same one again.
    ['Plain "^ab|ab"', "ab", 'Plain "ab^ab|"'],
    // Across spans of one block, but not across blocks.
    ['Plain "|al" em"pha"', "alpha", 'Plain "^al" em"pha|"'],
    ['Plain "|al" / Plain "pha"', "alpha", 'Plain "|al" / Plain "pha"'],
    ['Plain "|x" / Plain "a" em"b" "c"', "abc", 'Plain "x" / Plain "^a" em"b" "c|"'],
    // A line break is text too.
    ['Plain "|a" br "b"', "ab", 'Plain "|a" br "b"'],
  ]);
});

test("findNext wraps once to the start, and leaves the caret there when nothing is found", () => {
  check([
    ['Plain "delta alpha|"', "delta", 'Plain "^delta| alpha"'],
    ['Plain "a^b|c"', "zz", 'Plain "|abc"'],
    ['Plain "ab|c"', "", 'Plain "|abc"'],
    ['Plain "x" / Plain "abc|"', "ABC", 'Plain "x" / Plain "^abc|"'],
  ]);
});

test("findNext searches only what the page shows: link text, not its address; a citation's display text", () => {
  check([
    ['Plain "|see " link"here" url"http://hidden.org"', "hidden", 'Plain "|see " link"here" url"http://hidden.org"'],
    ['Plain "|see " link"here" url"http://hidden.org"', "see here", 'Plain "^see " link"here|" url"http://hidden.org"'],
    ['Plain "|bare " url"http://shown.org"', "shown", 'Plain "bare " url"http://^shown|.org"'],
    ['Plain "|a " cite"doe99" "."', "(doe99)", 'Plain "a " cite"^doe99" "|."'],
    ['Plain "|a " cite"doe99"', "doe", 'Plain "a " cite"^doe99|"'],
  ]);
});

test("findNext finds text in any block of a long document", () => {
  const blocks = [];
  for (let i = 0; i < 5000; i++) blocks.push(`Plain "paragraph ${i}"`);
  const state = parse(blocks.join(" / "));
  const after = findNextImpl(state, "PARAGRAPH 4321");
  const { anchor, focus } = after.selection;
  assert.deepEqual([anchor.block, anchor.span, anchor.offset, focus.block, focus.span, focus.offset], [4321, 0, 0, 4321, 0, 14]);
});
