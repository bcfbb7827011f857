// Paragraph styles and direction, the title and author blocks, and the kind of the selection's
// block, as one-line cases in the fixture notation: before, expected after ("same": nothing happens;
// "caret: …": only the caret moves). checkInvariants runs after every case.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  applyBlockType,
  applyHeadingType,
  containsBlockType,
  containsHeadingType,
  insertAuthorImpl,
  insertTitleImpl,
  selectedParagraphStyle,
  setDirectionImpl,
  styleHeadingImpl,
  styleParagraphImpl,
  styleParagraphPlainImpl,
} from "../../page/src/paragraphs.js";
import { getTextJsonImpl } from "../../page/src/document.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { parse } from "./fixture.js";
import { checkEdits as check, makePage } from "./page-harness.js";
import { paragraphsApi } from "../../page/src/paragraphs.js";

const kind = (k) => (state) => styleParagraphImpl(state, k);
const heading = (level) => (state) => styleHeadingImpl(state, level);

test("kind commands toggle and carry levels across prefixed kinds", () => {
  check(kind("Bulleted"), [
    ['Plain2 "a|"', 'Bulleted3 "a|"'],
    ['Bulleted3 "a|"', 'Plain2 "a|"'],
    ['Bulleted "a|"', 'Plain "a|"'],
    ['Plain5 "a|"', 'Bulleted5 "a|"'],
    // One of the selected blocks has the kind: all become plain.
    ['Bulleted "^a" / Plain "b|"', 'Plain "^a" / Plain "b|"'],
    ['Numbered2 "^a" / Plain "b|"', 'Bulleted2 "^a" / Bulleted "b|"'],
    ['Heading3 "a|"', 'Bulleted "a|"'],
    // The Final block: a new paragraph before it takes the style.
    ['Plain "a" / Final "|"', 'Plain "a" / Bulleted "|"'],
    ['Final "|"', 'Bulleted "|"'],
    // Direction, key-carrying fields and spans stay.
    ['Plain rtl "a" em"b|"', 'Bulleted rtl "a" em"b|"'],
    // Table cells and images are left alone.
    ['Row "^a" / Cell "b" / Plain "c|"', 'Row "^a" / Cell "b" / Bulleted "c|"'],
    ['Row "a|" / Cell "b"', "same"],
    ['Image url"|x.png"', "same"],
  ], "styleParagraphBulleted");
  check(kind("Quotation"), [
    ['Heading2 "a|"', 'Quotation "a|"'],
    ['Quotation3 "a|"', 'Plain2 "a|"'],
  ], "styleParagraphQuotation");
  check(kind("Numbered"), [['Definition2 "a|"', 'Numbered2 "a|"']], "styleParagraphNumbered");
});

test("heading commands", () => {
  check(heading(1), [
    ['Heading1 "a|"', 'Plain "a|"'],
    ['Heading2 "a|"', 'Heading1 "a|"'],
    ['Quotation3 "a|"', 'Heading1 "a|"'],
    ['Plain4 "a|"', 'Heading1 "a|"'],
    ['Heading1 "^a" / Heading "b|"', 'Plain "^a" / Plain "b|"'],
    ['Final "|"', 'Heading1 "|"'],
    // Table blocks keep kind and level; an image stays as it is.
    ['Plain "^a" / Row "b" / Cell "c|"', 'Heading1 "^a" / Row "b" / Cell "c|"'],
    ['Row0 "^a" / Cell0 "b|"', "same"],
    ['Image url"|x.png"', "same"],
  ], "styleParagraphHeading2");
  check(heading(0), [['Heading "a|"', 'Plain "a|"']], "styleParagraphHeading1");
});

test("verbatim kinds keep only the text", () => {
  check(kind("Code"), [
    ['Plain "a " strong"bold" " " link"site|" url"http://x" " " cite"doe99" br "next"', 'Code "a bold site|http://x doe99" br "next"'],
    ['Plain em"a^b" br "c|d"', 'Code "a^b" br "c|d"'],
    ['Plain "x" ref"1" "|y"', 'Code "x1|y"'],
    ['Code "a|"', 'Plain "a|"'],
    ['Formula2 "a|"', 'Code2 "a|"'],
    ['Bulleted2 "a|"', 'Code1 "a|"'],
  ], "styleParagraphCode");
  check(kind("Formula"), [['Plain em"x|"', 'Formula "x|"']], "styleParagraphMath");
  check(kind("RawTex"), [['Plain "\\\\x" em"|y"', 'RawTex "\\\\x|y"']], "styleParagraphTex");
});

test("notes and images are made so that they can be saved", () => {
  check(kind("Note"), [
    // A fresh label before the text; the caret stays in the text.
    ['Plain "te|xt"', 'Note ref"1" "te|xt"'],
    ['Plain "a" ref"1" / Plain "b|"', 'Plain "a" ref"1" / Note ref"2" "b|"'],
    ['Plain "^a" / Plain "b|"', 'Note ref"1" "^a" / Note ref"2" "b|"'],
    ['Note ref"1" "b|"', 'Plain ref"1" "b|"'],
  ], "styleParagraphNote");
  check(kind("Image"), [
    ['Plain " pics/a.png |"', 'Image url"|pics/a.png"'],
    ['Plain "a" em".p|ng"', 'Image url"|a.png"'],
    // A blank paragraph has no source: it stays a paragraph.
    ['Plain "  |"', "same"],
    ['Final "|"', 'Plain "|"'],
    ['Image url"|x.png"', "same"],
  ], "styleParagraphImage");
  // Whatever the commands make is written out so that it is read back: an image as an image; a
  // note that no reference names yet as its text (a note definition without a reference is dropped
  // on reading, its text with it).
  for (const [before, impl, written] of [
    ['Plain "some text|"', kind("Note"), "some text\n"],
    ['Plain "a" ref"1" / Plain "some text|"', kind("Note"), "a[^1]\n\nsome text\n"],
    ['Plain "pics/a.png|"', kind("Image"), "![](pics/a.png)\n"],
  ]) {
    const json = getTextJsonImpl(impl(parse(before)));
    assert.equal(editorToMarkdown(json, "{}"), written, before);
  }
});

test("styleParagraphPlain", () => {
  check(styleParagraphPlainImpl, [
    ['Heading3 "a|"', 'Plain "a|"'],
    ['Bulleted3 "a|"', 'Plain "a|"'],
    ['Plain3 "a|"', 'Plain "a|"'],
    ['Plain "a|"', "same"],
    ['Image2 url"|x.png"', 'Image url"|x.png"'],
    ['Row "a|" / Cell "b"', "same"],
    ['Final "|"', 'Plain "|"'],
  ], "styleParagraphPlain");
});

test("direction", () => {
  const rtl = (s) => setDirectionImpl(s, true);
  const ltr = (s) => setDirectionImpl(s, false);
  check(rtl, [
    ['Plain "a|"', 'Plain rtl "a|"'],
    ['Plain rtl "a|"', "same"],
    ['Plain "^a" / Heading "b" / Plain "|c"', 'Plain rtl "^a" / Heading rtl "b" / Plain "|c"'],
    ['Row "a|" / Cell "b"', 'Row rtl "a|" / Cell "b"'],
  ], "setRTL");
  check(ltr, [['Plain rtl "a|"', 'Plain "a|"'], ['Plain "a|"', "same"]], "setLTR");
  // The Final block is set too when the caret is in it.
  const after = rtl(parse('Plain "a" / Final "|"'));
  assert.equal(after.blocks.get(1).RTL, true);
});

test("title and author", () => {
  check(insertTitleImpl, [
    ['Plain "a|"', 'Title "|" / Plain "a"'],
    ['Author "x" / Title "t" / Title "u" / Plain "a|"', 'caret: Author "x" / Title "|t" / Title "u" / Plain "a"'],
    ['Final "|"', 'Title "|"'],
  ], "insertTitle");
  assert.equal(insertTitleImpl(insertTitleImpl(parse('Plain "a|"'))).blocks.size, 3, "twice makes one title");
  check(insertAuthorImpl, [
    ['Plain "a|"', 'Author "|" / Plain "a"'],
    ['Title "t" / Author "x" / Plain "a|"', 'Title "t" / Author "x" / Author "|" / Plain "a"'],
    ['Title "t" / Plain "a" / Author "x|"', 'Title "t" / Author "|" / Plain "a" / Author "x"'],
  ], "insertAuthor");
});

test("model operations", () => {
  const s = parse('Heading2 "a" / Bulleted "b" / Plain "c|"');
  assert.equal(containsBlockType(s, 0, 2, "Bulleted"), true);
  assert.equal(containsBlockType(s, 2, 2, "Bulleted"), false);
  assert.equal(containsHeadingType(s, 0, 1, 2), true);
  assert.equal(containsHeadingType(s, 0, 1, 1), false);
  check((st) => applyBlockType(st, 0, 1, "Numbered"), [['Plain "a" / Plain "b|"', 'Numbered "a" / Numbered "b|"']], "applyBlockType");
  check((st) => applyHeadingType(st, 0, 1, 4), [['Plain "a" / Image url"x.png|"', 'Heading4 "a" / Image url"x.png|"']], "applyHeadingType");
});

test("getSelectedParagraphStyle and the page functions", () => {
  for (const [fixture, answer] of [
    ['Heading1 "a|"', "Heading2"],
    ['Bulleted "a|"', "Bulleted"],
    ['Plain "^a" / Code "b|"', "Plain"],
    ['Final "|"', "Final"],
  ]) {
    assert.equal(selectedParagraphStyle(parse(fixture)), answer, fixture);
  }
  const { page, events, shown } = makePage('Plain "a|"', [paragraphsApi]);
  assert.equal(page.styleParagraphHeading3(), "");
  assert.equal(shown(), 'Heading2 "a|"');
  assert.equal(page.getSelectedParagraphStyle(), "Heading3");
  assert.equal(page.setRTL(), "false");
  assert.equal(page.setRTL(), "false");
  assert.deepEqual(events, ["done", "done"], "a direction that changes nothing is no undo step");
  assert.equal(page.setLTR(), "false");
  assert.equal(shown(), 'Heading2 "a|"');
});
