import { test } from "node:test";
import assert from "node:assert/strict";
import editorToText from "../../convert/scripts/EditorToText.js";

const BR = ["break", "\n"];
const span = (s) => (typeof s === "string" ? ["plain", s] : s);
const B = (kind, level, ...spans) => [kind, { level }, ...spans.map(span)];
const text = (doc) => editorToText(JSON.stringify(doc), "{}");

test("a document gives one line per block, a fragment its text alone", () => {
  const cases = [
    [["text"], "\n"],
    [["text", { bibliography: "x.bib" }], "\n"],
    [["text", B("para", 0, "one"), B("para", 0)], "one\n\n"],
    [["text", { lang: "en" }, B("title", 0, "T"), B("author", 0, "A"), B("heading", -6, "H")], "T\nA\nH\n"],
    [["text", B("row", 1, "a"), B("col", 2, "b"), B("row", 1, "c")], "a\nb\nc\n"],
    [["inline", B("para", 0, "a", ["emph", "b"])], "ab"],
    [["inline", B("para", 0, "a"), B("para", 0, "b")], "ab"],
    [["inline"], ""],
  ];
  for (const [doc, expected] of cases) {
    assert.equal(text(doc), expected, JSON.stringify(doc));
  }
});

test("each span gives its text: keys, addresses, labels and line breaks", () => {
  const doc = ["text", B("para", 0, "see ", ["citation", "doe99", { prefix: "p", suffix: "s", mode: "AuthorInText" }], " at ",
    ["linktext", "site"], ["url", "http://x.org"], BR, ["noteref", "1"], ["code", "*x*"], ["unknown", "u"]),
    B("verbatim", 0, "a", BR, "b")];
  assert.equal(text(doc), "see doe99 at sitehttp://x.org\n1*x*u\na\nb\n");
});

test("input that is not JSON, or a block that is not an array, fails", () => {
  for (const input of ["[", '["text", ["para", {}], "block"]', '["text", ["para", {}], 3]']) {
    assert.throws(() => editorToText(input, "{}"), Error, input);
  }
});
