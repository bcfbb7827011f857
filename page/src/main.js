// Start-up of the editor page: publishes the page's globals, creates the editor on the body with the
// empty document, binds the page functions and installs the document-level listeners.
//
// Editing commands live in modules of their own as pure functions fooImpl(state, args...) -> state;
// each such module exports a table of page functions (see pageApi.js), added to the list given to
// bindPageApi below, and the keys that run them are rows of keyTable (keys.js).
import "./env.js";
import * as model from "./model.js";
import * as operations from "./operations.js";
import { countCharacters, countWords, renderCitation } from "./counts.js";
import { Editor, runCommand } from "./editor.js";
import { PageSettings } from "./settings.js";
import { destroyDocument, renderDocument } from "./render.js";
import { installHostEvents } from "./host.js";
import { bindPageApi, documentApi, EmptyDocumentJson } from "./pageApi.js";
import { viewApi } from "./view.js";
import { installListeners } from "./listeners.js";
import { setTextJsonImpl } from "./document.js";
import { typingApi } from "./typing.js";
import { deletionApi } from "./deletion.js";
import { movementApi } from "./movement.js";
import { clipboardApi } from "./clipboard.js";
import { wordStylesApi } from "./wordStyles.js";
import { autoformatApi } from "./autoformat.js";
import { paragraphsApi } from "./paragraphs.js";
import { tablesApi } from "./tables.js";
import { indentationApi } from "./indentation.js";
import { referencesApi } from "./references.js";
import { loadApi } from "./load.js";

function publish(names) {
  for (var name in names) {
    if (Object.prototype.hasOwnProperty.call(names, name) && name !== "default") {
      window[name] = names[name];
    }
  }
}

// Calls the page function of that name when the page has one.
function callPageFunction(name) {
  return function () {
    var fn = window[name];
    if (typeof fn === "function") {
      fn();
    }
  };
}

// Creates the editor on an element: renders the Document into it, makes the editor element
// editable and loads the empty document. The hooks to the host are left doing nothing.
function initEditor(element) {
  var doc = renderDocument(element);
  var editor = new Editor(doc);
  editor.element = element.firstChild;
  editor.element.setAttribute("contenteditable", "true");
  editor.onShouldInsertText = callPageFunction("shouldInsertText");
  editor.onTextChanged = callPageFunction("textChanged");
  doc.onShouldInsertText = function () {
    editor.onShouldInsertText();
  };
  doc.onTextChanged = function (state) {
    editor.textChanged(state);
  };
  doc.onSelectionMade = function () {
    editor.onSelectionMade();
  };
  editor.resetState(setTextJsonImpl(EmptyDocumentJson));
  editor.destroy = function (container) {
    destroyDocument(container);
  };
  return editor;
}

installHostEvents(window);
publish(model);
publish(operations);
publish({
  countCharacters: countCharacters,
  countWords: countWords,
  renderCitation: renderCitation,
  PageSettings: PageSettings,
  Editor: Editor,
  runCommand: runCommand,
  initEditor: initEditor,
});

var editor = initEditor(document.body);
editor.onChangeDone = callPageFunction("onChangeDone");
editor.onChangeUndone = callPageFunction("onChangeUndone");
editor.onNavigation = callPageFunction("onNavigation");
editor.onSelectionMade = callPageFunction("onSelectionMade");
window.editor = editor;

bindPageApi(window, editor, [
  documentApi,
  loadApi,
  viewApi,
  typingApi,
  deletionApi,
  movementApi,
  clipboardApi,
  wordStylesApi,
  autoformatApi,
  paragraphsApi,
  tablesApi,
  indentationApi,
  referencesApi,
  {
    enterNavigationMode: function (ed) {
      ed.doc.setNavigationMode(true);
    },
    leaveNavigationMode: function (ed) {
      ed.doc.setNavigationMode(false);
    },
  },
]);

installListeners(window, editor);
