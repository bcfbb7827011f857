// checkInvariants(state[, options]): throws an AssertionError listing every broken invariant of an
// editor state, with the state in fixture notation; returns nothing when the state is sound.
// problems(state[, options]) answers the same findings as an array of {name, block, message}.
//
//   import { checkInvariants } from "./invariants.js";
//   checkInvariants(after);                          // every check
//   checkInvariants(loaded, { skip: ["levels"] });   // a loaded document may hold any level
//
// The checks, by name (options.skip takes these names):
//   records    the state is a State of a List of Block records (known Type, integer Level, boolean
//              RTL, distinct integer Keys, List of Span records with known Type and string Text),
//              and its metadata is a plain object
//   final      1. the block list is not empty; its last block, and only that one, is Final: level 0,
//              one empty Plain span
//   spans      2. every block has at least one span
//   breaks     3. a Break span's text is "\n"; a Break neither opens nor closes a block, nor follows
//              another Break
//   normal     4. no two neighbouring spans of the same kind, except Break, Citation, NoteRef and Math
//   tables     5. a Cell follows a Row or a Cell
//   notes      6. a Note starts with a NoteRef; an Image holds exactly one span, a non-empty Url
//   verbatim   7. Code, Formula, RawTex and Yaml blocks hold only Plain and Break spans
//   levels     8. Level within the kind's MinLevel..MaxLevel; Row and Cell levels are 0 or 1 (they
//              carry no meaning: loaded ones are 0, made ones the kind's minimum, converted ones keep
//              theirs)
//   writer     what the Markdown writer needs from the written document: every "link" block (a note
//              whose label follows a link's text somewhere) holds exactly one "url" after its label
//   selection  the selection is a Range whose anchor and focus are Points inside the document (valid
//              block and span, whole offset within the span's text), and whose start, end and
//              collapsed agree with Range(anchor, focus) (a range updated field by field goes stale)
import assert from "node:assert/strict";
import {
  BlockTraits,
  Immutable,
  Range,
  SeparateSpanTypes,
  VerbatimSpanTypes,
  isBlock,
  isBlockType,
  isPoint,
  isRange,
  isSpan,
  isSpanType,
  isState,
} from "../../page/src/model.js";
import { fromModel } from "../../page/src/editorJson.js";
import { print } from "./fixture.js";

export function problems(state, options = {}) {
  const skip = new Set(options.skip || []);
  const found = [];
  const report = (name, block, message) => {
    if (!skip.has(name)) found.push({ name, block, message });
  };

  if (!isState(state)) {
    report("records", null, "not a State record");
    return found;
  }
  const blocks = state.blocks;
  if (!Immutable.List.isList(blocks)) {
    report("records", null, "blocks is not an Immutable List");
    return found;
  }
  const meta = state.metadata;
  if (meta === null || typeof meta !== "object" || Array.isArray(meta)) {
    report("records", null, "metadata is not a plain object");
  }

  // Records first: the other checks read their fields.
  const keys = new Map();
  let sound = true;
  blocks.forEach((block, b) => {
    if (!isBlock(block)) {
      report("records", b, "not a Block record");
      sound = false;
      return;
    }
    if (!isBlockType(block.Type)) report("records", b, `unknown block kind ${block.Type}`);
    if (!Number.isInteger(block.Level)) report("records", b, `Level ${block.Level} is not an integer`);
    if (typeof block.RTL !== "boolean") report("records", b, "RTL is not a boolean");
    if (!Number.isInteger(block.Key)) report("records", b, `Key ${block.Key} is not an integer`);
    else if (keys.has(block.Key)) report("records", b, `Key ${block.Key} also belongs to block ${keys.get(block.Key)}`);
    else keys.set(block.Key, b);
    if (!Immutable.List.isList(block.Spans)) {
      report("records", b, "Spans is not an Immutable List");
      sound = false;
      return;
    }
    block.Spans.forEach((span, s) => {
      if (!isSpan(span)) {
        report("records", b, `span ${s} is not a Span record`);
        sound = false;
      } else {
        if (!isSpanType(span.Type)) report("records", b, `span ${s} has unknown kind ${span.Type}`);
        if (typeof span.Text !== "string") {
          report("records", b, `span ${s} text is not a string`);
          sound = false;
        }
      }
    });
  });
  if (!sound) return found;

  // 1. The Final block.
  if (blocks.size === 0) {
    report("final", null, "the block list is empty");
  } else {
    const last = blocks.last();
    const b = blocks.size - 1;
    if (last.Type !== "Final") report("final", b, `the last block is ${last.Type}, not Final`);
    else {
      if (last.Level !== 0) report("final", b, `the Final block has level ${last.Level}`);
      const spans = last.Spans;
      if (spans.size !== 1 || spans.get(0).Type !== "Plain" || spans.get(0).Text !== "") {
        report("final", b, "the Final block does not hold exactly one empty Plain span");
      }
    }
    blocks.forEach((block, i) => {
      if (block.Type === "Final" && i !== b) report("final", i, "a Final block that is not the last block");
    });
  }

  // Links by label, for the writer's check.
  let linkLabelsFound = false;

  blocks.forEach((block, b) => {
    const spans = block.Spans;
    const traits = BlockTraits[block.Type];
    // 2.
    if (spans.size === 0) report("spans", b, "the block has no span");
    // 3. and 4.
    spans.forEach((span, s) => {
      if (span.Type === "Break") {
        if (span.Text !== "\n") report("breaks", b, `Break span ${s} holds ${JSON.stringify(span.Text)}`);
        if (s === 0) report("breaks", b, "the block opens with a Break");
        if (s === spans.size - 1) report("breaks", b, "the block closes with a Break");
        if (s > 0 && spans.get(s - 1).Type === "Break") report("breaks", b, `Break span ${s} follows a Break`);
      }
      if (s > 0) {
        const before = spans.get(s - 1);
        if (before.Type === span.Type && SeparateSpanTypes[span.Type] !== true) {
          report("normal", b, `spans ${s - 1} and ${s} are both ${span.Type}`);
        }
      }
      if (span.Type === "LinkText") linkLabelsFound = true;
    });
    // 5.
    if (block.Type === "Cell") {
      const before = b > 0 ? blocks.get(b - 1).Type : null;
      if (before !== "Row" && before !== "Cell") report("tables", b, `a Cell after ${before || "nothing"}`);
    }
    // 6.
    if (block.Type === "Note" && (spans.size === 0 || spans.get(0).Type !== "NoteRef")) {
      report("notes", b, "a Note that does not start with a NoteRef");
    }
    if (block.Type === "Image") {
      const first = spans.get(0);
      if (spans.size !== 1 || !first || first.Type !== "Url" || first.Text === "") {
        report("notes", b, "an Image that does not hold exactly one non-empty Url span");
      }
    }
    // 7.
    if (traits && traits.Verbatim) {
      spans.forEach((span, s) => {
        if (VerbatimSpanTypes[span.Type] !== true) report("verbatim", b, `${span.Type} span ${s} in a ${block.Type} block`);
      });
    }
    // 8.
    if (traits && Number.isInteger(block.Level)) {
      if (block.Type === "Row" || block.Type === "Cell") {
        if (block.Level !== 0 && block.Level !== 1) report("levels", b, `a ${block.Type} of level ${block.Level}`);
      } else if (block.Level < traits.MinLevel || block.Level > traits.MaxLevel) {
        report("levels", b, `${block.Type} level ${block.Level} outside ${traits.MinLevel}..${traits.MaxLevel}`);
      }
    }
  });

  // The written form, as the Markdown writer reads it.
  if (linkLabelsFound && blocks.size > 0) {
    const doc = fromModel(blocks);
    for (let b = 1; b < doc.length; b++) {
      const block = doc[b];
      if (block[0] !== "link") continue;
      const rest = block.slice(3);
      if (rest.length !== 1 || rest[0][0] !== "url") {
        report("writer", b - 1, `a link note holds ${JSON.stringify(rest)} after its label, not exactly one url`);
      }
    }
  }

  // The selection.
  const sel = state.selection;
  if (!isRange(sel)) {
    report("selection", null, "the selection is not a Range record");
  } else {
    const inside = (name, p) => {
      if (!isPoint(p)) {
        report("selection", null, `${name} is not a Point record`);
        return false;
      }
      const where = `${name} (${p.block}, ${p.span}, ${p.offset})`;
      if (!Number.isInteger(p.block) || p.block < 0 || p.block >= blocks.size) {
        report("selection", null, `${where} names no block`);
        return false;
      }
      const spans = blocks.get(p.block).Spans;
      if (!Number.isInteger(p.span) || p.span < 0 || p.span >= spans.size) {
        report("selection", p.block, `${where} names no span`);
        return false;
      }
      const length = spans.get(p.span).Text.length;
      if (!Number.isInteger(p.offset) || p.offset < 0 || p.offset > length) {
        report("selection", p.block, `${where} lies outside a span of length ${length}`);
        return false;
      }
      return true;
    };
    const a = inside("anchor", sel.anchor);
    const f = inside("focus", sel.focus);
    if (a && f && !Immutable.is(sel, Range(sel.anchor, sel.focus))) {
      report("selection", null, "start, end or collapsed do not agree with anchor and focus");
    }
  }
  return found;
}

export function checkInvariants(state, options = {}) {
  const found = problems(state, options);
  if (found.length === 0) return;
  let shown;
  try {
    shown = print(state);
  } catch (e) {
    shown = `(cannot print: ${e.message})`;
  }
  const lines = found.map((p) => `  [${p.name}]${p.block === null ? "" : ` block ${p.block}:`} ${p.message}`);
  throw new assert.AssertionError({
    message: `broken invariants:\n${lines.join("\n")}\nstate: ${shown}`,
    stackStartFn: checkInvariants,
  });
}
