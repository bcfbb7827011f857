// The undo history: whole states, newest last. The undo list holds at most UndoLimit - 1 entries:
// a new entry that brings it to UndoLimit drops the oldest. Redo entries come off the undo list.

export var UndoLimit = 100;

export function UndoHistory() {
  this.undoStack = [];
  this.redoStack = [];
}

function pushBounded(stack, state) {
  stack.push(state);
  if (stack.length >= UndoLimit) {
    stack.shift();
  }
}

// Records the state before a change; a new change makes everything undone unreachable.
UndoHistory.prototype.record = function (previous) {
  pushBounded(this.undoStack, previous);
  this.redoStack = [];
};

// The state to go back to, or null when there is none; current becomes redoable.
UndoHistory.prototype.undo = function (current) {
  if (this.undoStack.length === 0) {
    return null;
  }
  this.redoStack.push(current);
  return this.undoStack.pop();
};

// The state to go forward to, or null when there is none; current becomes undoable.
UndoHistory.prototype.redo = function (current) {
  if (this.redoStack.length === 0) {
    return null;
  }
  pushBounded(this.undoStack, current);
  return this.redoStack.pop();
};

UndoHistory.prototype.clear = function () {
  this.undoStack = [];
  this.redoStack = [];
};
