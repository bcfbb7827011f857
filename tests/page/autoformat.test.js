// Autoformatting and smart quotes as one-line cases in the fixture notation: the state just after a
// typed character (the caret after it), expected after. "same" means nothing happens.
// checkInvariants runs before and after every case.
import { test } from "node:test";
import assert from "node:assert/strict";
import { autoformatApi, citationKeyLength, fenceImpl, textChangedImpl } from "../../page/src/autoformat.js";
import { enterImpl, typingApi } from "../../page/src/typing.js";
import { documentApi } from "../../page/src/pageApi.js";
import { PageSettings } from "../../page/src/settings.js";
import { Point, Range } from "../../page/src/model.js";
import { checkEdits as check, makePage } from "./page-harness.js";

const on = { autoformatting: true, smartquotes: true };
const autoformattingOnly = { autoformatting: true, smartquotes: false };
const quotesOnly = { autoformatting: false, smartquotes: true };
const off = { autoformatting: false, smartquotes: false };
const typed = (settings) => (state) => textChangedImpl(state, settings);

test("paragraph markers", () => {
  const cases = [
    ['Plain "- |"', 'Bulleted "|"'],
    ['Plain2 "- |"', 'Bulleted3 "|"'],
    ['Plain5 "- |"', 'Bulleted5 "|"'],
    ['Plain1 "~ |"', 'Definition2 "|"'],
    ['Plain "1. |"', 'Numbered "|"'],
    ['Plain "> |"', 'Quotation "|"'],
    ['Plain4 "> |"', 'Quotation5 "|"'],
    // n hash signs make a heading of level n (the model counts heading levels from 0).
    ['Plain "# |"', 'Heading "|"'],
    ['Plain "## |"', 'Heading1 "|"'],
    ['Plain2 "### |"', 'Heading2 "|"'],
    ['Plain "###### |"', 'Heading5 "|"'],
    ['Plain "####### |"', "same"],
    // A right-to-left paragraph keeps its direction.
    ['Plain rtl "- |"', 'Bulleted rtl "|"'],
    ['Plain rtl "## |"', 'Heading1 rtl "|"'],
    // The marker must be the paragraph's whole text, in a plain paragraph.
    ['Plain "x1. |"', "same"],
    ['Plain "2. |"', "same"],
    ['Plain "-|"', "same"],
    ['Plain "-| x"', "same"],
    ['Bulleted "- |"', "same"],
    ['Heading "# |"', "same"],
    ['Plain em"- |"', 'Bulleted "|"'],
    ['Plain "- " em"|"', "same"],
  ];
  check(typed(autoformattingOnly), cases, "markers");
  check(typed(off), cases.map(([before]) => [before, "same"]), "markers off");
  check(typed(quotesOnly), [['Plain "- |"', "same"]], "markers with only smart quotes");
});

test("inline markers", () => {
  const cases = [
    ['Plain "**bold** |"', 'Plain "" strong"bold" " |"'],
    ['Plain "a *it* |b"', 'Plain "a " em"it" " |b"'],
    // Two asterisks before and one after: emphasis, the first asterisk stays.
    ['Plain "**it* |"', 'Plain "*" em"it" " |"'],
    ['Plain "`x = 1` |"', 'Plain "" code"x = 1" " |"'],
    ['Plain "`a` b` |"', 'Plain "" code"a` b" " |"'],
    ['Plain "$x\\^2$ |"', 'Plain "" math"x\\^2" " |"'],
    // The text must touch its markers.
    ['Plain "2 * 3 * |"', "same"],
    ['Plain "** x** |"', "same"],
    ['Plain "` a` |"', "same"],
    ['Plain "costs $5 or $ |"', "same"],
    ['Plain "$ x$ |"', "same"],
    // Only right after the typed space.
    ['Plain "**bold**|"', "same"],
    ['Plain "**bold** x|"', "same"],
    // Citations: after a space or at the span's start; the key ends where a citation key ends.
    ['Plain "see @doe99 |"', 'Plain "see " cite"doe99" " |"'],
    ['Plain "@doe99 |"', 'Plain "" cite"doe99" " |"'],
    ['Plain "see @doe99, |then"', 'Plain "see " cite"doe99" ", |then"'],
    ['Plain "(@doe99). |"', "same"],
    ['Plain "@doe:1999.a). |"', 'Plain "" cite"doe:1999.a" "). |"'],
    ['Plain "mail@doe99 |"', "same"],
    ['Plain "@, |"', "same"],
    // Only in a plain span of a block that holds inline kinds.
    ['Plain em"**bold** |"', "same"],
    ['Heading "*it* |"', 'Heading "" em"it" " |"'],
    ['Note ref"1" " *it* |"', 'Note ref"1" " " em"it" " |"'],
    ['Row "a" / Cell "*it* |"', 'Row "a" / Cell "" em"it" " |"'],
    ['Definition "*it* |"', "same"],
    ['Title "*it* |"', "same"],
    ['Code "*it* |"', "same"],
  ];
  check(typed(autoformattingOnly), cases, "inline");
  check(typed(off), cases.map(([before]) => [before, "same"]), "inline off");
  // A marker rule wins over a quote; with the quote typed last only the quote changes.
  check(typed(on), [['Plain "*it* |"', 'Plain "" em"it" " |"'], ['Plain "*it*\\"|"', 'Plain "*it*\u201d|"']], "inline with quotes");
});

test("citation keys end before trailing punctuation", () => {
  for (const [word, length] of [["doe99", 5], ["doe99,", 5], ["doe99.", 5], ["a.b", 3], ["a..b", 1], ["x:y-z/w", 7], ["müller_2", 8], ["doe99\u201d", 5], [",x", 0], ["", 0]]) {
    assert.equal(citationKeyLength(word), length, word);
  }
});

test("smart quotes", () => {
  const cases = [
    ['Plain "\\"|"', 'Plain "\u201c|"'],
    ['Plain "a \\"|"', 'Plain "a \u201c|"'],
    ['Plain "word\\"|"', 'Plain "word\u201d|"'],
    ['Plain "it\'|s"', 'Plain "it\u2019|s"'],
    ['Plain "\'|"', 'Plain "\u2018|"'],
    // Opening also after an opening bracket, a dash or a line break.
    ['Plain "(\\"|"', 'Plain "(\u201c|"'],
    ['Plain "[\'|"', 'Plain "[\u2018|"'],
    ['Plain "a \u2014\\"|"', 'Plain "a \u2014\u201c|"'],
    ['Plain "a" br "\\"|"', 'Plain "a" br "\u201c|"'],
    // The character before may lie in the span before: a quote after an emphasised word closes.
    ['Plain em"word" "\\"|"', 'Plain em"word" "\u201d|"'],
    ['Plain strong"said \\"|"', 'Plain strong"said \u201c|"'],
    ['Plain link"\\"|a"', 'Plain link"\u201c|a"'],
    ['Plain "a " em"\\"|"', 'Plain "a " em"\u201c|"'],
    // Never in code, math, TeX or addresses, nor in blocks without inline kinds.
    ['Plain "a " code"\\"|"', "same"],
    ['Plain "a " math"\'|"', "same"],
    ['Plain "a " tex"\\"|"', "same"],
    ['Plain link"a" url"http://x/\\"|"', "same"],
    ['Note ref"1\\"|" " n"', "same"],
    ['Code "\\"|"', "same"],
    ['Definition "\\"|"', "same"],
    ['Plain "a|\\""', "same"],
  ];
  check(typed(quotesOnly), cases, "quotes");
  check(typed(autoformattingOnly), cases.map(([before]) => [before, "same"]), "quotes off");
});

test("fences at Enter", () => {
  const cases = [
    ['Plain "```|"', 'Code "|"'],
    ['Plain "~~|~"', 'Code "|"'],
    ['Plain "``|"', 'Code "|"'],
    ['Plain2 rtl "~~|"', 'Code2 rtl "|"'],
    ['Plain "$$|"', 'Formula "|"'],
  ];
  check((state) => enterImpl(state, true), cases.concat([
    ['Plain "$$$|"', 'Plain "$$$" / Plain "|"'],
    ['Plain "~|"', 'Plain "~" / Plain "|"'],
    ['Plain "``x|"', 'Plain "``x" / Plain "|"'],
    ['Bulleted "```|"', 'Bulleted "```" / Bulleted "|"'],
    ['Plain "^```|"', 'Plain / Plain "|"'],
  ]), "fences");
  check((state) => enterImpl(state, false), [['Plain "```|"', 'Plain "```" / Plain "|"']], "fences off");
  check(fenceImpl, [['Plain "a" br "``|"', "same"]], "fenceImpl");
});

// The page over an editor whose view is a plain object: the browser's insertion of typed text is
// shouldInsertText, the text put at the caret, the editor taking it in, then textChanged.
function typist(fixture) {
  const page = makePage(fixture, [typingApi, autoformatApi, documentApi]);
  page.editor.onTextChanged = () => page.page.textChanged();
  page.type = (text) => {
    for (const ch of text) {
      page.page.shouldInsertText();
      const state = page.view.state;
      const caret = state.selection.focus;
      const span = state.blocks.get(caret.block).Spans.get(caret.span);
      const blocks = state.blocks.setIn([caret.block, "Spans", caret.span], span.set("Text", span.Text.slice(0, caret.offset) + ch + span.Text.slice(caret.offset)));
      page.editor.textChanged(state.set("blocks", blocks).set("selection", Range(Point(caret.block, caret.span, caret.offset + 1))));
    }
  };
  return page;
}

test("each applied rule is an undo step of its own after the typed character", () => {
  PageSettings.set("autoformatting", true);
  PageSettings.set("smartquotes", true);
  try {
    const t = typist('Plain "|"');
    t.type("- ");
    assert.equal(t.shown(), 'Bulleted "|"');
    t.page.undo();
    assert.equal(t.shown(), 'Plain "- |"');
    t.page.undo();
    assert.equal(t.shown(), 'Plain "-|"');

    const q = typist('Plain "|"');
    q.type('say "hi" **now** @doe99, ');
    assert.equal(q.shown(), 'Plain "say \u201chi\u201d " strong"now" " " cite"doe99" ", |"');
    q.page.undo();
    assert.equal(q.shown(), 'Plain "say \u201chi\u201d " strong"now" " @doe99, |"');
    q.page.undo();
    assert.equal(q.shown(), 'Plain "say \u201chi\u201d " strong"now" " @doe99,|"');

    q.page.setSmartQuotes("false");
    q.page.setAutoformatting("false");
    const plain = typist('Plain "|"');
    plain.type('- "a" *b* ');
    assert.equal(plain.shown(), 'Plain "- \\"a\\" *b* |"');
  } finally {
    PageSettings.set("autoformatting", true);
    PageSettings.set("smartquotes", false);
  }
});

test("Enter runs the fence rules under the autoformatting switch", () => {
  try {
    const t = typist('Plain "```|"');
    assert.equal(t.page.insertNewline(), "false");
    assert.equal(t.shown(), 'Code "|"');
    PageSettings.set("autoformatting", false);
    const u = typist('Plain "```|"');
    u.page.insertNewline();
    assert.equal(u.shown(), 'Plain "```" / Plain "|"');
  } finally {
    PageSettings.set("autoformatting", true);
  }
});
