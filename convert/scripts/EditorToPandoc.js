// EditorToPandoc: an editor JSON document or fragment into a Pandoc JSON document (API 1.17).
//
// Blocks are nested by level into lists, definition lists and tables; notes are collected first so
// that every reference carries its note. Elements are written in object form, a constructor
// without content with an empty array as content, which every Pandoc version reads.
//
// Options (JSON text; a key present replaces the default):
//   tableHeader (false)  the first row of every table is its header row, as a pipe table in the
//                        saved Markdown makes it; otherwise every row is a body row
import { assert } from "./assert.js";
import { node, emptyAttr, blockText, levelOf, setEntry, isMetaText, shownPairs, shownText, shownValues } from "./pandocTree.js";

var hasOwn = Object.prototype.hasOwnProperty;

// Kinds that the nesting turns into lists.
var LIST = { bulleted: true, numbered: true, term: true, definition: true, row: true, col: true };

var CITATION_MODES = { NormalCitation: true, SuppressAuthor: true, AuthorInText: true };

var EMAIL = /^[a-zA-Z0-9.!#$%&'*+\/=?\^_`{|}~\-]+@[a-zA-Z0-9](?:[a-zA-Z0-9\-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9\-]{0,61}[a-zA-Z0-9])?)*$/;

function str(text) {
  return node("Str", text);
}

// The words of a text: a "Str" for every non-empty piece between blanks, a "Space" for every blank.
function words(text, out) {
  var pieces = String(text).split(" ");
  for (var i = 0; i < pieces.length; i++) {
    if (i > 0) {
      out.push(node("Space"));
    }
    if (pieces[i] !== "") {
      out.push(str(pieces[i]));
    }
  }
  return out;
}

// An address encoded as a URI; escapes already in it are kept as they are.
function encodeAddress(address) {
  var text = String(address);
  var escapes = text.match(/%[0-9A-Fa-f]{2}/g) || [];
  var plain = text.split(/%[0-9A-Fa-f]{2}/);
  var parts = [];
  try {
    for (var i = 0; i < plain.length; i++) {
      parts.push(encodeURI(plain[i]));
      if (i < escapes.length) {
        parts.push(escapes[i]);
      }
    }
  } catch (e) {
    return text;
  }
  return parts.join("");
}

function metaValue(value) {
  assert(value !== null && value !== undefined, "ERR???");
  if (value instanceof Array) {
    var list = [];
    for (var i = 0; i < value.length; i++) {
      list.push(metaValue(value[i]));
    }
    return node("MetaList", list);
  }
  if (isMetaText(value)) {
    return metaText(value);
  }
  switch (typeof value) {
    case "boolean":
      return node("MetaBool", value);
    case "number":
      // Numbers are not a Pandoc value of their own: they travel as their decimal text.
      return node("MetaString", String(value));
    case "string":
      if (value.indexOf("\n") < 0) {
        return node("MetaString", value);
      }
      var pieces = value.split("\n\n");
      var paragraphs = [];
      for (var j = 0; j < pieces.length; j++) {
        paragraphs.push(node("Para", [str(pieces[j])]));
      }
      return node("MetaBlocks", paragraphs);
  }
  var map = {};
  for (var key in value) {
    if (hasOwn.call(value, key)) {
      setEntry(map, key, metaValue(value[key]));
    }
  }
  return node("MetaMap", map);
}

// Metadata text that holds Markdown (its blocks in editor JSON), converted as the body is: inlines
// when it was read as inlines and still is one paragraph, else blocks.
function metaText(value) {
  var converter = new Converter({});
  var blocks = converter.blocks(nest(converter.collectNotes(value.c)));
  if (value.t === "MetaInlines" && blocks.length === 1 && blocks[0].t === "Para") {
    return node("MetaInlines", blocks[0].c);
  }
  return node("MetaBlocks", blocks);
}

function Converter(options) {
  this.tableHeader = options.tableHeader === true;
  // Note label -> the note's Pandoc blocks; link label -> address. Keys carry a prefix so that no
  // label can meet a property of Object.prototype.
  this.notes = {};
  this.links = {};
}

Converter.prototype.inlines = function (block) {
  var out = [];
  var count = block.length;
  for (var i = 2; i < count; i++) {
    var span = block[i];
    var text = span[1];
    switch (span[0]) {
      case "break":
        out.push(node("LineBreak"));
        break;
      case "plain":
        words(text, out);
        break;
      case "emph":
        out.push(node("Emph", words(text, [])));
        break;
      case "strong":
        out.push(node("Strong", words(text, [])));
        break;
      case "code":
        out.push(node("Code", [emptyAttr(), String(text)]));
        break;
      case "math":
        out.push(node("Math", [node("InlineMath"), String(text)]));
        break;
      case "rawtex":
        out.push(node("RawInline", ["tex", String(text)]));
        break;
      case "url":
        if (i === 2 || block[i - 1][0] !== "linktext") {
          // A bare e-mail address is a mail link.
          var target = EMAIL.test(text) ? "mailto:" + text : String(text);
          out.push(node("Link", [emptyAttr(), [str(String(text))], [target, ""]]));
        }
        break;
      case "linktext":
        out.push(node("Link", [emptyAttr(), words(text, []), [this.linkTarget(block[i + 1]), ""]]));
        break;
      case "noteref":
        if (hasOwn.call(this.notes, "#" + text)) {
          out.push(node("Note", this.notes["#" + text]));
        }
        break;
      case "citation":
        var citation = this.citation(span);
        var previous = out.length > 0 ? out[out.length - 1] : null;
        if (previous !== null && previous.t === "Cite") {
          previous.c[0].push(citation);
        } else {
          out.push(node("Cite", [[citation], [str("@" + text)]]));
        }
        break;
    }
  }
  return out;
};

// The address of a link text: the address span after it, or the address of the link block whose
// label follows it; "#" when it has none.
Converter.prototype.linkTarget = function (next) {
  if (next !== undefined) {
    if (next[0] === "url") {
      return String(next[1]);
    }
    if (next[0] === "linkref" && hasOwn.call(this.links, "#" + next[1])) {
      return this.links["#" + next[1]];
    }
  }
  return "#";
};

Converter.prototype.citation = function (span) {
  var attributes = span.length > 2 && span[2] !== null && typeof span[2] === "object" ? span[2] : {};
  var mode = attributes.mode;
  return {
    citationId: String(span[1]),
    citationPrefix: words(attributes.prefix === undefined ? "" : attributes.prefix, []),
    citationSuffix: words(attributes.suffix === undefined ? "" : attributes.suffix, []),
    citationMode: node(hasOwn.call(CITATION_MODES, mode) ? mode : "NormalCitation"),
    citationNoteNum: 0,
    citationHash: 0,
  };
};

// Nests a list of blocks by level: the result holds blocks and list nodes {list, items}, each item
// a list of blocks and list nodes. A list item's text is a "para" (or, in a definition list, a
// "term") block holding the spans of the block that made it.
function nest(blocks) {
  var top = [];
  var open = [];
  function current() {
    if (open.length === 0) {
      return top;
    }
    var items = open[open.length - 1].items;
    return items[items.length - 1];
  }
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    var kind = block[0];
    if (kind === "para" && i + 1 < blocks.length && blocks[i + 1][0] === "definition") {
      kind = "term";
    }
    var level = levelOf(block);
    if (kind === "row" || kind === "col") {
      level--;
    }
    if (LIST[kind] && level < 0) {
      level = 0;
    }
    while (open.length > 0 && open.length > level + 1) {
      open.pop();
    }
    if (open.length > 0 && open.length === level + 1) {
      var innermost = open[level].list;
      if (innermost !== kind && !(innermost === "term" && kind === "definition")) {
        open.pop();
      }
    }
    if (!LIST[kind]) {
      current().push(block);
      continue;
    }
    while (open.length < level + 1) {
      var list = { list: kind, items: [[]] };
      current().push(list);
      open.push(list);
    }
    var items = open[open.length - 1].items;
    if (items[items.length - 1].length > 0) {
      items.push([]);
    }
    items[items.length - 1].push([kind === "term" ? "term" : "para", {}].concat(block.slice(2)));
  }
  return top;
}

// Pandoc blocks of a nested list of blocks and list nodes.
Converter.prototype.blocks = function (nodes) {
  var out = [];
  for (var i = 0; i < nodes.length; i++) {
    var item = nodes[i];
    if (item.list !== undefined) {
      this.list(item, out);
    } else {
      this.block(item, out);
    }
  }
  return out;
};

Converter.prototype.items = function (items) {
  var out = [];
  for (var i = 0; i < items.length; i++) {
    out.push(this.blocks(items[i]));
  }
  return out;
};

Converter.prototype.list = function (list, out) {
  var items = list.items;
  var i;
  switch (list.list) {
    case "bulleted":
      out.push(node("BulletList", this.items(items)));
      break;
    case "numbered":
      out.push(node("OrderedList", [[1, node("Decimal"), node("Period")], this.items(items)]));
      break;
    case "term":
      var entries = [];
      var entry = null;
      for (i = 0; i < items.length; i++) {
        var first = items[i][0];
        if (first !== undefined && first[0] === "term") {
          entry = [this.inlines(first), []];
          entries.push(entry);
          if (items[i].length > 1) {
            entry[1].push(this.blocks(items[i].slice(1)));
          }
        } else if (entry !== null) {
          entry[1].push(this.blocks(items[i]));
        }
      }
      out.push(node("DefinitionList", entries));
      break;
    case "definition":
      // After an image: its caption. Anywhere else, and for further definitions, the text stays
      // as paragraphs.
      var previous = out.length > 0 ? out[out.length - 1] : null;
      var blocks = [];
      for (i = 0; i < items.length; i++) {
        blocks = blocks.concat(this.blocks(items[i]));
      }
      if (previous !== null && previous.t === "Para" && previous.c.length > 0 && previous.c[0].t === "Image" && blocks.length > 0 && blocks[0].t === "Para") {
        previous.c[0].c[1] = blocks.shift().c;
      }
      for (i = 0; i < blocks.length; i++) {
        out.push(blocks[i]);
      }
      break;
    case "row":
      out.push(this.table(items));
      break;
  }
};

// A table from the items of a "row" list: each item is a row whose first cell is the row block's
// paragraph and whose further cells are the items of the "col" list in it. Rows shorter than the
// longest are filled with empty cells; column widths follow the longest text of each column.
Converter.prototype.table = function (items) {
  var rows = [];
  var lengths = [];
  var i;
  var j;
  for (i = 0; i < items.length; i++) {
    // The row's own paragraph starts the first cell; every item of a "col" list starts a cell;
    // anything else belongs to the cell before it.
    var cells = [[]];
    var item = items[i];
    for (j = 0; j < item.length; j++) {
      if (item[j].list === "col") {
        for (var k = 0; k < item[j].items.length; k++) {
          cells.push(item[j].items[k].slice(0));
        }
      } else {
        cells[cells.length - 1].push(item[j]);
      }
    }
    var row = [];
    for (j = 0; j < cells.length; j++) {
      row.push(this.blocks(cells[j]));
      var first = cells[j][0];
      var length = first !== undefined && first.list === undefined ? blockText(first).length : 0;
      lengths[j] = Math.max(lengths[j] || 0, length);
    }
    rows.push(row);
  }
  var columns = lengths.length;
  var aligns = [];
  var header = [];
  var sum = 0;
  for (j = 0; j < columns; j++) {
    lengths[j] = Math.min(Math.max(lengths[j], 1), 40);
    sum += lengths[j];
    aligns.push(node("AlignDefault"));
    header.push([]);
  }
  var widths = [];
  for (j = 0; j < columns; j++) {
    widths.push(Math.max(lengths[j] / sum, 0.1));
  }
  for (i = 0; i < rows.length; i++) {
    while (rows[i].length < columns) {
      rows[i].push([]);
    }
  }
  if (this.tableHeader && rows.length > 0) {
    header = rows.shift();
  }
  return node("Table", [[], aligns, widths, header, rows]);
};

Converter.prototype.block = function (block, out) {
  var level = levelOf(block);
  switch (block[0]) {
    case "quote":
      var quoted = node("Para", this.inlines(block));
      for (var i = 0; i <= level; i++) {
        quoted = node("BlockQuote", [quoted]);
      }
      out.push(quoted);
      break;
    case "heading":
      out.push(node("Header", [level + 7, emptyAttr(), this.inlines(block)]));
      break;
    case "para":
    case "term":
      out.push(node("Para", this.inlines(block)));
      break;
    case "formula":
      out.push(node("Para", [node("Math", [node("DisplayMath"), "\n" + blockText(block) + "\n"])]));
      break;
    case "verbatim":
      out.push(node("CodeBlock", [emptyAttr(), blockText(block)]));
      break;
    case "rawtex":
      out.push(node("RawBlock", ["latex", blockText(block)]));
      break;
    case "image":
      var address = block.length > 2 && block[2][0] === "url" ? encodeAddress(block[2][1]) : "";
      out.push(node("Para", [node("Image", [emptyAttr(), [], [address, "fig:"]])]));
      break;
  }
};

// Takes the notes out of the body: a "note" block that starts with its label, with every block
// after it that is deeper and neither a note nor a table row. The note's blocks are nested and
// converted like the body, their levels counted from the note.
Converter.prototype.collectNotes = function (blocks) {
  var body = [];
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    if (block[0] === "link" && block.length > 3 && block[2][0] === "linkref") {
      var address = [];
      for (var s = 3; s < block.length; s++) {
        address.push(block[s][1]);
      }
      this.links["#" + block[2][1]] = address.join("");
    }
  }
  for (i = 0; i < blocks.length; i++) {
    block = blocks[i];
    body.push(block);
    if (block[0] !== "note" || block.length < 3 || block[2][0] !== "noteref") {
      continue;
    }
    var level = levelOf(block);
    var note = [["para", { level: 0 }].concat(block.slice(3))];
    while (i + 1 < blocks.length) {
      var next = blocks[i + 1];
      var nextLevel = levelOf(next);
      if (next[0] === "note" || next[0] === "row" || nextLevel <= level) {
        break;
      }
      var attributes = {};
      for (var key in next[1]) {
        if (hasOwn.call(next[1], key)) {
          attributes[key] = next[1][key];
        }
      }
      if (next[0] !== "heading") {
        attributes.level = nextLevel - level - 1;
      }
      note.push([next[0], attributes].concat(next.slice(2)));
      i++;
    }
    this.notes["#" + block[2][1]] = this.blocks(nest(note));
  }
  return body;
};

// The Pandoc document of a parsed editor JSON document or fragment. Throws when the first element
// is neither "text" nor "inline", or when a metadata value is null.
export function editorToPandoc(doc, options) {
  assert(doc instanceof Array && (doc[0] === "text" || doc[0] === "inline"), "ERR???");
  var start = 1;
  var given = {};
  if (doc.length > 1 && !(doc[1] instanceof Array)) {
    given = doc[1] === null ? {} : doc[1];
    start = 2;
  }
  assert(typeof given === "object", "ERR???");
  var metadata = {};
  var key;
  for (key in given) {
    if (hasOwn.call(given, key)) {
      setEntry(metadata, key, given[key]);
    }
  }
  var blocks = [];
  var authors = [];
  var title;
  // Title and authors that still show the text they were read with go as they were read.
  var titlePairs = hasOwn.call(metadata, "title") ? shownPairs(metadata.title) : null;
  var authorPairs = hasOwn.call(metadata, "author") ? shownPairs(metadata.author) : null;
  var shown = { title: [], author: [] };
  var spans = { title: [], author: [] };
  for (var i = start; i < doc.length; i++) {
    var block = doc[i];
    if ((block[0] === "title" || block[0] === "author") && block.length > 2) {
      if (block[0] === "title") {
        title = block[2][1];
        shown.title = [shownText(block.slice(2))];
        spans.title = [block.slice(2)];
      } else {
        authors.push(block[2][1]);
        shown.author.push(shownText(block.slice(2)));
        spans.author.push(block.slice(2));
      }
    } else {
      blocks.push(block);
    }
  }
  if (titlePairs !== null && title === undefined) {
    delete metadata.title;
  }
  if (title !== undefined) {
    metadata.title = titlePairs === null ? title : shownValues(titlePairs, shown.title, [title], spans.title)[0];
  }
  if (authorPairs !== null) {
    delete metadata.author;
    authors = shownValues(authorPairs, shown.author, authors, spans.author);
  }
  if (authors.length > 0) {
    metadata.author = authors.length === 1 ? authors[0] : authors;
  }
  var meta = {};
  for (key in metadata) {
    if (hasOwn.call(metadata, key)) {
      setEntry(meta, key, metaValue(metadata[key]));
    }
  }
  var converter = new Converter(options !== null && typeof options === "object" ? options : {});
  var body = converter.collectNotes(blocks);
  return { blocks: converter.blocks(nest(body)), meta: meta, "pandoc-api-version": [1, 17, 3] };
}

export default function (input, optionsText) {
  return JSON.stringify(editorToPandoc(JSON.parse(input), optionsText === undefined ? {} : JSON.parse(optionsText)));
}
