import { test } from "node:test";
import assert from "node:assert/strict";
import { fromModel } from "../../page/src/editorJson.js";
import {
  cachedCount,
  countCharacters,
  countDocumentCharacters,
  countDocumentWords,
  countSelection,
  countWords,
  renderCitation,
} from "../../page/src/counts.js";
import { parse } from "./fixture.js";
import { checkInvariants } from "./invariants.js";

function written(fixture) {
  const s = parse(fixture);
  checkInvariants(s);
  return fromModel(s.blocks);
}

test("word and character counts of a document", () => {
  // fixture, words, characters
  const cases = [
    ['Plain "Hello, world!"', 2, 13],
    ['Plain "a - b"', 2, 5],
    ['Plain "e.g."', 1, 4],
    ['Plain "well-known state-of-the-art"', 2, 27],
    ['Plain "\'quoted\' \\"twice\\" ; : , . ? ¿ ¡ ! -- ..."', 2, 39],
    ['Plain "¿Qué? ¡Sí!"', 2, 10],
    ['Image url"picture.png"', 0, 0],
    ['Image url"picture.png" / Definition "A caption"', 2, 9],
    ['Plain "see" ref"1" / Note ref"1" "the note"', 3, 11], // note labels are not counted
    ['Plain link"a link" ref"1" / Note ref"1" url"http://example.com"', 2, 6], // a link definition is not counted
    ['Plain link"a link" url"http://example.com"', 2, 24], // an inline link's address is text
    ['Plain "by " cite"doe99" " and " math"x\\^2" code"y"', 4, 17],
    ['Plain "one" br "two"', 2, 7], // a line break is one character and separates words
    ['Plain "one" em"two" "three"', 1, 11], // spans are joined without separator
    ['Heading "Title" / Plain "two words" / Bulleted "three word item"', 6, 29],
    ["Plain / Plain", 0, 0],
    ['Plain "tab\\tand\\u00a0nbsp"', 3, 12],
    ['Plain "😀 ok"', 2, 5], // characters are UTF-16 code units
    ["", 0, 0],
  ];
  for (const [fixture, words, characters] of cases) {
    assert.equal(countWords(written(fixture)), words, `words of ${fixture}`);
    assert.equal(countCharacters(written(fixture)), characters, `characters of ${fixture}`);
  }
});

test("counts refuse anything but a document", () => {
  for (const doc of [["inline", ["para", { level: 0 }, ["plain", "x"]]], [], "text", null]) {
    assert.throws(() => countCharacters(doc), { message: "ERR105" }, JSON.stringify(doc));
    assert.throws(() => countWords(doc), { message: "ERR106" }, JSON.stringify(doc));
  }
  // metadata is not counted
  assert.equal(countWords(["text", { title: "x y" }, ["para", { level: 0 }, ["plain", "z"]]]), 1);
});

test("whole-document counts are cached against the block list", () => {
  let counted = 0;
  const spy = (doc) => {
    counted++;
    return countWords(doc);
  };
  const count = cachedCount(spy);
  const s = parse('Plain "one two|"');
  checkInvariants(s);
  assert.equal(count(s.blocks), 2);
  assert.equal(count(s.blocks), 2);
  assert.equal(counted, 1, "the same list is not counted again");
  // a selection change keeps the list
  assert.equal(count(s.set("selection", s.selection).blocks), 2);
  assert.equal(counted, 1);
  const edited = s.setIn(["blocks", 0, "Spans", 0, "Text"], "one two three");
  assert.equal(count(edited.blocks), 3);
  assert.equal(counted, 2, "an edit makes a new list, which is counted");
  assert.equal(count(s.blocks), 2);
  assert.equal(counted, 3);

  assert.equal(countDocumentWords(edited.blocks), 3);
  assert.equal(countDocumentCharacters(edited.blocks), 13);
});

test("counts of a selection", () => {
  // fixture with a selection, words, characters
  const cases = [
    ['Plain "Hello| world"', 0, 0],
    ['Plain "He^llo wor|ld"', 2, 7],
    ['Plain "He|llo wor^ld"', 2, 7],
    ['Plain "^a" link"b" ref"1" "|" / Note ref"1" url"u"', 1, 2], // a selected link label is not counted
    ['Heading "ab^c" / Plain "de|f"', 2, 3],
    ['Plain "^one" / Image url"p.png" / Plain "two|"', 2, 6],
    ['Plain "x^" / Plain "|y"', 0, 0],
  ];
  for (const [fixture, words, characters] of cases) {
    const s = parse(fixture);
    checkInvariants(s);
    assert.equal(countSelection(s, countWords), words, `words of ${fixture}`);
    assert.equal(countSelection(s, countCharacters), characters, `characters of ${fixture}`);
  }
});

test("citation display text", () => {
  const full = (mode) => ({ prefix: "see", suffix: "p. 3", mode });
  const cases = [
    ["doe99", null, "(doe99)"],
    ["doe99", undefined, "(doe99)"],
    ["doe99", full("NormalCitation"), "(see doe99, p. 3)"],
    ["doe99", full("SuppressAuthor"), "(see -doe99, p. 3)"],
    ["doe99", full("AuthorInText"), "doe99 (p. 3)"],
    ["doe99", { mode: "AuthorInText" }, "doe99"],
    ["doe99", { mode: "SuppressAuthor" }, "(-doe99)"],
    ["doe99", { suffix: "ch. 2" }, "(doe99, ch. 2)"],
    ["doe99", { prefix: "cf." }, "(cf. doe99)"],
    ["doe99", full("Unknown"), "(see doe99, p. 3)"],
    ["doe99", { prefix: null, suffix: 3, mode: null }, "(doe99)"], // members that are not text keep their defaults
  ];
  for (const [key, attributes, text] of cases) {
    assert.equal(renderCitation(key, attributes), text, JSON.stringify(attributes));
  }
});
