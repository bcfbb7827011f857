// Helpers shared by the two converters between Pandoc JSON (API 1.17, object form) and editor JSON.
import { assert } from "./assert.js";

// The constructor name of a Pandoc element. An element is {"t": name, "c": content}, or {"t": name}
// without content; a bare string is read as a constructor without content. An element object with
// more keys than these two is refused. Anything else has no name (undefined).
export function tagOf(element) {
  if (typeof element === "object" && element !== null) {
    if (Object.keys(element).length > 2) {
      assert(false, "ERR???");
    }
    return element.t;
  }
  return typeof element === "string" ? element : undefined;
}

// The content of a Pandoc element, undefined for a constructor without content.
export function contentOf(element) {
  return element !== null && typeof element === "object" ? element.c : undefined;
}

// A Pandoc element for writing; a constructor without content carries an empty array, the form
// that every Pandoc version reads.
export function node(tag, content) {
  return { t: tag, c: content === undefined ? [] : content };
}

// Empty Pandoc attributes: identifier, classes, key-value pairs.
export function emptyAttr() {
  return ["", [], []];
}

// The text of an editor block: the text of each of its spans, concatenated (a citation gives its
// key, an address its address, a line break "\n", a note reference its label).
export function blockText(block) {
  if (block.length === 3) {
    return String(block[2][1]);
  }
  var parts = [];
  for (var i = 2; i < block.length; i++) {
    parts.push(block[i][1]);
  }
  return parts.join("");
}

// The level in a block's attribute object; missing or null reads as 0.
export function levelOf(block) {
  var attributes = block[1];
  var level = attributes !== null && typeof attributes === "object" ? attributes.level : undefined;
  return typeof level === "number" ? level : 0;
}

// Sets an entry of an object made from outside keys; "__proto__" becomes an entry like any other.
export function setEntry(object, key, value) {
  if (key === "__proto__") {
    Object.defineProperty(object, key, { value: value, writable: true, enumerable: true, configurable: true });
  } else {
    object[key] = value;
  }
}

// Metadata text with Markdown in it (emphasis, math, code, links, raw TeX, lists, headings) is kept
// in the editor's metadata as {"t": "MetaInlines" or "MetaBlocks", "c": [editor block...]}: the
// Markdown writer writes it back as Markdown and EditorToPandoc converts it like the body. Whether a
// metadata value is such text.
export function isMetaText(value) {
  if (value === null || typeof value !== "object" || value instanceof Array) {
    return false;
  }
  var keys = Object.keys(value);
  if (keys.length !== 2 || (value.t !== "MetaInlines" && value.t !== "MetaBlocks") || !(value.c instanceof Array)) {
    return false;
  }
  for (var i = 0; i < value.c.length; i++) {
    var block = value.c[i];
    if (!(block instanceof Array) || typeof block[0] !== "string" || block[1] === null || typeof block[1] !== "object" || block[1] instanceof Array) {
      return false;
    }
  }
  return true;
}

// A title or an author is shown for editing as text (a title or author block) and may have been
// read with more than that text: emphasis, math, a note, a citation as Pandoc read it. The value as
// read then stays in the metadata beside its block, as {"t": "MetaShown", "c": [text shown, metadata
// text (isMetaText)]}, and is what saving and exporting write while the block still shows that text
// unchanged. An author list keeps a string for each author that is text alone.
export function shownValue(shown, value) {
  return { t: "MetaShown", c: [shown, value] };
}

function isShownValue(value) {
  return value !== null && typeof value === "object" && !(value instanceof Array) && Object.keys(value).length === 2 &&
    value.t === "MetaShown" && value.c instanceof Array && value.c.length === 2 && typeof value.c[0] === "string" && isMetaText(value.c[1]);
}

// The [text shown, value] pairs of a title or author entry that keeps values as read (a shown value,
// or a list of strings and shown values holding at least one); null for any other entry.
export function shownPairs(entry) {
  if (isShownValue(entry)) {
    return [entry.c];
  }
  if (!(entry instanceof Array)) {
    return null;
  }
  var pairs = [];
  var kept = false;
  for (var i = 0; i < entry.length; i++) {
    if (isShownValue(entry[i])) {
      pairs.push(entry[i].c);
      kept = true;
    } else if (typeof entry[i] === "string") {
      pairs.push([entry[i], entry[i]]);
    } else {
      return null;
    }
  }
  return kept ? pairs : null;
}

// The text that a title or author block shows, from its spans; null when it holds more than text
// and line breaks (the user formatted it).
export function shownText(spans) {
  var parts = [];
  for (var i = 0; i < spans.length; i++) {
    if (spans[i][0] !== "plain" && spans[i][0] !== "break") {
      return null;
    }
    parts.push(spans[i][1]);
  }
  return parts.join("");
}

// The values for blocks that show the given texts (null for a formatted block): the value as read
// for a block that shows its text unchanged, matched in order (blocks removed or added between them
// leave the others matched), else the block's own value from values.
export function shownValues(pairs, texts, values) {
  var result = [];
  var next = 0;
  for (var i = 0; i < texts.length; i++) {
    var found = -1;
    for (var k = next; k < pairs.length && texts[i] !== null; k++) {
      if (pairs[k][0] === texts[i]) {
        found = k;
        break;
      }
    }
    if (found >= 0) {
      result.push(pairs[found][1]);
      next = found + 1;
    } else {
      result.push(values[i]);
    }
  }
  return result;
}
