// The editor object: the single controller of the page. It hands out the current state, installs
// new ones, keeps the undo history and reports every change to the native program.
//
// The editor talks to its view only through these operations, so that it runs without a browser:
//   view.getBlocks()              the block list on screen, after taking in text the browser changed
//   view.getSelection()           the browser's selection as a model range, or null when it holds
//                                 no range
//   view.getInstalledSelection()  the selection of the state installed last
//   view.getMetadata()            the metadata object on screen
//   view.install(state, reveal)   renders the state and puts the browser's selection on its selection;
//                                 with reveal, scrolls the selection's focus into view
//   view.revealAfterBrowserMove() scrolls the browser's caret into view once a move that the browser
//                                 makes itself (Page Up, Page Down) is done
// The Document component (render.js) is that view in the page.
//
// Editing commands are pure functions fooImpl(state, args...) -> state; a page function runs one
// with runCommand(editor, fooImpl, args...), which installs the result once, or nothing when the
// command answers the state it was given (or nothing at all).
import { Immutable, State } from "./model.js";
import { UndoHistory } from "./history.js";
import { followRenamedLabel } from "./noteLabels.js";

function nothing() {}

export function Editor(view) {
  this.doc = view;
  this.undoredo = new UndoHistory();
  this.transientState = null;
  // The state installed by the last text the browser typed: where typing left off.
  this.typedState = null;
  this.element = null;
  this.onChangeDone = nothing;
  this.onChangeUndone = nothing;
  this.onNavigation = nothing;
  this.onSelectionMade = nothing;
  this.onShouldInsertText = nothing;
  this.onTextChanged = nothing;
}

// The state on screen. When the browser's selection holds no range (nothing was ever selected, or
// the host cleared it), the selection last installed stands in for it.
Editor.prototype.getState = function () {
  var blocks = this.doc.getBlocks();
  var selection = this.doc.getSelection();
  return State(blocks, selection === null ? this.doc.getInstalledSelection() : selection, this.doc.getMetadata());
};

// The document on screen with the selection last installed: for readers that do not need the
// browser's selection (saving, counting), so they never depend on it.
Editor.prototype.getContent = function () {
  var blocks = this.doc.getBlocks();
  return State(blocks, this.doc.getInstalledSelection(), this.doc.getMetadata());
};

function isChange(previous, next) {
  return next.blocks !== previous.blocks || next.metadata !== previous.metadata;
}

// True when the state installed next puts the selection's focus elsewhere than the screen shows
// it: the page, not the browser, moved it, so the page brings it into view.
function movesFocus(previous, next) {
  return !Immutable.is(previous.selection.focus, next.selection.focus);
}

// Installs the state made by an editing command. A new block list or metadata object is a change:
// the state before is recorded (unless the typed-text preparation already recorded it) and
// onChangeDone is raised, both before the new state is rendered, so a state that is shown is always
// recorded and reported. A state that differs only in its selection records and raises nothing.
// A note label changed in place takes its note or its references along (noteLabels.js).
Editor.prototype.setState = function (next) {
  var previous = this.getState();
  next = followRenamedLabel(previous, next);
  var wasTransient = this.transientState !== null;
  this.transientState = null;
  if (isChange(previous, next)) {
    if (!wasTransient) {
      this.undoredo.record(previous);
    }
    this.onChangeDone();
  }
  this.doc.install(next, movesFocus(previous, next));
};

// Installs the state prepared for typed text: the state before is always recorded, and the text
// change that follows belongs to the same undo step. Raises nothing.
Editor.prototype.setStateTransient = function (next) {
  var previous = this.getState();
  next = followRenamedLabel(previous, next);
  this.undoredo.record(previous);
  this.transientState = next;
  this.doc.install(next, movesFocus(previous, next));
};

// Installs a loaded document: the history is emptied and nothing is raised.
Editor.prototype.resetState = function (next) {
  this.undoredo.clear();
  this.transientState = null;
  this.doc.install(next);
};

Editor.prototype.undo = function () {
  this.transientState = null;
  if (this.undoredo.undoStack.length === 0) {
    return;
  }
  var current = this.getState();
  var previous = this.undoredo.undo(current);
  if (previous === null) {
    return;
  }
  this.onChangeUndone();
  this.doc.install(previous, movesFocus(current, previous));
};

Editor.prototype.redo = function () {
  this.transientState = null;
  if (this.undoredo.redoStack.length === 0) {
    return;
  }
  var current = this.getState();
  var next = this.undoredo.redo(current);
  if (next === null) {
    return;
  }
  this.onChangeDone();
  this.doc.install(next, movesFocus(current, next));
};

// The view took text that the browser changed into a new state: install it as a change, then let
// the text-change hook (autoformatting and smart quotes) see the state now on screen.
Editor.prototype.textChanged = function (state) {
  this.setState(state);
  this.typedState = this.getContent();
  this.onTextChanged();
};

// A movement key or a press of the mouse: the caret was put somewhere, also when it stays where the
// last typed text ended, so the next text starts a new run of typing.
Editor.prototype.leaveTyping = function () {
  this.typedState = null;
};

// Whether the state is the one the last typed text left, with the caret where that text ended.
Editor.prototype.isWhereTypingLeftOff = function (state) {
  var typed = this.typedState;
  return typed !== null && typed.blocks === state.blocks && Immutable.is(typed.selection, state.selection);
};

// Runs an editing command over the current state and installs its result once.
export function runCommand(editor, impl) {
  var state = editor.getState();
  var args = [state];
  for (var i = 2; i < arguments.length; i++) {
    args.push(arguments[i]);
  }
  var next = impl.apply(null, args);
  if (next !== undefined && next !== null && next !== state) {
    editor.setState(next);
  }
  return next;
}
