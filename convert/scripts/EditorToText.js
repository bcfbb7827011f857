// EditorToText: editor JSON as plain text, as the reader sees it. Every block gives the text of its
// spans: a citation its key, a link its text (the address it hides is left out; an address shown
// as itself gives the address), a line break "\n", a note or link reference its label in brackets,
// followed by a blank where it starts a note. A document gives one line per block, each ending with
// "\n", and an inline fragment its text alone. Metadata is skipped; titles, authors and table rows
// and cells are blocks like any other.
import assert from "./assert.js";

function isArray(value) {
  return Object.prototype.toString.call(value) === "[object Array]";
}

function blockText(block) {
  var pieces = [];
  for (var i = 2; i < block.length; i++) {
    var kind = block[i][0];
    if (kind === "url" && i > 2 && block[i - 1][0] === "linktext") {
      continue;
    }
    if (kind === "noteref" || kind === "linkref") {
      pieces.push("[" + block[i][1] + "]" + (i === 2 && block.length > 3 ? " " : ""));
    } else {
      pieces.push(block[i][1]);
    }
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
