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
// leave the others matched), else the block's own value from values. A block that no value matched
// and that stands where a value as read went unmatched (between the same matched neighbours, the
// first such block for the first such value) shows that value edited: the notes, math and code that
// the value held stay in it (withNotes, given the block's spans), since the block never showed them.
export function shownValues(pairs, texts, values, spans) {
  var found = [];
  var next = 0;
  for (var i = 0; i < texts.length; i++) {
    found.push(-1);
    for (var k = next; k < pairs.length && texts[i] !== null; k++) {
      if (pairs[k][0] === texts[i]) {
        found[i] = k;
        next = k + 1;
        break;
      }
    }
  }
  var result = [];
  var unmatched = 0;
  for (var j = 0; j < texts.length; j++) {
    if (found[j] >= 0) {
      result.push(pairs[found[j]][1]);
      unmatched = found[j] + 1;
      continue;
    }
    var following = pairs.length;
    for (var f = j + 1; f < texts.length; f++) {
      if (found[f] >= 0) {
        following = found[f];
        break;
      }
    }
    var value = values[j];
    if (unmatched < following) {
      var kept = spans === undefined ? null : withNotes(pairs[unmatched], spans[j]);
      value = kept === null ? value : kept;
      unmatched++;
    }
    result.push(value);
  }
  return result;
}

// The spans that a note reference may cut in two.
var CUTTABLE = { "plain": true, "emph": true, "strong": true };

// The spans of a value as read that the block of an edited title or author keeps where the edit
// left their text: a formula or code shown as text would be read as text.
var KEPT = { "math": true, "code": true };

// The value of a block that shows an edited title or author, for a value as read ([text shown,
// value]): the block's spans with the value's math and code spans kept where the edit left their
// text (keptSpans), the value's note references put where the edit left them (a reference in text
// that the edit kept stays beside that text; one inside text that the edit replaced goes after the
// new text), and the value's notes; null when the value held none of these. The references and
// spans are found in the value's first paragraph.
export function withNotes(pair, spans) {
  var value = pair[1];
  if (!isMetaText(value) || value.c.length === 0) {
    return null;
  }
  var first = value.c[0];
  var references = [];
  var kept = [];
  var offset = 0;
  for (var i = 2; i < first.length; i++) {
    if (first[i][0] === "noteref") {
      references.push([offset, first[i]]);
    } else {
      var length = String(first[i][1]).length;
      if (KEPT[first[i][0]] && length > 0) {
        kept.push([offset, offset + length, first[i]]);
      }
      offset += length;
    }
  }
  var before = pair[0];
  var parts = [];
  for (var s = 0; s < spans.length; s++) {
    parts.push(spans[s][1]);
  }
  var after = parts.join("");
  var prefix = 0;
  while (prefix < before.length && prefix < after.length && before.charAt(prefix) === after.charAt(prefix)) {
    prefix++;
  }
  var suffix = 0;
  while (suffix < before.length - prefix && suffix < after.length - prefix &&
    before.charAt(before.length - 1 - suffix) === after.charAt(after.length - 1 - suffix)) {
    suffix++;
  }
  var restored = offset === before.length ? keptSpans(spans, kept, before.length, after.length, prefix, suffix) : null;
  if (restored !== null) {
    spans = restored;
  } else if (references.length === 0) {
    return null;
  }
  var places = [];
  for (var r = 0; r < references.length; r++) {
    var at = references[r][0];
    if (at <= prefix) {
      places.push(Math.min(at, after.length));
    } else if (at >= before.length - suffix) {
      places.push(Math.max(0, Math.min(after.length, at + after.length - before.length)));
    } else {
      places.push(after.length - suffix);
    }
  }
  var paragraph = ["para", { level: 0 }];
  var done = 0;
  var reference = 0;
  for (var p = 0; p < spans.length; p++) {
    var text = spans[p][1];
    var start = 0;
    while (reference < places.length && places[reference] <= done + text.length && (places[reference] < done + text.length || p === spans.length - 1)) {
      // Text is cut for a reference; any other span (a citation, an address) keeps it after it.
      var cut = Math.max(start, places[reference] - done);
      if (cut > 0 && cut < text.length && !CUTTABLE[spans[p][0]]) {
        cut = text.length;
      }
      if (cut > start) {
        paragraph.push(spans[p].slice(0, 1).concat([text.substring(start, cut)], spans[p].slice(2)));
      }
      paragraph.push(references[reference][1]);
      start = cut;
      reference++;
    }
    if (start < text.length) {
      paragraph.push(spans[p].slice(0, 1).concat([text.substring(start)], spans[p].slice(2)));
    }
    done += text.length;
  }
  while (reference < references.length) {
    paragraph.push(references[reference++][1]);
  }
  var blocks = [paragraph];
  for (var b = 1; b < value.c.length; b++) {
    blocks.push(value.c[b]);
  }
  return { t: "MetaInlines", c: blocks };
}

// The block's spans with the kept spans of the value as read ([start, end, span] in the text shown
// before the edit) given back their kinds where the edit left their text: one before or after the
// edit as it was; one that the edit changed inside (or replaced whole) with the text that is there
// now; of one that the edit cut into, the parts the edit left. Text typed directly before or after
// one stays text. Only text is given a kind back: a part that a line break would cut, or that lies
// in a span the user gave a kind of its own (math, a link), stays as it is. Null when none is given
// back.
function keptSpans(spans, kept, beforeLength, afterLength, prefix, suffix) {
  var changedEnd = beforeLength - suffix;
  var shift = afterLength - beforeLength;
  var ranges = [];
  function add(start, end, span) {
    if (start < end) {
      ranges.push([start, end, span]);
    }
  }
  for (var k = 0; k < kept.length; k++) {
    var start = kept[k][0];
    var end = kept[k][1];
    var span = kept[k][2];
    if (end <= prefix) {
      add(start, end, span);
    } else if (start >= changedEnd) {
      add(start + shift, end + shift, span);
    } else if (start <= prefix && changedEnd <= end && (prefix < changedEnd || (start < prefix && prefix < end))) {
      add(start, end + shift, span);
    } else {
      add(start, Math.min(prefix, end), span);
      add(Math.max(afterLength - suffix, start + shift), end + shift, span);
    }
  }
  var result = [];
  var found = false;
  var at = 0;
  var r = 0;
  for (var i = 0; i < spans.length; i++) {
    var text = String(spans[i][1]);
    var spanEnd = at + text.length;
    var cut = 0;
    while (r < ranges.length && ranges[r][0] < spanEnd) {
      var range = ranges[r];
      if (range[0] >= at && range[1] <= spanEnd && CUTTABLE[spans[i][0]]) {
        if (range[0] - at > cut) {
          result.push(spans[i].slice(0, 1).concat([text.substring(cut, range[0] - at)], spans[i].slice(2)));
        }
        result.push([range[2][0], text.substring(range[0] - at, range[1] - at)]);
        cut = range[1] - at;
        found = true;
      }
      if (range[1] > spanEnd) {
        break;
      }
      r++;
    }
    if (cut < text.length) {
      result.push(cut === 0 ? spans[i] : spans[i].slice(0, 1).concat([text.substring(cut)], spans[i].slice(2)));
    }
    // A range that runs past this span's end is cut by it: it stays text.
    while (r < ranges.length && ranges[r][0] < spanEnd) {
      r++;
    }
    at = spanEnd;
  }
  return found ? result : null;
}
