// Compact fixture notation for editor states, for one-line test cases.
//
//   import { parse, print } from "./fixture.js";
//   const state = parse('Heading "Ti|tle" / Bulleted "one " em"two"');
//   print(state) === 'Heading "Ti|tle" / Bulleted "one " em"two"'
//
// A fixture is a list of blocks separated by "/":
//
//   Kind[level] [rtl] [.class ...] [{block attributes}] span span ...
//
// - Kind is a BlockType name: Title Author Heading Plain Bulleted Numbered Definition Code Formula
//   RawTex Yaml Note Image Quotation Row Cell Final.
// - level is the model level written right after the kind (Heading2 is heading 3, Plain-1 a
//   negative level). Without it the block has its kind's MinLevel (Bulleted = Bulleted1, Cell = Cell1,
//   as the table commands make them; cells loaded from editor JSON have level 0 and print as Cell0).
// - rtl marks a right-to-left block; ".hs .numberLines" give Attributes {Classes: ["hs", "numberLines"]};
//   a JSON object gives the block's Attributes as they are ({"Classes": []}).
// - A block written without spans holds one empty Plain span (an empty paragraph).
//
// Spans are JSON-like double-quoted strings, with a kind written right before the quote:
//
//   "plain"  em"Emphasis"  strong"Strong"  code"Code"  math"Math"  tex"RawTex"  cite"Citation"
//   url"Url"  ref"NoteRef"  link"LinkText"  br (a Break span, text "\n"; br"..." for other text)
//
// A JSON object right after a span is its Attributes: cite"doe99"{"prefix":"see","suffix":"p. 3","mode":"NormalCitation"}.
// Escapes inside strings: \" \\ \n \t \uXXXX, and \| \^ for the two marker characters.
//
// Selection markers go inside span text: "|" is the focus (the caret when it is alone), "^" the
// anchor of a selection that is not collapsed. 'Plain "a^bc|d"' selects "bc" forwards,
// 'Plain "a|bc^d"' backwards. The caret at the end of span 0 ('"ab|" em"cd"') and at the start of
// span 1 ('"ab" em"|cd"') are different points, as in the model. Without markers the caret is at
// (0, 0, 0). A caret in a Break span is written br"|\n" or br"\n|".
//
// A JSON object before the first block is the state's metadata: '{"bibliography":"refs.bib"} Plain "x"'.
//
// The Final block is appended unless the last block written is a Final; write 'Final "|"' to put
// the caret into it. "!nofinal" at the very end (or the option {final: false}) appends nothing.
//
// print(state) writes the canonical form: levels only when they differ from MinLevel, markers always
// (so every printed fixture has a "|"), the trailing empty Final block only when a selection point
// lies in it, "!nofinal" when the last block is not a Final block. print never throws: a selection
// point that lies outside the document is written after the blocks as "!selection(...)", and
// unknown kinds as !Name.
import {
  Block,
  BlockTraits,
  Point,
  Range,
  Span,
  State,
  isBlockType,
} from "../../page/src/model.js";

const spanPrefixes = {
  Plain: "",
  Emphasis: "em",
  Strong: "strong",
  Code: "code",
  Math: "math",
  RawTex: "tex",
  Citation: "cite",
  Url: "url",
  NoteRef: "ref",
  LinkText: "link",
  Break: "br",
};
const spanKinds = Object.fromEntries(Object.entries(spanPrefixes).map(([k, v]) => [v, k]));

function fail(message, text, pos) {
  throw new SyntaxError(`fixture: ${message} at ${pos}: ${text.slice(0, pos)}⟨here⟩${text.slice(pos)}`);
}

// Reads a JSON object starting at text[pos] === "{"; returns [value, end].
function readObject(text, pos) {
  let depth = 0;
  let inString = false;
  for (let i = pos; i < text.length; i++) {
    const ch = text[i];
    if (inString) {
      if (ch === "\\") i++;
      else if (ch === '"') inString = false;
    } else if (ch === '"') {
      inString = true;
    } else if (ch === "{") {
      depth++;
    } else if (ch === "}") {
      depth--;
      if (depth === 0) {
        try {
          return [JSON.parse(text.slice(pos, i + 1)), i + 1];
        } catch (e) {
          fail(`bad JSON object (${e.message})`, text, pos);
        }
      }
    }
  }
  fail("unterminated JSON object", text, pos);
}

// Reads a quoted string starting at text[pos] === '"'; returns [text, marks, end] where marks are
// {marker: "|" or "^", offset}.
function readString(text, pos) {
  const out = [];
  const marks = [];
  let length = 0;
  for (let i = pos + 1; i < text.length; i++) {
    const ch = text[i];
    if (ch === '"') return [out.join(""), marks, i + 1];
    if (ch === "|" || ch === "^") {
      marks.push({ marker: ch, offset: length });
      continue;
    }
    let piece = ch;
    if (ch === "\\") {
      const next = text[++i];
      if (next === "n") piece = "\n";
      else if (next === "t") piece = "\t";
      else if (next === "r") piece = "\r";
      else if (next === "u") {
        const hex = text.slice(i + 1, i + 5);
        if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail("bad \\u escape", text, i);
        piece = String.fromCharCode(parseInt(hex, 16));
        i += 4;
      } else if (next === '"' || next === "\\" || next === "|" || next === "^") piece = next;
      else fail("unknown escape", text, i);
    }
    out.push(piece);
    length += piece.length;
  }
  fail("unterminated string", text, pos);
}

const wordPattern = /[A-Za-z][A-Za-z]*(?:-?[0-9]+)?/y;

// Parses a fixture into a State. Options: {final: false} appends no Final block.
export function parse(text, options = {}) {
  let pos = 0;
  let metadata = {};
  let noFinal = options.final === false;
  const blocks = [];
  let current = null; // {type, level, rtl, classes, attributes, spans, pos}
  const marks = []; // {marker, block, span, offset, pos}

  const skipSpace = () => {
    while (pos < text.length && /\s/.test(text[pos])) pos++;
  };
  const finishBlock = () => {
    if (current === null) return;
    if (current.classes.length > 0 && current.attributes !== null) {
      fail("a block has both .classes and an attribute object", text, current.pos);
    }
    const attributes = current.classes.length > 0 ? { Classes: current.classes } : current.attributes;
    const spans = current.spans.length > 0 ? current.spans : [Span("Plain", "")];
    blocks.push(Block(current.type, current.level, spans, current.rtl, attributes));
    current = null;
  };
  const addSpan = (type, at) => {
    if (current === null) fail("span before any block kind", text, at);
    let spanText = type === "Break" ? "\n" : "";
    let spanMarks = [];
    if (text[pos] === '"') {
      [spanText, spanMarks, pos] = readString(text, pos);
    } else if (type !== "Break") {
      fail("a span kind needs a string right after it", text, pos);
    }
    let attributes = null;
    const save = pos;
    skipSpace();
    if (text[pos] === "{") [attributes, pos] = readObject(text, pos);
    else pos = save;
    for (const m of spanMarks) {
      marks.push({ marker: m.marker, block: blocks.length, span: current.spans.length, offset: m.offset, pos: at });
    }
    current.spans.push(Span(type, spanText, attributes));
  };

  for (;;) {
    skipSpace();
    if (pos >= text.length) break;
    const at = pos;
    const ch = text[pos];
    if (ch === "/") {
      if (current === null) fail("empty block", text, at);
      finishBlock();
      pos++;
      continue;
    }
    if (text.startsWith("!nofinal", pos)) {
      pos += "!nofinal".length;
      skipSpace();
      if (pos < text.length) fail("!nofinal must come last", text, at);
      noFinal = true;
      break;
    }
    if (ch === "{") {
      let value;
      [value, pos] = readObject(text, pos);
      if (current === null && blocks.length === 0) {
        metadata = value;
      } else if (current !== null && current.spans.length === 0) {
        current.attributes = value;
      } else {
        fail("an attribute object belongs after a span or a block kind", text, at);
      }
      continue;
    }
    if (ch === '"') {
      addSpan("Plain", at);
      continue;
    }
    if (ch === ".") {
      const m = /[A-Za-z0-9_-]+/y;
      m.lastIndex = pos + 1;
      const found = m.exec(text);
      if (!found || current === null || current.spans.length > 0) fail("misplaced class", text, at);
      current.classes.push(found[0]);
      pos = m.lastIndex;
      continue;
    }
    wordPattern.lastIndex = pos;
    const found = wordPattern.exec(text);
    if (!found) fail("unexpected character", text, at);
    const word = found[0];
    pos = wordPattern.lastIndex;
    if (/^[A-Z]/.test(word)) {
      const [, kind, level] = /^([A-Za-z]+)(-?[0-9]+)?$/.exec(word);
      if (!isBlockType(kind)) fail(`unknown block kind ${kind}`, text, at);
      if (current !== null) fail("blocks are separated by /", text, at);
      current = {
        type: kind,
        level: level === undefined ? BlockTraits[kind].MinLevel : Number(level),
        rtl: false,
        classes: [],
        attributes: null,
        spans: [],
        pos: at,
      };
    } else if (word === "rtl") {
      if (current === null || current.spans.length > 0) fail("rtl belongs right after the block kind", text, at);
      current.rtl = true;
    } else if (Object.hasOwn(spanKinds, word) && word !== "") {
      addSpan(spanKinds[word], at);
    } else {
      fail(`unknown word ${word}`, text, at);
    }
  }
  finishBlock();
  if (!noFinal && (blocks.length === 0 || blocks[blocks.length - 1].Type !== "Final")) {
    blocks.push(Block.Final());
  }

  const focus = marks.filter((m) => m.marker === "|");
  const anchor = marks.filter((m) => m.marker === "^");
  if (focus.length > 1) fail("more than one |", text, focus[1].pos);
  if (anchor.length > 1) fail("more than one ^", text, anchor[1].pos);
  if (anchor.length === 1 && focus.length === 0) fail("^ without |", text, anchor[0].pos);
  let selection = Range(Point(0, 0, 0));
  if (focus.length === 1) {
    const f = Point(focus[0].block, focus[0].span, focus[0].offset);
    const a = anchor.length === 1 ? Point(anchor[0].block, anchor[0].span, anchor[0].offset) : f;
    selection = Range(a, f);
  }
  return State(blocks, selection, metadata);
}

// The blocks of a fixture exactly as written, as an Immutable List (no Final block appended).
export function parseBlocks(text) {
  return parse(text, { final: false }).blocks;
}

function escapeText(text) {
  const out = [];
  for (const ch of text) {
    if (ch === '"' || ch === "\\" || ch === "|" || ch === "^") out.push("\\" + ch);
    else if (ch === "\n") out.push("\\n");
    else if (ch === "\t") out.push("\\t");
    else if (ch === "\r") out.push("\\r");
    else if (/[\u0000-\u001f\u007f-\u00a0\u00ad\u200b-\u200f\u2028-\u202e\u2060\ufeff]/.test(ch)) {
      out.push("\\u" + ch.charCodeAt(0).toString(16).padStart(4, "0"));
    } else out.push(ch);
  }
  return out.join("");
}

function pointInside(state, p) {
  if (!p || typeof p !== "object") return false;
  const block = Number.isInteger(p.block) && p.block >= 0 ? state.blocks.get(p.block) : undefined;
  if (!block || !block.Spans) return false;
  const span = Number.isInteger(p.span) && p.span >= 0 ? block.Spans.get(p.span) : undefined;
  if (!span || typeof span.Text !== "string") return false;
  return Number.isInteger(p.offset) && p.offset >= 0 && p.offset <= span.Text.length;
}

function isEmptyPlain(span) {
  return span.Type === "Plain" && span.Text === "" && span.Attributes === null;
}

// Writes blocks (a List or an array) in the notation; marksAt(b, s) answers the selection markers
// of span s of block b as [{marker, offset}] in offset order.
function printBlockList(blocks, marksAt, skipIndex) {
  const parts = [];
  blocks.forEach((block, b) => {
    if (b === skipIndex) return;
    const words = [];
    const known = isBlockType(block.Type);
    const minLevel = known ? BlockTraits[block.Type].MinLevel : 0;
    words.push((known ? "" : "!") + block.Type + (block.Level === minLevel ? "" : String(block.Level)));
    if (block.RTL) words.push("rtl");
    const attrs = block.Attributes;
    if (attrs !== null) {
      const classes = attrs && attrs.Classes;
      if (
        Object.keys(attrs).length === 1 &&
        Array.isArray(classes) &&
        classes.length > 0 &&
        classes.every((c) => typeof c === "string" && /^[A-Za-z0-9_-]+$/.test(c))
      ) {
        for (const c of classes) words.push("." + c);
      } else {
        words.push(JSON.stringify(attrs));
      }
    }
    const spans = block.Spans;
    const bare = spans.size === 1 && isEmptyPlain(spans.get(0)) && marksAt(b, 0).length === 0;
    if (!bare) words.push(printSpanList(spans, (s) => marksAt(b, s)));
    parts.push(words.join(" "));
  });
  return parts.join(" / ");
}

function printSpanList(spans, marksAt) {
  const words = [];
  spans.forEach((span, s) => {
    const marks = marksAt(s);
    const prefix = Object.hasOwn(spanPrefixes, span.Type) ? spanPrefixes[span.Type] : "!" + span.Type;
    const attributes = span.Attributes === null ? "" : JSON.stringify(span.Attributes);
    if (span.Type === "Break" && span.Text === "\n" && marks.length === 0) {
      words.push("br" + attributes);
      return;
    }
    const pieces = [];
    let at = 0;
    for (const m of marks) {
      pieces.push(escapeText(span.Text.slice(at, m.offset)), m.marker);
      at = m.offset;
    }
    pieces.push(escapeText(span.Text.slice(at)));
    words.push(prefix + '"' + pieces.join("") + '"' + attributes);
  });
  return words.join(" ");
}

// A list of spans in the notation, without markers: printSpans(list) === '"a" em"b" br "c"'.
export function printSpans(spans) {
  return printSpanList(spans, () => []);
}

// The spans of a notation like '"a" em"b"' as an Immutable List ("" gives an empty list).
export function parseSpans(text) {
  if (text.trim() === "") return parse("Plain", { final: false }).blocks.get(0).Spans.clear();
  return parse("Plain " + text, { final: false }).blocks.get(0).Spans;
}

// Blocks (a List or an array, without a selection) in the notation; no Final block is added or left
// out: printBlocks(copyBlocks(...)) === 'Heading "b" / Plain "c"'.
export function printBlocks(blocks) {
  return printBlockList(blocks, () => [], -1);
}

// Writes a state in the fixture notation (see the top of this file).
export function print(state) {
  const sel = state.selection;
  const anchor = sel && sel.anchor;
  const focus = sel && sel.focus;
  const placeable = pointInside(state, anchor) && pointInside(state, focus);
  const collapsed = placeable && anchor.block === focus.block && anchor.span === focus.span && anchor.offset === focus.offset;
  const marksAt = (b, s) => {
    const list = [];
    if (!placeable) return list;
    if (focus.block === b && focus.span === s) list.push({ marker: "|", offset: focus.offset });
    if (!collapsed && anchor.block === b && anchor.span === s) list.push({ marker: "^", offset: anchor.offset });
    return list.sort((x, y) => x.offset - y.offset);
  };
  const blocks = state.blocks;
  const size = blocks ? blocks.size : 0;
  const last = size > 0 ? blocks.get(size - 1) : null;
  const lastIsFinal = last !== null && last.Type === "Final";
  const dropLast =
    lastIsFinal &&
    last.Level === 0 &&
    !last.RTL &&
    last.Attributes === null &&
    last.Spans.size === 1 &&
    isEmptyPlain(last.Spans.get(0)) &&
    !(placeable && (anchor.block === size - 1 || focus.block === size - 1));

  let out = printBlockList(blocks, marksAt, dropLast ? size - 1 : -1);
  const meta = state.metadata;
  if (meta && typeof meta === "object" && Object.keys(meta).length > 0) {
    out = JSON.stringify(meta) + (out === "" ? "" : " " + out);
  }
  if (!lastIsFinal) out += (out === "" ? "" : " ") + "!nofinal";
  if (!placeable) {
    const show = (p) => (p && typeof p === "object" ? `${p.block},${p.span},${p.offset}` : String(p));
    out += ` !selection(${show(anchor)} -> ${show(focus)})`;
  }
  return out;
}
