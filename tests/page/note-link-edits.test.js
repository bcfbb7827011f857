// Edits at a note's edges and over selections that cut a link, through the page functions as the
// keys and the clipboard commands run them, down to the Markdown that saving writes: the note stays
// a note, and a link keeps its one address or goes whole.
import { test } from "node:test";
import assert from "node:assert/strict";
import { typingApi } from "../../page/src/typing.js";
import { deletionApi } from "../../page/src/deletion.js";
import { clipboardApi } from "../../page/src/clipboard.js";
import { documentApi } from "../../page/src/pageApi.js";
import { getTextJsonImpl } from "../../page/src/document.js";
import { Point, Range } from "../../page/src/model.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { makePage } from "./page-harness.js";

// The page over an editor without a browser. Keys: a string is typed (shouldInsertText, then the
// character put at the caret as the browser puts it); {key} runs that page function; "copy+paste"
// pastes what copy answers over the same selection.
function run(fixture, keys) {
  const t = makePage(fixture, [typingApi, deletionApi, clipboardApi, documentApi]);
  for (const key of keys) {
    if (key === "copy+paste") {
      t.page.paste(t.page.copy());
    } else if (typeof key === "string") {
      for (const ch of key) {
        t.page.shouldInsertText();
        const state = t.view.state;
        const caret = state.selection.focus;
        const span = state.blocks.getIn([caret.block, "Spans", caret.span]);
        const blocks = state.blocks.setIn([caret.block, "Spans", caret.span, "Text"], span.Text.slice(0, caret.offset) + ch + span.Text.slice(caret.offset));
        t.editor.textChanged(state.set("blocks", blocks).set("selection", Range(Point(caret.block, caret.span, caret.offset + 1))));
      }
    } else {
      t.page[key.key]();
    }
    checkInvariants(t.view.state);
  }
  return { shown: t.shown(), markdown: editorToMarkdown(getTextJsonImpl(t.view.state), "{}") };
}

const backspace = { key: "deleteBackward" };
const del = { key: "deleteForward" };

test("the saved document after edits at a note's edges and over a link's ends", () => {
  const noted = "Word[^1] after.\n\n[^1]: The note text.\n";
  const cases = [
    // [document, keys, document after, saved Markdown]
    ['Plain "Word" ref"1" " after." / Note ref"|1" "The note text."', [backspace],
      'Plain "Word" ref"1" " after." / Note ref"|1" "The note text."', noted],
    ['Plain "Word" ref"1" " after.|" / Note ref"1" "The note text."', [del],
      'Plain "Word" ref"1" " after.|" / Note ref"1" "The note text."', noted],
    ['Plain "Word" ref"1" " after.^" / Note ref"|1" "The note text."', [backspace],
      'Plain "Word" ref"1" " after.|" / Note ref"1" "The note text."', noted],
    // A note's further paragraph joins the note's text in two presses, as before.
    ['Plain "Word" ref"1" " after." / Note ref"1" "The note" / Plain1 "| text."', [backspace, backspace],
      'Plain "Word" ref"1" " after." / Note ref"1" "The note| text."', noted],
    // Copy and paste over a selection that ends at the end of a link's text.
    ['Plain "Start ^see " link"link|" url"http://a.b"', ["copy+paste"],
      'Plain "Start see " link"link" url"http://a.b" "|"', "Start see [link](http://a.b)\n"],
    ['Plain "Start see " link"^link|" url"http://a.b"', ["copy+paste"],
      'Plain "Start see " link"link" url"http://a.b" "|"', "Start see [link](http://a.b)\n"],
    // Typing over, or deleting, a selection that starts inside a link's text and ends after it.
    ['Plain "x " link"li^nk" url"http://a.b" " y|"', ["Z"], 'Plain "x " link"liZ|" url"http://a.b"', "x [liZ](http://a.b)\n"],
    ['Plain "x " link"li^nk" url"http://a.b" " y|"', [backspace], 'Plain "x " link"li|" url"http://a.b"', "x [li](http://a.b)\n"],
    ['Plain "x " link"^link" url"http://a.b" " y|"', [backspace], 'Plain "x |"', "x\n"],
    ['Plain "x " link"^link" url"http://a.b" " y|"', ["Z"], 'Plain "x Z|"', "x Z\n"],
    ['Plain "x" link"^link" url"http://a.b" " y|" / Plain "z"', [del], 'Plain "x|" / Plain "z"', "x\n\nz\n"],
  ];
  for (const [fixture, keys, expected, markdown] of cases) {
    const after = run(fixture, keys);
    assert.equal(after.shown, expected, fixture);
    assert.equal(after.markdown, markdown, fixture);
  }
});
