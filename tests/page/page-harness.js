// Test harness for the page's editing code without a browser: an editor over a view that is a plain
// object holding the state, the page functions bound over it as the page binds them, and the check
// of a table of one-line editing cases in the fixture notation.
import assert from "node:assert/strict";
import { Editor } from "../../page/src/editor.js";
import { bindPageApi } from "../../page/src/pageApi.js";
import { parse, print } from "./fixture.js";
import { checkInvariants } from "./invariants.js";

// A view without a browser: the installed state is the screen. installs counts the installations;
// extra adds or replaces members (a view function a test needs, a counter of its own).
export function plainView(fixture, extra = {}) {
  return Object.assign(
    {
      state: parse(fixture),
      installs: 0,
      getBlocks() { return this.state.blocks; },
      getSelection() { return this.state.selection; },
      getInstalledSelection() { return this.state.selection; },
      getMetadata() { return this.state.metadata; },
      install(state) { this.installs++; this.state = state; },
    },
    extra
  );
}

// An editor over plainView(fixture, options.view). log receives "done" and "undone" as the editor
// raises its events and, with options.logInstalls, "install" when a state is installed, all in the
// order they happen. shown() prints the installed state.
export function makeEditor(fixture, options = {}) {
  const log = [];
  const view = plainView(fixture, options.view);
  if (options.logInstalls) {
    const install = view.install;
    view.install = function (state) {
      log.push("install");
      install.call(this, state);
    };
  }
  const editor = new Editor(view);
  editor.onChangeDone = () => log.push("done");
  editor.onChangeUndone = () => log.push("undone");
  return { editor, view, log, shown: () => print(view.state) };
}

// The page functions of `apis` bound as the page binds them, over makeEditor(fixture, options);
// events holds the editor's "done" and "undone" events.
export function makePage(fixture, apis, options = {}) {
  const { editor, view, log, shown } = makeEditor(fixture, options);
  const page = {};
  bindPageApi(page, editor, apis);
  return { page, editor, view, events: log, shown };
}

// Checks a table of [before, expected] cases of an editing function impl(state) → state. expected is
// "same" when nothing happens (the very same state comes back), "caret: …" when only the caret moves
// (the block list stays the same object, so no undo step), {throws: "ERRnnn"} when impl must throw
// exactly that error, and otherwise the changed document. checkInvariants runs on every state before
// and after.
export function checkEdits(impl, cases, name) {
  for (const [before, expected] of cases) {
    const state = parse(before);
    const label = `${name}: ${before}`;
    if (expected && typeof expected === "object") {
      assert.throws(() => impl(state), new RegExp(`^Error: ${expected.throws.replace(/\?/g, "\\?")}$`), label);
      continue;
    }
    checkInvariants(state);
    const after = impl(state);
    if (expected === "same") {
      assert.equal(after, state, `${label} -> ${print(after)}`);
      continue;
    }
    checkInvariants(after);
    if (expected.startsWith("caret: ")) {
      assert.equal(print(after), expected.slice(7), label);
      assert.equal(after.blocks, state.blocks, `${label}: the blocks changed`);
    } else {
      assert.equal(print(after), expected, label);
      assert.notEqual(after.blocks, state.blocks, `${label}: no change`);
    }
  }
}
