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
