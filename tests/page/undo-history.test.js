import { test } from "node:test";
import assert from "node:assert/strict";
import { runCommand } from "../../page/src/editor.js";
import { UndoHistory } from "../../page/src/history.js";
import { Point, Range, State } from "../../page/src/model.js";
import { parse } from "./fixture.js";
import { makeEditor as makeEditorOver } from "./page-harness.js";

// A view without a browser: the installed state is the screen; log records installs and events in
// the order they happen.
const makeEditor = (fixture) => makeEditorOver(fixture, { logInstalls: true });

const withText = (state, text) => State(state.blocks.setIn([0, "Spans", 0, "Text"], text), Range(Point(0, 0, text.length)), state.metadata);
const type = (editor, text) => editor.setState(withText(editor.getState(), text));

test("each change is one undo step; undo and redo walk the history and raise their events", () => {
  const { editor, log, shown } = makeEditor('Plain "|"');
  type(editor, "a");
  type(editor, "ab");
  assert.deepEqual(log, ["done", "install", "done", "install"]);
  log.length = 0;
  editor.undo();
  assert.equal(shown(), 'Plain "a|"');
  editor.undo();
  assert.equal(shown(), 'Plain "|"');
  editor.undo();
  assert.deepEqual(log, ["undone", "install", "undone", "install"]);
  log.length = 0;
  editor.redo();
  assert.equal(shown(), 'Plain "a|"');
  assert.deepEqual(log, ["done", "install"]);
  // A new change after undo empties the redo list.
  type(editor, "x");
  log.length = 0;
  editor.redo();
  assert.deepEqual(log, []);
  assert.equal(shown(), 'Plain "x|"');
});

test("selection-only states record and raise nothing; a new metadata object is a change", () => {
  const { editor, log, view } = makeEditor('{"csl":"a.csl"} Plain "a|bc"');
  const before = editor.getState();
  editor.setState(before.set("selection", Range(Point(0, 0, 0), Point(0, 0, 3))));
  assert.deepEqual(log, ["install"]);
  assert.equal(editor.undoredo.undoStack.length, 0);
  editor.setState(State(view.state.blocks, view.state.selection, { csl: "a.csl" }));
  assert.deepEqual(log, ["install", "done", "install"]);
  assert.equal(editor.undoredo.undoStack.length, 1);
});

test("the change is recorded and reported before the new state is rendered", () => {
  const { editor, view, log } = makeEditor('Plain "|"');
  view.install = () => {
    log.push(`install with ${editor.undoredo.undoStack.length} recorded`);
    throw new Error("render failed");
  };
  assert.throws(() => type(editor, "a"), /render failed/);
  assert.deepEqual(log, ["done", "install with 1 recorded"]);
});

test("typed text: the prepared state and the text change make one undo step", () => {
  const { editor, log, shown } = makeEditor('Plain "ab|"');
  editor.setStateTransient(editor.getState());
  assert.deepEqual(log, ["install"]);
  type(editor, "abc");
  assert.deepEqual(log, ["install", "done", "install"]);
  assert.equal(editor.undoredo.undoStack.length, 1);
  editor.undo();
  assert.equal(shown(), 'Plain "ab|"');
  // The transient mark lasts for one setState only.
  type(editor, "abX");
  type(editor, "abXY");
  assert.equal(editor.undoredo.undoStack.length, 2);
});

test("loading empties the history and raises nothing", () => {
  const { editor, log, shown } = makeEditor('Plain "|"');
  type(editor, "a");
  editor.undo();
  editor.resetState(parse('Heading "|t"'));
  log.length = 0;
  editor.undo();
  editor.redo();
  assert.deepEqual(log, []);
  assert.equal(shown(), 'Heading "|t"');
});

test("the undo list keeps 99 states", () => {
  const { editor } = makeEditor('Plain "|"');
  for (let i = 1; i <= 150; i++) type(editor, "x".repeat(i));
  let undone = 0;
  while (editor.undoredo.undoStack.length > 0) {
    editor.undo();
    undone++;
  }
  assert.equal(undone, 99);
  assert.equal(editor.getState().blocks.get(0).Spans.get(0).Text, "x".repeat(51));
  for (let i = 0; i < 99; i++) editor.redo();
  assert.equal(editor.getState().blocks.get(0).Spans.get(0).Text, "x".repeat(150));
  assert.equal(editor.undoredo.redoStack.length, 0);

  const history = new UndoHistory();
  for (let i = 0; i < 100; i++) history.record(i);
  assert.deepEqual([history.undoStack.length, history.undoStack[0]], [99, 1]);
});

test("runCommand installs a command's result once, and nothing when it changes nothing", () => {
  const { editor, log } = makeEditor('Plain "a|b"');
  runCommand(editor, (state) => state);
  runCommand(editor, () => undefined);
  assert.deepEqual(log, []);
  runCommand(editor, (state, text) => withText(state, text), "new");
  assert.deepEqual(log, ["done", "install"]);
});
