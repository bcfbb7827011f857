// Loading a document that the native program offers at an address of the page's own scheme: a large
// document then reaches the page as one response body rather than as a page-call argument, and goes
// from Pandoc JSON to the model without being written out and read back as editor JSON on the way.
import { assert } from "./model.js";
import { documentState } from "./document.js";
import { pandocJsonToEditor } from "../../convert/scripts/PandocToEditor.js";

// The text at `url`, fetched before this returns; fails when the address answers nothing.
function fetchText(url) {
  var request = new XMLHttpRequest();
  request.open("GET", url, false);
  request.send();
  assert(request.status === 200 && request.responseText !== "");
  return request.responseText;
}

// The state of the document that the Pandoc JSON text `text` holds, as setPandocJson installs it;
// `leftOut`, when given, receives the count per kind of what the conversion left out.
export function pandocJsonStateImpl(text, leftOut) {
  return documentState(pandocJsonToEditor(text, leftOut));
}

// What the conversion of the document last loaded left out, as JSON text: {kind: count}.
var lastLeftOut = "{}";

export var loadApi = {
  // setPandocJson of the text at `url`: answers true once the document is installed; an address that
  // answers nothing, or a tree that cannot be converted, throws and leaves the document as it was.
  loadPandocJson: function (editor, url) {
    var leftOut = {};
    editor.resetState(pandocJsonStateImpl(fetchText(url), leftOut));
    lastLeftOut = JSON.stringify(leftOut);
    return true;
  },
  // What the last loadPandocJson left out of its document (PandocToEditor's kinds and counts), as
  // JSON text; "{}" when nothing, and before any document was loaded.
  getLeftOut: function () {
    return lastLeftOut;
  },
};
