// Where the span at the selection's start leads: the link target JSON that Follow Link reads.
import { getBlock, getSpan } from "./model.js";

// A web or file address somewhere in a text (letter case ignored).
var addressPattern = /\b(?:https?|ftp|file):\/\/[-A-Z0-9+&@#\/%?=~_|!:,.;]*[-A-Z0-9+&@#\/%=~_|]/i;

// The schemes a "url" target may have: anything else named by a document is opened, if at all, as
// a file relative to the document's folder.
var webScheme = /^(?:https?|ftp):\/\//i;
var mailScheme = /^mailto:\S/i;

export function isOpenableUrl(text) {
  return (webScheme.test(text) && addressPattern.test(text)) || mailScheme.test(text);
}

// {"Type":"note","Target":label} for a note reference; {"Type":"url","Target":address} for a link's
// address or a bare address that is a web or mail address; {"Type":"file","Target":path} for any
// other address, with "%20" read as a space; {"Type":"nothing"} otherwise.
export function linkTarget(state) {
  var start = state.selection.start;
  var block = getBlock(state.blocks, start.block);
  var span = getSpan(block, start.span);
  if (span.Type === "NoteRef") {
    var label = span.Text.trim();
    if (label !== "") {
      return { Type: "note", Target: label };
    }
  }
  var candidate = null;
  if (span.Type === "Url") {
    candidate = span.Text;
  } else if (span.Type === "LinkText" && start.span + 1 < block.Spans.size) {
    var next = block.Spans.get(start.span + 1);
    if (next.Type === "Url") {
      candidate = next.Text;
    }
  }
  if (candidate !== null && candidate.trim() !== "") {
    if (isOpenableUrl(candidate)) {
      return { Type: "url", Target: candidate };
    }
    return { Type: "file", Target: candidate.split("%20").join(" ") };
  }
  return { Type: "nothing" };
}

export function linkTargetJson(state) {
  return JSON.stringify(linkTarget(state));
}
