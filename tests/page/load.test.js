import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { Immutable } from "../../page/src/model.js";
import { getTextJsonImpl, setTextJsonImpl } from "../../page/src/document.js";
import { pandocJsonStateImpl } from "../../page/src/load.js";
import pandocToEditorText from "../../convert/scripts/PandocToEditor.js";
import { markdownDocument } from "../../bench/documents.js";
import { hasPandoc, read } from "./pandoc-api.js";
import { checkInvariants } from "./invariants.js";

const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

// The state a document loads into is the one that setPandocJson builds from the editor JSON text
// (block keys aside, which are new for every block made).
function assertSameAsSetPandocJson(pandocJson, what) {
  const expected = setTextJsonImpl(pandocToEditorText(pandocJson));
  const state = pandocJsonStateImpl(pandocJson);
  checkInvariants(state);
  assert.equal(state.blocks.size, expected.blocks.size, what);
  assert.equal(getTextJsonImpl(state), getTextJsonImpl(expected), what);
  assert.ok(Immutable.is(state.selection, expected.selection), what);
  assert.deepEqual(state.metadata, expected.metadata, what);
}

test("a Pandoc tree loads into the state that its editor JSON text gives", () => {
  const doc = (blocks, meta = {}) => JSON.stringify({ blocks, "pandoc-api-version": [1, 17, 0, 4], meta });
  const str = (s) => ({ t: "Str", c: s });
  const cases = [
    [doc([]), "no blocks"],
    [doc([{ t: "Para", c: [str("a"), { t: "Space" }, { t: "Emph", c: [str("b")] }] }]), "a paragraph"],
    [doc([{ t: "Para", c: [str("a\u0000b")] }]), "a NUL character"],
    [doc([{ t: "Para", c: [str("x")] }], { title: { t: "MetaInlines", c: [str("T")] }, bibliography: { t: "MetaString", c: "r.bib" } }), "title and metadata"],
  ];
  for (const [json, what] of cases) assertSameAsSetPandocJson(json, what);
});

test("Markdown documents read by Pandoc load as setPandocJson loads them", { skip: noPandoc }, () => {
  const fixtures = new URL("../fixtures/pandoc/", import.meta.url);
  for (const name of ["constructs.md", "tables.md", "unicode.md"]) {
    assertSameAsSetPandocJson(JSON.stringify(read(readFileSync(new URL(name, fixtures), "utf8"))), name);
  }
  assertSameAsSetPandocJson(JSON.stringify(read(markdownDocument(60000))), "a generated document of 60 KB");
});

test("a text that is not a Pandoc tree fails before anything is built", () => {
  for (const text of ["", "[", '["text"]', "null", '{"blocks":3}']) {
    assert.throws(() => pandocJsonStateImpl(text), text);
  }
});
