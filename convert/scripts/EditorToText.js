// EditorToText: editor JSON as plain text. Every block gives the text of its spans (a citation its
// key, a URL its address, a line break "\n", a note reference its label); a document gives one line
// per block, each ending with "\n", and an inline fragment its text alone. Metadata is skipped;
// titles, authors and table rows and cells are blocks like any other.
import assert from "./assert.js";

function isArray(value) {
  return Object.prototype.toString.call(value) === "[object Array]";
}

function blockText(block) {
  var pieces = [];
  for (var i = 2; i < block.length; i++) {
    pieces.push(block[i][1]);
  }
  return pieces.join("");
}

export default function editorToText(input) {
  var doc = JSON.parse(input);
  assert(isArray(doc));
  var inline = doc[0] === "inline";
  var first = doc.length > 1 && !isArray(doc[1]) ? 2 : 1;
  var texts = [];
  for (var i = first; i < doc.length; i++) {
    assert(isArray(doc[i]));
    texts.push(blockText(doc[i]));
  }
  return inline ? texts.join("") : texts.join("\n") + "\n";
}
