// Notes, links, citations and images, as one-line cases in the fixture notation: before, expected
// after ("same": nothing happens; "caret: …": only the caret moves). checkInvariants runs after
// every case. Then the page functions' answers, events and undo steps.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  followTargetImpl,
  insertCitationImpl,
  insertFootnoteImpl,
  insertHyperlinkImpl,
  insertImageImpl,
  referencesApi,
  selectedCitation,
  selectedImage,
  selectionType,
  setSelectedCitationImpl,
} from "../../page/src/references.js";
import { documentApi } from "../../page/src/pageApi.js";
import { clipboardApi } from "../../page/src/clipboard.js";
import { getTextJsonImpl } from "../../page/src/document.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { parse } from "./fixture.js";
import { checkEdits as check, makePage } from "./page-harness.js";

const cite = (key, mode = "NormalCitation", prefix = "", suffix = "") => JSON.stringify({ key, prefix, suffix, mode });
const markdown = (state) => editorToMarkdown(getTextJsonImpl(state), "{}");

test("insertFootnote", () => {
  check(insertFootnoteImpl, [
    ['Plain "ab|c"', 'Plain "ab" ref"1" "c" / Note ref"1" "|"'],
    ['Plain "abc|"', 'Plain "abc" ref"1" "" / Note ref"1" "|"'],
    ['Plain "|"', 'Plain ref"1" "" / Note ref"1" "|"'],
    // The next free label; the note goes after the notes that follow the paragraph.
    ['Plain "a" ref"1" "b|" ref"2" / Note ref"1" "x" / Note ref"2" "y" / Plain "z"',
      'Plain "a" ref"1" "b" ref"3" ref"2" / Note ref"1" "x" / Note ref"2" "y" / Note ref"3" "|" / Plain "z"'],
    ['Plain "a" ref" 2 " "b|"', 'Plain "a" ref" 2 " "b" ref"1" "" / Note ref"1" "|"'],
    // The note is one level below its paragraph's or list item's text, so that it stays in the item
    // and the item's further paragraph stays the item's; beside a quotation; at the top after a
    // heading; never deeper than a note can be.
    ['Bulleted "a|" / Plain1 "more"', 'Bulleted "a" ref"1" "" / Note2 ref"1" "|" / Plain1 "more"'],
    ['Numbered "a" / Numbered2 "b|"', 'Numbered "a" / Numbered2 "b" ref"1" "" / Note3 ref"1" "|"'],
    ['Bulleted "a" / Plain1 "b|"', 'Bulleted "a" / Plain1 "b" ref"1" "" / Note2 ref"1" "|"'],
    ['Quotation2 "q|"', 'Quotation2 "q" ref"1" "" / Note2 ref"1" "|"'],
    ['Heading2 "h|"', 'Heading2 "h" ref"1" "" / Note ref"1" "|"'],
    ['Bulleted5 "a|"', 'Bulleted5 "a" ref"1" "" / Note5 ref"1" "|"'],
    // It goes after the notes that follow, with their further blocks.
    ['Plain "a" ref"1" "b|" / Note ref"1" "x" / Plain1 "x2" / Bulleted2 "x3" / Plain "z"',
      'Plain "a" ref"1" "b" ref"2" "" / Note ref"1" "x" / Plain1 "x2" / Bulleted2 "x3" / Note ref"2" "|" / Plain "z"'],
    // A selected reference moves into the new note with the text and keeps its note.
    ['Plain "^a" ref"1" "b|" / Note ref"1" "x"', 'Plain ref"2" "" / Note ref"1" "x" / Note ref"2" "a" ref"1" "b|"'],
    // In a table cell the note goes after the table.
    ['Row "a|" / Cell "b" / Row "c" / Cell "d" / Plain "e"', 'Row "a" ref"1" "" / Cell "b" / Row "c" / Cell "d" / Note ref"1" "|" / Plain "e"'],
    // The Final block gets a paragraph before it.
    ['Plain "a" / Final "|"', 'Plain "a" / Plain ref"1" "" / Note ref"1" "|"'],
    // A selection moves into the note; over two paragraphs their text joins without a separator.
    ['Plain "a ^word| b"', 'Plain "a " ref"1" " b" / Note ref"1" "word|"'],
    ['Plain "a^b" / Plain "c|d"', 'Plain "a" ref"1" "d" / Note ref"1" "bc|"'],
    ['Plain "x^y" em"z|" "w"', 'Plain "x" ref"1" "w" / Note ref"1" "y" em"z|"'],
    ['Plain "^ab" / Final "|"', 'Plain ref"1" "" / Note ref"1" "ab|"'],
    ['Plain "a" br "^b|"', 'Plain "a" br ref"1" "" / Note ref"1" "b|"'],
    ['Plain "a^" br "|b"', 'Plain "a" ref"1" "b" / Note ref"1" "" br "|"'],
    // A selection that starts on a citation moves that citation alone, as its removal takes it alone.
    ['Plain "a" cite"^k" "bc|"', 'Plain "a" ref"1" "bc" / Note ref"1" "" cite"|k"'],
    // The label moving into the note is never reused for it.
    ['Plain "^x" ref"1" "y|"', 'Plain ref"2" "" / Note ref"2" "x" ref"1" "y|"'],
    // A removal that empties the document down to its Final block leaves a paragraph for the reference.
    ['Plain "^ab" / Row "x" / Cell "yz|"', 'Plain ref"1" "" / Note ref"1" "abxyz|"'],
    // Refused: in code, on an image, with a verbatim block selected.
    ['Code "a|b"', "same"],
    ['Image url"|x.png"', "same"],
    ['Plain "a^b" / Code "c" / Plain "d|"', "same"],
    ['Plain "a^b" / Formula "c|d"', "same"],
    ['Code "ab^" / Plain "|c"', "same"],
    // A removal that leaves the caret in the code block or the image after it.
    ['Author "^ab" / Code "|c"', "same"],
    ['Row "a" / Cell "b" / Row "|" / Cell "c" / Plain "z^" / Image url"pic.png" / Plain "q"', "same"],
  ], "insertFootnote");
});

test("followTarget", () => {
  const follow = (target) => (state) => followTargetImpl(state, JSON.stringify(target));
  check(follow({ Type: "note", Target: "2" }), [
    ['Plain "a" ref"|2" / Note ref"1" "x" / Note ref"2" "yz"', 'caret: Plain "a" ref"2" / Note ref"1" "x" / Note ref"2" "|yz"'],
    ['Plain "a" ref"|2" / Note ref"2" / Note ref"2" "z"', 'caret: Plain "a" ref"2" / Note ref"2|" / Note ref"2" "z"'],
    ['Plain "a" ref"|2" / Note ref"2" br "z"', 'caret: Plain "a" ref"2" / Note ref"2|" br "z"'],
    // Exactly the label: " 2" is another one.
    ['Plain "a" ref"|2" "b" / Note ref" 2" "x" / Plain "c"', 'Plain "a" ref"2" "b" / Note ref" 2" "x" / Note ref"2" "|" / Plain "c"'],
    ['Plain "a" ref"|2" / Plain "c"', 'Plain "a" ref"2" / Note ref"2" "|" / Plain "c"'],
    ['Row "a" ref"|2" / Cell "b" / Plain "c"', 'Row "a" ref"2" / Cell "b" / Note ref"2" "|" / Plain "c"'],
    ['Bulleted "a" ref"|2" / Plain1 "c"', 'Bulleted "a" ref"2" / Note2 ref"2" "|" / Plain1 "c"'],
    // The Final block stays last.
    ['Plain "a" / Final "|"', 'Plain "a" / Note ref"2" "|"'],
  ], "followTarget note");
  check(follow({ Type: "url", Target: "http://x" }), [['Plain "a" url"|http://x"', "same"]], "followTarget url");
  check(follow({ Type: "note", Target: 2 }), [['Plain "a|"', "same"]], "followTarget number");
  assert.throws(() => followTargetImpl(parse('Plain "a|"'), "{"), SyntaxError);
  assert.throws(() => followTargetImpl(parse('Plain "a|"'), "[]"), /ERR/);
});

test("Follow Link to a heading of the document goes to the heading, or nowhere", () => {
  // Heading text and the identifier Pandoc 2.17's Markdown reader gives it, in document order.
  const headings = [
    ['"Installation"', "installation"],
    ['"Getting Started!"', "getting-started"],
    ['"1. Intro"', "intro"],
    ['"\u00dcber Gr\u00f6\u00dfe"', "\u00fcber-gr\u00f6\u00dfe"],
    ['"a  b_c-d.e"', "a-b_c-d.e"],
    ['"!!!"', "section"],
    ['"Dup"', "dup"],
    ['"Dup"', "dup-1"],
    ['"Dup-1"', "dup-1-1"],
    ['"Code " code"x = 1" " here"', "code-x-1-here"],
    ['"Math " math"a+b"', "math-ab"],
    ['"\u0939\u093f\u0928\u094d\u0926\u0940 \u092d\u093e\u0937\u093e"', "\u0939\u0928\u0926-\u092d\u0937"],
    ['"A" em"b" "c " link"link" url"http://x.y" " d"', "abc-link-d"],
    ['"Note" ref"1" " x"', "note1-x"],
    ['"Cite " cite"doe99" " and " cite"roe"{"prefix":"see","suffix":", p. 3","mode":"NormalCitation"}', "cite-doe99-and-see-roe-p.-3"],
    ['"Raw " tex"\\\\LaTeX{}" " here"', "raw-here"],
    ['"---"', "section-1"],
    ['"Line one" br "line two"', "line-one-line-two"],
    ['"\u0130stanbul"', "istanbul"],
    ['"Stra\u00dfe \u00bd \u2460"', "stra\u00dfe-\u00bd-\u2460"],
  ];
  const doc = 'Plain "see " link"th|ere" url"#TARGET" / ' + headings.map(([text]) => `Heading ${text}`).join(" / ") + ' / Plain "end"';
  for (let i = 0; i < headings.length; i++) {
    const identifier = headings[i][1];
    const p = makePage(doc.replace("TARGET", encodeURIComponent(identifier)), [referencesApi, documentApi]);
    const before = p.view.state.blocks;
    assert.deepEqual(JSON.parse(p.page.getTarget()), { Type: "heading", Target: encodeURIComponent(identifier) });
    p.page.followTarget(p.page.getTarget());
    assert.deepEqual(p.view.state.selection.start.toJS(), { block: i + 1, span: 0, offset: 0 }, identifier);
    assert.equal(p.view.state.blocks, before);
    assert.deepEqual(p.events, []);
  }
  // No heading has it: nothing happens.
  for (const missing of ["#nowhere", "#", "#Installation", "#section-2"]) {
    const p = makePage(doc.replace("#TARGET", missing), [referencesApi, documentApi]);
    const before = p.view.state;
    p.page.followTarget(p.page.getTarget());
    assert.equal(p.view.state, before, missing);
  }
});

test("insertHyperlink", () => {
  const link = (title, address) => (state) => insertHyperlinkImpl(state, title, address);
  check(link("Example", "http://example.com"), [
    ['Plain "a|b"', 'Plain "a" link"Example" url"http://example.com" "|b"'],
    ['Plain "ab|"', 'Plain "ab" link"Example" url"http://example.com" "|"'],
    ['Plain "a^bc|d"', 'Plain "a" link"Example" url"http://example.com" "|d"'],
    // A selected link is replaced whole.
    ['Plain "a" link"^old" url"http://old|" "b"', 'Plain "a" link"Example" url"http://example.com" "|b"'],
    // Never joined to a link before or after it; the address of a link before stays with it.
    ['Plain link"x|" url"http://x" "b"', 'Plain link"x" url"http://x" "" link"Example" url"http://example.com" "|b"'],
    ['Plain "a|" link"x" url"http://x"', 'Plain "a" link"Example" url"http://example.com" "|" link"x" url"http://x"'],
    ['Plain "a|" url"http://x"', 'Plain "a" link"Example" url"http://example.com" "|" url"http://x"'],
    ['Plain url"http://x" "|b"', 'Plain url"http://x" "" link"Example" url"http://example.com" "|b"'],
    // At an image: a new paragraph after it; in the Final block: one before it.
    ['Image url"|x.png" / Plain "b"', 'Image url"x.png" / Plain link"Example" url"http://example.com" "|" / Plain "b"'],
    ['Plain "a" / Final "|"', 'Plain "a" / Plain link"Example" url"http://example.com" "|"'],
    // A code block holds plain text only.
    ['Code "a|b"', 'Code "aExample (http://example.com)|b"'],
  ], "insertHyperlink title and address");
  check(link("", "http://example.com"), [
    ['Plain "a|b"', 'Plain "a" url"http://example.com" "|b"'],
    ['Plain url"http://x" "|b"', 'Plain url"http://x" "" url"http://example.com" "|b"'],
    ['Code "a|"', 'Code "ahttp://example.com|"'],
  ], "insertHyperlink address");
  check(link("Title", ""), [
    ['Plain "a|b"', 'Plain "a|Titleb"'],
    ['Plain em"a|"', 'Plain em"a" "|Title"'],
  ], "insertHyperlink title");
  check(link("", ""), [
    ['Plain "a|b"', "same"],
    ['Plain "a" link"^x" url"http://x|" "b"', 'Plain "a|b"'],
  ], "insertHyperlink nothing");
});

test("citations", () => {
  const insert = (text) => (state) => insertCitationImpl(state, text);
  check(insert(cite("doe99", "NormalCitation", "see", "p. 3")), [
    ['Plain "As |"', 'Plain "As " cite"doe99"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"} "|"'],
    ['Plain "a^b|c"', 'Plain "a" cite"doe99"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"} "|c"'],
    ['Image url"|x.png"', 'Image url"x.png" / Plain cite"doe99"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"} "|"'],
    ['Final "|"', 'Plain cite"doe99"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"} "|"'],
    ['Code "x|"', 'Code "x@doe99|"'],
  ], "insertCitation");
  check(insert(cite("  doe99 ", "AuthorInText")), [
    // The key is stored trimmed; after a letter or digit a textual citation gets a space.
    ['Plain "x|"', 'Plain "x " cite"doe99"{"prefix":"","suffix":"","mode":"AuthorInText"} "|"'],
    ['Plain "7|"', 'Plain "7 " cite"doe99"{"prefix":"","suffix":"","mode":"AuthorInText"} "|"'],
    ['Plain "\u00e9|"', 'Plain "\u00e9 " cite"doe99"{"prefix":"","suffix":"","mode":"AuthorInText"} "|"'],
    ['Plain "x |"', 'Plain "x " cite"doe99"{"prefix":"","suffix":"","mode":"AuthorInText"} "|"'],
    ['Plain "(|"', 'Plain "(" cite"doe99"{"prefix":"","suffix":"","mode":"AuthorInText"} "|"'],
    ['Plain em"x|"', 'Plain em"x" cite"doe99"{"prefix":"","suffix":"","mode":"AuthorInText"} "|"'],
  ], "insertCitation textual");
  // A key that no citation can be read back with inserts nothing; members that are no strings read as "".
  check(insert(cite(" ")), [['Plain "a|"', "same"]], "blank key");
  check(insert(cite("a b")), [['Plain "a|"', "same"]], "key with a blank");
  check(insert(JSON.stringify({ key: 7 })), [['Plain "a|"', "same"]], "numeric key");
  check(insert(JSON.stringify({ key: "k", prefix: ["x"], mode: null })), [
    ['Plain "a|"', 'Plain "a" cite"k"{"prefix":"","suffix":"","mode":""} "|"'],
  ], "non-string members");
  assert.throws(() => insertCitationImpl(parse('Plain "a|"'), "not json"), SyntaxError);

  const set = (text) => (state) => setSelectedCitationImpl(state, text);
  check(set(cite("roe01", "SuppressAuthor", "", "ch. 2")), [
    ['Plain "a" cite"|doe99" "b"', 'Plain "a" cite"|roe01"{"prefix":"","suffix":"ch. 2","mode":"SuppressAuthor"} "b"'],
    ['Plain "a" cite"^doe99" "b|"', 'Plain "a" cite"|roe01"{"prefix":"","suffix":"ch. 2","mode":"SuppressAuthor"} "b"'],
    ['Plain "a|" cite"doe99"', "same"],
  ], "setSelectedCitation");
  check(set(cite("")), [['Plain "a" cite"|doe99" "b"', "same"]], "setSelectedCitation blank key");

  // [fixture, getSelectionType, getSelectedCitation, getSelectedImage]
  const answers = [
    ['Plain "a|b"', "", "", ""],
    ['Plain "a" cite"|k"', "Citation", cite("k", ""), ""],
    ['Plain "a" cite"|k"{"prefix":"see","suffix":"p. 1","mode":"AuthorInText"}', "Citation", cite("k", "AuthorInText", "see", "p. 1"), ""],
    ['Plain "a" cite"|k"{"mode":5}', "Citation", cite("k", ""), ""],
    ['Plain link"a|b" url"u"', "Hyperlink", "", ""],
    ['Plain "a" url"h|ttp://x"', "Hyperlink", "", ""],
    ['Image url"|x.png"', "Image", "", "x.png"],
    ['Final "|"', "", "", ""],
  ];
  for (const [fixture, type, citation, image] of answers) {
    const state = parse(fixture);
    assert.equal(selectionType(state), type, fixture);
    assert.equal(selectedCitation(state), citation, fixture);
    assert.equal(selectedImage(state), image, fixture);
  }
});

test("insertImage", () => {
  const image = (source) => (state) => insertImageImpl(state, source);
  check(image("pic.png"), [
    ['Plain "a|b" / Plain "c"', 'Plain "ab" / Image url"|pic.png" / Plain "c"'],
    ['Plain "a^b" / Plain "c|"', 'Plain "ab" / Image url"|pic.png" / Plain "c"'],
    ['Final "|"', 'Image url"|pic.png"'],
    ['Plain "a" / Final "|"', 'Plain "a" / Image url"|pic.png"'],
    // An empty paragraph or an image is replaced.
    ['Plain "a" / Plain "|" / Plain "b"', 'Plain "a" / Image url"|pic.png" / Plain "b"'],
    ['Image url"|old.png" / Plain "b"', 'Image url"|pic.png" / Plain "b"'],
    // In a table: after the table, the cell unchanged; before a table: after it.
    ['Row "a|" / Cell "b" / Row "c" / Cell "d" / Plain "e"', 'Row "a" / Cell "b" / Row "c" / Cell "d" / Image url"|pic.png" / Plain "e"'],
    ['Row / Cell "|" / Plain "e"', 'Row / Cell / Image url"|pic.png" / Plain "e"'],
    ['Plain "a|" / Row "b" / Cell "c" / Plain "d"', 'Plain "a" / Row "b" / Cell "c" / Image url"|pic.png" / Plain "d"'],
  ], "insertImage");
  // A blank source never makes an image (the writer refuses one without an address).
  check(image(""), [['Plain "a|"', "same"]], "empty source");
  check(image(" \t"), [['Image url"|x.png"', "same"]], "blank source");
});

test("page functions: answers, events and undo steps", () => {
  const apis = [documentApi, clipboardApi, referencesApi];
  let p = makePage('Plain "Text|"', apis);
  assert.equal(p.page.insertFootnote(), "");
  p.page.paste(JSON.stringify(["inline", ["para", { level: 0 }, ["plain", "The note."]]]));
  assert.equal(p.shown(), 'Plain "Text" ref"1" "" / Note ref"1" "The note.|"');
  assert.deepEqual(p.events, ["done", "done"]);
  assert.equal(markdown(p.view.state), "Text[^1]\n\n[^1]: The note.\n");
  p.editor.undo();
  p.editor.undo();
  assert.equal(p.shown(), 'Plain "Text|"');

  // Refused at an image: false, no event.
  p = makePage('Image url"|x.png"', apis);
  assert.equal(p.page.insertFootnote(), "false");
  assert.deepEqual(p.events, []);

  // Following a note that exists only moves the caret; a missing one is made in one undo step.
  p = makePage('Plain "a" ref"|1" / Note ref"1" "x"', apis);
  p.page.followTarget(p.page.getTarget());
  assert.equal(p.shown(), 'Plain "a" ref"1" / Note ref"1" "|x"');
  assert.deepEqual(p.events, []);
  p = makePage('Plain "a" ref"|7"', apis);
  p.page.followTarget(p.page.getTarget());
  assert.equal(p.shown(), 'Plain "a" ref"7" / Note ref"7" "|"');
  assert.deepEqual(p.events, ["done"]);
  assert.equal(p.editor.undoredo.undoStack.length, 1);

  // Edit Selected on a link: select it, replace it.
  p = makePage('Plain "see " link"Exa|mple" url"http://old" " now"', apis);
  assert.equal(p.page.getSelectionType(), "Hyperlink");
  assert.equal(p.page.getSelectedHyperlink(), JSON.stringify({ Title: "Example", Url: "http://old" }));
  p.page.insertHyperlink("Example", "http://example.com");
  assert.equal(markdown(p.view.state), "see [Example](http://example.com) now\n");
  assert.deepEqual(p.events, ["done"]);

  // A citation typed as in the dialog, and edited.
  p = makePage('Plain "As |"', apis);
  p.page.insertCitation(cite("doe99", "NormalCitation", "", "p. 3"));
  p.page.paste(JSON.stringify(["inline", ["para", { level: 0 }, ["plain", " says"]]]));
  assert.equal(markdown(p.view.state), "As [@doe99, p. 3] says\n");
  p = makePage('Plain "x|"', apis);
  p.page.insertCitation(cite("doe99", "AuthorInText"));
  assert.equal(markdown(p.view.state), "x @doe99\n");
  p = makePage('Plain "As " cite"|doe99" " says"', apis);
  assert.equal(p.page.getSelectionType(), "Citation");
  p.page.setSelectedCitation(p.page.getSelectedCitation().replace("doe99", "roe01"));
  assert.equal(markdown(p.view.state), "As [@roe01] says\n");

  // An image, and unreadable JSON, which changes nothing.
  p = makePage('Plain "a|"', apis);
  p.page.insertImage("pic.png");
  assert.equal(p.page.getSelectedImage(), "pic.png");
  assert.equal(p.page.getSelectionType(), "Image");
  assert.match(markdown(p.view.state), /!\[\]\(pic\.png\)/);
  assert.throws(() => p.page.insertCitation("{"), SyntaxError);
  assert.throws(() => p.page.followTarget(""), SyntaxError);
  assert.deepEqual(p.events, ["done"]);
});
