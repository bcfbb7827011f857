// The editing keys: a table from a key-down (key code and the exact set of Ctrl, Alt and Shift) to
// what the page does with it, applied by a capturing key-down listener, and a guard that keeps the
// browser from editing the document behind the model's back.
//
// A row's action is the name of a page function, Browser or Swallow:
// - a page function is called without arguments; the key goes on to the browser only when it
//   answers "true" (an error or any other answer consumes it);
// - Browser leaves the key to the browser's own handling;
// - Swallow consumes the key without any action.
// A key-down that matches no row goes to the browser. Rows for keys that editing commands handle
// are added with those commands: [0x25, None, "moveLeft"].

export var Ctrl = 1;
export var Alt = 2;
export var Shift = 4;
export var None = 0;

export var Browser = { action: "browser" };
export var Swallow = { action: "swallow" };

export var keyTable = [
  // Left and Right go back and on in the text, or the other way round in a right-to-left block.
  [0x25, None, "moveLeft"], // Left: MoveLeft
  [0x25, Shift, "moveLeftAndModifySelection"], // Left: MoveLeftAndModifySelection
  [0x25, Ctrl, "moveWordLeft"], // MoveWordLeft
  [0x25, Ctrl | Shift, "moveWordLeftAndModifySelection"], // MoveWordLeftAndModifySelection
  [0x27, None, "moveRight"], // Right: MoveRight
  [0x27, Shift, "moveRightAndModifySelection"], // Right: MoveRightAndModifySelection
  [0x27, Ctrl, "moveWordRight"], // MoveWordRight
  [0x27, Ctrl | Shift, "moveWordRightAndModifySelection"], // MoveWordRightAndModifySelection
  [0x26, None, "moveUp"], // Up: MoveUp
  [0x26, Shift, Browser], // Up: MoveUpAndModifySelection
  [0x21, None, "movePageUp"], // Page Up: the browser's move, then the caret into view
  [0x21, Shift, "movePageUpAndModifySelection"], // Page Up: MovePageUpAndModifySelection
  [0x28, None, "moveDown"], // Down: MoveDown
  [0x28, Shift, Browser], // Down: MoveDownAndModifySelection
  [0x22, None, "movePageDown"], // Page Down: the browser's move, then the caret into view
  [0x22, Shift, "movePageDownAndModifySelection"], // Page Down: MovePageDownAndModifySelection
  [0x24, None, Browser], // Home: MoveToBeginningOfLine
  [0x24, Shift, Browser], // MoveToBeginningOfLineAndModifySelection
  [0x24, Ctrl, Browser], // MoveToBeginningOfDocument
  [0x24, Ctrl | Shift, Browser], // MoveToBeginningOfDocumentAndModifySelection
  [0x23, None, Browser], // End: MoveToEndOfLine
  [0x23, Shift, Browser], // MoveToEndOfLineAndModifySelection
  [0x23, Ctrl, Browser], // MoveToEndOfDocument
  [0x23, Ctrl | Shift, Browser], // MoveToEndOfDocumentAndModifySelection
  [0x08, None, "deleteBackward"], // Backspace: DeleteBackward
  [0x08, Shift, "deleteBackward"], // DeleteBackward
  [0x2e, None, "deleteForward"], // Delete: DeleteForward
  [0x08, Ctrl, "deleteWordBackward"], // DeleteWordBackward
  [0x2e, Ctrl, "deleteWordForward"], // DeleteWordForward
  [0x42, Ctrl, Swallow], // B: ToggleBold
  [0x49, Ctrl, Swallow], // I: ToggleItalic
  [0x55, Ctrl, Swallow], // U: ToggleUnderline
  [0x1b, None, Swallow], // Esc: Cancel
  [0xbe, Ctrl, Swallow], // period: Cancel
  [0x09, None, "insertTab"], // Tab: InsertTab
  [0x09, Shift, "insertBacktab"], // InsertBacktab
  [0x0d, None, "insertNewline"], // Enter: InsertNewline
  [0x0d, Ctrl, "insertNewline"], // InsertNewline
  [0x0d, Shift, "insertLineBreak"], // InsertLineBreak
  [0x2d, Ctrl, Swallow], // Insert: Copy
  [0x2d, Shift, Swallow], // Insert: Paste
  [0x2e, Shift, Swallow], // Delete: Cut
  [0x43, Ctrl, Swallow], // C: Copy
  [0x56, Ctrl, Swallow], // V: Paste
  [0x56, Ctrl | Shift, Swallow], // V: PasteAndMatchStyle
  [0x58, Ctrl, Swallow], // X: Cut
  [0x41, Ctrl, Browser], // A: SelectAll
  [0x5a, Ctrl, Swallow], // Z: Undo
  [0x5a, Ctrl | Shift, Swallow], // Z: Redo
  [0x59, Ctrl, Swallow], // Y: Redo
  [0x26, Ctrl, "moveToBeginningOfParagraph"], // Up: MoveToBeginningOfParagraph
  [0x28, Ctrl, "moveToEndOfParagraph"], // Down: MoveToEndOfParagraph
];

export function modifiersOf(event) {
  return (event.ctrlKey ? Ctrl : 0) | (event.altKey ? Alt : 0) | (event.shiftKey ? Shift : 0);
}

// The action of the row for a key code and modifier set, or null when no row matches.
export function findKeyAction(table, keyCode, modifiers) {
  for (var i = 0; i < table.length; i++) {
    if (table[i][0] === keyCode && table[i][1] === modifiers) {
      return table[i][2];
    }
  }
  return null;
}

// True for a key-down that would type a character while Alt (not AltGr, which types the characters
// of a keyboard's third level) or the Super key is held. Such keys are accelerators or mean nothing;
// the browser would type their character all the same. With Ctrl held the browser types nothing.
export function isCommandCharacter(event) {
  var key = event.key;
  if (typeof key !== "string" || key.length === 0 || key.length > 2 || (key.length === 2 && !/^[\ud800-\udbff]/.test(key))) {
    return false;
  }
  if (event.ctrlKey) {
    return false;
  }
  var altGraph = typeof event.getModifierState === "function" && event.getModifierState("AltGraph");
  return Boolean((event.altKey && !altGraph) || event.metaKey);
}

// The key mark, Ctrl+Alt+Shift+F24 (a key no keyboard sends): the program sends it behind the user's
// keys and waits until the page has counted it, so that a page call it makes next cannot overtake
// keys typed before.
export function isKeyMark(event) {
  return (event.key === "F24" || event.keyCode === 0x87) && event.ctrlKey && event.altKey && event.shiftKey && !event.metaKey;
}

// Applies the table to a key-down event. callPage(name) runs a page function and answers its
// answer text. A key that matches no row and would type with Alt or Super held is consumed.
export function dispatchKey(table, event, callPage) {
  var action = findKeyAction(table, event.keyCode, modifiersOf(event));
  if (action === null && isCommandCharacter(event)) {
    event.preventDefault();
    return;
  }
  if (action === null || action === Browser) {
    return;
  }
  if (action === Swallow) {
    event.preventDefault();
    return;
  }
  var answer = "";
  try {
    answer = callPage(action);
  } finally {
    if (answer !== "true") {
      event.preventDefault();
    }
  }
}

// The browser edits the page itself only by inserting typed or composed text and by replacing a
// misspelt word; every other edit (deletion, new lines, formatting, its own undo, paste and drop)
// is cancelled, so the DOM never changes behind the model.
var allowedInputTypes = { insertText: true, insertCompositionText: true, insertReplacementText: true };

export function isAllowedInput(inputType) {
  return Object.prototype.hasOwnProperty.call(allowedInputTypes, inputType);
}
