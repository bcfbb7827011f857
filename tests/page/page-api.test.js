import { test } from "node:test";
import assert from "node:assert/strict";
import { documentApi } from "../../page/src/pageApi.js";
import { PageSettings } from "../../page/src/settings.js";
import { checkInvariants } from "./invariants.js";
import { makePage as makePageOver } from "./page-harness.js";

// The document functions bound as the page binds them, over an editor whose view is a plain object.
const makePage = (fixture = 'Final "|"') => makePageOver(fixture, [documentApi]);

test("loading and saving editor JSON", () => {
  const { page, events, shown, editor } = makePage('Plain "old|"');
  const json = '["text",{"bibliography":"refs.bib"},["heading",{"level":-6},["plain","Title"]],["para",{"level":0},["plain","a"],["emph","b"]]]';
  assert.equal(page.setTextJson(json), "");
  assert.equal(shown(), '{"bibliography":"refs.bib"} Heading "|Title" / Plain "a" em"b"');
  assert.equal(page.getTextJson(), json);
  assert.deepEqual(events, []);
  page.undo();
  assert.deepEqual(events, []);
  // A fragment is refused and the document stays.
  assert.throws(() => page.setTextJson('["inline",["para",{"level":0},["plain","x"]]]'), /ERR074/);
  assert.throws(() => page.setTextJson("not json"));
  assert.equal(page.getTextJson(), json);
  checkInvariants(editor.getState());
});

test("Pandoc JSON and Markdown go through the converters", () => {
  const { page } = makePage();
  const json = '["text",["heading",{"level":-6},["plain","Title"]],["bulleted",{"level":0},["plain","item"]]]';
  page.setTextJson(json);
  const pandoc = page.getPandocJson();
  assert.deepEqual(JSON.parse(pandoc)["pandoc-api-version"], [1, 17, 3]);
  page.setTextJson('["text"]');
  assert.equal(page.setPandocJson(pandoc), "true");
  assert.equal(page.getTextJson(), json);
  // A tree the converter refuses leaves the document as it was and never answers "true".
  for (const bad of ["not json", '{"blocks":"x"}', "[]"]) {
    assert.throws(() => page.setPandocJson(bad));
  }
  assert.equal(page.getTextJson(), json);
  assert.match(page.getText(), /^Title\n=+\n\n- {1,3}item\n$/);
});

test("saving's one answer: Markdown, a writer error, or no document at all", () => {
  const { page, view } = makePage('Heading1 "Ti|tle" / Plain "a *b*"');
  for (const options of [undefined, "", '{"atx":true,"wrap":false}']) {
    const markdown = page.getText(options);
    assert.ok(markdown.length > 0);
    assert.equal(page.getTextToSave(options), "M" + markdown);
  }
  // An empty document is "M" alone, never the empty answer of a missing document.
  assert.equal(makePage().page.getTextToSave("{}"), "M");
  // The writer's error, as the script runner would give it.
  assert.match(page.getTextToSave("not json"), /^ESyntaxError: ./);
  // A document the page cannot give throws (the bridge answers nothing).
  view.state = view.state.set("blocks", view.state.blocks.pop());
  assert.throws(() => page.getTextToSave("{}"), /ERR108/);
});

test("metadata: read as JSON text, replaced as a change", () => {
  const { page, events, shown } = makePage('{"csl":"a.csl"} Plain "|x"');
  assert.equal(page.getMetadata(), '{"csl":"a.csl"}');
  page.setMetadata('{"csl":"a.csl"}');
  page.setMetadata('{"bibliography":"b.bib"}');
  assert.deepEqual(events, ["done", "done"]);
  assert.equal(shown(), '{"bibliography":"b.bib"} Plain "|x"');
  for (const bad of ["{", "null", "[]", '"text"']) {
    assert.throws(() => page.setMetadata(bad));
  }
  assert.deepEqual(events, ["done", "done"]);
  page.undo();
  assert.equal(page.getMetadata(), '{"csl":"a.csl"}');
  assert.equal(makePage().page.getMetadata(), "{}");
});

test("counts of the document and of the selection", () => {
  // fixture, words, characters, selected words, selected characters
  const cases = [
    ['Plain "Hello, |world!"', "2", "13", "0", "0"],
    ['Plain "Hello, ^world!|"', "2", "13", "1", "6"],
    ['Plain "one ^two" / Plain "three| four"', "4", "17", "2", "8"],
    ['Image url"|pic.png"', "0", "0", "0", "0"],
  ];
  for (const [fixture, words, chars, selectedWords, selectedChars] of cases) {
    const { page } = makePage(fixture);
    assert.deepEqual(
      [page.getWordCount(), page.getCharCount(), page.getWordCountSelected(), page.getCharCountSelected()],
      [words, chars, selectedWords, selectedChars],
      fixture
    );
  }
});

test("link targets at the selection's start", () => {
  // fixture, link target JSON
  const cases = [
    ['Plain "see" ref" 1|"', '{"Type":"note","Target":"1"}'],
    ['Plain "see" ref"  |"', '{"Type":"nothing"}'],
    ['Plain link"pi|c" url"images/a%20b.png"', '{"Type":"file","Target":"images/a b.png"}'],
    ['Plain link"we|b" url"http://example.com/a?b=c"', '{"Type":"url","Target":"http://example.com/a?b=c"}'],
    ['Plain url"HTTPS://Example.com|"', '{"Type":"url","Target":"HTTPS://Example.com"}'],
    ['Plain url"ftp://host/f|ile"', '{"Type":"url","Target":"ftp://host/file"}'],
    ['Plain url"mailto:me@example.com|"', '{"Type":"url","Target":"mailto:me@example.com"}'],
    // Only web and mail addresses are opened as URLs; anything else is a file of the document.
    ['Plain url"http://|"', '{"Type":"file","Target":"http://"}'],
    ['Plain url"see http://example.com|"', '{"Type":"file","Target":"see http://example.com"}'],
    ['Plain url"file:///etc/passwd|"', '{"Type":"file","Target":"file:///etc/passwd"}'],
    ['Plain url"javascript:alert(1)|"', '{"Type":"file","Target":"javascript:alert(1)"}'],
    // A place in the document itself is never a file.
    ['Plain link"Instal|lation" url"#installation"', '{"Type":"heading","Target":"installation"}'],
    ['Plain url"#to|p"', '{"Type":"heading","Target":"top"}'],
    ['Plain link"x|" url"#"', '{"Type":"heading","Target":""}'],
    ['Plain url"  |"', '{"Type":"nothing"}'],
    ['Plain link"te|xt"', '{"Type":"nothing"}'],
    ['Plain link"te|xt" "after"', '{"Type":"nothing"}'],
    ['Plain "pl|ain"', '{"Type":"nothing"}'],
  ];
  for (const [fixture, expected] of cases) {
    assert.equal(makePage(fixture).page.getTarget(), expected, fixture);
  }
});

test("the editing switches are on exactly for the text true", () => {
  const { page } = makePage();
  for (const [text, on] of [["true", true], ["false", false], ["True", false], ["", false], ["true", true]]) {
    page.setAutoformatting(text);
    page.setSmartQuotes(text);
    assert.deepEqual([PageSettings.get("autoformatting"), PageSettings.get("smartquotes")], [on, on], text);
  }
});
