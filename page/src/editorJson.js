// Editor JSON: the text form of a document ("text", optional metadata object, blocks) and the two
// conversions between it and the block list of the model.
//
// A block is [kind, {"level", "direction", "classes"}, span...]; a span is [kind, text] or
// [kind, text, attributes]. Reading adds to the JSON level what writing subtracts (a top-level list
// item is written at level 0 and held at level 1; heading 1 is written at -6 and held at 0).
import { Immutable, assert, Block, Span } from "./model.js";

var hasOwn = Object.prototype.hasOwnProperty;

function lookup(table, key) {
  return typeof key === "string" && hasOwn.call(table, key) ? table[key] : null;
}

// JSON kind -> [model kind, level added when reading]; a null shift sets the level to 0.
var blockKindsRead = {
  title: ["Title", 0],
  author: ["Author", 0],
  heading: ["Heading", 6],
  para: ["Plain", 0],
  bulleted: ["Bulleted", 1],
  numbered: ["Numbered", 1],
  definition: ["Definition", 1],
  quote: ["Quotation", 1],
  note: ["Note", 1],
  link: ["Note", 1],
  verbatim: ["Code", 0],
  formula: ["Formula", 0],
  rawtex: ["RawTex", 0],
  yaml: ["Yaml", 0],
  image: ["Image", 0],
  row: ["Row", null],
  col: ["Cell", null],
};

// Model kind -> [JSON kind, level subtracted when writing, or the fixed level written].
var blockKindsWrite = {
  Title: ["title", null, 0],
  Author: ["author", null, 0],
  Heading: ["heading", 6],
  Plain: ["para", 0],
  Bulleted: ["bulleted", 1],
  Numbered: ["numbered", 1],
  Definition: ["definition", 1],
  Quotation: ["quote", 1],
  Note: ["note", 1],
  Code: ["verbatim", 0],
  Formula: ["formula", 0],
  RawTex: ["rawtex", 0],
  Yaml: ["yaml", 0],
  Image: ["image", 0],
  Row: ["row", null, 1],
  Cell: ["col", null, 2],
};

var spanKindsRead = {
  plain: "Plain",
  "break": "Break",
  emph: "Emphasis",
  strong: "Strong",
  code: "Code",
  math: "Math",
  rawtex: "RawTex",
  citation: "Citation",
  url: "Url",
  linktext: "LinkText",
  noteref: "NoteRef",
  linkref: "NoteRef",
};

var spanKindsWrite = {
  Plain: "plain",
  Break: "break",
  Emphasis: "emph",
  Strong: "strong",
  Code: "code",
  Math: "math",
  RawTex: "rawtex",
  Citation: "citation",
  Url: "url",
  LinkText: "linktext",
  NoteRef: "noteref",
};

function isObject(value) {
  return value !== null && typeof value === "object";
}

// Span text as a string: a malformed file may hold a number or null where text belongs.
function textOf(value) {
  if (typeof value === "string") {
    return value;
  }
  return value === undefined || value === null ? "" : String(value);
}

function readSpans(element) {
  var spans = [];
  for (var i = 2; i < element.length; i++) {
    var item = element[i];
    assert(Array.isArray(item) && (item.length === 2 || item.length === 3), "ERR???");
    var type = lookup(spanKindsRead, item[0]) || "Plain";
    if (type === "Break" && (spans.length === 0 || spans[spans.length - 1].Type === "Break")) {
      spans.push(Span("Plain", ""));
    }
    spans.push(Span(type, textOf(item[1]), item.length === 3 ? item[2] : null));
  }
  if (spans.length === 0 || spans[spans.length - 1].Type === "Break") {
    spans.push(Span("Plain", ""));
  }
  return Immutable.List(spans);
}

function readBlock(element) {
  assert(Array.isArray(element) && element.length >= 2, "ERR075");
  var attributes = isObject(element[1]) ? element[1] : {};
  var level = typeof attributes.level === "number" ? attributes.level : 0;
  var rtl = attributes.direction === "rtl";
  var blockAttributes = hasOwn.call(attributes, "classes") && attributes.classes !== undefined ? { Classes: attributes.classes } : null;
  var kind = lookup(blockKindsRead, element[0]) || ["Plain", 0];
  level = kind[1] === null ? 0 : level + kind[1];
  return Block(kind[0], level, readSpans(element), rtl, blockAttributes);
}

// Reads the parsed array of a document (first element "text") into a list of blocks, without the
// Final block and with spans as written (not yet in normal form). The array is consumed: its
// elements are removed. Fails with "ERR074" when the first element is not "text", "ERR075" for a
// block of fewer than two elements, "ERR???" for a span of neither two nor three.
export function toModel(array) {
  assert(Array.isArray(array), "ERR074");
  assert(array.shift() === "text", "ERR074");
  if (array.length > 0 && !Array.isArray(array[0])) {
    array.shift();
  }
  var blocks = [];
  for (var i = 0; i < array.length; i++) {
    blocks.push(readBlock(array[i]));
  }
  array.length = 0;
  return Immutable.List(blocks);
}

function writeBlock(block) {
  var kind = lookup(blockKindsWrite, block.Type) || ["para", 0];
  var attributes = { level: kind[1] === null ? kind[2] : block.Level - kind[1] };
  if (block.RTL) {
    attributes.direction = "rtl";
  }
  if (isObject(block.Attributes) && block.Attributes.Classes) {
    attributes.classes = block.Attributes.Classes;
  }
  var result = [kind[0], attributes];
  block.Spans.forEach(function (span) {
    if (span.Text !== "") {
      var item = [lookup(spanKindsWrite, span.Type) || "plain", span.Text];
      if (span.Attributes !== null && span.Attributes !== undefined) {
        item.push(span.Attributes);
      }
      result.push(item);
    }
  });
  return result;
}

// Reference links: a note label that directly follows a link's text (among the written spans) is a
// link label; it is written as "linkref" wherever it appears, and the note it labels as "link".
function markReferenceLinks(doc) {
  var labels = {};
  var found = false;
  var i, j, block;
  for (i = 1; i < doc.length; i++) {
    block = doc[i];
    for (j = 3; j < block.length; j++) {
      if (block[j][0] === "noteref" && block[j - 1][0] === "linktext") {
        labels["$" + block[j][1]] = true;
        found = true;
      }
    }
  }
  if (!found) {
    return;
  }
  for (i = 1; i < doc.length; i++) {
    block = doc[i];
    if (block[0] === "note" && block.length > 2 && block[2][0] === "noteref" && labels["$" + block[2][1]] === true) {
      block[0] = "link";
    }
    for (j = 2; j < block.length; j++) {
      if (block[j][0] === "noteref" && labels["$" + block[j][1]] === true) {
        block[j] = ["linkref", block[j][1]];
      }
    }
  }
}

// Writes a list of blocks as a document array: "text", then one array per block (no metadata).
// Spans with empty text are left out.
export function fromModel(blocks) {
  var doc = ["text"];
  blocks.forEach(function (block) {
    doc.push(writeBlock(block));
  });
  markReferenceLinks(doc);
  return doc;
}
