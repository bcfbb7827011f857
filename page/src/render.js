// Rendering: the React components that show the document model as one content-editable element,
// the mapping between model points and DOM positions, and the Document component that keeps the
// browser's selection and the model's selection in step and takes the browser's text edits back
// into the model.
//
// Every block div carries data-key (its block's Key) and every span element data-index (its
// position in the block). A span's text is framed by two zero-width spaces, so even an empty span
// has a text node in which the caret can stand at both ends: DOM offset = model offset + 1.
import React from "react";
import ReactDOM from "react-dom";
import ReactInputSelection from "react/lib/ReactInputSelection";
import { Immutable, assert, BlockTraits, Point, Range, SpanTraits, State } from "./model.js";
import { adjustModelSelection, clampRange } from "./selection.js";
import { renderCitation } from "./counts.js";
import { countersAfter, tableRows, unitHeight, unitIndexOf, updateUnits } from "./units.js";

var h = React.createElement;
var ZWSP = "\u200b";
var TEXT_NODE = 3;
var ELEMENT_NODE = 1;

// Around every update React saves the focused element's selection as text offsets and puts it back
// afterwards; for a content-editable element that serializes the text of the whole document up to
// the caret, twice per keystroke. The Document sets the browser's selection itself after every
// render, so React leaves the editor element's selection alone.
var reactHasSelectionCapabilities = ReactInputSelection.hasSelectionCapabilities;
ReactInputSelection.hasSelectionCapabilities = function (element) {
  if (element && element.classList && element.classList.contains("editor")) {
    return false;
  }
  return reactHasSelectionCapabilities(element);
};

// The picture shown for an image that cannot be loaded: a grey square outline, 100 by 100 pixels.
export var MissingImageSource =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="100px" height="100px" viewBox="0 0 100 100">' +
      '<path d="M0,0 L100,0 L100,100 L0,100 Z" stroke="#979797" fill="none"/></svg>'
  );

// A DOM position in the text node of a span, kept inside the framing characters.
function textPosition(element, offset) {
  var node = element.firstChild;
  if (node === null || node.nodeType !== TEXT_NODE) {
    return { node: element, offset: 0 };
  }
  var max = node.length - 1;
  var domOffset = offset + 1;
  return { node: node, offset: domOffset < 1 ? 1 : domOffset > max ? max : domOffset };
}

function startSpan() {
  return h("span", { key: "start", className: "Start", "data-index": -1 }, ZWSP);
}

function prefixSpan() {
  return h("span", { key: "prefix", className: "Prefix", contentEditable: false }, ZWSP);
}

// The text a span element shows for a span's text.
function framed(text) {
  return ZWSP + text + ZWSP;
}

// Makes the span element show the text. The text node is replaced rather than changed, so the
// mutation observer, which watches character data only, never sees the page's own updates.
function showText(element, text) {
  var node = element.firstChild;
  if (node === null || node.nodeType !== TEXT_NODE || node.nextSibling !== null || node.data !== text) {
    element.textContent = text;
  }
}

// A span whose text the browser has just typed already shows its new text: the update is skipped,
// so the text node (and the caret in it) stays as the browser left it. Since React then still holds
// the earlier text, every update ends by making sure the element shows the span's text.
var SpanView = React.createClass({
  displayName: "Span",
  shouldComponentUpdate: function (next) {
    var props = this.props;
    if (next.type !== props.type || next.index !== props.index) {
      return true;
    }
    if (next.text === props.text) {
      return false;
    }
    var node = ReactDOM.findDOMNode(this).firstChild;
    return !(node !== null && node.nodeType === TEXT_NODE && node.nextSibling === null && node.data === framed(next.text));
  },
  componentDidUpdate: function () {
    showText(ReactDOM.findDOMNode(this), framed(this.props.text));
  },
  render: function () {
    var props = { "data-index": this.props.index, className: this.props.type };
    if (!SpanTraits[this.props.type].SpellCheck) {
      props.spellCheck = false;
    }
    return h("span", props, framed(this.props.text));
  },
  pointToNode: function (point) {
    return textPosition(ReactDOM.findDOMNode(this), point.offset);
  },
});

var CitationView = React.createClass({
  displayName: "Citation",
  render: function () {
    return h(
      "span",
      { "data-index": this.props.index, className: "Citation", spellCheck: false },
      ZWSP + renderCitation(this.props.text, this.props.attr) + ZWSP
    );
  },
  // A citation is one character to the caret: an end of a selection at it stands before its text,
  // a caret on it after its text, where typed text goes.
  pointToNode: function (point, caret) {
    var element = ReactDOM.findDOMNode(this);
    return textPosition(element, caret ? element.textContent.length : 0);
  },
});

function spanElement(span, index) {
  if (span.Type === "Citation") {
    return h(CitationView, { key: index, ref: String(index), index: index, text: span.Text, attr: span.Attributes, type: span.Type });
  }
  return h(SpanView, { key: index, ref: String(index), index: index, text: span.Text, type: span.Type });
}

var BlockView = React.createClass({
  displayName: "Block",
  shouldComponentUpdate: function (next) {
    return next.block !== this.props.block;
  },
  render: function () {
    var block = this.props.block;
    var props = {
      "data-key": block.Key,
      className: block.Type + " Indent" + block.Level,
      dir: block.RTL ? "rtl" : "ltr",
    };
    if (BlockTraits[block.Type] !== undefined && BlockTraits[block.Type].Verbatim) {
      props.spellCheck = false;
    }
    var children = [startSpan(), prefixSpan()];
    block.Spans.forEach(function (span, index) {
      children.push(spanElement(span, index));
    });
    return h("div", props, children);
  },
  blockForKeys: function (keys) {
    assert(keys[0] === this.props.block.Key, "ERR109");
    return this;
  },
  pointToNode: function (point, caret) {
    var span = this.refs[String(point.span)];
    if (span === undefined) {
      return { node: ReactDOM.findDOMNode(this), offset: 0 };
    }
    return span.pointToNode(point, caret);
  },
});

var ImageView = React.createClass({
  displayName: "Image",
  render: function () {
    var block = this.props.block;
    var source = block.Spans.size > 0 ? block.Spans.get(0).Text : "";
    return h(
      "div",
      { "data-key": block.Key, className: "Image Indent" + block.Level, spellCheck: false },
      startSpan(),
      prefixSpan(),
      h("span", { ref: "border", className: "ImageBorder", "data-index": 0 }, h("img", { src: source, onError: this.showMissing }))
    );
  },
  showMissing: function (event) {
    var img = event.target;
    if (img.getAttribute("src") !== MissingImageSource) {
      img.setAttribute("src", MissingImageSource);
    }
  },
  blockForKeys: function (keys) {
    assert(keys[0] === this.props.block.Key, "ERR???");
    return this;
  },
  pointToNode: function () {
    return { node: this.refs.border, offset: 0 };
  },
});

var TableCell = React.createClass({
  displayName: "TableCell",
  render: function () {
    var block = this.props.block;
    return h("div", { className: "TableCell" }, h(BlockView, { ref: String(block.Key), block: block }));
  },
  blockForKeys: function (keys) {
    assert(keys[0] === this.props.block.Key, "ERR110");
    return this.refs[String(this.props.block.Key)];
  },
});

function firstNamed(refs, keys, code) {
  for (var i = 0; i < keys.length; i++) {
    var component = refs[String(keys[i])];
    if (component !== undefined) {
      return component;
    }
  }
  assert(false, code);
}

var TableRow = React.createClass({
  displayName: "TableRow",
  render: function () {
    return h(
      "div",
      { className: "TableRow" },
      this.props.cells.map(function (block, position) {
        return h(TableCell, { key: position, ref: String(block.Key), block: block });
      })
    );
  },
  blockForKeys: function (keys) {
    return firstNamed(this.refs, keys, "ERR111").blockForKeys(keys);
  },
});

var Table = React.createClass({
  displayName: "Table",
  render: function () {
    return h(
      "div",
      { className: "Table" },
      this.props.rows.map(function (cells, position) {
        return h(TableRow, { key: position, ref: String(cells[0].Key), cells: cells });
      })
    );
  },
  blockForKeys: function (keys) {
    return firstNamed(this.refs, keys, "ERR112").blockForKeys(keys);
  },
});

// A unit's React element: its key is the unit's key, and so is its ref.
function unitElement(unit) {
  var block = unit.parts[0];
  if (unit.table) {
    return h(Table, { key: unit.key, ref: unit.key, rows: tableRows(unit.parts) });
  }
  return h(block.Type === "Image" ? ImageView : BlockView, { key: unit.key, ref: unit.key, block: block });
}

// ---------------------------------------------------------------------------------------------
// Long documents: only the units (units.js) in and near the viewport, the first and the last unit
// and the units holding the selection's ends are rendered; every run of other units is one gap
// element, not editable, as high as those units were measured (or are estimated) to be. A focused
// editable element costs the browser time in proportion to its size at every selection change and
// keystroke, so the editable DOM stays small whatever the length of the document. A render works on
// plain numbers kept in the units, so the blocks it does not show cost it a few operations each.

function counterReset(counters) {
  return "Cnt1 " + counters[1] + " Cnt2 " + counters[2] + " Cnt3 " + counters[3] + " Cnt4 " + counters[4] + " Cnt5 " + counters[5];
}

function gapElement(firstKey, height, counters) {
  return h("div", {
    key: "gap-" + firstKey,
    className: "Gap",
    contentEditable: false,
    "data-gap": firstKey,
    style: { height: Math.round(height) + "px", counterReset: counterReset(counters) },
  });
}

// Index ranges [from, to] sorted, with those that overlap or touch made one.
function mergeRanges(ranges) {
  ranges.sort(function (a, b) {
    return a[0] - b[0];
  });
  var merged = [];
  for (var r = 0; r < ranges.length; r++) {
    var last = merged.length > 0 ? merged[merged.length - 1] : null;
    if (last !== null && ranges[r][0] <= last[1] + 1) {
      last[1] = Math.max(last[1], ranges[r][1]);
    } else {
      merged.push([ranges[r][0], ranges[r][1]]);
    }
  }
  return merged;
}

function pageZoom() {
  var zoom = parseFloat(document.body.style.zoom);
  return zoom > 0 ? zoom / 100 : 1;
}

function spanElementOf(node) {
  return node.nodeType === TEXT_NODE ? node.parentNode : node;
}

function isCitationText(node) {
  return node !== null && node.nodeType === TEXT_NODE && node.parentNode.className === "Citation";
}

function spanIndexOf(element) {
  return parseInt(element.getAttribute("data-index"), 10);
}

// The Document component: the editor element and everything the page knows about the screen.
export var Document = React.createClass({
  displayName: "Document",

  getInitialState: function () {
    var initial = State();
    return { blocks: initial.blocks, selection: initial.selection, metadata: initial.metadata };
  },

  componentWillMount: function () {
    this.mapping = {};
    this.unitState = { blocks: null, records: [], units: [] };
    this.units = [];
    this.tops = [0];
    this.topsKnown = 0;
    this.shown = {};
    this.rendered = [];
    this.kept = null;
    this.keepBrowserSelection = false;
    // While set, a focus that the page moves is scrolled into the middle of the view (search).
    this.revealCentered = false;
    this.printing = false;
    this.updating = false;
    this.lastSelectionCorrection = null;
    this.insideComposition = false;
    this.composedNodes = [];
    this.navigationMode = false;
    this.observer = null;
    this.onShouldInsertText = function () {};
    this.onTextChanged = function () {};
    this.onSelectionMade = function () {};
    this.selectionWasRange = false;
  },

  // Maps the keys of the rendered blocks and of the gaps to block indices (nothing else needs
  // them: the DOM holds no other block). The work of a render grows with the number of units it
  // shows and of units that changed, not with the length of the document.
  render: function () {
    var update = updateUnits(this.unitState, this.state.blocks, unitElement);
    if (update !== this.unitState) {
      this.unitState = update;
      this.units = update.units;
      this.forgetTops(update.changed);
    }
    var units = this.units;
    var tops = this.unitTops();
    var ranges = this.printing ? [[0, units.length - 1]] : this.windowRanges(this.kept || this.state.selection, 1.5);
    var mapping = {};
    var children = [];
    var rendered = [];
    var shown = {};
    var next = 0;
    for (var r = 0; r < ranges.length; r++) {
      var from = ranges[r][0];
      if (from > next) {
        var gapKey = units[next].key;
        children.push(gapElement(gapKey, tops[from] - tops[next], countersAfter(units, from - 1)));
        rendered.push(null);
        mapping[gapKey] = units[next].first;
      }
      for (var u = from; u <= ranges[r][1]; u++) {
        var unit = units[u];
        children.push(unit.element);
        rendered.push(unit);
        shown[unit.key] = true;
        for (var k = 0; k < unit.keys.length; k++) {
          mapping[unit.keys[k]] = unit.first + k;
        }
      }
      next = ranges[r][1] + 1;
    }
    if (next < units.length) {
      children.push(gapElement(units[next].key, tops[units.length] - tops[next], countersAfter(units, units.length - 1)));
      rendered.push(null);
      mapping[units[next].key] = units[next].first;
    }
    this.mapping = mapping;
    this.rendered = rendered;
    this.shown = shown;
    return h("div", { className: this.navigationMode ? "editor navigation" : "editor" }, children);
  },

  // ---------------------------------------------------------------------------------------------
  // The rendered window of a long document

  // The viewport in the editor element's own pixels: {top, bottom}.
  viewport: function () {
    var zoom = pageZoom();
    var element = this.isMounted() ? this.getElement() : null;
    var top = window.pageYOffset / zoom - (element !== null ? element.offsetTop : 0);
    return { top: top, bottom: top + window.innerHeight / zoom, height: window.innerHeight / zoom };
  },

  // The top of each unit in the editor's pixels, and the height of all of them at the end. The
  // tops up to the first unit that changed, moved or was measured anew are kept.
  unitTops: function () {
    var units = this.units;
    var tops = this.tops;
    var u = Math.min(this.topsKnown, units.length);
    if (u < units.length || tops.length !== units.length + 1) {
      tops.length = units.length + 1;
      var top = tops[u];
      for (; u < units.length; u++) {
        tops[u] = top;
        top += unitHeight(units[u]);
      }
      tops[units.length] = top;
      this.topsKnown = units.length;
    }
    return tops;
  },

  // The tops after units[u] are to be found again.
  forgetTops: function (u) {
    if (u < this.topsKnown) {
      this.topsKnown = u;
    }
  },

  // The index ranges [from, to] of the units to render, in order and apart from one another: the
  // units within `margin` viewport
  // heights of the viewport, the first and the last unit, and the units within a viewport height
  // of the range's ends (so that the keys move and extend the selection from there as in a whole
  // document). Found by binary search over the units' tops.
  windowRanges: function (range, margin) {
    var units = this.units;
    var tops = this.unitTops();
    var view = this.viewport();
    var last = units.length - 1;
    if (last < 0) {
      return [];
    }
    var ranges = [
      [0, 0],
      [last, last],
    ];
    var spans = [[view.top - margin * view.height, view.bottom + margin * view.height]];
    var ends = [range.anchor.block, range.focus.block];
    for (var e = 0; e < ends.length; e++) {
      var holder = unitIndexOf(units, ends[e]);
      if (holder >= 0 && ends[e] <= units[holder].last) {
        spans.push([tops[holder] - view.height, tops[holder] + view.height]);
      }
    }
    for (var s = 0; s < spans.length; s++) {
      // The first unit ending at or below the span's top, and the last one starting at or above
      // its bottom.
      var low = 0;
      var high = units.length;
      while (low < high) {
        var middle = (low + high) >> 1;
        if (tops[middle + 1] >= spans[s][0]) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      var from = low;
      low = -1;
      high = last;
      while (low < high) {
        var m = (low + high + 1) >> 1;
        if (tops[m] <= spans[s][1]) {
          low = m;
        } else {
          high = m - 1;
        }
      }
      if (from <= low) {
        ranges.push([from, low]);
      }
    }
    return mergeRanges(ranges);
  },

  // Records the height of every rendered unit: the distance to the next element, which takes in
  // the margins between them as the layout collapses them.
  measure: function () {
    var children = this.getElement().children;
    var rendered = this.rendered;
    if (children.length !== rendered.length) {
      return;
    }
    for (var i = 0; i < rendered.length; i++) {
      var unit = rendered[i];
      if (unit !== null) {
        var child = children[i];
        var next = child.nextElementSibling;
        var height = next !== null ? next.offsetTop - child.offsetTop : child.offsetHeight;
        if (unit.height !== height) {
          unit.height = height;
          this.forgetTops(unitIndexOf(this.units, unit.first));
        }
      }
    }
  },

  // True when every unit within half a viewport height of the viewport is rendered.
  windowCoversViewport: function () {
    var ranges = this.windowRanges(this.kept || this.state.selection, 0.5);
    for (var r = 0; r < ranges.length; r++) {
      for (var u = ranges[r][0]; u <= ranges[r][1]; u++) {
        if (this.shown[this.units[u].key] !== true) {
          return false;
        }
      }
    }
    return true;
  },

  // Renders the units around the viewport again when scrolling has come near the edge of the
  // rendered ones. The browser's selection stays where it is, and the view stays on the same text:
  // the first rendered unit in the viewport keeps its place on the screen while the gaps above it
  // change their height.
  viewportDidChange: function () {
    if (this.updating || this.windowCoversViewport()) {
      return;
    }
    this.takePendingTextChanges();
    var selection = window.getSelection();
    var element = this.getElement();
    if (selection.rangeCount === 1 && element.contains(selection.anchorNode) && element.contains(selection.focusNode)) {
      this.kept = this.modelSelectionFromDom();
    }
    this.renderAgain();
  },

  // Runs a render so that the view stays on the same text: the first rendered unit that reaches
  // into the viewport keeps its place on the screen, whatever changed above it (a gap measured
  // anew, a paragraph rendered or no longer rendered).
  keepingView: function (render) {
    var element = this.isMounted() ? this.getElement() : null;
    var anchor = null;
    var anchorTop = 0;
    if (element !== null) {
      var top = window.pageYOffset / pageZoom();
      var children = element.children;
      for (var i = 0; i < children.length; i++) {
        var child = children[i];
        if (this.rendered[i] !== null && this.rendered[i] !== undefined && child.offsetTop + child.offsetHeight > top) {
          anchor = child;
          anchorTop = child.offsetTop;
          break;
        }
      }
    }
    render();
    if (anchor !== null && anchor.parentNode === element && anchor.offsetTop !== anchorTop) {
      window.scrollBy(0, (anchor.offsetTop - anchorTop) * pageZoom());
    }
  },

  // Makes sure the units holding the range's ends are rendered.
  showRange: function (range) {
    this.kept = range;
    var units = this.units;
    var missing = false;
    var ends = [range.anchor.block, range.focus.block];
    for (var e = 0; e < ends.length; e++) {
      var holder = unitIndexOf(units, ends[e]);
      missing = missing || (holder >= 0 && this.shown[units[holder].key] !== true);
    }
    if (missing) {
      this.renderAgain();
    }
  },

  componentDidMount: function () {
    this.listeners = {
      selectionchange: this.selectionDidChange,
      compositionstart: this.compositionDidStart,
      compositionend: this.compositionDidEnd,
      textInput: this.textWillArrive,
    };
    for (var name in this.listeners) {
      document.addEventListener(name, this.listeners[name]);
    }
    this.viewListener = this.viewportDidChange;
    this.resizeListener = this.sizeDidChange;
    window.addEventListener("scroll", this.viewListener);
    window.addEventListener("resize", this.resizeListener);
    this.printListeners = { beforeprint: this.printWillStart, afterprint: this.printDidEnd };
    for (var event in this.printListeners) {
      window.addEventListener(event, this.printListeners[event]);
    }
    this.measure();
    var Observer = window.MutationObserver || window.WebKitMutationObserver;
    var self = this;
    this.observer = new Observer(function (records) {
      self.textDidChange(records);
    });
    this.observer.observe(document, { characterData: true, subtree: true });
    this.updateDomSelection(this.state.selection);
  },

  componentWillUnmount: function () {
    for (var name in this.listeners) {
      document.removeEventListener(name, this.listeners[name]);
    }
    window.removeEventListener("scroll", this.viewListener);
    window.removeEventListener("resize", this.resizeListener);
    for (var event in this.printListeners) {
      window.removeEventListener(event, this.printListeners[event]);
    }
    this.observer.disconnect();
    this.observer = null;
  },

  componentDidUpdate: function () {
    this.measure();
    if (!this.keepBrowserSelection) {
      this.updateDomSelection(this.state.selection);
    }
  },

  // Renders the window again for the same state, leaving the browser's selection as it is.
  renderAgain: function () {
    var self = this;
    this.keepBrowserSelection = true;
    this.updating = true;
    try {
      this.keepingView(function () {
        self.forceUpdate();
      });
    } finally {
      this.updating = false;
      this.keepBrowserSelection = false;
    }
  },

  // A printed document shows every paragraph.
  printWillStart: function () {
    this.takePendingTextChanges();
    this.printing = true;
    this.renderAgain();
  },

  printDidEnd: function () {
    this.printing = false;
    this.renderAgain();
  },

  // A new width or zoom changes every height: the measured ones are forgotten.
  sizeDidChange: function () {
    for (var u = 0; u < this.units.length; u++) {
      this.units[u].height = null;
    }
    this.forgetTops(0);
    this.viewportDidChange();
  },

  // ---------------------------------------------------------------------------------------------
  // The view operations used by the editor object

  getBlocks: function () {
    this.takePendingTextChanges();
    return this.state.blocks;
  },

  getMetadata: function () {
    return this.state.metadata;
  },

  getInstalledSelection: function () {
    return this.state.selection;
  },

  // The browser's selection, adjusted; null when the browser's selection holds no range.
  getSelection: function () {
    if (window.getSelection().rangeCount === 0) {
      return null;
    }
    return adjustModelSelection(this.state.blocks, this.modelSelectionFromDom());
  },

  // A state equal to the one installed (as typed text prepares it, nearly always) is not rendered
  // again: only the browser's selection is put back on its selection. With reveal, the focus of the
  // selection is then scrolled into view as the browser does for its own caret moves.
  install: function (state, reveal) {
    this.kept = state.selection;
    this.updating = true;
    var self = this;
    try {
      var current = this.state;
      if (state.blocks === current.blocks && state.metadata === current.metadata && Immutable.is(state.selection, current.selection)) {
        this.updateDomSelection(current.selection);
      } else {
        this.keepingView(function () {
          self.setState({ blocks: state.blocks, selection: state.selection, metadata: state.metadata });
        });
      }
    } finally {
      this.updating = false;
    }
    if (reveal) {
      this.revealFocus();
    }
  },

  getElement: function () {
    return ReactDOM.findDOMNode(this);
  },

  setNavigationMode: function (flag) {
    this.navigationMode = flag;
    this.getElement().className = flag ? "editor navigation" : "editor";
  },

  getNavigationMode: function () {
    return this.navigationMode;
  },

  // ---------------------------------------------------------------------------------------------
  // Model point to DOM position and back

  // The DOM position of a model point: the top-level component that holds the point's block is
  // found by walking back from it (a table is known by its first Row's key) and maps the point.
  // `caret`: the point is a collapsed selection (on a citation it then stands after the citation).
  pointToNode: function (point, caret) {
    var blocks = this.state.blocks;
    var keys = [];
    for (var b = point.block; b >= 0; b--) {
      var key = blocks.get(b).Key;
      keys.push(key);
      var component = this.refs[String(key)];
      if (component !== undefined) {
        return component.blockForKeys(keys).pointToNode(point, caret);
      }
    }
    return { node: this.getElement(), offset: 0 };
  },

  blockIndexOf: function (div, attribute) {
    var index = this.mapping[div.getAttribute(attribute || "data-key")];
    assert(index !== undefined, "ERR???");
    return index;
  },

  // The model point of a DOM position: {block, span, offset}, where span is -1 on the Start span
  // and not a number on the Prefix span.
  nodeToPoint: function (node, offset) {
    if (node.nodeType === TEXT_NODE) {
      var span = node.parentNode;
      var block = this.blockIndexOf(span.parentNode);
      var modelOffset;
      if (span.className === "Citation" || offset <= 0) {
        modelOffset = 0;
      } else if (offset >= node.length) {
        modelOffset = Math.max(node.length - 2, 0);
      } else {
        modelOffset = offset - 1;
      }
      return Point(block, spanIndexOf(span), modelOffset);
    }
    assert(node.nodeType === ELEMENT_NODE, "ERR117");
    if (node.tagName === "SPAN") {
      return Point(this.blockIndexOf(node.parentNode), spanIndexOf(node), 0);
    }
    assert(node.tagName === "DIV", "ERR117");
    var div = node;
    if (div.hasAttribute("data-gap")) {
      return Point(this.blockIndexOf(div, "data-gap"), 0, 0);
    }
    if (!div.hasAttribute("data-key")) {
      var children = div.childNodes;
      div = children[Math.min(offset, children.length - 1)];
      while (div && !(div.nodeType === ELEMENT_NODE && (div.hasAttribute("data-key") || div.hasAttribute("data-gap")))) {
        div = div.firstChild;
      }
      assert(div, "ERR117");
      if (div.hasAttribute("data-gap")) {
        return Point(this.blockIndexOf(div, "data-gap"), 0, 0);
      }
    }
    return Point(this.blockIndexOf(div), 0, 0);
  },

  modelSelectionFromDom: function () {
    var selection = window.getSelection();
    assert(selection.rangeCount !== 0, "ERR118");
    assert(selection.rangeCount === 1, "ERR119");
    return Range(
      this.nodeToPoint(selection.anchorNode, selection.anchorOffset),
      this.nodeToPoint(selection.focusNode, selection.focusOffset)
    );
  },

  // Puts the browser's selection on a model range. Points outside the document are first brought
  // into it, so whatever range is installed, the selection shown is a valid one.
  updateDomSelection: function (range) {
    range = clampRange(this.state.blocks, range);
    this.showRange(range);
    var anchor = this.pointToNode(range.anchor, range.collapsed);
    var focus = this.pointToNode(range.focus, range.collapsed);
    var selection = window.getSelection();
    if (
      selection.rangeCount === 1 &&
      selection.anchorNode === anchor.node &&
      selection.anchorOffset === anchor.offset &&
      selection.focusNode === focus.node &&
      selection.focusOffset === focus.offset
    ) {
      return;
    }
    selection.removeAllRanges();
    var domRange = document.createRange();
    domRange.setStart(anchor.node, anchor.offset);
    selection.addRange(domRange);
    selection.extend(focus.node, focus.offset);
  },

  // The box on the screen of a DOM position: the caret's line at a position in text (both lines
  // at a line's soft end, where the caret may be drawn at the end of one line or the start of the
  // next), the element's box elsewhere (an image).
  positionBox: function (node, offset) {
    if (node.nodeType === TEXT_NODE) {
      var range = document.createRange();
      range.setStart(node, offset);
      range.collapse(true);
      var rects = range.getClientRects();
      if (rects.length > 0) {
        return { top: rects[0].top, bottom: rects[rects.length - 1].bottom };
      }
      node = node.parentNode;
    }
    return node.getBoundingClientRect();
  },

  // The box on the screen of the installed selection's focus.
  focusBox: function () {
    var shown = clampRange(this.state.blocks, this.state.selection);
    var position = this.pointToNode(shown.focus, shown.collapsed);
    return this.positionBox(position.node, position.offset);
  },

  // Scrolls the window by as little as brings the box into view, as the browser scrolls for the
  // caret moves it makes itself; by whole pixels, so that a box a fraction of a pixel outside the
  // view comes in too.
  scrollToShow: function (box) {
    var height = window.innerHeight;
    if (box.top < 0) {
      window.scrollBy(0, Math.floor(box.top));
    } else if (box.bottom > height) {
      window.scrollBy(0, Math.ceil(Math.min(box.bottom - height, box.top)));
    }
  },

  // Scrolls the focus of the installed selection into view. The focus's block is rendered by then,
  // also when it lay in a gap of a long document.
  revealFocus: function () {
    if (this.revealCentered) {
      this.revealSelection();
      return;
    }
    this.scrollToShow(this.focusBox());
  },

  // After a move that the browser makes itself and that scrolls (Page Up, Page Down), the browser's
  // caret is scrolled into view once the move is done and the paragraphs around the new view are
  // rendered: at the next frame, after the scroll events. Rendering them again keeps the view on
  // the same text, but not always the caret, which the browser put at the view's very edge.
  revealAfterBrowserMove: function () {
    var self = this;
    window.requestAnimationFrame(function () {
      if (!self.isMounted()) {
        return;
      }
      var selection = window.getSelection();
      var element = self.getElement();
      if (selection.rangeCount === 1 && element.contains(selection.focusNode)) {
        self.scrollToShow(self.positionBox(selection.focusNode, selection.focusOffset));
      }
    });
  },

  // Scrolls the end of the installed selection into the middle of the view when it is outside it.
  revealSelection: function () {
    var shown = clampRange(this.state.blocks, this.state.selection);
    var position = this.pointToNode(shown.focus, shown.collapsed);
    var element = position.node.nodeType === TEXT_NODE ? position.node.parentNode : position.node;
    var box = element.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) {
      element.scrollIntoView({ block: "center" });
    }
  },

  // Makes the browser's caret a valid text position before typed text arrives.
  prepareSelectionForTextEntry: function () {
    var selection = window.getSelection();
    if (selection.rangeCount === 0) {
      return;
    }
    var range = this.modelSelectionFromDom();
    if ((range.collapsed && range.anchor.span === -1) || this.needsCorrection(selection)) {
      this.updateDomSelection(adjustModelSelection(this.state.blocks, range));
    }
  },

  // ---------------------------------------------------------------------------------------------
  // Selection correction and the active span

  // True when the caret stands outside a span's framing characters, inside a line break or in a
  // citation's text anywhere but at its end, or an end of a selection lies inside a citation's text
  // anywhere but at its start.
  needsCorrection: function (selection) {
    var anchor = selection.anchorNode;
    if (selection.type === "Caret" && anchor.nodeType === TEXT_NODE) {
      var span = anchor.parentNode;
      if (span.className === "Break") {
        return true;
      }
      if (span.className !== "Start" && (selection.anchorOffset === 0 || selection.anchorOffset === anchor.length)) {
        return true;
      }
      if (span.className === "Citation") {
        return selection.anchorOffset !== anchor.length - 1;
      }
    }
    if (isCitationText(anchor) && selection.anchorOffset !== 1) {
      return true;
    }
    return isCitationText(selection.focusNode) && selection.focusOffset !== 1;
  },

  // Corrects the browser's selection at once, as its report of a change (selectionchange) does later.
  // Keys that come one right after another while the page is busy (as the window appears) are handled
  // before that report: each then starts from a valid place, as it would have later.
  correctSelection: function () {
    var selection = window.getSelection();
    if (!this.updating && selection.rangeCount > 0 && this.needsCorrection(selection)) {
      this.selectionDidChange();
    }
  },

  selectionDidChange: function () {
    var selection = window.getSelection();
    if (this.updating || selection.rangeCount === 0) {
      return;
    }
    if (!this.getElement().contains(selection.anchorNode) || !this.getElement().contains(selection.focusNode)) {
      return;
    }
    // The host hears when the selection spans something again, so it can prepare for a copy.
    var isRange = !selection.isCollapsed;
    if (isRange && !this.selectionWasRange) {
      this.onSelectionMade();
    }
    this.selectionWasRange = isRange;
    this.updateActive(selection);
    if (!this.needsCorrection(selection)) {
      this.lastSelectionCorrection = null;
      return;
    }
    var range = adjustModelSelection(this.state.blocks, this.modelSelectionFromDom());
    if (this.lastSelectionCorrection !== null && Immutable.is(range, this.lastSelectionCorrection)) {
      return;
    }
    this.lastSelectionCorrection = range;
    this.updateDomSelection(range);
    assert(!this.needsCorrection(window.getSelection()));
  },

  updateActive: function (selection) {
    var span = document.getElementById("ActiveSpan");
    if (span !== null) {
      span.removeAttribute("id");
    }
    var block = document.getElementById("ActiveBlock");
    if (block !== null) {
      block.removeAttribute("id");
    }
    var anchor = selection.anchorNode;
    var active = null;
    if (selection.type === "Caret" && anchor.nodeType === TEXT_NODE) {
      active = anchor.parentNode;
    } else if (anchor.nodeType === ELEMENT_NODE && anchor.className === "ImageBorder") {
      active = anchor;
    }
    if (active !== null && active.parentNode !== null) {
      active.id = "ActiveSpan";
      active.parentNode.id = "ActiveBlock";
    }
  },

  // ---------------------------------------------------------------------------------------------
  // Text typed into the page

  takePendingTextChanges: function () {
    if (this.observer !== null) {
      var records = this.observer.takeRecords();
      if (records.length > 0) {
        this.textDidChange(records);
      }
    }
  },

  textDidChange: function (records) {
    for (var i = 0; i < records.length; i++) {
      if (this.insideComposition) {
        this.composedNodes.push(records[i].target);
      } else {
        this.takeText(records[i].target);
      }
    }
  },

  // The new text of the span whose text node the browser changed, handed to the editor as a whole
  // new state with the browser's selection. Nodes that are no longer in the editor (replaced by a
  // render) and nodes outside the spans are ignored, and so is a text the model already holds.
  takeText: function (node) {
    var element = this.getElement();
    if (node.nodeType !== TEXT_NODE || !element.contains(node)) {
      return false;
    }
    var spanElement = node.parentNode;
    var blockDiv = spanElement.parentNode;
    if (spanElement.tagName !== "SPAN" || !blockDiv.hasAttribute("data-key")) {
      return false;
    }
    var b = this.mapping[blockDiv.getAttribute("data-key")];
    var s = spanIndexOf(spanElement);
    var blocks = this.state.blocks;
    if (b === undefined || !(s >= 0 && s < blocks.get(b).Spans.size) || spanElement.className === "Citation") {
      return false;
    }
    var text = node.data;
    if (text.charAt(0) === ZWSP) {
      text = text.slice(1);
    }
    if (text.charAt(text.length - 1) === ZWSP) {
      text = text.slice(0, -1);
    }
    var span = blocks.get(b).Spans.get(s);
    if (span.Text === text) {
      return false;
    }
    blocks = blocks.setIn([b, "Spans", s], span.set("Text", text));
    this.onTextChanged(State(blocks, this.modelSelectionFromDom(), this.state.metadata));
    return true;
  },

  textWillArrive: function () {
    // Chromium raises the text input of a composition's commit before compositionend: that text
    // is read at compositionend, and the input was prepared at compositionstart.
    if (!this.insideComposition) {
      this.onShouldInsertText();
    }
  },

  compositionDidStart: function () {
    this.takePendingTextChanges();
    this.insideComposition = true;
    this.composedNodes = [];
    this.onShouldInsertText();
  },

  // The composed text goes into the model as one change when the composition ends.
  compositionDidEnd: function () {
    if (this.observer !== null) {
      var records = this.observer.takeRecords();
      for (var i = 0; i < records.length; i++) {
        this.composedNodes.push(records[i].target);
      }
    }
    this.insideComposition = false;
    var nodes = this.composedNodes;
    this.composedNodes = [];
    for (var n = 0; n < nodes.length; n++) {
      if (nodes.indexOf(nodes[n]) === n) {
        this.takeText(nodes[n]);
      }
    }
  },
});

// Renders the Document component into a container; answers the mounted component.
export function renderDocument(container) {
  return ReactDOM.render(h(Document), container);
}

// Removes the Document from its container; fails with "ERR120" when the container holds none.
export function destroyDocument(container) {
  assert(ReactDOM.unmountComponentAtNode(container), "ERR120");
}
