import { test } from "node:test";
import assert from "node:assert/strict";
import { clipboardApi, copyImpl, cutImpl, pasteImpl, selectedHyperlink, selectedText } from "../../page/src/clipboard.js";
import { parse, print, printBlocks } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { makePage as makePageOver } from "./page-harness.js";

function state(fixture) {
  const s = parse(fixture);
  checkInvariants(s);
  return s;
}

const para = (...spans) => ["para", { level: 0 }, ...spans];
const inline = (...spans) => JSON.stringify(["inline", para(...spans)]);
const blocks = (...list) => JSON.stringify(["text", ...list]);
const citeAttrs = { prefix: "see", suffix: "p. 3", mode: "NormalCitation" };

test("copy", () => {
  // fixture, answer (null: nothing to copy)
  const cases = [
    // A range inside one block is an inline fragment of one level-0 paragraph, whatever its kind.
    ['Heading "Ti^tl|e"', inline(["plain", "tl"])],
    ['Bulleted2 "a " em"b^c" "d|e"', inline(["emph", "c"], ["plain", "d"])],
    ['Plain "a" br "^b|"', inline(["plain", "b"])],
    // Across blocks: each part with its kind and level; whole blocks in between.
    ['Heading "Hea^ding" / Bulleted2 "it|em" / Plain "x"', blocks(["heading", { level: -6 }, ["plain", "ding"]], ["bulleted", { level: 1 }, ["plain", "it"]])],
    ['Plain "^x" / Row "a" / Cell "b|"', blocks(para(["plain", "x"]), ["row", { level: 1 }, ["plain", "a"]], ["col", { level: 2 }, ["plain", "b"]])],
    ['Plain "a" br "|b" / Plain "c"', blocks(para(["plain", "b"]))],
    // A caret copies the rest of its block, the citation under it or its image.
    ['Plain "ab|c" em"d" / Plain "x"', blocks(para(["plain", "c"], ["emph", "d"]))],
    ['Plain "see " cite"|doe99"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"} "."', inline(["citation", "doe99", citeAttrs])],
    ['Plain "a" / Image url"pi|c.png" / Plain "b"', blocks(["image", { level: 0 }, ["url", "pic.png"]])],
    // Images are copied whole, also where a selection reaches into one.
    ['Image url"p^i|c.png" / Plain "b"', blocks(["image", { level: 0 }, ["url", "pic.png"]])],
    ['Plain "a^b" / Image url"pi|c.png"', blocks(para(["plain", "b"]), ["image", { level: 0 }, ["url", "pic.png"]])],
    ['Plain "a^b" / Image url"|pic.png"', blocks(para(["plain", "b"]))],
    // Nothing to copy.
    ['Plain "abc|" / Plain "x"', null],
    ['Plain "x" / Plain "|" / Plain "y"', null],
    ['Plain "a" / Final "|"', null],
    ['Plain "ab^" em"|cd"', null],
    ['Plain "ab^" / Plain "|cd"', null],
    // Metadata never travels; a link's hidden address goes with its text; link notes stay links.
    ['{"title":"T"} Plain "a^b|c"', inline(["plain", "b"])],
    ['{"title":"T"} Plain "^a" / Plain "b|"', blocks(para(["plain", "a"]), para(["plain", "b"]))],
    ['Plain "see ^" link"Orvel|" url"https://x.org" "."', inline(["linktext", "Orvel"], ["url", "https://x.org"])],
    ['Plain "^a" link"x" ref"1" / Note ref"1" url"https://a.b|"', blocks(para(["plain", "a"], ["linktext", "x"], ["linkref", "1"]), ["link", { level: 0 }, ["linkref", "1"], ["url", "https://a.b"]])],
  ];
  for (const [fixture, answer] of cases) {
    assert.equal(copyImpl(state(fixture)), answer, fixture);
  }
});

test("getSelectedText", () => {
  const cases = [
    ['Plain "ab|c"', ""],
    ['Plain "a^b" em"c|d"', "bc"],
    ['Plain "^a " cite"doe" " b|"', "a doe b"],
    ['Heading "T^it" / Plain "a" br "b|"', "it\na\nb\n"],
    ['Plain "ab^" em"|cd"', ""],
  ];
  for (const [fixture, text] of cases) {
    assert.equal(selectedText(state(fixture)), text, fixture);
  }
});

test("cut", () => {
  // fixture, answer, document after (null: the state is kept as it is)
  const image = blocks(["image", { level: 0 }, ["url", "p.png"]]);
  const cases = [
    ['Plain "ab|c" / Plain "d"', null, null],
    ['Plain "ab^" em"|cd"', null, null],
    ['Plain "a" cite"|doe"{"mode":"AuthorInText"} "b"', inline(["citation", "doe", { mode: "AuthorInText" }]), 'Plain "a|b"'],
    ['Plain "a" / Image url"|p.png" / Plain "b"', image, 'Plain "a" / Plain "|b"'],
    ['Plain "a^bc|d"', inline(["plain", "bc"]), 'Plain "a|d"'],
    ['Plain "a^b" / Heading "c|d"', blocks(para(["plain", "b"]), ["heading", { level: -6 }, ["plain", "c"]]), 'Plain "a|d"'],
    // What leaves the document is what the answer holds: a selection that starts on an image or a
    // citation takes that alone, and a link's text takes its address along.
    ['Image url"^p.png" / Plain "ab|"', image, 'Plain "|ab"'],
    ['Plain "a^b" / Image url"p.p|ng" / Plain "c"', blocks(para(["plain", "b"]), ["image", { level: 0 }, ["url", "p.png"]]), 'Plain "a|" / Plain "c"'],
    ['Plain "x" cite"^doe" " y|"', inline(["citation", "doe"]), 'Plain "x| y"'],
    ['Plain "a ^" link"Orvel|" url"https://x.org" "."', inline(["linktext", "Orvel"], ["url", "https://x.org"]), 'Plain "a |."'],
  ];
  for (const [fixture, answer, after] of cases) {
    const before = state(fixture);
    const result = cutImpl(before);
    assert.equal(result.answer, answer, fixture);
    if (after === null) {
      assert.equal(result.state, before, fixture);
    } else {
      checkInvariants(result.state);
      assert.equal(print(result.state), after, fixture);
    }
  }
});

test("paste", () => {
  const X = inline(["plain", "X"]);
  const twoBlocks = blocks(["heading", { level: -6 }, ["plain", "H"]], para(["plain", "p"]));
  // fixture, fragment, document after
  const cases = [
    // Inline fragments merge into the paragraph; the pasted spans keep their own kinds.
    // The caret stays at the end of the pasted text, so typing continues it.
    ['Plain "a " strong"bo|ld"', X, 'Plain "a " strong"bo" "X|" strong"ld"'],
    ['Plain "ab|cd"', inline(["plain", "\u00a0"]), 'Plain "ab\\u00a0|cd"'],
    ['Plain "a|b"', inline(["emph", "e"], ["citation", "doe", citeAttrs]), 'Plain "a" em"e" cite"doe"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"} "|b"'],
    ['Plain "a|b"', inline(["plain", "x"], ["break", "\n"], ["plain", "y"]), 'Plain "ax" br "y|b"'],
    ['Plain "a^bc|d"', X, 'Plain "aX|d"'],
    ['Plain "a|b"', '[ "inline" , ["para",{"level":0},["plain","X"]]]', 'Plain "aX|b"'],
    // A caret inside a link's text pastes after the link: a link is never split.
    ['Plain "a " link"Or|vel" url"https://x.org" " b"', X, 'Plain "a " link"Orvel" url"https://x.org" "X| b"'],
    // A fragment that ends with a link leaves the caret after the link's address, in plain text.
    ['Plain "a|"', inline(["plain", "b "], ["linktext", "Linky"], ["url", "http://u"]), 'Plain "ab " link"Linky" url"http://u" "|"'],
    ['Plain "|"', inline(["linktext", "Linky"], ["url", "http://u"]), 'Plain link"Linky" url"http://u" "|"'],
    ['Plain "a|c"', inline(["linktext", "L"], ["url", "http://u"]), 'Plain "a" link"L" url"http://u" "|c"'],
    ['Plain "a| " strong"b"', inline(["linktext", "L"], ["url", "http://u"]), 'Plain "a" link"L" url"http://u" "| " strong"b"'],
    ['Plain "a|" br "c"', inline(["linktext", "L"], ["url", "http://u"]), 'Plain "a" link"L" url"http://u" "|" br "c"'],
    ['Bulleted "a|"', inline(["plain", "b "], ["linktext", "L"], ["url", "http://u"]), 'Bulleted "ab " link"L" url"http://u" "|"'],
    ['Row "a|" / Cell "c"', blocks(para(["linktext", "L"], ["url", "http://u"])), 'Row "a" link"L" url"http://u" "|" / Cell "c"'],
    // Pasted over a selection that ends at the end of a link's text: the link's address goes with
    // the selection when all of its text is selected, and stays with what is left of it otherwise.
    ['Plain "Start ^see " link"link|" url"http://a.b"', inline(["plain", "see "], ["linktext", "link"], ["url", "http://a.b"]),
      'Plain "Start see " link"link" url"http://a.b" "|"'],
    ['Plain "Start see " link"^link|" url"http://a.b"', inline(["linktext", "link"], ["url", "http://a.b"]),
      'Plain "Start see " link"link" url"http://a.b" "|"'],
    ['Plain "Start see " link"^link|" url"http://a.b" " more"', X, 'Plain "Start see X| more"'],
    ['Plain "Start see " link"li^nk|" url"http://a.b"', X, 'Plain "Start see " link"li" url"http://a.b" "X|"'],
    // ... and over one that begins inside a link's text and ends after the link.
    ['Plain "x " link"li^nk" url"http://a.b" " y|"', X, 'Plain "x " link"li" url"http://a.b" "X|"'],
    // Block fragments: the caret's block is split, emptied blocks give way.
    ['Bulleted2 "one |  two"', twoBlocks, 'Bulleted2 "one " / Heading "H" / Plain "p|" / Bulleted2 "two"'],
    ['Plain "a" / Plain "|" / Plain "b"', twoBlocks, 'Plain "a" / Heading "H" / Plain "p|" / Plain "b"'],
    ['Plain "|ab"', twoBlocks, 'Heading "H" / Plain "p|" / Plain "ab"'],
    ['Plain "ab|" / Plain "c"', twoBlocks, 'Plain "ab" / Heading "H" / Plain "p|" / Plain "c"'],
    ['Plain "a" / Final "|"', twoBlocks, 'Plain "a" / Heading "H" / Plain "p|"'],
    // Inside a block's text, a first block that loses nothing by it (a plain paragraph, or one of the
    // caret's block's kind and level) runs on from the text before the caret; its end splits the
    // block once.
    ['Plain "a|b"', blocks(para(["plain", "X"])), 'Plain "aX|" / Plain "b"'],
    ['Plain "On|e two." / Plain "Three."', blocks(para(["plain", "two."])), 'Plain "Ontwo.|" / Plain "e two." / Plain "Three."'],
    ['Bulleted2 "one |two"', blocks(para(["plain", "x"]), para(["plain", "y"])), 'Bulleted2 "one x" / Plain "y|" / Bulleted2 "two"'],
    ['Bulleted2 "one |two"', blocks(["bulleted", { level: 1 }, ["plain", "x"]]), 'Bulleted2 "one x|" / Bulleted2 "two"'],
    ['Bulleted "one |two"', blocks(["bulleted", { level: 1 }, ["plain", "x"]]), 'Bulleted "one " / Bulleted2 "x|" / Bulleted "two"'],
    ['Heading "one |two"', blocks(para(["plain", "x"]), para(["plain", "y"])), 'Heading "one x" / Plain "y|" / Heading "two"'],
    ['Plain "a|b"', blocks(["note", { level: 0 }, ["noteref", "1"], ["plain", "n"]]), 'Plain "a" ref"1" / Note ref"1" "n|" / Plain "b"'],
    ['Plain "a|b"', blocks(["verbatim", { level: 0 }, ["plain", "x"]]), 'Plain "a" / Code "x|" / Plain "b"'],
    ['Note ref"1" " a|b"', twoBlocks, 'Note ref"1" " a" / Heading "H" / Plain "p|" / Plain "b"'],
    ['Plain "a^b" / Plain "c|d"', twoBlocks, 'Plain "a" / Heading "H" / Plain "p|" / Plain "d"'],
    // Pasted blocks keep their kind, direction and attributes; levels are kept within their kind's range.
    ['Plain "|"', blocks(["verbatim", { level: 0, classes: ["py"], direction: "rtl" }, ["plain", "x = 1"]]), 'Code rtl .py "x = 1|"'],
    ['Plain "|"', blocks(["para", { level: 1, direction: "rtl" }, ["plain", "x"]]), 'Plain1 rtl "x|"'],
    // The rest of a split block keeps its direction.
    ['Plain rtl "ab|cd"', twoBlocks, 'Plain rtl "ab" / Heading "H" / Plain "p|" / Plain rtl "cd"'],
    ['Plain "|"', blocks(["heading", { level: 3 }, ["plain", "x"]]), 'Heading5 "x|"'],
    ['Plain "|"', '["text",{"title":"ignored"},["para",{"level":0},["plain","X"]]]', 'Plain "X|"'],
    ['{"bibliography":"r.bib"} Plain "|"', X, '{"bibliography":"r.bib"} Plain "X|"'],
    // A fragment without blocks still splits or removes the caret's block.
    ['Plain "ab|cd"', blocks(), 'Plain "ab|" / Plain "cd"'],
    ['Plain "a" / Plain "|" / Plain "b"', blocks(), 'Plain "a|" / Plain "b"'],
    ['Plain "|"', blocks(), 'Final "|"'],
    // Verbatim blocks take the text alone, blocks joined by line breaks.
    ['Code "x|y"', blocks(para(["plain", "a"], ["strong", "b"]), para(["plain", "c"])), 'Code "xab" br "c|y"'],
    ['Code "|"', inline(["linktext", "Orvel"], ["url", "https://x.org"], ["citation", "doe"], ["noteref", "1"]), 'Code "Orvelhttps://x.orgdoe1|"'],
    // Tables: a fragment pasted into a cell gives its first block's spans; tables become paragraphs.
    ['Row "a|b" / Cell "c"', blocks(para(["strong", "X"]), para(["plain", "Y"])), 'Row "a" strong"X|" "b" / Cell "c"'],
    ['Plain "|"', blocks(["row", { level: 1 }, ["plain", "a"]], ["col", { level: 2 }, ["plain", "b"]]), 'Plain "a" / Plain "b|"'],
    // Nothing is written into an image: a new paragraph goes before it.
    ['Plain "a" / Image url"|p.png"', X, 'Plain "a" / Plain "X|" / Image url"p.png"'],
    ['Plain "a" / Image url"|p.png"', inline(["plain", "\u00a0"]), 'Plain "a" / Plain "\\u00a0|" / Image url"p.png"'],
  ];
  for (const [fixture, fragment, after] of cases) {
    const result = pasteImpl(state(fixture), fragment);
    checkInvariants(result);
    assert.equal(print(result), after, `${fixture} <- ${fragment}`);
  }
  // Not a fragment: nothing is pasted.
  for (const bad of ["not json", '{"text":1}', '["para"]', "[]"]) {
    assert.throws(() => pasteImpl(state('Plain "a|"'), bad), bad);
  }
  assert.throws(() => pasteImpl(state('Code "a|"'), blocks()), /ERR062/);
  assert.throws(() => pasteImpl(state('Row "a|"'), blocks()), /ERR062/);
});

test("pasted notes never share a label with a note of the document", () => {
  const noteOne = blocks(para(["plain", "b"], ["noteref", "1"]), ["note", { level: 0 }, ["noteref", "1"], ["plain", " two"]]);
  const cases = [
    // A clash: the pasted note and its references take the first free label.
    ['Plain "a" ref"1" / Plain "|" / Note ref"1" " one"', noteOne, 'Plain "a" ref"1" / Plain "b" ref"2" / Note ref"2" " two|" / Note ref"1" " one"'],
    // Labels held by any reference are not free.
    ['Plain "a" ref"1" ref"2" / Plain "|" / Note ref"1" " one"', noteOne, 'Plain "a" ref"1" ref"2" / Plain "b" ref"3" / Note ref"3" " two|" / Note ref"1" " one"'],
    // No note of that label in the document: the label stays (a cut note pasted back finds its reference).
    ['Plain "a" ref"1" / Plain "|"', noteOne, 'Plain "a" ref"1" / Plain "b" ref"1" / Note ref"1" " two|"'],
    // A reference without its note refers to the document's note.
    ['Plain "a" ref"1" / Plain "|" / Note ref"1" " one"', blocks(para(["plain", "see"], ["noteref", "1"])), 'Plain "a" ref"1" / Plain "see" ref"1|" / Note ref"1" " one"'],
  ];
  for (const [fixture, fragment, after] of cases) {
    const result = pasteImpl(state(fixture), fragment);
    checkInvariants(result);
    assert.equal(print(result), after, fixture);
  }
});

test("cut, then paste at the same place, gives the document back", () => {
  const fixtures = [
    'Plain "a " strong"b^o" "ld " cite"doe"{"mode":"SuppressAuthor"} " e|nd"',
    'Plain "^one" / Heading2 "two" / Bulleted3 "three" em"!" / Plain "|four"',
    'Plain "x" / Image url"|p.png" / Plain "y"',
    'Plain "x" / Image url"|p.png"',
    'Plain "a" cite"|doe" "b"',
    'Plain "^a" ref"1" / Note ref"1" " n" / Plain "|b"',
    'Plain "see ^" link"Orvel" url"https://x.org" " an|d"',
    'Code "a" br "b^c" br "d|e"',
  ];
  for (const fixture of fixtures) {
    const before = state(fixture);
    const cut = cutImpl(before);
    assert.notEqual(cut.answer, null, fixture);
    checkInvariants(cut.state);
    const after = pasteImpl(cut.state, cut.answer);
    checkInvariants(after);
    assert.equal(printBlocks(after.blocks), printBlocks(before.blocks), fixture);
  }
});

test("getSelectedHyperlink", () => {
  // fixture, answer, state after
  const cases = [
    ['Plain "pla|in"', '{ "Title": "", "Url": "" }', 'Plain "pla|in"'],
    ['Plain "a ^word|"', '{"Title":"word","Url":""}', 'Plain "a ^word|"'],
    ['Plain "a^b" / Plain "c|d"', '{"Title":"b\\nc\\n","Url":""}', 'Plain "a^b" / Plain "c|d"'],
    ['Plain "see " link"Or|vel" url"https://x.org" "."', '{"Title":"Orvel","Url":"https://x.org"}', 'Plain "see " link"^Orvel" url"https://x.org|" "."'],
    ['Plain "see " link"O^rv|el" url"a.md"', '{"Title":"Orvel","Url":"a.md"}', 'Plain "see " link"^Orvel" url"a.md|"'],
    // Link text without an address has none: the words after it are not its address.
    ['Plain "see " link"Or|vel" " more"', '{"Title":"Orvel","Url":""}', 'Plain "see " link"^Orvel|" " more"'],
    ['Plain "see " url"http://a|.b" "."', '{"Title":"","Url":"http://a.b"}', 'Plain "see " url"^http://a.b|" "."'],
  ];
  for (const [fixture, answer, after] of cases) {
    const result = selectedHyperlink(state(fixture));
    assert.equal(result.answer, answer, fixture);
    assert.equal(print(result.state), after, fixture);
  }
});

// The clipboard functions bound as the page binds them, over an editor whose view is a plain object.
const makePage = (fixture) => makePageOver(fixture, [clipboardApi]);

test("page functions: answers, events and undo steps", () => {
  // Copy, and a cut that finds nothing, change nothing and answer "" for nothing.
  let p = makePage('Plain "ab|c"');
  assert.equal(p.page.copy(), blocks(para(["plain", "c"])));
  assert.equal(p.page.cut(), "");
  assert.equal(p.page.getSelectedText(), "");
  assert.deepEqual(p.events, []);
  assert.equal(p.editor.undoredo.undoStack.length, 0);

  // Cut and paste are one undo step each.
  p = makePage('Plain "a^bc|d" / Plain "x"');
  assert.equal(p.page.getSelectedText(), "bc");
  const fragment = p.page.cut();
  assert.equal(fragment, inline(["plain", "bc"]));
  assert.equal(p.shown(), 'Plain "a|d" / Plain "x"');
  assert.equal(p.page.paste(fragment), "");
  assert.equal(p.shown(), 'Plain "abc|d" / Plain "x"');
  assert.deepEqual(p.events, ["done", "done"]);
  p.editor.undo();
  assert.equal(p.shown(), 'Plain "a|d" / Plain "x"');
  p.editor.undo();
  assert.equal(p.shown(), 'Plain "a^bc|d" / Plain "x"');

  // A fragment that cannot be read changes nothing.
  p = makePage('Plain "a|"');
  assert.throws(() => p.page.paste("["), SyntaxError);
  assert.equal(p.shown(), 'Plain "a|"');
  assert.deepEqual(p.events, []);

  // Widening the selection to a link records nothing and raises nothing.
  p = makePage('Plain "see " link"Or|vel" url"https://x.org"');
  assert.equal(p.page.getSelectedHyperlink(), '{"Title":"Orvel","Url":"https://x.org"}');
  assert.equal(p.shown(), 'Plain "see " link"^Orvel" url"https://x.org|"');
  assert.deepEqual(p.events, []);
  assert.equal(p.editor.undoredo.undoStack.length, 0);
});
