// Indentation, Tab and Shift+Tab, and paragraph moves, as one-line cases in the fixture notation:
// before, expected after ("same": nothing happens; "caret: …": only the caret moves).
// checkInvariants runs after every case.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  indentLine,
  indentParagraphImpl,
  indentationApi,
  insertBacktabImpl,
  insertTabImpl,
  shiftParagraphDownImpl,
  shiftParagraphLeftImpl,
  shiftParagraphRightImpl,
  shiftParagraphUpImpl,
  unindentLine,
  unindentParagraphImpl,
} from "../../page/src/indentation.js";
import { parse } from "./fixture.js";
import { checkEdits as check, makePage } from "./page-harness.js";

test("indentParagraph and unindentParagraph", () => {
  check(indentParagraphImpl, [
    ['Bulleted "a|"', 'Bulleted2 "a|"'],
    ['Bulleted5 "a|"', "same"],
    // Only the blocks below their highest level go up.
    ['Bulleted5 "^a" / Bulleted2 "b|"', 'Bulleted5 "^a" / Bulleted3 "b|"'],
    ['Heading "a|"', 'Heading1 "a|"'],
    ['Image url"|x.png"', 'Image1 url"|x.png"'],
    ['Title "a|"', "same"],
    ['Final "|"', 'Plain1 "|"'],
    // Table blocks keep their levels: a selection reaching into a table indents the rest.
    ['Plain "^a" / Row0 "b" / Cell0 "c|"', 'Plain1 "^a" / Row "b" / Cell0 "c|"'],
    ['Row0 "a|" / Cell0 "b"', "same"],
    ['Row "a|" / Cell "b"', "same"],
  ], "indentParagraph");
  check(unindentParagraphImpl, [
    ['Bulleted3 "a|"', 'Bulleted2 "a|"'],
    ['Bulleted "a|"', 'Plain "a|"'],
    ['Numbered "a|"', "same"],
    ['Quotation "a|"', "same"],
    ['Heading2 "a|"', 'Heading1 "a|"'],
    ['Heading "a|"', "same"],
    ['Plain "a|"', "same"],
    ['Bulleted "^a" / Numbered2 "b|"', 'Plain "^a" / Numbered "b|"'],
    ['Plain "a" / Final "|"', "same"],
    ['Row "a|" / Cell "b"', "same"],
  ], "unindentParagraph");
});

test("each paragraph kind keeps its levels: indented up to its highest, unindented down to its lowest", () => {
  check(indentParagraphImpl, [
    ['Title "a|"', "same"],
    ['Author "a|"', "same"],
    ['Yaml "a|"', "same"],
    ['Heading4 "a|"', 'Heading5 "a|"'],
    ['Heading5 "a|"', "same"],
    ['Plain4 "a|"', 'Plain5 "a|"'],
    ['Plain5 "a|"', "same"],
    ['Numbered4 "a|"', 'Numbered5 "a|"'],
    ['Numbered5 "a|"', "same"],
    ['Definition4 "a|"', 'Definition5 "a|"'],
    ['Definition5 "a|"', "same"],
    ['Code4 "a|"', 'Code5 "a|"'],
    ['Code5 "a|"', "same"],
    ['Formula5 "a|"', "same"],
    ['RawTex5 "a|"', "same"],
    ['Note4 ref"1" "a|"', 'Note5 ref"1" "a|"'],
    ['Note5 ref"1" "a|"', "same"],
    ['Image5 url"|x.png"', "same"],
    ['Quotation4 "a|"', 'Quotation5 "a|"'],
    ['Quotation5 "a|"', "same"],
  ], "indentParagraph to the highest level");
  check(unindentParagraphImpl, [
    ['Code1 "a|"', 'Code "a|"'],
    ['Code "a|"', "same"],
    ['Formula "a|"', "same"],
    ['RawTex "a|"', "same"],
    ['Definition2 "a|"', 'Definition "a|"'],
    ['Definition "a|"', "same"],
    ['Note2 ref"1" "a|"', 'Note ref"1" "a|"'],
    ['Note ref"1" "a|"', "same"],
    ['Image1 url"|x.png"', 'Image url"|x.png"'],
    ['Image url"|x.png"', "same"],
    ['Title "a|"', "same"],
    ['Yaml "a|"', "same"],
  ], "unindentParagraph to the lowest level");
});

test("Tab and Shift+Tab outside code and tables", () => {
  check(insertTabImpl, [
    ['Bulleted "a|"', 'Bulleted2 "a|"'],
    ['Bulleted5 "a|"', "same"],
    ['Final "|"', 'Plain1 "|"'],
    ['Heading "a|"', 'Heading1 "a|"'],
  ], "insertTab");
  check(insertBacktabImpl, [
    ['Bulleted "a|"', 'Plain "a|"'],
    ['Numbered "a|"', "same"],
    ['Heading "a|"', "same"],
  ], "insertBacktab");
});

test("Tab and Shift+Tab in tables", () => {
  check(insertTabImpl, [
    ['Row "a|" / Cell "b" / Row "c" / Cell "d"', 'caret: Row "a" / Cell "|b" / Row "c" / Cell "d"'],
    ['Row "a" / Cell "b|" / Row "c" / Cell "d"', 'caret: Row "a" / Cell "b" / Row "|c" / Cell "d"'],
    // The last cell: a new row, the caret in its first cell.
    ['Row "a" / Cell "b" / Row "c" / Cell "d|" / Plain "p"', 'Row "a" / Cell "b" / Row "c" / Cell "d" / Row "|" / Cell / Plain "p"'],
    ['Row "a" / Cell "b|"', 'Row "a" / Cell "b" / Row "|" / Cell'],
  ], "insertTab in a table");
  check(insertBacktabImpl, [
    ['Row "a" / Cell "b|" / Row "c" / Cell "d"', 'caret: Row "|a" / Cell "b" / Row "c" / Cell "d"'],
    ['Row "a" / Cell "b" / Row "c|" / Cell "d"', 'caret: Row "a" / Cell "|b" / Row "c" / Cell "d"'],
    ['Row "a|" / Cell "b"', "same"],
    ['Plain "x" / Row "a|" / Cell "b"', "same"],
  ], "insertBacktab in a table");
});

test("Tab and Shift+Tab in code indent lines", () => {
  check(insertTabImpl, [
    ['Code "one" br "two" br "th|ree" br "four"', 'Code "one" br "two" br "    th|ree" br "four"'],
    ['Code "one" br "t^wo" br "three" br "fo|ur" br "five"', 'Code "one" br "    t^wo" br "    three" br "    fo|ur" br "five"'],
    ['Code "|"', 'Code "    |"'],
    ['Formula "x|"', 'Formula "    x|"'],
    // A selection ending at the start of a line, or in the line break before it, leaves that line.
    ['Code "o^ne" br "|two"', 'Code "    o^ne" br "|two"'],
    ['Code "o^ne" br"|\\n" "two"', 'Code "    o^ne" br"|\\n" "two"'],
    ['Code "o^ne" br"\\n|" "two"', 'Code "    o^ne" br"\\n|" "two"'],
    // A selection ending at the start of the next block indents the lines down to the block's end.
    ['Code "one" br "t^wo" br "three" / Plain "|p"', 'Code "one" br "    t^wo" br "    three" / Plain "|p"'],
  ], "insertTab in code");
  check(insertBacktabImpl, [
    ['Code "a" br "  |b"', 'Code "a" br "|b"'],
    ['Code "a" br "      b|"', 'Code "a" br "  b|"'],
    ['Code "a" br " |  b"', 'Code "a" br "|b"'],
    ['Code "x|"', "same"],
    ['Code "  ^a" br "    b" br "c|"', 'Code "^a" br "b" br "c|"'],
  ], "insertBacktab in code");
  // The line operations on their own.
  check(indentLine, [['Code "a^b|"', 'Code "    a^b|"']], "indentLine");
  check(unindentLine, [['Code "     a^b|"', 'Code " a^b|"']], "unindentLine");
});

test("paragraph moves", () => {
  check(shiftParagraphUpImpl, [
    ['Plain "a" / Plain "b|"', 'Plain "b|" / Plain "a"'],
    // The selection follows the moved paragraphs.
    ['Plain "a" / Plain "^b" / Plain "c|" / Plain "d"', 'Plain "^b" / Plain "c|" / Plain "a" / Plain "d"'],
    // The moved block keeps its direction and attributes.
    ['Plain rtl "a" / Plain "b|"', 'Plain "b|" / Plain rtl "a"'],
    ['Code .python "x" / Plain "b|"', 'Plain "b|" / Code .python "x"'],
    ['Plain "a|"', "same"],
    ['Plain "a" / Final "|"', "same"],
    // Next to or inside a table: rows move, paragraphs do not cross tables.
    ['Row "a" / Cell "b" / Plain "c|"', "same"],
    ['Row "a" / Cell "b" / Row "c|" / Cell "d"', 'Row "|c" / Cell "d" / Row "a" / Cell "b"'],
  ], "shiftParagraphUp");
  check(shiftParagraphDownImpl, [
    ['Plain "a|" / Plain "b"', 'Plain "b" / Plain "a|"'],
    ['Plain "^a" / Plain "b|" / Heading rtl "c"', 'Heading rtl "c" / Plain "^a" / Plain "b|"'],
    ['Plain "a" / Plain "b|"', "same"],
    ['Plain "a|" / Row "b" / Cell "c"', "same"],
    ['Row "a|" / Cell "b" / Row "c" / Cell "d"', 'Row "c" / Cell "d" / Row "|a" / Cell "b"'],
  ], "shiftParagraphDown");
  check(shiftParagraphLeftImpl, [
    ['Bulleted2 "a|"', 'Bulleted "a|"'],
    ['Row "a" / Cell "b|"', 'Row "|b" / Cell "a"'],
  ], "shiftParagraphLeft");
  check(shiftParagraphRightImpl, [
    ['Bulleted2 "a|"', 'Bulleted3 "a|"'],
    ['Row "a|" / Cell "b"', 'Row "b" / Cell "|a"'],
  ], "shiftParagraphRight");
});

test("page functions answer as keys and commands must", () => {
  const { page, events, shown } = makePage('Row "a" / Cell "b|"', [indentationApi]);
  assert.equal(page.insertBacktab(), "false");
  assert.equal(shown(), 'Row "|a" / Cell "b"');
  assert.deepEqual(events, [], "moving between cells is no change");
  assert.equal(page.indentParagraph(), "false");
  assert.deepEqual(events, [], "indenting a table is no change");
  assert.equal(page.insertTab(), "false");
  assert.equal(page.insertTab(), "false");
  assert.deepEqual(events, ["done"]);
  assert.equal(page.shiftParagraphUp(), "");
  assert.equal(page.unindentParagraph(), "false");
  assert.equal(page.shiftParagraphLeft(), "false");
  assert.equal(page.shiftParagraphRight(), "false");
  assert.equal(page.shiftParagraphDown(), "");
});
