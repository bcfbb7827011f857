// Edits at a note's edges and over selections that cut a link, through the page functions as the
// keys and the clipboard commands run them, down to the Markdown that saving writes: the note stays
// a note, and a link keeps its one address or goes whole.
import { test } from "node:test";
import assert from "node:assert/strict";
import { typingApi } from "../../page/src/typing.js";
import { deletionApi } from "../../page/src/deletion.js";
import { clipboardApi } from "../../page/src/clipboard.js";
import { movementApi } from "../../page/src/movement.js";
import { documentApi } from "../../page/src/pageApi.js";
import { getTextJsonImpl } from "../../page/src/document.js";
import { Point, Range } from "../../page/src/model.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";
import { makePage } from "./page-harness.js";

// The page over an editor without a browser. Keys: a string is typed (shouldInsertText, then the
// character put at the caret as the browser puts it); {key} runs that page function; "copy+paste"
// pastes what copy answers over the same selection; "copy" and "cut" keep their answer for "paste";
// {browser} moves the selection as the browser does for a key that the page leaves to it.
function run(fixture, keys) {
  const t = makePage(fixture, [typingApi, deletionApi, clipboardApi, documentApi, movementApi]);
  let clipboard = null;
  for (const key of keys) {
    if (key === "copy+paste") {
      t.page.paste(t.page.copy());
    } else if (key === "copy" || key === "cut") {
      clipboard = t.page[key]();
    } else if (key === "paste") {
      t.page.paste(clipboard);
    } else if (typeof key === "string") {
      for (const ch of key) {
        t.page.shouldInsertText();
        const state = t.view.state;
        const caret = state.selection.focus;
        const span = state.blocks.getIn([caret.block, "Spans", caret.span]);
        const blocks = state.blocks.setIn([caret.block, "Spans", caret.span, "Text"], span.Text.slice(0, caret.offset) + ch + span.Text.slice(caret.offset));
        t.editor.textChanged(state.set("blocks", blocks).set("selection", Range(Point(caret.block, caret.span, caret.offset + 1))));
      }
    } else if (key.browser) {
      t.view.state = key.browser(t.view.state);
    } else if (t.page[key.key](...(key.args || [])) === "true") {
      // The page leaves the key to the browser.
      t.view.state = key.then(t.view.state);
    }
    checkInvariants(t.view.state);
  }
  return { shown: t.shown(), markdown: editorToMarkdown(getTextJsonImpl(t.view.state), "{}") };
}

// What the browser does with the keys that the page leaves to it, in a document whose paragraphs are
// one line each: the selection's focus goes on by one character inside its span (Shift+Right), to
// its block's end (Shift+End) or start (Shift+Home), to the same place in the block below, or the
// start of the empty end block (Shift+Down), or to the document's end (Ctrl+Shift+End).
function focusTo(state, focus) {
  return state.set("selection", Range(state.selection.anchor, focus));
}
function characterOffset(state, point) {
  let offset = point.offset;
  for (let s = 0; s < point.span; s++) offset += state.blocks.getIn([point.block, "Spans", s, "Text"]).length;
  return offset;
}
function pointAt(state, b, offset) {
  const spans = state.blocks.get(b).Spans;
  for (let s = 0; s < spans.size; s++) {
    const length = spans.get(s).Text.length;
    if (offset <= length || s === spans.size - 1) return Point(b, s, Math.min(offset, length));
    offset -= length;
  }
}
function blockEnd(state, b) {
  const spans = state.blocks.get(b).Spans;
  return Point(b, spans.size - 1, spans.last().Text.length);
}
const shiftRight = { key: "moveRightAndModifySelection", then: (state) => {
  const f = state.selection.focus;
  return focusTo(state, Point(f.block, f.span, f.offset + 1));
} };
const ctrlShiftRight = { key: "moveWordRightAndModifySelection" };
const shiftEnd = { browser: (state) => focusTo(state, blockEnd(state, state.selection.focus.block)) };
const shiftHome = { browser: (state) => focusTo(state, Point(state.selection.focus.block, 0, 0)) };
const shiftDown = { browser: (state) => {
  const f = state.selection.focus;
  const below = f.block + 1;
  if (state.blocks.get(below).Type === "Final") return focusTo(state, Point(below, 0, 0));
  return focusTo(state, pointAt(state, below, characterOffset(state, f)));
} };
const ctrlShiftEnd = { browser: (state) => focusTo(state, Point(state.blocks.size - 1, 0, 0)) };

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

test("a selection that reaches across a note's label leaves the note a note, with its label and its reference", () => {
  const note = 'Note ref"1" "The note text."';
  // [name, paragraph before the note]
  const paragraphs = [
    ["paragraph", 'Plain "Word" ref"1" " after."'],
    ["list item", 'Bulleted "Word" ref"1" " after."'],
  ];
  // [name, where the caret starts: the block before, the note], by the caret
  const starts = [
    ["before the label", (p) => `${p} / Note ref"|1" "The note text."`],
    ["at the text's start", (p) => `${p} / Note ref"1" "|The note text."`],
    ["at the end of the block before", (p) => `${p.replace(/"$/, '|"')} / ${note}`],
  ];
  const extensions = [
    ["Shift+Right", [shiftRight]],
    ["Shift+Right x2", [shiftRight, shiftRight]],
    ["Shift+Right x3", [shiftRight, shiftRight, shiftRight]],
    ["Shift+End", [shiftEnd]],
    ["Shift+Down", [shiftDown]],
    ["Ctrl+Shift+Right", [ctrlShiftRight]],
  ];
  const actions = [
    ["type", ["Z"]],
    ["Backspace", [backspace]],
    ["Delete", [del]],
    ["Ctrl+X", ["cut"]],
  ];
  const rows = [];
  for (const [paragraphName, paragraph] of paragraphs) {
    for (const [startName, start] of starts) {
      for (const [keysName, keys] of extensions) {
        rows.push([`${paragraphName}, ${startName}, ${keysName}`, start(paragraph), keys, startName]);
      }
    }
    rows.push([`${paragraphName}, Shift+Home from the note's end`, `${paragraph} / Note ref"1" "The note text.|"`, [shiftHome], "note's end"]);
  }
  for (const [name, fixture, keys, startName] of rows) {
    for (const [actionName, action] of actions) {
      const label = `${name}, ${actionName}`;
      const { markdown } = run(fixture, keys.concat(action));
      const [body, ...rest] = markdown.split("\n\n");
      const definition = /^\[\^([^\]]+)\]: (.*)\n$/.exec(rest.join("\n\n"));
      assert.ok(definition !== null, `${label}: no note in ${JSON.stringify(markdown)}`);
      const noteLabel = definition[1];
      // Typing over the label alone renames the note, and its reference follows.
      const renamed = startName === "before the label" && keysName(keys) === 1 && actionName === "type";
      assert.equal(noteLabel, renamed ? "Z" : "1", `${label}: ${JSON.stringify(markdown)}`);
      assert.ok(body.startsWith(`${paragraph0(fixture)}Word[^${noteLabel}] after`), `${label}: ${JSON.stringify(markdown)}`);
      if (startName === "at the end of the block before") {
        assert.equal(definition[2], "The note text.", `${label}: the note changed: ${JSON.stringify(markdown)}`);
      } else {
        assert.equal(body, `${paragraph0(fixture)}Word[^${noteLabel}] after.`, `${label}: the text before the note changed`);
      }
    }
  }
  function keysName(keys) {
    return keys.length === 1 && keys[0] === shiftRight ? 1 : 0;
  }
  function paragraph0(fixture) {
    return fixture.startsWith("Bulleted") ? "-   " : "";
  }
});

test("the saved document after selections across a note's label", () => {
  const doc = 'Plain "Word" ref"1" " after." / Note ref"|1" "The note text."';
  const atEnd = 'Plain "Word" ref"1" " after.|" / Note ref"1" "The note text."';
  const cases = [
    // [document, keys, saved Markdown]
    [doc, [shiftRight, shiftRight, shiftRight, "Z"], "Word[^1] after.\n\n[^1]: Ze note text.\n"],
    [doc, [shiftRight, shiftRight, backspace], "Word[^1] after.\n\n[^1]: he note text.\n"],
    [doc, [shiftEnd, "Z"], "Word[^1] after.\n\n[^1]: Z\n"],
    [doc, [shiftRight, "Z"], "Word[^Z] after.\n\n[^Z]: The note text.\n"],
    [doc, [shiftRight, backspace], "Word[^1] after.\n\n[^1]: The note text.\n"],
    [atEnd, [shiftRight, shiftRight, "Z"], "Word[^1] after.Z\n\n[^1]: The note text.\n"],
    [atEnd, [shiftDown, del], "Word[^1] after.\n\n[^1]: The note text.\n"],
    // The note's whole text with the break before it: the note goes, and its reference with it.
    [atEnd, [ctrlShiftEnd, del], "Word after.\n"],
    [atEnd, [ctrlShiftEnd, "Z"], "Word after.Z\n"],
    ['Plain "Word" ref"1" " after.|" / Note ref"1" "The note text." / Plain "More."', [ctrlShiftEnd, "cut"], "Word after.\n"],
  ];
  for (const [fixture, keys, markdown] of cases) {
    assert.equal(run(fixture, keys).markdown, markdown, `${fixture} ${JSON.stringify(keys.map((k) => (typeof k === "string" ? k : k.key || "browser")))}`);
  }
});

test("a copied part of a link's text is a link to the same address, and typing after a paste continues it", () => {
  const link = 'Plain "Start see " link"LINK" url"http://a.b" " end"';
  const select = (from, to) => link.replace('"LINK"', `"${"link".slice(0, from)}^${"link".slice(from, to)}|${"link".slice(to)}"`);
  const end = { browser: (state) => state.set("selection", Range(blockEnd(state, state.selection.focus.block))) };
  const at = (offset) => ({ browser: (state) => state.set("selection", Range(Point(0, 0, offset))) });
  const cases = [
    // [document, keys, saved Markdown]
    [select(1, 3), ["copy", end, "paste"], "Start see [link](http://a.b) end[in](http://a.b)\n"],
    [select(0, 2), ["copy", end, "paste"], "Start see [link](http://a.b) end[li](http://a.b)\n"],
    [select(2, 4), ["copy", end, "paste"], "Start see [link](http://a.b) end[nk](http://a.b)\n"],
    [select(1, 3), ["cut", end, "paste"], "Start see [lk](http://a.b) end[in](http://a.b)\n"],
    // A reference link's text: its address is the one its label names.
    ['Plain "see " link"l^in|k" ref"r" " end" / Note ref"r" url"http://a.b"', ["copy", end, "paste"], "see [link][r] end[in](http://a.b)\n\n[r]: http://a.b\n"],
    ['Plain "see " link"^link|" ref"r" " end" / Note ref"r" url"http://a.b"', ["copy", end, "paste"], "see [link][r] end[link](http://a.b)\n\n[r]: http://a.b\n"],
    // From before the link into its text.
    ['Plain "Start ^see " link"li|nk" url"http://a.b" " end"', ["copy", end, "paste"], "Start see [link](http://a.b) endsee [li](http://a.b)\n"],
    ['Plain "x" / Plain "Start ^see " link"li|nk" url"http://a.b" " end"', ["copy", end, "paste"], "x\n\nStart see [link](http://a.b) endsee [li](http://a.b)\n"],
    ['Plain "^x" / Plain "Start see " link"li|nk" url"http://a.b" " end"', ["copy", { browser: (state) => state.set("selection", Range(Point(2, 0, 0))) }, "paste"],
      "x\n\nStart see [link](http://a.b) end\n\nx\n\nStart see [li](http://a.b)\n"],
    // A plain word pasted over a selection that ends inside a link's text: Z goes on after the word.
    ['Plain "Start se^e " link"li|nk" url"http://a.b" " end"', [{ key: "paste", args: ['["inline",["para",{"level":0},["plain","Start"]]]'] }, "Z"],
      "Start seStartZ[nk](http://a.b) end\n"],
    ['Plain "Start ^see " link"link" url"http://a.b" em"|end"', [{ key: "paste", args: ['["inline",["para",{"level":0},["plain","Start"]]]'] }, "Z"],
      "Start StartZ*end*\n"],
    // A part of a link pasted right before a link (an inline one, a reference link, or between two
    // links), then typing: the typed text continues the pasted text, never the link that follows.
    [select(1, 3), ["copy", at(10), "paste", "XY"], "Start see [inXY](http://a.b)[link](http://a.b) end\n"],
    ['Plain "Start see " link"l^in|k" ref"r" " end" / Note ref"r" url"http://a.b"', ["copy", at(10), "paste", "XY"],
      "Start see [inXY](http://a.b)[link][r] end\n\n[r]: http://a.b\n"],
    ['Plain "Start " link"one" url"http://c.d" link"l^in|k" url"http://a.b" " end"', ["copy", { browser: (state) => state.set("selection", Range(Point(0, 1, 3))) }, "paste", "XY"],
      "Start [one](http://c.d)[inXY](http://a.b)[link](http://a.b) end\n"],
    // Before plain text the caret goes on after the pasted link, as before.
    [select(1, 3), ["copy", at(6), "paste", "XY"], "Start [in](http://a.b)XYsee [link](http://a.b) end\n"],
  ];
  for (const [fixture, keys, markdown] of cases) {
    assert.equal(run(fixture, keys).markdown, markdown, fixture);
  }
});

test("a note whose last reference a removal takes goes with it, and undo gives both back", () => {
  const undo = { key: "undo" };
  // [name, document, the note's text, whether a reference to the note is left by the removals]
  const documents = [
    ["one note", 'Plain "Word" ref"1" " after." / Note ref"1" "The note text."', false],
    ["a note of two paragraphs", 'Plain "Word" ref"1" " after." / Note ref"1" "The note text." / Plain1 "Its second paragraph."', false],
    ["a note in a list item", 'Bulleted "Word" ref"1" " after." / Note2 ref"1" "The note text."', false],
    ["two notes side by side", 'Plain "Word" ref"1" ref"2" " after." / Note ref"1" "The note text." / Note ref"2" "The second note."', false],
    ["one label used twice", 'Plain "Word" ref"1" " after" ref"1" "." / Note ref"1" "The note text."', "alone"],
    ["a second reference after the note", 'Plain "Word" ref"1" " after." / Note ref"1" "The note text." / Plain "Again" ref"1" "."', true],
  ];
  // [name, the selection: anchor and focus as [block, span, offset]]; the selections that
  // Ctrl+Home, Right x2, Shift+Down, Shift+Right x3 and Right x4, Shift+Right make.
  const selections = [
    ["from the body into the note's text", (doc) => [[0, 0, 2], [doc.indexOf("Note") === -1 ? 1 : noteBlock(doc), 1, 3]]],
    ["the reference alone", () => [[0, 0, 4], [0, 1, 1]]],
  ];
  const actions = [["type", ["q"]], ["Backspace", [backspace]], ["Delete", [del]], ["Ctrl+X", ["cut"]]];
  for (const [docName, doc, referenceLeft] of documents) {
    const original = run(doc, []).markdown;
    for (const [selectionName, selection] of selections) {
      const [anchor, focus] = selection(doc);
      const select = { browser: (state) => state.set("selection", Range(Point(...anchor), Point(...focus))) };
      for (const [actionName, action] of actions) {
        const label = `${docName}, ${selectionName}, ${actionName}`;
        const { markdown } = run(doc, [select, ...action]);
        const stays = referenceLeft === true || (referenceLeft === "alone" && selectionName === "the reference alone");
        if (stays) {
          assert.match(markdown, /\[\^1\][^:]/, `${label}: ${JSON.stringify(markdown)}`);
          assert.match(markdown, /\n\[\^1\]: The note text\.\n/, `${label}: ${JSON.stringify(markdown)}`);
        } else {
          assert.doesNotMatch(markdown, /\[\^1\]|The note text|second paragraph/, `${label}: ${JSON.stringify(markdown)}`);
        }
        const typed = actionName === "type" ? "q" : "";
        const body = selectionName === "the reference alone" ? `Word${typed}` : `Wo${typed}`;
        assert.ok(markdown.replace(/^-   /, "").startsWith(body), `${label}: ${JSON.stringify(markdown)}`);
        // The second note keeps its reference.
        if (docName === "two notes side by side" && selectionName === "the reference alone") {
          assert.match(markdown, /\[\^2\] after\.\n\n\[\^2\]: The second note\.\n$/, label);
        }
        assert.equal(run(doc, [select, ...action, undo]).markdown, original, `${label}, then undo`);
      }
    }
  }
  function noteBlock(doc) {
    return doc.split(" / ").findIndex((block) => block.startsWith("Note"));
  }
});

test("a cut note comes back with a reference, never as body text", () => {
  const noted = 'Plain "Word" ref"1" " after." / Note ref"1" "The note text." / Plain "Other text."';
  const other = (offset) => ({ browser: (state) => state.set("selection", Range(Point(state.blocks.size - 2, 0, offset))) });
  const select = (anchor, focus) => ({ browser: (state) => state.set("selection", Range(Point(...anchor), Point(...focus))) });
  const cases = [
    // [selection cut, where the caret is put in "Other text." before the paste, saved Markdown]
    // The reference alone: the note goes with it, and comes back with it.
    [select([0, 0, 4], [0, 1, 1]), other(2), "Word after.\n\nOt[^1]her text.\n\n[^1]: The note text.\n"],
    [select([0, 0, 4], [0, 1, 1]), other(11), "Word after.\n\nOther text.[^1]\n\n[^1]: The note text.\n"],
    // The body into the note's text: the text before the note goes, and the note with it.
    [select([0, 0, 2], [1, 1, 3]), other(5), "Wo\n\nOtherrd[^1] after. text.\n\n[^1]: The note text.\n"],
    // The note whole, without its reference: the reference goes with the note, and a paste puts one
    // where the note is pasted.
    [select([0, 2, 7], [1, 1, 14]), other(5), "Word after.\n\nOther[^1]\n\n[^1]: The note text.\n\ntext.\n"],
    [select([0, 2, 7], [1, 1, 14]), other(0), "Word after.\n\n[^1]: The note text.\n\n[^1]Other text.\n"],
    // The paragraph and its note: both come back.
    [select([0, 0, 0], [2, 0, 0]), other(5), "OtherWord[^1] after.\n\n[^1]: The note text.\n\ntext.\n"],
  ];
  for (const [selection, caret, markdown] of cases) {
    assert.equal(run(noted, [selection, "cut", caret, "paste"]).markdown, markdown);
  }
});

test("a paste over a note's reference keeps the note when the pasted text names it again", () => {
  const doc = 'Plain "^Word" ref"1" " after.|" / Note ref"1" "The note text."';
  const cases = [
    // [keys, saved Markdown]
    [["copy+paste"], "Word[^1] after.\n\n[^1]: The note text.\n"],
    [[{ key: "paste", args: ['["inline",["para",{"level":0},["plain","x"],["noteref","1"]]]'] }], "x[^1]\n\n[^1]: The note text.\n"],
    [[{ key: "paste", args: ['["inline",["para",{"level":0},["plain","x"]]]'] }], "x\n"],
  ];
  for (const [keys, markdown] of cases) {
    assert.equal(run(doc, keys).markdown, markdown, JSON.stringify(keys));
  }
});
