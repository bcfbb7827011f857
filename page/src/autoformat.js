// Autoformatting and smart quotes. While the user types, typed Markdown markers become structure: a
// paragraph holding only a list, heading or quotation marker becomes that kind of block, a word
// closed by emphasis, code, math or citation markers becomes a styled span, and Enter on a code or
// math fence starts a code or math block. Straight quotes can become typographic ones.
//
// textChanged runs after every text change the editor takes in from the browser (after each typed
// character); the rule that applies is an undo step of its own after the typed character's, so one
// undo brings back the typed marker or quote. The fence rules run at the start of Enter.
import { assert, Block, Point, Range, Span, SpanTraits, getBlock, getSpan } from "./model.js";
import { PageSettings } from "./settings.js";
import { runCommand } from "./editor.js";

// The block kinds whose text the inline rules and smart quotes change.
var InlineBlockKinds = { Heading: true, Plain: true, Bulleted: true, Numbered: true, Note: true, Quotation: true, Row: true, Cell: true };

// Paragraph markers: the whole text of a plain paragraph → [kind, level]. A heading marker of n hash
// signs makes a heading of level n (model level n - 1); list, definition and quotation markers nest
// one level deeper than the paragraph, at most level 5.
var nested = "nested";
var blockMarkers = {
  "- ": ["Bulleted", nested],
  "~ ": ["Definition", nested],
  "1. ": ["Numbered", nested],
  "# ": ["Heading", 0],
  "## ": ["Heading", 1],
  "### ": ["Heading", 2],
  "#### ": ["Heading", 3],
  "##### ": ["Heading", 4],
  "###### ": ["Heading", 5],
  "> ": ["Quotation", nested],
};

var MaxNestedLevel = 5;

function blockMarkerImpl(state) {
  var caret = state.selection.start;
  var b = caret.block;
  var block = getBlock(state.blocks, b);
  if (block.Type !== "Plain" || block.Spans.size !== 1) {
    return state;
  }
  var text = block.Spans.first().Text;
  if (!Object.prototype.hasOwnProperty.call(blockMarkers, text)) {
    return state;
  }
  assert(caret.span === 0, "ERR100");
  var marker = blockMarkers[text];
  var level = marker[1] === nested ? Math.min(block.Level + 1, MaxNestedLevel) : marker[1];
  var replaced = Block(marker[0], level, null, block.RTL);
  return state.set("blocks", state.blocks.set(b, replaced)).set("selection", Range(Point(b, 0, 0)));
}

// ---------------------------------------------------------------------------------------------
// Inline markers

function isBlank(ch) {
  return /\s/.test(ch);
}

// The closing marker, a space, then the caret: the text between the markers must touch both, so
// that "2 * 3 * " stays as typed.
function delimited(open, close, kind) {
  return function (text) {
    var end = text.length - close.length - 1;
    if (end < 0 || text.slice(end) !== close + " ") {
      return null;
    }
    for (var start = text.indexOf(open); start >= 0 && start + open.length < end; start = text.indexOf(open, start + 1)) {
      var inner = text.slice(start + open.length, end);
      if (inner.indexOf("*") < 0 && !isBlank(inner.charAt(0)) && !isBlank(inner.charAt(inner.length - 1))) {
        return { start: start, kind: kind, text: inner, rest: "" };
      }
    }
    return null;
  };
}

// A character that a citation key may consist of: letters and digits of any script and "_".
function isKeyCharacter(ch) {
  return /[A-Za-z0-9_]/.test(ch) || (ch >= "\u00c0" && !(ch >= "\u2000" && ch <= "\u206f") && !(ch >= "\u3000" && ch <= "\u303f"));
}

// The longest citation key at the start of text: key characters, and single punctuation
// characters inside the key, never at its end (so "doe99," is the key "doe99").
export function citationKeyLength(text) {
  var length = 0;
  var i = 0;
  while (i < text.length) {
    var ch = text.charAt(i);
    if (isKeyCharacter(ch)) {
      i++;
      length = i;
    } else if (length > 0 && ":.#$%&-+?<>~/".indexOf(ch) >= 0 && i + 1 < text.length && isKeyCharacter(text.charAt(i + 1))) {
      i++;
    } else {
      break;
    }
  }
  return length;
}

// "@", a word, a space: the at sign starts the span or follows a space; the key is the longest
// citation key at the start of the word, and what follows it in the word stays plain text.
function citation(text) {
  if (text.length < 3 || text.charAt(text.length - 1) !== " ") {
    return null;
  }
  var start = text.lastIndexOf(" ", text.length - 2) + 1;
  if (text.charAt(start) !== "@") {
    return null;
  }
  var word = text.slice(start + 1, text.length - 1);
  var length = citationKeyLength(word);
  if (length === 0) {
    return null;
  }
  return { start: start, kind: "Citation", text: word.slice(0, length), rest: word.slice(length) };
}

var inlinePatterns = [
  delimited("**", "**", "Strong"),
  delimited("*", "*", "Emphasis"),
  delimited("`", "`", "Code"),
  delimited("$", "$", "Math"),
  citation,
];

function inlineMarkerImpl(state) {
  var caret = state.selection.start;
  var block = getBlock(state.blocks, caret.block);
  if (InlineBlockKinds[block.Type] !== true) {
    return state;
  }
  var span = getSpan(block, caret.span);
  if (span.Type !== "Plain") {
    return state;
  }
  var typed = span.Text.slice(0, caret.offset);
  for (var i = 0; i < inlinePatterns.length; i++) {
    var found = inlinePatterns[i](typed);
    if (found !== null) {
      var third = found.rest + " " + span.Text.slice(caret.offset);
      var spans = block.Spans.splice(caret.span, 1, Span("Plain", typed.slice(0, found.start)), Span(found.kind, found.text), Span("Plain", third));
      return state
        .set("blocks", state.blocks.set(caret.block, block.set("Spans", spans)))
        .set("selection", Range(Point(caret.block, caret.span + 2, found.rest.length + 1)));
    }
  }
  return state;
}

// ---------------------------------------------------------------------------------------------
// Smart quotes

var quotes = { '"': ["\u201c", "\u201d"], "'": ["\u2018", "\u2019"] };

// The character before a span position within its block ("" at the block's start).
function characterBefore(block, s, offset) {
  if (offset > 0) {
    return getSpan(block, s).Text.charAt(offset - 1);
  }
  for (var i = s - 1; i >= 0; i--) {
    var text = block.Spans.get(i).Text;
    if (text.length > 0) {
      return text.charAt(text.length - 1);
    }
  }
  return "";
}

// A quote opens at the start of a paragraph and after a blank, a line break, an opening bracket or
// a dash; elsewhere it closes.
function opensQuote(ch) {
  return ch === "" || isBlank(ch) || "([{-\u2013\u2014".indexOf(ch) >= 0;
}

function smartQuoteImpl(state) {
  var caret = state.selection.start;
  var block = getBlock(state.blocks, caret.block);
  if (InlineBlockKinds[block.Type] !== true || caret.offset === 0) {
    return state;
  }
  var span = getSpan(block, caret.span);
  if (SpanTraits[span.Type].SpellCheck !== true) {
    return state;
  }
  var at = caret.offset - 1;
  var pair = quotes[span.Text.charAt(at)];
  if (pair === undefined) {
    return state;
  }
  var quote = opensQuote(characterBefore(block, caret.span, at)) ? pair[0] : pair[1];
  var text = span.Text.slice(0, at) + quote + span.Text.slice(caret.offset);
  return state.set("blocks", state.blocks.setIn([caret.block, "Spans", caret.span], span.set("Text", text)));
}

// ---------------------------------------------------------------------------------------------
// Commands

// The rules after typed text, with the switches {autoformatting, smartquotes}: a paragraph marker,
// else an inline marker, else a smart quote. The state itself when none applies.
export function textChangedImpl(state, settings) {
  if (!state.selection.collapsed) {
    return state;
  }
  if (settings.autoformatting) {
    var next = blockMarkerImpl(state);
    if (next === state) {
      next = inlineMarkerImpl(state);
    }
    if (next !== state) {
      return next;
    }
  }
  return settings.smartquotes ? smartQuoteImpl(state) : state;
}

// Enter on a fence: a plain paragraph holding only two or more tildes or backticks becomes an empty
// code block, one holding "$$" an empty math block. The state itself otherwise.
export function fenceImpl(state) {
  var selection = state.selection;
  var block = getBlock(state.blocks, selection.start.block);
  if (!selection.collapsed || block.Type !== "Plain" || block.Spans.size !== 1) {
    return state;
  }
  assert(selection.start.span === 0, "ERR099");
  var text = block.Spans.first().Text;
  var kind = /^(?:~~+|``+)$/.test(text) ? "Code" : text === "$$" ? "Formula" : null;
  if (kind === null) {
    return state;
  }
  var changed = block.set("Type", kind).set("Spans", block.Spans.set(0, Span("Plain", "")));
  return state.set("blocks", state.blocks.set(selection.start.block, changed)).set("selection", Range(Point(selection.start.block, 0, 0)));
}

export function currentSettings() {
  return { autoformatting: PageSettings.get("autoformatting") === true, smartquotes: PageSettings.get("smartquotes") === true };
}

export var autoformatApi = {
  textChanged: function (editor) {
    runCommand(editor, textChangedImpl, currentSettings());
  },
};
