// Word and character counts of an editor JSON document, the cache of the whole-document counts, the
// counts of a selection, and the display text of a citation.
import { Immutable, assert, Block } from "./model.js";
import { fromModel } from "./editorJson.js";
import { copyBlocks, copySpans } from "./operations.js";

// The counted text of one block: its spans joined, note and link labels left out; link definitions
// and images have none.
function blockText(block) {
  if (block[0] === "link" || block[0] === "image") {
    return "";
  }
  var parts = [];
  for (var i = 2; i < block.length; i++) {
    var span = block[i];
    if (span[0] !== "linkref" && span[0] !== "noteref") {
      parts.push(span[1]);
    }
  }
  return parts.join("");
}

// Characters: UTF-16 code units of every block's text, spaces and line feeds included.
export function countCharacters(doc) {
  assert(Array.isArray(doc) && doc[0] === "text", "ERR105");
  var count = 0;
  for (var i = 1; i < doc.length; i++) {
    if (Array.isArray(doc[i])) {
      count += blockText(doc[i]).length;
    }
  }
  return count;
}

// Punctuation that joins what stands on either side of it: a hyphenated word or an abbreviation
// written with full stops is one word, a hyphen alone between spaces is none.
var joiners = /['";:,.?\u00bf\-!\u00a1]+/g;
var words = /\S+/g;

// Words: runs of non-white-space characters once the joining punctuation is removed.
export function countWords(doc) {
  assert(Array.isArray(doc) && doc[0] === "text", "ERR106");
  var count = 0;
  for (var i = 1; i < doc.length; i++) {
    if (Array.isArray(doc[i])) {
      var found = blockText(doc[i]).replace(joiners, "").match(words);
      if (found !== null) {
        count += found.length;
      }
    }
  }
  return count;
}

// A whole-document count that remembers its last answer with the block list it counted and answers
// again without counting while it is given the same list object (any edit makes a new list).
// count is countWords or countCharacters.
export function cachedCount(count) {
  var lastBlocks = null;
  var lastAnswer = 0;
  return function (blocks) {
    if (blocks !== lastBlocks) {
      lastAnswer = count(fromModel(blocks));
      lastBlocks = blocks;
    }
    return lastAnswer;
  };
}

// The page's two whole-document counts.
export var countDocumentWords = cachedCount(countWords);
export var countDocumentCharacters = cachedCount(countCharacters);

// The count of a state's selection: 0 for a caret; a selection inside one block counts its spans as
// one paragraph, one across blocks the blocks a copy of it holds.
export function countSelection(state, count) {
  var range = state.selection;
  if (range.collapsed) {
    return 0;
  }
  var blocks;
  if (range.start.block === range.end.block) {
    blocks = Immutable.List([Block("Plain", 0, copySpans(state, range.start, range.end))]);
  } else {
    blocks = Immutable.List(copyBlocks(state, range.start, range.end));
  }
  return count(fromModel(blocks));
}

function stringMember(attributes, name, fallback) {
  if (attributes !== null && typeof attributes === "object" && typeof attributes[name] === "string") {
    return attributes[name];
  }
  return fallback;
}

// The display text of a citation: "(see doe99, p. 3)", "(see -doe99, p. 3)" with the author
// suppressed, "doe99 (p. 3)" with the author in the text.
export function renderCitation(key, attributes) {
  var prefix = stringMember(attributes, "prefix", "");
  var suffix = stringMember(attributes, "suffix", "");
  var mode = stringMember(attributes, "mode", "NormalCitation");
  if (mode === "AuthorInText") {
    return suffix === "" ? key : key + " (" + suffix + ")";
  }
  var parts = ["("];
  if (prefix !== "") {
    parts.push(prefix, " ");
  }
  if (mode === "SuppressAuthor") {
    parts.push("-");
  }
  parts.push(key);
  if (suffix !== "") {
    parts.push(", ", suffix);
  }
  parts.push(")");
  return parts.join("");
}
