import { test } from "node:test";
import assert from "node:assert/strict";
import textToEditor from "../../convert/scripts/TextToEditor.js";

const para = (text) => ["para", { level: 0 }, ["plain", text]];

test("text without line ends becomes an inline fragment", () => {
  for (const text of ["", "one line", "  # not a heading\t*x*"]) {
    assert.deepEqual(JSON.parse(textToEditor(text, "{}")), ["inline", para(text)]);
  }
});

test("lines become paragraphs, whatever the line ends", () => {
  const cases = [
    ["one\r\n", ["one"]],
    ["a\rb\nc\r\nd", ["a", "b", "c", "d"]],
    ["a\n\nb\n", ["a", "", "b"]],
    ["\n", [""]],
    ["x\r\r\n", ["x", ""]],
  ];
  for (const [input, lines] of cases) {
    assert.deepEqual(JSON.parse(textToEditor(input, "{}")), ["text", ...lines.map(para)], JSON.stringify(input));
  }
});

test("the output is compact JSON", () => {
  assert.equal(textToEditor("a\nb", "{}"), '["text",["para",{"level":0},["plain","a"]],["para",{"level":0},["plain","b"]]]');
});
