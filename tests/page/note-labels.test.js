// A note and its references stay tied when a label is edited in place: followRenamedLabel as a
// table of one-line cases (a fixture, the span whose text an edit changes, its new text, the
// document the editor installs), then the whole path through the editor (typing, deleting, typing
// over a selected label, undo) and what the saved Markdown holds.
import { test } from "node:test";
import assert from "node:assert/strict";
import { followRenamedLabel } from "../../page/src/noteLabels.js";
import { typingApi } from "../../page/src/typing.js";
import { deletionApi } from "../../page/src/deletion.js";
import { documentApi } from "../../page/src/pageApi.js";
import { getTextJsonImpl } from "../../page/src/document.js";
import { Point, Range } from "../../page/src/model.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { parse, print, printSpans } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { checkEdits as check, makePage } from "./page-harness.js";
import { insertCitationImpl, insertFootnoteImpl, insertHyperlinkImpl } from "../../page/src/references.js";
import { pasteImpl } from "../../page/src/clipboard.js";

// The state after an edit that sets the text of span s of block b, the caret after that text,
// every other record kept.
function edited(state, b, s, text) {
  return state.set("blocks", state.blocks.setIn([b, "Spans", s, "Text"], text)).set("selection", Range(Point(b, s, text.length)));
}

test("a label changed in place takes its note or its references along", () => {
  const cases = [
    // [document, block, span, new text, expected ("same": the edit stands alone)]
    // A reference renamed: its note follows, wherever the note stands.
    ['Plain "a" ref"1" / Note ref"1" "n"', 0, 1, "12", 'Plain "a" ref"12|" / Note ref"12" "n"'],
    ['Note ref"1" "n" / Plain "a" ref"1"', 1, 1, "x", 'Note ref"x" "n" / Plain "a" ref"x|"'],
    ['Plain "a" ref"1" / Note ref"1" "n" / Note ref"2" "m"', 0, 1, "", 'Plain "a" ref"|" / Note ref"" "n" / Note ref"2" "m"'],
    ['Plain "a" ref"" / Note ref"" "n"', 0, 1, "x", 'Plain "a" ref"x|" / Note ref"x" "n"'],
    // A reference inside a note, and a link's label with the note that holds its address.
    ['Note ref"1" "n" ref"2" / Note ref"2" "m"', 0, 2, "3", 'Note ref"1" "n" ref"3|" / Note ref"3" "m"'],
    ['Plain link"text" ref"a" / Note ref"a" url"http://x.org"', 0, 1, "ab", 'Plain link"text" ref"ab|" / Note ref"ab" url"http://x.org"'],
    // Another reference still names the note by the old label: the note stays with it.
    ['Plain "a" ref"1" " b" ref"1" / Note ref"1" "n"', 0, 1, "2", "same"],
    ['Plain "a" ref"1" / Plain "b" ref"1" / Note ref"1" "n"', 0, 1, "2", "same"],
    // A note already holds the new label: the reference names that note now.
    ['Plain "a" ref"1" / Note ref"1" "n" / Note ref"2" "m"', 0, 1, "2", "same"],
    // No note holds the old label.
    ['Plain "a" ref"1"', 0, 1, "2", "same"],
    ['Plain "a" ref"1" / Note ref"3" "n"', 0, 1, "2", "same"],
    // Only the first of two notes with the label follows.
    ['Plain "a" ref"1" / Note ref"1" "n" / Note ref"1" "m"', 0, 1, "2", 'Plain "a" ref"2|" / Note ref"2" "n" / Note ref"1" "m"'],
    // A note's own label renamed: every reference with the old label follows, none other.
    ['Plain "a" ref"1" " b" ref"1" ref"2" / Note ref"1" "n" / Note ref"2" "m"', 1, 0, "7",
      'Plain "a" ref"7" " b" ref"7" ref"2" / Note ref"7|" "n" / Note ref"2" "m"'],
    ['Note ref"1" url"http://x.org" / Plain link"t" ref"1"', 0, 0, "k", 'Note ref"k|" url"http://x.org" / Plain link"t" ref"k"'],
    ['Plain "a" ref"1" / Note ref"1" "n" / Note ref"1" "m"', 1, 0, "2", "same"],
    ['Plain "a" ref"1" ref"2" / Note ref"1" "n" / Note ref"2" "m"', 1, 0, "2", "same"],
    ['Plain "a" / Note ref"1" "n"', 1, 0, "2", "same"],
    // Not a label: other text changed.
    ['Plain "a" ref"1" / Note ref"1" "n"', 0, 0, "ab", "same"],
    ['Note ref"1" "n" / Plain ref"1"', 0, 1, "nn", "same"],
  ];
  for (const [fixture, b, s, text, expected] of cases) {
    const before = parse(fixture);
    const after = edited(before, b, s, text);
    const result = followRenamedLabel(before, after);
    const label = `${fixture} [${b}, ${s}] = ${JSON.stringify(text)}`;
    checkInvariants(result);
    if (expected === "same") {
      assert.equal(result, after, `${label} -> ${print(result)}`);
    } else {
      assert.equal(print(result), expected, label);
      // Blocks that hold no renamed label stay the same records (their rendering is skipped).
      result.blocks.forEach((block, i) => {
        if (printSpans(block.Spans) === printSpans(after.blocks.get(i).Spans)) {
          assert.equal(block, after.blocks.get(i), `${label}: block ${i} was rebuilt`);
        }
      });
    }
  }
  // Two labels changed at once, a span that changed its kind, or a block added: nothing follows.
  const state = parse('Plain "a" ref"1" ref"2" / Note ref"1" "n" / Note ref"2" "m"');
  const both = edited(edited(state, 0, 1, "5"), 0, 2, "6");
  assert.equal(followRenamedLabel(state, both), both);
  const kind = state.set("blocks", state.blocks.setIn([0, "Spans", 1], state.blocks.getIn([0, "Spans", 1]).set("Type", "Plain").set("Text", "5")));
  assert.equal(followRenamedLabel(state, kind), kind);
  const added = edited(state, 0, 1, "5").set("blocks", edited(state, 0, 1, "5").blocks.insert(1, parse('Plain "p"').blocks.first()));
  assert.equal(followRenamedLabel(state, added), added);
  assert.equal(followRenamedLabel(state, state), state);
});

// The page over an editor without a browser: typed text is shouldInsertText, the character put at
// the caret as the browser puts it, and the editor taking the changed text in.
function typist(fixture) {
  const page = makePage(fixture, [typingApi, deletionApi, documentApi]);
  page.type = (text) => {
    for (const ch of text) {
      page.page.shouldInsertText();
      const state = page.view.state;
      const caret = state.selection.focus;
      const span = state.blocks.getIn([caret.block, "Spans", caret.span]);
      const blocks = state.blocks.setIn([caret.block, "Spans", caret.span, "Text"], span.Text.slice(0, caret.offset) + ch + span.Text.slice(caret.offset));
      page.editor.textChanged(state.set("blocks", blocks).set("selection", Range(Point(caret.block, caret.span, caret.offset + 1))));
    }
  };
  page.markdown = () => editorToMarkdown(getTextJsonImpl(page.view.state), "{}");
  return page;
}

test("editing a label in the editor keeps the note with its reference, in one undo step per edit", () => {
  const note = ' / Note ref"1" "the note"';
  const cases = [
    // [document, keys: text to type, {key: page function} or {leave: true} (the caret was put), document after, saved Markdown]
    ['Plain "a" ref"1|"', [" more"], 'Plain "a" ref"1" " more|"' + note, "a[^1] more\n\n[^1]: the note\n"],
    ['Plain "a" ref"|1" "b"', ["x"], 'Plain "ax|" ref"1" "b"' + note, "ax[^1]b\n\n[^1]: the note\n"],
    ['Plain "a" ref"1|" / Note ref"1" "n" / Plain "b" ref"1"', ["x"], 'Plain "a" ref"1" "x|" / Note ref"1" "n" / Plain "b" ref"1"', null],
  ];
  const renames = [
    // Typing inside a label, deleting from it, typing over it: the note takes each new label.
    ['Plain "a" ref"1|2" / Note ref"12" "the note"', ["3"], 'Plain "a" ref"13|2" / Note ref"132" "the note"', "a[^132]\n\n[^132]: the note\n"],
    ['Plain "a" ref"12|" / Note ref"12" "the note"', [{ key: "deleteBackward" }], 'Plain "a" ref"1|" / Note ref"1" "the note"', "a[^1]\n\n[^1]: the note\n"],
    // A selection removed from the text before a label into the label.
    ['Plain "ab^c" ref"1|2" / Note ref"12" "the note"', [{ key: "deleteBackward" }], 'Plain "ab|" ref"2" / Note ref"2" "the note"', "ab[^2]\n\n[^2]: the note\n"],
    ['Plain "a" ref"^12|" / Note ref"12" "the note"', ["note"], 'Plain "a" ref"note|" / Note ref"note" "the note"', "a[^note]\n\n[^note]: the note\n"],
    // Once the caret was put somewhere (End, a click), even where it stood, typing leaves the label.
    ['Plain "a" ref"^12|" / Note ref"12" "the note"', ["no", { leave: true }, "te"], 'Plain "a" ref"no" "te|" / Note ref"no" "the note"', "a[^no]te\n\n[^no]: the note\n"],
    ['Plain "a" ref"1" " b" ref"1" / Note ref"^1|" "the note"', ["x"], 'Plain "a" ref"x" " b" ref"x" / Note ref"x|" "the note"', "a[^x] b[^x]\n\n[^x]: the note\n"],
    // Backspace over a reference's last character takes the reference and its note, as one step.
    ['Plain "text" ref"1|" " more" / Note ref"1" "note body"', [{ key: "deleteBackward" }], 'Plain "text| more"', "text more\n"],
    ['Plain "text|" ref"1" " more" / Note ref"1" "note body"', [{ key: "deleteForward" }], 'Plain "text| more"', "text more\n"],
    // A note's own label never becomes empty: Backspace over its last character does nothing.
    ['Plain "a" ref"1" / Note ref"1|" "the note"', [{ key: "deleteBackward" }], 'Plain "a" ref"1" / Note ref"1|" "the note"', "a[^1]\n\n[^1]: the note\n"],
  ];
  for (const [fixture, keys, expected, markdown] of cases.map(([f, k, e, m]) => [f + (f.includes("Note") ? "" : note), k, e, m]).concat(renames)) {
    const t = typist(fixture);
    const loaded = t.view.state;
    let steps = 0;
    for (const key of keys) {
      if (typeof key === "string") {
        t.type(key);
        steps += key.length;
      } else if (key.leave) {
        t.editor.leaveTyping();
      } else {
        t.page[key.key]();
        steps += 1;
      }
    }
    checkInvariants(t.view.state);
    assert.equal(t.shown(), expected, fixture);
    if (markdown !== null) assert.equal(t.markdown(), markdown, fixture);
    for (let i = 0; i < steps; i++) t.page.undo();
    assert.equal(print(t.view.state.set("selection", loaded.selection)), print(loaded), `${fixture}: undone`);
  }
});

test("an insertion at a caret inside a label goes after the label, never cutting it in two", () => {
  const note = ' / Note ref"12" "n"';
  const citation = JSON.stringify({ key: "k", prefix: "", suffix: "", mode: "NormalCitation" });
  const inline = JSON.stringify(["inline", ["para", { level: 0 }, ["plain", "xy"]]]);
  const cases = [
    // [command, document, expected]
    [insertFootnoteImpl, 'Plain "a" ref"1|2" " b"' + note, 'Plain "a" ref"12" ref"1" " b" / Note ref"12" "n" / Note ref"1" "|"'],
    [(s) => insertHyperlinkImpl(s, "t", "http://x.org"), 'Plain "a" ref"1|2" " b"' + note, 'Plain "a" ref"12" link"t" url"http://x.org" "| b"' + note],
    [(s) => insertCitationImpl(s, citation), 'Plain "a" ref"1|2"' + note, 'Plain "a" ref"12" cite"k"{"prefix":"","suffix":"","mode":"NormalCitation"} "|"' + note],
    [(s) => pasteImpl(s, inline), 'Plain "a" ref"1|2" " b"' + note, 'Plain "a" ref"12" "xy| b"' + note],
    [(s) => pasteImpl(s, inline), 'Note ref"1|2" "n" / Plain ref"12"', 'Note ref"12" "xy|n" / Plain ref"12"'],
    // At a label's edges the insertion stands where the caret is.
    [(s) => pasteImpl(s, inline), 'Plain "a" ref"|12"' + note, 'Plain "axy|" ref"12"' + note],
    [(s) => pasteImpl(s, inline), 'Plain "a" ref"12|"' + note, 'Plain "a" ref"12" "xy|"' + note],
  ];
  for (const [impl, before, expected] of cases) check(impl, [[before, expected]], impl.name || String(impl));
});
