// Paragraph styles and direction: the selected blocks take a kind (heading of a level, plain
// paragraph, list item, code, formula, raw TeX, quotation, note, image) or a writing direction, and
// the title and author blocks are placed at the document's start.
//
// A kind command toggles: when one of the selected blocks already has the kind, all of them become
// plain paragraphs. Table blocks never change kind or level; an image is never made a paragraph
// again.
import { Immutable, BlockTraits, Block, Point, Range, Span, getBlock, isTableType } from "./model.js";
import { generateUniqueReference, getSelectedBlocks, insertPlainBeforeFinal, normalizeSpans } from "./operations.js";
import { caretAtOffset, characterOffset, withCaret } from "./editing.js";
import { runCommand } from "./editor.js";

// ---------------------------------------------------------------------------------------------
// Model operations

// True when one of blocks first to last has that kind.
export function containsBlockType(state, first, last, kind) {
  for (var b = first; b <= last; b++) {
    if (getBlock(state.blocks, b).Type === kind) {
      return true;
    }
  }
  return false;
}

// True when one of blocks first to last is a heading of that model level.
export function containsHeadingType(state, first, last, level) {
  for (var b = first; b <= last; b++) {
    var block = getBlock(state.blocks, b);
    if (block.Type === "Heading" && block.Level === level) {
      return true;
    }
  }
  return false;
}

function clampLevel(kind, level) {
  var traits = BlockTraits[kind];
  return Math.max(traits.MinLevel, Math.min(traits.MaxLevel, level));
}

// The level a block of kind `from` at `level` takes as kind `to`: the prefixed kinds start one
// level higher than the others, and a heading's level is no indent.
function convertedLevel(from, to, level) {
  var wasPrefixed = BlockTraits[from].Prefixed;
  var isPrefixed = BlockTraits[to].Prefixed;
  if (wasPrefixed && !isPrefixed) {
    level -= 1;
  } else if (!wasPrefixed && isPrefixed) {
    level += 1;
  }
  if (from === "Heading" || to === "Heading") {
    level = 0;
  }
  return clampLevel(to, level);
}

// The text of a block as an image source: its text without line breaks, trimmed.
function imageSource(spans) {
  var parts = [];
  spans.forEach(function (span) {
    if (span.Type !== "Break") {
      parts.push(span.Text);
    }
  });
  return parts.join("").trim();
}

// Block b converted to kind `kind`, as {state, point(p)}: the new state and the place a selection
// point of block b takes in it. Table blocks and images stay as they are. A block made verbatim keeps
// only its text (line breaks stay); an image takes the block's text as its source (a blank block
// stays as it is); a note gets a label of its own before its text, so that it can be written out.
function convertBlock(state, b, kind) {
  var block = getBlock(state.blocks, b);
  var same = { state: state, point: null };
  if (isTableType(block.Type) || block.Type === "Image") {
    return same;
  }
  var spans = block.Spans;
  var point = null;
  if (kind === "Image") {
    var source = imageSource(spans);
    if (source === "") {
      return same;
    }
    spans = Immutable.List([Span("Url", source)]);
    point = function () {
      return Point(b, 0, 0);
    };
  } else if (BlockTraits[kind].Verbatim && !BlockTraits[block.Type].Verbatim) {
    var old = spans;
    spans = normalizeSpans(
      spans.map(function (span) {
        return span.Type === "Break" || (span.Type === "Plain" && span.Attributes === null) ? span : Span("Plain", span.Text);
      })
    );
    point = function (p) {
      var at = caretAtOffset(spans, characterOffset(old, p.span, p.offset));
      return Point(b, at.span, at.offset);
    };
  } else if (kind === "Note" && block.Type !== "Note") {
    spans = spans.unshift(Span("NoteRef", generateUniqueReference(state)));
    point = function (p) {
      return Point(b, p.span + 1, p.offset);
    };
  }
  var converted = block
    .set("Type", kind)
    .set("Level", convertedLevel(block.Type, kind, block.Level))
    .set("Spans", spans);
  return { state: state.set("blocks", state.blocks.set(b, converted)), point: point };
}

// Moves the selection's points that lie in block b as `point` says.
function carrySelection(state, b, point) {
  if (point === null) {
    return state;
  }
  var selection = state.selection;
  var anchor = selection.anchor.block === b ? point(selection.anchor) : selection.anchor;
  var focus = selection.focus.block === b ? point(selection.focus) : selection.focus;
  return state.set("selection", Range(anchor, focus));
}

// When block `last` is the Final block, an empty Plain block is put in its place first.
function withoutFinal(state, last) {
  if (getBlock(state.blocks, last).Type !== "Final") {
    return state;
  }
  return state.set("blocks", state.blocks.insert(last, Block.Plain()));
}

// Blocks first to last take kind `kind` (conversion rule above); the selection follows their text.
export function applyBlockType(state, first, last, kind) {
  state = withoutFinal(state, last);
  for (var b = first; b <= last; b++) {
    var converted = convertBlock(state, b, kind);
    state = carrySelection(converted.state, b, converted.point);
  }
  return state;
}

// Blocks first to last become headings of model level `level`; table blocks and images stay.
export function applyHeadingType(state, first, last, level) {
  state = withoutFinal(state, last);
  for (var b = first; b <= last; b++) {
    var block = getBlock(state.blocks, b);
    if (isTableType(block.Type) || block.Type === "Image") {
      continue;
    }
    var converted = convertBlock(state, b, "Heading");
    state = carrySelection(converted.state, b, converted.point);
    state = state.set("blocks", state.blocks.set(b, getBlock(state.blocks, b).set("Level", clampLevel("Heading", level))));
  }
  return state;
}

// ---------------------------------------------------------------------------------------------
// Commands

// A kind command: the selected blocks become plain when one of them has the kind, else take it.
export function styleParagraphImpl(state, kind) {
  state = insertPlainBeforeFinal(state);
  var selected = getSelectedBlocks(state.selection);
  if (containsBlockType(state, selected.start, selected.end, kind)) {
    return applyBlockType(state, selected.start, selected.end, "Plain");
  }
  return applyBlockType(state, selected.start, selected.end, kind);
}

// A heading command (model level 0 to 5), toggling like the kind commands.
export function styleHeadingImpl(state, level) {
  state = insertPlainBeforeFinal(state);
  var selected = getSelectedBlocks(state.selection);
  if (containsHeadingType(state, selected.start, selected.end, level)) {
    return applyBlockType(state, selected.start, selected.end, "Plain");
  }
  return applyHeadingType(state, selected.start, selected.end, level);
}

// Plain paragraphs at level 0; an image stays an image but also goes to level 0.
export function styleParagraphPlainImpl(state) {
  state = insertPlainBeforeFinal(state);
  var selected = getSelectedBlocks(state.selection);
  state = applyBlockType(state, selected.start, selected.end, "Plain");
  for (var b = selected.start; b <= selected.end; b++) {
    var block = getBlock(state.blocks, b);
    if (!isTableType(block.Type)) {
      state = state.set("blocks", state.blocks.set(b, block.set("Level", 0)));
    }
  }
  return state;
}

// Every selected block, the Final block included, gets the direction.
export function setDirectionImpl(state, rtl) {
  var selected = getSelectedBlocks(state.selection);
  var blocks = state.blocks;
  for (var b = selected.start; b <= selected.end; b++) {
    blocks = blocks.set(b, getBlock(blocks, b).set("RTL", rtl));
  }
  return blocks === state.blocks ? state : state.set("blocks", blocks);
}

// The caret to the start of the first title; without one, a new empty title first in the document.
export function insertTitleImpl(state) {
  var index = state.blocks.findIndex(function (block) {
    return block.Type === "Title";
  });
  if (index >= 0) {
    return withCaret(state, Point(index, 0, 0));
  }
  return state.set("blocks", state.blocks.insert(0, Block.Title())).set("selection", Range(Point(0, 0, 0)));
}

// A new empty author after the titles and authors at the document's start, with the caret in it.
export function insertAuthorImpl(state) {
  var index = 0;
  while (state.blocks.get(index).Type === "Title" || state.blocks.get(index).Type === "Author") {
    index++;
  }
  return state.set("blocks", state.blocks.insert(index, Block.Author())).set("selection", Range(Point(index, 0, 0)));
}

// The kind of the selection's start block by name; a heading as "Heading" and its level from 1.
export function selectedParagraphStyle(state) {
  var block = getBlock(state.blocks, state.selection.start.block);
  return block.Type === "Heading" ? "Heading" + (block.Level + 1) : block.Type;
}

// ---------------------------------------------------------------------------------------------
// Page functions

function kindCommand(kind) {
  return function (editor) {
    runCommand(editor, styleParagraphImpl, kind);
  };
}

function headingCommand(level) {
  return function (editor) {
    runCommand(editor, styleHeadingImpl, level);
  };
}

export var paragraphsApi = {
  styleParagraphHeading1: headingCommand(0),
  styleParagraphHeading2: headingCommand(1),
  styleParagraphHeading3: headingCommand(2),
  styleParagraphHeading4: headingCommand(3),
  styleParagraphHeading5: headingCommand(4),
  styleParagraphHeading6: headingCommand(5),
  styleParagraphPlain: function (editor) {
    runCommand(editor, styleParagraphPlainImpl);
  },
  styleParagraphBulleted: kindCommand("Bulleted"),
  styleParagraphNumbered: kindCommand("Numbered"),
  styleParagraphCode: kindCommand("Code"),
  styleParagraphMath: kindCommand("Formula"),
  styleParagraphTex: kindCommand("RawTex"),
  styleParagraphQuotation: kindCommand("Quotation"),
  styleParagraphNote: kindCommand("Note"),
  styleParagraphImage: kindCommand("Image"),
  setLTR: function (editor) {
    runCommand(editor, setDirectionImpl, false);
    return false;
  },
  setRTL: function (editor) {
    runCommand(editor, setDirectionImpl, true);
    return false;
  },
  insertTitle: function (editor) {
    runCommand(editor, insertTitleImpl);
  },
  insertAuthor: function (editor) {
    runCommand(editor, insertAuthorImpl);
  },
  getSelectedParagraphStyle: function (editor) {
    return selectedParagraphStyle(editor.getState());
  },
};
