// PandocToEditor: a Pandoc JSON document (API 1.17, object form) into an editor JSON document.
//
// What the editor's model holds is kept: paragraph kinds with a level, spans of a few kinds, notes,
// citations, images with captions, simple tables and metadata; the rest is flattened to text or
// left out. Levels: body blocks are at 0 at the top of the document and one more inside each list
// item; headings are at -6 (level 1) to -1; table rows at 1 and their cells at 2.
import { assert } from "./assert.js";
import { tagOf, contentOf, blockText, setEntry, isMetaText, shownValue } from "./pandocTree.js";
import { texOnOneLine } from "./tex.js";

var RLM = "\u200f";
var NBSP = "\u00a0";

// Span kinds that normalisation never merges into a neighbour. Two addresses side by side stay two
// (joined they would make one address that leads nowhere).
var SINGLE = { "break": true, "citation": true, "noteref": true, "math": true, "url": true };

// Span kinds that a blank between two of them does not join: code spans join only where they touch
// ("`a` `b`" are two code spans and a blank of the text).
var APART = { "code": true };

// Pandoc strings lose their NUL characters: nothing downstream can carry them.
function clean(text) {
  if (typeof text !== "string") {
    return text === undefined || text === null ? "" : String(text);
  }
  return text.indexOf("\u0000") < 0 ? text : text.replace(/\u0000/g, "");
}

function isBlockItem(item) {
  return typeof item[1] === "object";
}

// The spans of a text's lines: empty lines at both ends are dropped, and a line break goes
// between consecutive lines.
function lineSpans(text, block) {
  var lines = clean(text).split("\n");
  var first = 0;
  var last = lines.length - 1;
  while (first <= last && lines[first] === "") {
    first++;
  }
  while (last >= first && lines[last] === "") {
    last--;
  }
  for (var i = first; i <= last; i++) {
    if (i > first) {
      block.push(["break", "\n"]);
    }
    block.push(["plain", lines[i]]);
  }
  return block;
}

// Spans collected left to right, merged as they come: a text span joins the open span of the same
// kind, and a lone blank between two spans of one kind (other than those above and code spans)
// joins them both, so "a", blank, "b" in emphasis give the one span ["emph", "a b"]. Block items
// ("image", "formula", "definition") and the spans above are kept as they are.
//
// Pandoc's blanks between words (Space, SoftBreak) are soft: one that would stand at either end of
// a paragraph, a link's text or a caption, or beside another, is left out. Such blanks come from
// elements that convert to nothing (an HTML comment at a heading's end, an image in a link's text);
// Markdown would drop them on the next reading anyway.
function Spans() {
  this.items = [];
  this.kind = null; // kind of the open text span
  this.parts = null; // its texts
  this.blank = false; // a blank after the open span, waiting for the kind of the next span
  this.soft = false; // a soft blank, written only when more text or a span follows
}

// A soft blank: waits for what follows, and is dropped at the start, after a block item and next
// to another soft blank.
Spans.prototype.softBlank = function () {
  if (this.soft || this.blank) {
    return;
  }
  if (this.kind === null) {
    var last = this.items[this.items.length - 1];
    if (last === undefined || isBlockItem(last)) {
      return;
    }
  }
  this.soft = true;
};

// The pending soft blank becomes a blank of the text.
Spans.prototype.flushSoft = function () {
  this.soft = false;
  if (this.kind === "plain") {
    this.parts.push(" ");
  } else {
    this.text("plain", " ");
  }
};

Spans.prototype.text = function (kind, text) {
  if (this.soft) {
    this.flushSoft();
  }
  if (this.kind !== null) {
    if (this.blank) {
      this.blank = false;
      if (kind === this.kind && !APART[kind]) {
        this.parts.push(" ", text);
        return;
      }
      this.close();
      this.kind = "plain";
      this.parts = [" "];
    }
    if (kind === this.kind) {
      this.parts.push(text);
      return;
    }
    if (kind === "plain" && text === " ") {
      this.blank = true;
      return;
    }
    this.close();
  }
  this.kind = kind;
  this.parts = [text];
};

// A span that is never merged, or a block item.
Spans.prototype.item = function (item) {
  if (this.soft) {
    if (isBlockItem(item)) {
      this.soft = false;
    } else {
      this.flushSoft();
    }
  }
  this.close();
  this.items.push(item);
};

Spans.prototype.close = function () {
  this.soft = false;
  if (this.kind !== null) {
    var parts = this.parts;
    this.items.push([this.kind, parts.length === 1 ? parts[0] : parts.join("")]);
    this.kind = null;
    this.parts = null;
    if (this.blank) {
      this.blank = false;
      this.items.push(["plain", " "]);
    }
  }
  return this.items;
};

// The end of a "para" or "definition" block whose spans are merged: a block without spans for the
// lone U+00A0 that stands for an empty paragraph, null when only white space is left.
function finish(block) {
  if (block.length === 3) {
    var text = block[2][1];
    if (text === NBSP) {
      return [block[0], block[1]];
    }
    if (String(text).trim() === "") {
      return null;
    }
  }
  return block;
}

// Merges the spans of a "para" block as Spans does and finishes it.
function normalise(block) {
  var spans = new Spans();
  for (var i = 2; i < block.length; i++) {
    var span = block[i];
    if (SINGLE[span[0]]) {
      spans.item(span);
    } else {
      spans.text(span[0], span[1]);
    }
  }
  return finish([block[0], block[1]].concat(spans.close()));
}

function Converter(notesAllowed, nul) {
  this.noteCount = 0;
  // Metadata values and citation affixes are plain text: their notes convert to nothing.
  this.notesAllowed = notesAllowed;
  // Whether strings may hold NUL characters.
  this.nul = nul;
  // Whether citations become the text they were written as (in a link's text, in metadata text).
  this.citesAsText = false;
  // The tally of what the conversion leaves out (leftOut), null when nobody asks.
  this.leftOut = null;
  // How many notes the blocks being converted are in, and how many quotations and table cells (where
  // a list item's blocks become the quotation's paragraphs, the cell's text).
  this.noteDepth = 0;
  this.flatDepth = 0;
}

// Counts one element of `kind` that the conversion leaves out.
Converter.prototype.leaveOut = function (kind) {
  if (this.leftOut !== null) {
    this.leftOut.counts[kind] = (this.leftOut.counts[kind] || 0) + 1;
  }
};

// Counts a block of `kind` left out of `out`. HTML blocks that follow one another with nothing kept
// between them are one: Pandoc cuts an HTML element into its tags.
Converter.prototype.leaveOutBlock = function (kind, out) {
  if (this.leftOut === null) {
    return;
  }
  var run = this.leftOut.htmlRun;
  if (kind === "htmlBlock" && run !== null && run[0] === out && run[1] === out.length) {
    return;
  }
  this.leaveOut(kind);
  this.leftOut.htmlRun = kind === "htmlBlock" ? [out, out.length] : null;
};

Converter.prototype.text = function (text) {
  return typeof text === "string" && !this.nul ? text : clean(text);
};

function pushFinished(out, block) {
  block = finish(block);
  if (block !== null) {
    out.push(block);
  }
}

// Inline conversion of an inline list at level n into paragraphs and block items, followed by the
// blocks of the notes referenced in it.
Converter.prototype.inlineBlocks = function (inlines, n, out) {
  var spans = new Spans();
  var notes = [];
  this.inlines(inlines, "plain", n, spans, notes);
  var items = spans.close();
  var run = null;
  for (var i = 0; i < items.length; i++) {
    var item = items[i];
    if (isBlockItem(item)) {
      if (run !== null) {
        pushFinished(out, run);
        run = null;
      }
      if (item[0] === "definition") {
        pushFinished(out, item);
      } else {
        out.push(item);
      }
    } else {
      if (run === null) {
        run = ["para", { level: n }];
      }
      run.push(item);
    }
  }
  if (run !== null) {
    pushFinished(out, run);
  }
  for (var j = 0; j < notes.length; j++) {
    out.push(notes[j]);
  }
};

// Converts an inline list to spans and block items; kind is the kind of text spans ("emph" or
// "strong" inside the outermost emphasis).
Converter.prototype.inlines = function (list, kind, n, spans, notes) {
  if (!(list instanceof Array)) {
    return;
  }
  var count = list.length;
  for (var i = 0; i < count; i++) {
    var element = list[i];
    var tag;
    var c;
    // tagOf and contentOf, written out: this loop runs for every word and blank.
    if (typeof element === "object" && element !== null) {
      if (Object.keys(element).length > 2) {
        assert(false, "ERR???");
      }
      tag = element.t;
      c = element.c;
    } else {
      tag = typeof element === "string" ? element : undefined;
      c = undefined;
    }
    switch (tag) {
      case "Str":
        var str = typeof c === "string" && !this.nul ? c : clean(c);
        // The common case inline: more text for the open span.
        if (spans.kind === kind && !spans.blank && !spans.soft) {
          spans.parts.push(str);
        } else {
          spans.text(kind, str);
        }
        break;
      case "Space":
      case "SoftBreak":
        spans.softBlank();
        break;
      case "Emph":
        this.inlines(c, kind === "plain" ? "emph" : kind, n, spans, notes);
        break;
      case "Strong":
        this.inlines(c, kind === "plain" ? "strong" : kind, n, spans, notes);
        break;
      case "Strikeout":
      case "Superscript":
      case "Subscript":
      case "SmallCaps":
        this.inlines(c, kind, n, spans, notes);
        break;
      case "Span":
        if (hasAttributes(c[0])) {
          this.leaveOut("attributes");
        }
        this.inlines(c[1], kind, n, spans, notes);
        break;
      case "Quoted":
        var single = tagOf(c[0]) === "SingleQuote";
        spans.text("plain", single ? "\u2018" : "\u201c");
        this.inlines(c[1], kind, n, spans, notes);
        spans.text("plain", single ? "\u2019" : "\u201d");
        break;
      case "Cite":
        if (this.citesAsText && c[1] instanceof Array && c[1].length > 0) {
          // Where a citation can only be text, it keeps the form it was written in ("@key").
          this.inlines(c[1], kind, n, spans, notes);
        } else {
          this.citations(c[0], spans);
        }
        break;
      case "Code":
        // An empty code span shows nothing, and Markdown has no way to write one.
        var code = this.text(c[1]);
        if (code !== "") {
          spans.text("code", code);
        }
        break;
      case "LineBreak":
        spans.item(["break", "\n"]);
        break;
      case "Math":
        var mathType = tagOf(c[0]);
        if (mathType === "DisplayMath" && count === 1) {
          spans.item(lineSpans(this.text(c[1]), ["formula", { level: n }]));
        } else {
          assert(mathType === "InlineMath" || mathType === "DisplayMath", "ERR???");
          // The formula's line ends stay: in TeX a "%" comment ends at the line end.
          spans.item(["math", this.text(c[1])]);
        }
        break;
      case "RawInline":
        var text = this.text(c[1]);
        if (c[0] === "tex" || c[0] === "latex") {
          spans.text("rawtex", text);
        } else if (c[0] === "html" && (text === "<br>" || text === "<br/>" || text === "<br />")) {
          spans.item(["break", "\n"]);
        } else if (!(c[0] === "html" && /^<!--\s*-->$/.test(text))) {
          // An empty comment holds nothing: saving writes one itself where a span must end.
          this.leaveOut(rawKind(c[0], text, "htmlTag"));
        }
        break;
      case "Link":
        this.link(c, n, spans, notes);
        break;
      case "Image":
        this.image(c, kind, n, spans, notes);
        break;
      case "Note":
        this.note(c, n, spans, notes);
        break;
    }
  }
};

Converter.prototype.citations = function (citations, spans) {
  if (!(citations instanceof Array)) {
    return;
  }
  for (var i = 0; i < citations.length; i++) {
    var citation = citations[i];
    spans.item([
      "citation",
      clean(citation.citationId),
      {
        prefix: this.affixText(citation.citationPrefix),
        suffix: this.affixText(citation.citationSuffix).replace(/^[, ]+/, ""),
        mode: tagOf(citation.citationMode) || "NormalCitation",
      },
    ]);
  }
};

// The text of a citation's prefix or suffix: the text of its spans, joined.
Converter.prototype.affixText = function (inlines) {
  var spans = new Spans();
  new Converter(false, this.nul).inlines(inlines, "plain", 0, spans, []);
  var items = spans.close();
  var parts = [];
  for (var i = 0; i < items.length; i++) {
    if (!isBlockItem(items[i])) {
      parts.push(items[i][1]);
    }
  }
  return parts.join("");
};

// A link becomes one "linktext" span with the text of its content (a citation in it as the text it
// was written as, which is what reading it again gives), followed by its address in a
// "url" span; a link whose text is empty or its own address (or the address after "mailto:")
// becomes the "url" span alone. What the text cannot hold follows the link: its images, formulas and
// note references.
Converter.prototype.link = function (c, n, spans, notes) {
  this.countTitleAndAttributes(c, false);
  var content = new Spans();
  var citesAsText = this.citesAsText;
  this.citesAsText = true;
  this.inlines(c[1], "plain", n, content, notes);
  this.citesAsText = citesAsText;
  var items = content.close();
  var target = clean(c[2] instanceof Array ? c[2][0] : "");
  var parts = [];
  var after = [];
  for (var i = 0; i < items.length; i++) {
    var item = items[i];
    if (isBlockItem(item) || item[0] === "noteref") {
      after.push(item);
    } else if (item[0] !== "break") {
      parts.push(item[1]);
    }
  }
  var text = parts.join("");
  if (text === "" || text === target || "mailto:" + text === target) {
    // A link without text (an image's, say) keeps its address.
    text = text === "" ? target : text;
    spans.item(["url", text]);
  } else {
    spans.text("linktext", text);
    spans.item(["url", target]);
  }
  for (var j = 0; j < after.length; j++) {
    spans.item(after[j]);
  }
};

// A link's or an image's title and attributes have no place in the editor. Pandoc marks the title
// of an image alone in its paragraph with "fig:" (a figure, as saving writes it again), and gives a
// link written as its own address the class "uri" ("email" for an e-mail address), as saving
// writes it again.
Converter.prototype.countTitleAndAttributes = function (c, isImage) {
  if (this.leftOut === null || !(c instanceof Array)) {
    return;
  }
  var title = c[2] instanceof Array && typeof c[2][1] === "string" ? c[2][1] : "";
  if ((isImage ? title.replace(/^fig:/, "") : title) !== "") {
    this.leaveOut("linkTitle");
  }
  var attr = c[0];
  var own = !isImage && attr instanceof Array && attr[0] === "" && attr[1] instanceof Array && attr[1].length === 1 &&
    (attr[1][0] === "uri" || attr[1][0] === "email") && !(attr[2] instanceof Array && attr[2].length > 0);
  if (!own && hasAttributes(attr)) {
    this.leaveOut("attributes");
  }
};

// An image becomes an "image" block item holding its decoded source, followed by its caption as a
// "definition" block item when its content gives any span.
Converter.prototype.image = function (c, kind, n, spans, notes) {
  this.countTitleAndAttributes(c, true);
  var source = clean(c[2] instanceof Array ? c[2][0] : "");
  try {
    source = decodeURI(source);
  } catch (e) {
    // A source that is not a valid URI is kept as it is.
  }
  spans.item(["image", { level: n }, ["url", source]]);
  var content = new Spans();
  this.inlines(c[1], kind, n, content, notes);
  var items = content.close();
  var caption = ["definition", { level: n }];
  var rest = [];
  for (var i = 0; i < items.length; i++) {
    (isBlockItem(items[i]) ? rest : caption).push(items[i]);
  }
  if (caption.length > 2) {
    spans.item(caption);
  }
  for (var j = 0; j < rest.length; j++) {
    spans.item(rest[j]);
  }
};

// A note becomes a "noteref" span with the next label of the document's note counter; its blocks
// go to the notes of the enclosing inline conversion, the first one turned into the "note" block
// that starts with the same label and the further ones one level deeper.
Converter.prototype.note = function (c, n, spans, notes) {
  if (!this.notesAllowed) {
    return;
  }
  this.noteCount++;
  var label = String(this.noteCount);
  spans.item(["noteref", label]);
  var blocks = [];
  this.noteDepth++;
  this.blocks(c, n, blocks);
  this.noteDepth--;
  if (blocks.length === 0) {
    notes.push(["note", { level: n }, ["noteref", label]]);
    return;
  }
  // An image, a table or a code block that opens the note cannot be its paragraph: the note holds
  // its label alone, and they follow as the note's further blocks.
  var first = asParagraph(blocks[0]);
  var i = 1;
  if (STANDS_APART[first[0]]) {
    first = ["para", { level: n }];
    i = 0;
  }
  notes.push(["note", { level: n }, ["noteref", label]].concat(first.slice(2)));
  // A list item that became the note's first paragraph leaves the blocks of its item (deeper than
  // it) where they are: one level below the note already.
  if (ITEM[blocks[0][0]]) {
    while (i < blocks.length && blocks[i][1].level > n) {
      notes.push(blocks[i]);
      i++;
    }
  }
  // Headings and table blocks have levels of their own kind. A nested note moves with the block
  // that refers to it (the last block before it that is no note): the notes of the first paragraph
  // stand beside this note, those of a further paragraph or list item one level deeper, below it.
  var raised = false;
  for (; i < blocks.length; i++) {
    var block = blocks[i];
    var kind = block[0];
    if (kind !== "note") {
      raised = kind !== "heading" && kind !== "row" && kind !== "col";
    }
    if (raised) {
      block[1].level++;
    }
    notes.push(block);
  }
};

// Converts a list of Pandoc blocks at level n, appending the editor blocks to out.
Converter.prototype.blocks = function (list, n, out) {
  if (!(list instanceof Array)) {
    return;
  }
  for (var i = 0; i < list.length; i++) {
    this.block(list[i], n, out);
  }
};

// Converts one Pandoc block at level n.
Converter.prototype.block = function (element, n, out) {
  var c = contentOf(element);
  switch (tagOf(element)) {
    case "Plain":
    case "Para":
      this.inlineBlocks(c, n, out);
      break;
    case "CodeBlock":
      var attributes = { level: n };
      var classes = c[0] instanceof Array ? c[0][1] : null;
      if (classes instanceof Array && classes.length > 0) {
        attributes.classes = classes;
      }
      out.push(lineSpans(c[1], ["verbatim", attributes]));
      break;
    case "RawBlock":
      // Pandoc names raw TeX "latex" or "tex", depending on its version and reader.
      if (c[0] === "latex" || c[0] === "tex") {
        out.push(lineSpans(c[1], ["rawtex", { level: n }]));
      } else {
        this.leaveOutBlock(rawKind(c[0], c[1], "htmlBlock"), out);
      }
      break;
    case "BlockQuote":
      this.quote(c, n, out);
      break;
    case "OrderedList":
      var start = out.length;
      this.listItems(c[1], "numbered", n, out);
      if (this.leftOut !== null && out.length > start && c[0] instanceof Array) {
        this.leftOut.lists.push([out[start], c[0]]);
      }
      break;
    case "BulletList":
      this.listItems(c, "bulleted", n, out);
      break;
    case "DefinitionList":
      for (var j = 0; j < c.length; j++) {
        this.inlineBlocks(c[j][0], n, out);
        this.listItems(c[j][1], "definition", n, out);
      }
      break;
    case "Header":
      var heading = [];
      // Its notes and images stand where the heading stands (in a list item, one level deeper).
      this.inlineBlocks(c[2], n, heading);
      if (heading.length > 0) {
        heading[0] = asParagraph(heading[0], true);
        heading[0][0] = "heading";
        heading[0][1].level = Math.min(c[0] - 7, -1);
        if (this.leftOut !== null) {
          this.leftOut.headings.push([heading[0], c[1] instanceof Array ? clean(c[1][0]) : "", hasAttributes(c[1], true)]);
        }
      }
      pushAll(out, heading);
      break;
    case "Table":
      if (c[0] instanceof Array && c[0].length > 0) {
        this.leaveOut("tableCaption");
      }
      if (hasAlignment(c[1])) {
        this.leaveOut("tableAlignment");
      }
      this.table(c[3], c[4], c[1] instanceof Array ? c[1].length : 0, out, n > 0 || this.noteDepth > 0);
      break;
    case "Div":
      if (hasAttributes(c[0])) {
        this.leaveOut("attributes");
      }
      this.blocks(c[1], n, out);
      break;
    case "HorizontalRule":
      this.leaveOut("rule");
      break;
    case "LineBlock":
      this.leaveOut("lineBlock");
      break;
  }
};

function pushAll(out, blocks) {
  for (var i = 0; i < blocks.length; i++) {
    out.push(blocks[i]);
  }
}

// A block quote's blocks, converted one level deeper, become "quote" blocks at level n; images and
// notes keep their kind, quotes already made by an inner quote stay as they are. A note's further
// blocks (those after it that are deeper than it, up to the next note) are the note's, not the
// quotation's: they keep their kind and move out with the note.
Converter.prototype.quote = function (list, n, out) {
  var blocks = [];
  this.flatDepth++;
  this.blocks(list, n + 1, blocks);
  this.flatDepth--;
  var noteLevel = null;
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    var kind = block[0];
    if (kind === "note") {
      noteLevel = block[1].level;
    } else if (noteLevel !== null && kind !== "row" && kind !== "col" && block[1].level > noteLevel) {
      block[1].level--;
      out.push(block);
      continue;
    } else {
      noteLevel = null;
    }
    // Blocks of a heading (its notes, images and captions) stand at level 0 whatever the level
    // around it: none goes below the quotation's level.
    if (kind === "heading") {
      // A heading's level is its heading level: inside the quote it takes a paragraph's level.
      block[0] = "quote";
      block[1].level = n;
    } else if (kind === "note") {
      block[1].level = Math.max(block[1].level - 1, n);
    } else if (kind === "image") {
      // An image leaves the quotation, at its level; its caption stays with it.
      block[1].level = n;
    } else if (kind === "definition" && i > 0 && blocks[i - 1][0] === "image") {
      block[1].level = n;
    } else if (ITEM[kind] && block.length === 2 && i + 1 < blocks.length && STANDS_APART[blocks[i + 1][0]]) {
      // The empty list item that an image, a table or a code block opened holds nothing in the
      // quotation.
      continue;
    } else if (kind === "verbatim") {
      // A code block leaves the quotation at its level, as it is: as the quotation's text its
      // lines would be read as Markdown.
      block[1].level = n;
    } else if (kind !== "quote" && kind !== "row" && kind !== "col") {
      // A formula and raw TeX become the quotation's math and raw TeX. A table stays whole, as a
      // table.
      block = asParagraph(block);
      block[0] = "quote";
      block[1] = { level: Math.max(block[1].level - 1, n) };
    }
    out.push(block);
  }
};

var ITEM = { "bulleted": true, "numbered": true, "definition": true };

// When a list item is a nested list item's first block, the two items become one, a level higher
// than the nested one was: the blocks that belonged to the nested item (those after it that are
// deeper than it: its further paragraphs, its notes and their blocks) come up with it. A block two
// levels below its item would not be saved there.
function raiseNestedItem(blocks, was) {
  for (var i = 1; i < blocks.length && blocks[i][1].level > was; i++) {
    var kind = blocks[i][0];
    if (kind !== "heading" && kind !== "row" && kind !== "col") {
      blocks[i][1].level--;
    }
  }
}

// List items of kind K at level n: each item's blocks one level deeper, its first block then of
// kind K at level n. An item that opens with an image, a table or a code block is an empty item of
// kind K followed by them (the image and the code one level deeper, in the item).
Converter.prototype.listItems = function (items, kind, n, out) {
  if (!(items instanceof Array)) {
    return;
  }
  for (var i = 0; i < items.length; i++) {
    var blocks = [];
    this.blocks(items[i], n + 1, blocks);
    if (blocks.length > 0) {
      var first = blocks[0];
      if (ITEM[first[0]] && first[1].level > n) {
        raiseNestedItem(blocks, first[1].level);
      }
      // A quotation that opens the item follows it, in the item, as an image or a table does (in a
      // quotation or a cell it is text, as the item is).
      if (STANDS_APART[first[0]] || (first[0] === "quote" && this.flatDepth === 0)) {
        blocks.unshift([kind, { level: n }]);
      } else {
        first = blocks[0] = asParagraph(first);
        first[0] = kind;
        first[1].level = n;
      }
    }
    pushAll(out, blocks);
  }
};

// The blocks a definition can follow: an image (its caption), a term, another definition.
var HAS_DEFINITIONS = { "image": true, "para": true, "definition": true };

function emptyCell() {
  return ["col", { level: 2 }, ["plain", ""]];
}

// Blocks that cannot be a paragraph's content, where one must stand (the first block of a list
// item, a note or a cell): they follow it. A code block's lines stay code.
var STANDS_APART = { "image": true, "row": true, "verbatim": true };

// Display math and raw TeX where a paragraph must stand (the first block of a list item, a note or
// a cell, a block of a quotation, a heading) stay math and raw TeX: the formula becomes the
// paragraph's "math" span, the raw TeX its "rawtex" span, each with its lines; in a place of one
// line (oneLine: a heading) the formula's lines are joined as TeX reads them (texOnOneLine). Any
// other block is returned as it is.
function asParagraph(block, oneLine) {
  var kind = block[0];
  if (kind !== "formula" && kind !== "rawtex") {
    return block;
  }
  var parts = [];
  for (var i = 2; i < block.length; i++) {
    parts.push(block[i][0] !== "break" ? block[i][1] : "\n");
  }
  var text = parts.join("");
  if (kind === "formula" && oneLine) {
    text = texOnOneLine(text);
  }
  var paragraph = ["para", { level: block[1].level }];
  if (text.trim() !== "") {
    paragraph.push([kind === "formula" ? "math" : "rawtex", text]);
  }
  return paragraph;
}

// One table row: a "row" block (its first cell) and a "col" block per further cell; null when no
// cell holds a block. The blocks of a cell that are not its first go to moved. An image, a table,
// a code block or raw TeX that opens a cell leaves it empty and goes to moved with what follows it:
// a cell holds one line of text, and Pandoc reads a TeX environment in it as nothing.
Converter.prototype.row = function (cells, moved) {
  var any = false;
  for (var i = 0; i < cells.length; i++) {
    if (cells[i] instanceof Array && cells[i].length > 0) {
      any = true;
    }
  }
  if (!any) {
    return null;
  }
  var out = [];
  for (var j = 0; j < cells.length; j++) {
    var blocks = [];
    this.flatDepth++;
    this.blocks(cells[j], 3, blocks);
    this.flatDepth--;
    if (blocks.length === 0) {
      out.push(emptyCell());
      continue;
    }
    var first = blocks[0];
    var k = 1;
    if (STANDS_APART[first[0]] || first[0] === "rawtex") {
      out.push(emptyCell());
      moveOut(blocks, 0, moved);
      continue;
    }
    if (first[0] === "formula") {
      // A grid table's cell holds the formula's lines; saving joins them where the table cannot.
      first = asParagraph(first);
      if (first.length === 2) {
        first = emptyCell();
      }
    }
    if (k < blocks.length && blocks[k][0] === "para") {
      // Further paragraphs join the first: a cell holds one paragraph.
      first = ["para", {}].concat(first.slice(2));
      while (k < blocks.length && blocks[k][0] === "para") {
        first.push(["plain", " "]);
        pushAll(first, blocks[k].slice(2));
        k++;
      }
      first = normalise(first) || emptyCell();
    }
    out.push(["col", { level: 2 }].concat(first.slice(2)));
    moveOut(blocks, k, moved);
  }
  out[0][0] = "row";
  out[0][1].level = 1;
  return out;
};

// The blocks of a cell from its k-th on, moved out after the table by the cell's three levels. A
// definition moved out without the image or term it belonged to (a term that became the cell)
// follows as a paragraph: after a table, a definition would read back as text with its mark.
function moveOut(blocks, k, moved) {
  var previous = null;
  for (; k < blocks.length; k++) {
    var block = blocks[k];
    var kind = block[0];
    if (block[1].level >= 3 && kind !== "row" && kind !== "col") {
      block[1].level -= 3;
    }
    if (kind === "definition" && (previous === null || !HAS_DEFINITIONS[previous])) {
      block[0] = "para";
    }
    previous = block[0];
    moved.push(block);
  }
}

// Tables: the header row (when it gives anything), then the body rows (an empty one kept as an
// empty row), every row filled with empty cells to the table's width (its number of columns, or its
// longest row when that is longer); the blocks that were in cells beside their first paragraph
// follow the table. The first row is marked as the start of a table (markTableStart), and as held
// by a list item, note, quotation or cell (inside) for countTablesTakenOut. A table read without
// a header is saved with its first row as the header, which is counted when that row holds text.
Converter.prototype.table = function (header, rows, columns, out, inside) {
  var tableRows = [];
  var moved = [];
  var longest = columns;
  function add(row) {
    longest = Math.max(longest, row.length);
    tableRows.push(row);
  }
  var head = header instanceof Array ? this.row(header, moved) : null;
  if (head !== null) {
    add(head);
  }
  if (rows instanceof Array) {
    for (var i = 0; i < rows.length; i++) {
      add((rows[i] instanceof Array ? this.row(rows[i], moved) : null) || [["row", { level: 1 }, ["plain", ""]]]);
    }
  }
  if (head === null && tableRows.length > 0 && !isEmptyRow(tableRows[0])) {
    this.leaveOut("tableHeader");
  }
  for (var r = 0; r < tableRows.length; r++) {
    var row = tableRows[r];
    while (row.length < longest) {
      row.push(emptyCell());
    }
    if (r === 0) {
      markTableStart(row[0]);
      if (inside) {
        Object.defineProperty(row[0], "tableInside", { value: true });
      }
    }
    pushAll(out, row);
  }
  pushAll(out, moved);
};

// Whether every cell of a converted row is empty.
function isEmptyRow(row) {
  for (var i = 0; i < row.length; i++) {
    for (var j = 2; j < row[i].length; j++) {
      if (row[i][j][1] !== "") {
        return false;
      }
    }
  }
  return true;
}

// A table is a run of rows: two tables side by side would read as one. The first row of each table
// carries a mark that JSON text leaves out (a property that is not enumerable), and separateTables
// puts an empty paragraph between a table and one that follows it directly.
function markTableStart(block) {
  Object.defineProperty(block, "tableStart", { value: true });
}

function separateTables(blocks) {
  var result = null;
  for (var i = 1; i < blocks.length; i++) {
    var kind = blocks[i - 1][0];
    if (blocks[i].tableStart === true && (kind === "row" || kind === "col")) {
      if (result === null) {
        result = blocks.slice(0, i);
      }
      result.push(["para", { level: 0 }]);
    }
    if (result !== null) {
      result.push(blocks[i]);
    }
  }
  return result === null ? blocks : result;
}

// The metadata entries that the editor shows for editing as text: the title and the authors (as
// blocks), the bibliography and the citation style file (in the bibliography dialog).
var SHOWN_AS_TEXT = { "title": true, "author": true, "bibliography": true, "csl": true };

// Whether converted blocks are paragraphs of plain text only: text that a string holds as well.
function isPlainText(blocks) {
  for (var i = 0; i < blocks.length; i++) {
    if (blocks[i][0] !== "para") {
      return false;
    }
    for (var j = 2; j < blocks[i].length; j++) {
      if (blocks[i][j][0] !== "plain") {
        return false;
      }
    }
  }
  return true;
}

// A converter for metadata, with a note counter of its own. When the value is to be text, citations
// become the text they were written as and notes are left out.
Converter.prototype.metaConverter = function (asText) {
  var converter = new Converter(!asText, this.nul);
  converter.citesAsText = asText;
  // What metadata loses counts with the rest; its headings have no identifiers to lose.
  if (this.leftOut !== null) {
    converter.leftOut = { counts: this.leftOut.counts, headings: [], htmlRun: null, lists: [] };
  }
  return converter;
};

// Metadata values; null for what has no value here. Text that the editor shows for editing
// (asText), and text that converts to plain text only, become strings; text with Markdown in it
// (emphasis, code, math, links, citations, notes, raw TeX, lists, headings...) keeps it as blocks
// (isMetaText), so that saving writes it back as it was read.
Converter.prototype.meta = function (value, asText) {
  var c = contentOf(value);
  switch (tagOf(value)) {
    case "MetaBool":
      return c;
    case "MetaString":
      return clean(c);
    case "MetaMap":
      return this.metaMap(c, false);
    case "MetaList":
      var list = [];
      if (c instanceof Array) {
        for (var i = 0; i < c.length; i++) {
          list.push(this.meta(c[i], asText));
        }
      }
      return list;
    case "MetaInlines":
      var blocks = [];
      this.metaConverter(asText).inlineBlocks(c, 0, blocks);
      if (blocks.length === 0) {
        return null;
      }
      return asText || (blocks.length === 1 && isPlainText(blocks)) ? blockText(blocks[0]) : { t: "MetaInlines", c: blocks };
    case "MetaBlocks":
      var converted = [];
      this.metaConverter(asText).blocks(c, 0, converted);
      if (!asText && !isPlainText(converted)) {
        return { t: "MetaBlocks", c: converted };
      }
      var texts = [];
      for (var j = 0; j < converted.length; j++) {
        texts.push(blockText(converted[j]));
      }
      var text = texts.join("\n\n");
      return text.indexOf("\n\n") >= 0 ? text + "\n" : text;
  }
  return null;
};

// A metadata map; at the top (the document's metadata) the entries shown for editing are text.
Converter.prototype.metaMap = function (map, top) {
  var result = {};
  if (map !== null && typeof map === "object") {
    for (var key in map) {
      if (Object.prototype.hasOwnProperty.call(map, key)) {
        var value = this.meta(map[key], top && SHOWN_AS_TEXT[key] === true);
        if (value !== null) {
          setEntry(result, key, value);
        }
      }
    }
  }
  return result;
};

function allStrings(list) {
  for (var i = 0; i < list.length; i++) {
    if (typeof list[i] !== "string") {
      return false;
    }
  }
  return true;
}

// A title or author entry shown as text (a string or a list of strings) becomes the value as read
// beside each text that it holds more than (shownPairs); an entry with nothing more is removed.
function keepAsRead(metadata, key, read) {
  var shown = metadata[key];
  var kept = false;
  var entry;
  if (typeof shown === "string") {
    kept = isMetaText(read);
    entry = kept ? shownValue(shown, read) : null;
  } else {
    entry = [];
    for (var i = 0; i < shown.length; i++) {
      var value = read instanceof Array ? read[i] : null;
      if (isMetaText(value)) {
        entry.push(shownValue(shown[i], value));
        kept = true;
      } else {
        entry.push(shown[i]);
      }
    }
  }
  if (kept) {
    metadata[key] = entry;
  } else {
    delete metadata[key];
  }
}

// Right-to-left paragraphs: a block whose first span starts with U+200F gets the direction "rtl"
// and loses every U+200F of its spans.
function markRightToLeft(blocks) {
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    if (block.length < 3 || String(block[2][1]).charAt(0) !== RLM) {
      continue;
    }
    var attributes = { level: block[1].level, direction: "rtl" };
    if (block[1].classes !== undefined) {
      attributes.classes = block[1].classes;
    }
    block[1] = attributes;
    for (var j = 2; j < block.length; j++) {
      if (typeof block[j][1] === "string" && block[j][1].indexOf(RLM) >= 0) {
        block[j][1] = block[j][1].split(RLM).join("");
      }
    }
  }
}

// --- What the conversion leaves out ---
//
// The editor has no place for raw HTML, horizontal rules, line blocks, table captions and alignments,
// the attributes of sections and spans, headings' identifiers, lists' numbering or links' titles, so
// a document read here comes without them, and saving it writes it without them. The conversion counts them by kind, for the user to be told:
//   htmlBlock     a block of raw HTML; blocks with nothing kept between them count as one
//   htmlTag       an inline HTML tag (<br> is kept, as a line break)
//   htmlComment   an HTML comment, as a block or inline
//   raw           raw content for another format than HTML and TeX
//   rule          a horizontal rule
//   lineBlock     a line block, with its text
//   tableCaption  a table's caption
//   attributes    a section or span with attributes (<div align="center">, ::: {.note}, [x]{.y}),
//                 whose content stays; a heading's classes and attributes count here too
//   headingId     a heading identifier that reading the saved document would not give again (one
//                 written as {#id}, or a heading whose text changes); identifiers that Pandoc made
//                 from the text itself come back as they were
//   tableAlignment  a table with a column aligned (the editor's tables have none)
//   tableHeader   a table without a header row, whose first row holds text: saving writes it as one
//   tableTakenOut a table in a list item, note, quotation or cell that saving writes after it
//   listNumbers   an ordered list whose numbering the saved document does not give again: another
//                 start number or style, or a list that joins the one before it
//   linkTitle     a link's or an image's title
// A link's or an image's attributes count with the attributes above; what metadata loses counts with
// the rest.

// The kind of a raw element of `format` that is left out: comments apart, HTML is `html`.
function rawKind(format, text, html) {
  if (format !== "html") {
    return "raw";
  }
  return /^\s*(<!--[\s\S]*?-->\s*)+$/.test(clean(text)) ? "htmlComment" : html;
}

// Whether Pandoc attributes [id, classes, key-value pairs] hold anything (besides the identifier,
// when `exceptId`).
function hasAttributes(attr, exceptId) {
  if (!(attr instanceof Array)) {
    return false;
  }
  return (!exceptId && typeof attr[0] === "string" && attr[0] !== "") ||
    (attr[1] instanceof Array && attr[1].length > 0) || (attr[2] instanceof Array && attr[2].length > 0);
}

// Whether a character (one UTF-16 unit) counts as a letter or digit in Pandoc's identifiers. Letters
// with case tell themselves; the caseless scripts are listed. Symbols, punctuation and the characters
// outside the Basic Multilingual Plane (emoji, mostly) are none.
function isIdentifierCharacter(ch) {
  if (/[A-Za-z0-9]/.test(ch)) {
    return true;
  }
  var code = ch.charCodeAt(0);
  if (code < 0xaa || (code >= 0xd800 && code <= 0xdfff)) {
    return false;
  }
  if (ch.toLowerCase() !== ch.toUpperCase()) {
    return true;
  }
  if (code >= 0x900 && code <= 0xdff) {
    // The Indic scripts share one layout: letters and digits, with vowel signs and marks between.
    var offset = (code - 0x900) % 0x80;
    return (offset >= 0x05 && offset <= 0x39) || offset === 0x3d || (offset >= 0x58 && offset <= 0x61) ||
      (offset >= 0x66 && offset <= 0x6f) || offset >= 0x72;
  }
  if (code >= 0x2071 && code <= 0x214f) {
    // Letters without case among symbols: the double-struck ℝ ℚ ℤ ℕ ℂ and the other letter-like
    // symbols, the superscript and subscript letters.
    return code === 0x2071 || code === 0x207f || (code >= 0x2090 && code <= 0x209c) || code === 0x2102 ||
      code === 0x2107 || (code >= 0x210a && code <= 0x2113) || code === 0x2115 || (code >= 0x2119 && code <= 0x211d) ||
      code === 0x2124 || code === 0x2128 || (code >= 0x212c && code <= 0x212d) || (code >= 0x212f && code <= 0x2139) ||
      (code >= 0x213c && code <= 0x213f) || (code >= 0x2145 && code <= 0x2149);
  }
  return code === 0xaa || code === 0xba || code === 0xdf ||
    (code >= 0x5d0 && code <= 0x5f2) || (code >= 0x620 && code <= 0x64a) || (code >= 0x660 && code <= 0x669) ||
    (code >= 0x671 && code <= 0x6d3) || (code >= 0x6f0 && code <= 0x6ff) || (code >= 0xe01 && code <= 0xe30) ||
    (code >= 0xe32 && code <= 0xe33) || (code >= 0xe40 && code <= 0xe46) || (code >= 0xe50 && code <= 0xe59) ||
    (code >= 0x3041 && code <= 0x3096) || (code >= 0x309d && code <= 0x30ff && code !== 0x30fb) ||
    (code >= 0x3400 && code <= 0x4dbf) || (code >= 0x4e00 && code <= 0x9fff) || (code >= 0xac00 && code <= 0xd7a3) ||
    (code >= 0xf900 && code <= 0xfaff);
}

// The identifier that Pandoc's Markdown reader gives a heading of this text: lower case, letters,
// digits, "_", "-" and "." kept, words joined by "-", everything before the first letter dropped;
// "section" when nothing is left.
function autoIdentifier(text) {
  var lower = text.toLowerCase();
  var kept = [];
  for (var i = 0; i < lower.length; i++) {
    var ch = lower.charAt(i);
    if (/\s/.test(ch)) {
      kept.push(" ");
    } else if (ch === "_" || ch === "-" || ch === "." || isIdentifierCharacter(ch)) {
      kept.push(ch);
    }
  }
  var words = kept.join("").split(/ +/);
  var joined = [];
  for (var w = 0; w < words.length; w++) {
    if (words[w] !== "") {
      joined.push(words[w]);
    }
  }
  var identifier = joined.join("-");
  var start = 0;
  while (start < identifier.length && !(isIdentifierCharacter(identifier.charAt(start)) && !/[0-9]/.test(identifier.charAt(start)))) {
    start++;
  }
  identifier = identifier.substring(start);
  return identifier === "" ? "section" : identifier;
}

// The text of a heading as Pandoc reads it back for its identifier: what the saved heading shows (an
// address after a link's text is its target, not shown; raw TeX shows nothing). A note's reference
// gives its label: Pandoc makes the identifier before it knows the note.
function headingText(block) {
  var parts = [];
  for (var i = 2; i < block.length; i++) {
    var span = block[i];
    var kind = span[0];
    if (kind === "rawtex" || (kind === "url" && i > 2 && block[i - 1][0] === "linktext")) {
      continue;
    }
    parts.push(kind === "break" ? " " : String(span[1]));
  }
  return parts.join("");
}

// Counts the heading identifiers that reading the saved document would not give again: the headings
// that stay headings get Pandoc's identifiers from their text, in document order, a repeated one
// made unique with "-1", "-2"...; a heading that is no heading any more keeps none.
function countHeadingIdentifiers(leftOut) {
  var used = {};
  var headings = leftOut.headings;
  for (var i = 0; i < headings.length; i++) {
    var block = headings[i][0];
    var read = headings[i][1];
    if (headings[i][2]) {
      leftOut.counts.attributes = (leftOut.counts.attributes || 0) + 1;
    }
    var again = "";
    if (block[0] === "heading") {
      var base = autoIdentifier(headingText(block));
      again = base;
      for (var k = 1; Object.prototype.hasOwnProperty.call(used, again); k++) {
        again = base + "-" + k;
      }
      used[again] = true;
    }
    if (read !== "" && read !== again) {
      leftOut.counts.headingId = (leftOut.counts.headingId || 0) + 1;
    }
  }
}

// Whether a table's column alignments hold any but the default.
function hasAlignment(alignments) {
  if (!(alignments instanceof Array)) {
    return false;
  }
  for (var i = 0; i < alignments.length; i++) {
    var alignment = tagOf(alignments[i]);
    if (alignment !== undefined && alignment !== "AlignDefault") {
      return true;
    }
  }
  return false;
}

// Counts the ordered lists whose numbering the saved document does not give again: the editor
// numbers every list from 1 in arabic numerals with a period, and a numbered item continues the
// count of the numbered items before it at its level (a list that stood apart from the one above
// it by a comment or by its style joins it). The count is the one saving makes: levels limited
// as saving limits them, a count restarted at its level by any other block, the deeper levels'
// counts by every block.
function countListNumbers(body, leftOut) {
  var lists = leftOut.lists;
  if (lists.length === 0) {
    return;
  }
  var numbers = [];
  var counters = [];
  var limit = 0;
  for (var i = 0; i < body.length; i++) {
    var block = body[i];
    var kind = block[0];
    var level = Math.min(Math.max(Number(block[1].level) || 0, 0), limit);
    counters[level] = kind === "numbered" ? (counters[level] || 0) + 1 : 0;
    counters.length = level + 1;
    numbers.push([block, counters[level]]);
    if (!(kind === "definition" && i > 0 && body[i - 1][0] === "image")) {
      limit = ITEM[kind] || kind === "note" ? level + 1 : kind === "heading" ? 0 : level;
    }
  }
  for (var l = 0; l < lists.length; l++) {
    var first = lists[l][0];
    var attributes = lists[l][1];
    var style = tagOf(attributes[1]);
    var delimiter = tagOf(attributes[2]);
    var changed = (style !== "Decimal" && style !== "DefaultStyle") ||
      (delimiter !== "Period" && delimiter !== "DefaultDelim");
    if (!changed && first[0] === "numbered") {
      for (var j = 0; j < numbers.length; j++) {
        if (numbers[j][0] === first) {
          changed = numbers[j][1] !== attributes[0];
          break;
        }
      }
    }
    if (changed && first[0] === "numbered") {
      leftOut.counts.listNumbers = (leftOut.counts.listNumbers || 0) + 1;
    }
  }
}

// Counts the tables that saving takes out of the list item, note, quotation or table cell that
// held them: a table stays in a list item or note only as its first block, after the item's or
// note's empty paragraph (how opening keeps a table that opens one).
function countTablesTakenOut(body, leftOut) {
  for (var i = 0; i < body.length; i++) {
    if (body[i].tableInside !== true) {
      continue;
    }
    var before = i > 0 ? body[i - 1] : null;
    var opened = before !== null && before.length === (before[0] === "note" ? 3 : 2) &&
      (ITEM[before[0]] || (before[0] === "note" && before[2][0] === "noteref"));
    if (!opened) {
      leftOut.counts.tableTakenOut = (leftOut.counts.tableTakenOut || 0) + 1;
    }
  }
}

// The editor JSON array of a parsed Pandoc document. Throws when "blocks" is not an array, when an
// element object has more than two keys, or for a math type other than inline and display math.
// When `leftOut` is an object, it receives the number of elements left out per kind (above), only
// the kinds with any.
export function pandocToEditor(doc, leftOut) {
  return convert(doc, true, false, leftOut);
}

// The editor JSON array of a Pandoc JSON text; throws as pandocToEditor does, and when the text is
// not JSON. `leftOut` as for pandocToEditor.
export function pandocJsonToEditor(text, leftOut) {
  var input = String(text);
  // Strings are cleaned of NUL characters only when the text can hold one (as the escape \u0000).
  return convert(JSON.parse(input), input.indexOf("\\u0000") >= 0 || input.indexOf("\u0000") >= 0, true, leftOut);
}

function convert(doc, nul, consume, leftOut) {
  assert(doc !== null && typeof doc === "object" && doc.blocks instanceof Array, "ERR???");
  var meta = doc.meta !== null && typeof doc.meta === "object" ? doc.meta : {};
  var hasMeta = false;
  for (var key in meta) {
    if (Object.prototype.hasOwnProperty.call(meta, key)) {
      hasMeta = true;
      break;
    }
  }
  var converter = new Converter(true, nul);
  if (leftOut !== null && typeof leftOut === "object") {
    converter.leftOut = { counts: leftOut, headings: [], htmlRun: null, lists: [] };
  }
  var metadata = hasMeta ? converter.metaMap(meta, true) : null;
  var body = [];
  var blocks = doc.blocks;
  for (var i = 0; i < blocks.length; i++) {
    converter.block(blocks[i], 0, body);
    if (consume) {
      // A tree parsed here is let go block by block: a large document then never needs its whole
      // Pandoc tree and its whole conversion in memory at once.
      blocks[i] = null;
    }
  }
  body = separateTables(body);
  markRightToLeft(body);
  if (converter.leftOut !== null) {
    countHeadingIdentifiers(converter.leftOut);
    countListNumbers(body, converter.leftOut);
    countTablesTakenOut(body, converter.leftOut);
    converter.leftOut = null;
  }

  var result = ["text"];
  if (metadata !== null) {
    result.push(metadata);
    // Title and authors become blocks when they are text; any other value stays in the metadata,
    // which keeps it for the next save. A title or author read with more than its text keeps the
    // value as read beside its block (shownValue).
    if (typeof metadata.title === "string") {
      result.push(["title", { level: 0 }, ["plain", metadata.title]]);
      keepAsRead(metadata, "title", converter.meta(meta.title, false));
    }
    var author = metadata.author;
    if (typeof author === "string") {
      result.push(["author", { level: 0 }, ["plain", author]]);
      keepAsRead(metadata, "author", converter.meta(meta.author, false));
    } else if (author instanceof Array && allStrings(author)) {
      for (var a = 0; a < author.length; a++) {
        result.push(["author", { level: 0 }, ["plain", author[a]]]);
      }
      keepAsRead(metadata, "author", converter.meta(meta.author, false));
    }
  }
  pushAll(result, body);
  return result;
}

export default function (input) {
  return JSON.stringify(pandocJsonToEditor(input));
}
