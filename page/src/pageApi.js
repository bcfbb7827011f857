// The page API: the global functions that the native program calls by name through the page bridge.
//
// Each module that provides page functions exports a table {name: function (editor, arg1, arg2)};
// main.js binds them all on window with bindPageApi. The bound function passes the page's one editor
// first, then the string arguments as the caller gave them, and answers the encoded answer text
// (host.js), so the answer seen inside the page is the one native code receives. A function that
// throws answers nothing; the bridge turns the exception into the empty answer.
//
// This module holds the functions of loading and saving, metadata, counts, undo and redo, link
// targets and the editing switches.
import { assert, State } from "./model.js";
import { EmptyDocumentJson, getTextJsonImpl, setTextJsonImpl } from "./document.js";
import { countCharacters, countDocumentCharacters, countDocumentWords, countSelection, countWords } from "./counts.js";
import { linkTargetJson } from "./links.js";
import { PageSettings } from "./settings.js";
import { encodeAnswer } from "./host.js";
import pandocToEditor from "../../convert/scripts/PandocToEditor.js";
import editorToPandoc from "../../convert/scripts/EditorToPandoc.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";

function isPlainObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function setTextJson(editor, text) {
  editor.resetState(setTextJsonImpl(text));
}

function getTextJson(editor) {
  return getTextJsonImpl(editor.getContent());
}

// A document is replaced only when its metadata reads as an object; anything else changes nothing.
function setMetadataImpl(state, text) {
  var metadata = JSON.parse(text);
  assert(isPlainObject(metadata));
  return State(state.blocks, state.selection, metadata);
}

// A converter's options as the caller gave them, "{}" when it gave none.
function optionsText(options) {
  return typeof options === "string" && options !== "" ? options : "{}";
}

export var documentApi = {
  setTextJson: setTextJson,
  getTextJson: getTextJson,
  // Answers true once the document is installed; a tree that cannot be converted throws, which the
  // caller receives as the empty answer, so a rejected document is never taken for an opened one.
  setPandocJson: function (editor, text) {
    setTextJson(editor, pandocToEditor(text, "{}"));
    return true;
  },
  // options: EditorToPandoc's options as JSON text ("{}" when not given).
  getPandocJson: function (editor, options) {
    return editorToPandoc(getTextJson(editor), optionsText(options));
  },
  // options: EditorToMarkdown's options as JSON text ("{}" when not given).
  getText: function (editor, options) {
    return editorToMarkdown(getTextJson(editor), optionsText(options));
  },
  // Saving's one call, so that the empty answer only ever means that no document came: "M" and the
  // Markdown (getText with `options`), or "E" and the writer's error as the script runner gives it
  // ("Error: ERR099"). A document the page cannot give throws, as getTextJson does.
  getTextToSave: function (editor, options) {
    var json = getTextJson(editor);
    try {
      return "M" + editorToMarkdown(json, optionsText(options));
    } catch (e) {
      return "E" + String(e);
    }
  },
  getMetadata: function (editor) {
    return JSON.stringify(editor.getContent().metadata);
  },
  setMetadata: function (editor, text) {
    editor.setState(setMetadataImpl(editor.getState(), text));
  },
  readOnlyOn: function (editor) {
    editor.element.setAttribute("contenteditable", "false");
  },
  readOnlyOff: function (editor) {
    editor.element.setAttribute("contenteditable", "true");
  },
  getWordCount: function (editor) {
    return countDocumentWords(editor.getContent().blocks);
  },
  getCharCount: function (editor) {
    return countDocumentCharacters(editor.getContent().blocks);
  },
  getWordCountSelected: function (editor) {
    return countSelection(editor.getState(), countWords);
  },
  getCharCountSelected: function (editor) {
    return countSelection(editor.getState(), countCharacters);
  },
  undo: function (editor) {
    editor.undo();
  },
  redo: function (editor) {
    editor.redo();
  },
  getTarget: function (editor) {
    return linkTargetJson(editor.getState());
  },
  setAutoformatting: function (editor, flag) {
    PageSettings.set("autoformatting", flag === "true");
  },
  setSmartQuotes: function (editor, flag) {
    PageSettings.set("smartquotes", flag === "true");
  },
};

export { EmptyDocumentJson };

// Binds every function of the tables on target (window): target[name](a, b) runs the table's
// function with the editor first and answers its encoded answer. A name given twice is a mistake.
export function bindPageApi(target, editor, tables) {
  var bound = {};
  for (var t = 0; t < tables.length; t++) {
    for (var name in tables[t]) {
      if (Object.prototype.hasOwnProperty.call(tables[t], name)) {
        assert(!Object.prototype.hasOwnProperty.call(bound, name));
        bound[name] = true;
        target[name] = bindOne(editor, tables[t][name]);
      }
    }
  }
  return bound;
}

function bindOne(editor, fn) {
  return function () {
    var args = [editor];
    for (var i = 0; i < arguments.length; i++) {
      args.push(arguments[i]);
    }
    return encodeAnswer(fn.apply(null, args));
  };
}
