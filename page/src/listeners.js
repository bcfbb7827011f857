// The page's document-level listeners: editing keys and the edit guard, navigation mode, clicks,
// and the events the editor cancels (the Insert key, drags, presses on the margins).
import { dispatchKey, isAllowedInput, isKeyMark, keyTable } from "./keys.js";

var INSERT_KEY = 45;
// Page Up, Page Down, End, Home and the arrow keys.
var FIRST_MOVE_KEY = 33;
var LAST_MOVE_KEY = 40;
var dragEvents = ["drag", "dragstart", "dragend", "dragenter", "dragleave", "dragover", "drop"];

function cancel(event) {
  event.preventDefault();
}

// win: the window whose page functions the keys call (enterNavigationMode, leaveNavigationMode and
// the table's functions); editor: the page's editor. Also defines win.getKeyMarks: how many key
// marks (keys.js, isKeyMark) the page has received.
export function installListeners(win, editor) {
  var doc = win.document;
  var keyMarks = 0;
  win.getKeyMarks = function () {
    return keyMarks;
  };

  doc.addEventListener(
    "keydown",
    function (event) {
      if (isKeyMark(event)) {
        keyMarks++;
        event.preventDefault();
        event.stopPropagation();
        return;
      }
      if (event.key === "Control") {
        win.enterNavigationMode();
      }
      if (event.keyCode === INSERT_KEY) {
        event.preventDefault();
        return;
      }
      editor.doc.correctSelection();
      if (event.keyCode >= FIRST_MOVE_KEY && event.keyCode <= LAST_MOVE_KEY) {
        editor.leaveTyping();
      }
      dispatchKey(keyTable, event, function (name) {
        var fn = win[name];
        return typeof fn === "function" ? fn() : "";
      });
    },
    true
  );

  doc.addEventListener("keyup", function (event) {
    if (event.key === "Control") {
      win.leaveNavigationMode();
    }
  });

  // When the page's window gets the keyboard focus from the program (at start-up, after a dialog or
  // another window), the editor element takes it, with the caret where the document's selection is.
  // A selection the browser already holds inside the editor (one that search has just made) is kept.
  function focusEditor() {
    var element = editor.element;
    if (!element || doc.activeElement === element) {
      return;
    }
    var selection = win.getSelection();
    var kept = selection.rangeCount === 1 && element.contains(selection.anchorNode) ? selection.getRangeAt(0) : null;
    element.focus();
    if (kept) {
      selection.removeAllRanges();
      selection.addRange(kept);
    } else {
      editor.doc.updateDomSelection(editor.doc.getInstalledSelection());
    }
  }
  win.addEventListener("focus", focusEditor);
  if (doc.hasFocus()) {
    focusEditor();
  }

  // Navigation mode follows the Control key; a key released while another window has the focus
  // never reaches the page, so the mode ends with the focus.
  win.addEventListener("blur", function () {
    win.leaveNavigationMode();
  });

  doc.addEventListener(
    "beforeinput",
    function (event) {
      if (!isAllowedInput(event.inputType)) {
        event.preventDefault();
      }
    },
    true
  );

  // After the browser placed the caret: a click on a picture selects the image; any other click
  // with Control held in navigation mode follows what is under the caret.
  doc.addEventListener("click", function (event) {
    var target = event.target;
    if (target.tagName === "IMG") {
      win.getSelection().collapse(target.parentNode, 0);
      return;
    }
    if (editor.doc.getNavigationMode() && event.ctrlKey) {
      editor.onNavigation();
    }
  });

  for (var i = 0; i < dragEvents.length; i++) {
    doc.addEventListener(dragEvents[i], cancel);
  }

  // A press on the margins beside the editor element keeps the caret where it was.
  doc.addEventListener("mousedown", function (event) {
    editor.leaveTyping();
    if (event.target === doc.body) {
      event.preventDefault();
    }
  });
}
