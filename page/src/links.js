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

// {"Type":"note","Target":label} for a note reference; {"Type":"heading","Target":identifier} for a
// link's address or a bare address "#identifier", a place in the document itself;
// {"Type":"url","Target":address} for a web or mail address; {"Type":"file","Target":path} for any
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
    if (candidate.trim().charAt(0) === "#") {
      return { Type: "heading", Target: candidate.trim().slice(1) };
    }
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

// ---------------------------------------------------------------------------------------------
// Headings as places to link to. Saved documents are read by Pandoc's Markdown reader, which gives
// every heading an identifier made from its text (auto_identifiers): the text in lower case; only
// letters, digits, blanks and "_", "-", "." kept; the words joined by "-"; what comes before the
// first letter left out; "section" when nothing is left. A heading whose identifier an earlier one
// already has takes the first of "-1", "-2", … not yet given.

var identifierCharacters = /[\p{L}\p{N}_.\-\s]/gu;
var beforeFirstLetter = /^\P{L}+/u;

// The text of a heading's spans as the reader sees it: a link's address and raw TeX count for
// nothing, a line break for a blank, a citation for its key with its prefix and suffix, a note
// reference for its label.
function headingText(block) {
  var parts = [];
  var spans = block.Spans;
  spans.forEach(function (span, i) {
    if (span.Type === "RawTex" || isAddressOfLink(spans, i)) {
      return;
    }
    if (span.Type === "Break") {
      parts.push(" ");
      return;
    }
    if (span.Type === "Citation" && span.Attributes !== null) {
      parts.push(" " + (span.Attributes.prefix || "") + " " + span.Text + " " + (span.Attributes.suffix || "") + " ");
      return;
    }
    parts.push(span.Text);
  });
  return parts.join("");
}

function isAddressOfLink(spans, i) {
  return i > 0 && spans.get(i - 1).Type === "LinkText" && (spans.get(i).Type === "Url" || spans.get(i).Type === "NoteRef");
}

export function headingIdentifier(text) {
  var kept = (text.toLowerCase().match(identifierCharacters) || []).join("");
  var words = kept.split(/\s+/).filter(function (word) {
    return word !== "";
  });
  var identifier = words.join("-").replace(beforeFirstLetter, "");
  return identifier === "" ? "section" : identifier;
}

// The index of the first heading whose identifier is `identifier`, or -1.
export function findHeading(blocks, identifier) {
  var given = {};
  for (var b = 0; b < blocks.size; b++) {
    var block = blocks.get(b);
    if (block.Type !== "Heading") {
      continue;
    }
    var base = headingIdentifier(headingText(block));
    var unique = base;
    for (var n = 1; given["$" + unique] === true && n <= 60000; n++) {
      unique = base + "-" + n;
    }
    if (unique === identifier) {
      return b;
    }
    given["$" + unique] = true;
  }
  return -1;
}
