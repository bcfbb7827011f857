// Loading and saving a whole document as editor JSON text. These are the pure halves of the page
// functions setTextJson and getTextJson: the editor installs the loaded state with resetState (which
// clears the undo history) and hands the saved text to the native caller.
import { Immutable, assert, Block, Point, Range, State } from "./model.js";
import { fromModel, toModel } from "./editorJson.js";
import { normalizeSpans } from "./operations.js";

// The document every editor starts with.
export var EmptyDocumentJson = '["text"]';

function isPlainObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// The state of a document given as editor JSON text: its blocks in normal form followed by the Final
// block, the caret at the start of the first block, and its metadata. Metadata that is not a JSON
// object (null, a string, a number) reads as an empty object. Fails as JSON.parse and toModel fail
// ("ERR074" for a fragment), before anything is built.
export function setTextJsonImpl(text) {
  return documentState(JSON.parse(text));
}

// setTextJsonImpl of the editor JSON value `doc` itself (the array that the text holds).
export function documentState(doc) {
  assert(Array.isArray(doc), "ERR074");
  var metadata = doc.length > 1 && isPlainObject(doc[1]) ? doc[1] : {};
  var blocks = toModel(doc)
    .push(Block.Final())
    .map(function (block) {
      return block.set("Spans", normalizeSpans(block.Spans));
    })
    .toList();
  return State(blocks, Range(Point(0, 0, 0)), metadata);
}

// The document of a state as compact editor JSON text: the blocks before the Final block, with the
// metadata as the second element when it has at least one member. Fails with "ERR107" for an empty
// block list and "ERR108" when the last block is not the Final block.
export function getTextJsonImpl(state) {
  var blocks = state.blocks;
  assert(Immutable.List.isList(blocks) && blocks.size > 0, "ERR107");
  assert(blocks.last().Type === "Final", "ERR108");
  var doc = fromModel(blocks.pop());
  var metadata = state.metadata;
  if (isPlainObject(metadata) && Object.keys(metadata).length > 0) {
    doc.splice(1, 0, metadata);
  }
  return JSON.stringify(doc);
}
