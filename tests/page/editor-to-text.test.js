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

test("each span gives what the reader sees: keys, link text, labels in brackets and line breaks", () => {
  const doc = ["text", B("para", 0, "see ", ["citation", "doe99", { prefix: "p", suffix: "s", mode: "AuthorInText" }], " at ",
    ["linktext", "site"], ["url", "http://x.org"], BR, ["noteref", "1"], ["code", "*x*"], ["unknown", "u"]),
    B("verbatim", 0, "a", BR, "b")];
  assert.equal(text(doc), "see doe99 at site\n[1]*x*u\na\nb\n");
  const cases = [
    // A link's hidden address is left out; an address shown as itself stays.
    [["inline", B("para", 0, "a ", ["linktext", "link"], ["url", "https://example.org"], " and a footnote.", ["noteref", "1"])], "a link and a footnote.[1]"],
    [["inline", B("para", 0, ["url", "https://example.org"], " and ", ["url", "me@example.org"])], "https://example.org and me@example.org"],
    [["inline", B("para", 0, ["linktext", "ref"], ["linkref", "2"])], "ref[2]"],
    // Notes and link definitions start with their label.
    [["text", B("note", 0, ["noteref", "1"], "Said so."), B("link", 0, ["linkref", "2"], ["url", "http://x.org"]), B("note", 0, ["noteref", "3"])],
      "[1] Said so.\n[2] http://x.org\n[3]\n"],
  ];
  for (const [doc, expected] of cases) {
    assert.equal(text(doc), expected, JSON.stringify(doc));
  }
});

test("input that is not JSON, or a block that is not an array, fails", () => {
  for (const input of ["[", '["text", ["para", {}], "block"]', '["text", ["para", {}], 3]']) {
    assert.throws(() => editorToText(input, "{}"), Error, input);
  }
});
