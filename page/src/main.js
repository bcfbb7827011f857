// Entry of the editor page: publishes the page's model and libraries on window and renders the
// editor element.
import React from "react";
import ReactDOM from "react-dom";
import {
  Immutable, assert, BlockType, BlockTraits, SpanType, SpanTraits, Span, Block, BlockModel, Point, Range, State,
} from "./model.js";

var globals = {
  Immutable: Immutable,
  assert: assert,
  BlockType: BlockType,
  BlockTraits: BlockTraits,
  SpanType: SpanType,
  SpanTraits: SpanTraits,
  Span: Span,
  Block: Block,
  BlockModel: BlockModel,
  Point: Point,
  Range: Range,
  State: State,
};
for (var name in globals) {
  window[name] = globals[name];
}

var Editor = React.createClass({
  displayName: "Editor",
  render: function () {
    return React.createElement("div", { id: "editor", className: "editor", contentEditable: true });
  },
});

var container = document.createElement("div");
document.body.appendChild(container);
ReactDOM.render(React.createElement(Editor), container);
