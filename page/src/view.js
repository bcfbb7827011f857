// Page functions of the page's frame: zoom, theme, base URL, scrolling and search.
import { assert, Point, Range } from "./model.js";
import { renderCitation } from "./counts.js";
import { runCommand } from "./editor.js";

function scrollingElement() {
  return document.scrollingElement || document.documentElement;
}

// The remembered start of a search (a model range), set by prepareSearch.
var searchStart = null;

// Letter case ignored, position for position: a character whose lower case is longer than itself
// stays as it is, so offsets in the folded text are offsets in the text.
function fold(text) {
  var lower = text.toLowerCase();
  if (lower.length === text.length) {
    return lower;
  }
  var out = [];
  for (var i = 0; i < text.length; i++) {
    var c = text.charAt(i).toLowerCase();
    out.push(c.length === 1 ? c : text.charAt(i));
  }
  return out.join("");
}

// The text a block shows, as find-in-page sees it: the spans' texts in order, a citation's display
// text in place of its key, and no text for the address of a link, which the page hides. Each
// segment is {span, start, end, citation} in that text.
function shownText(block) {
  var parts = [];
  var segments = [];
  var length = 0;
  var previous = null;
  block.Spans.forEach(function (span, index) {
    var text;
    if (span.Type === "Url" && previous === "LinkText") {
      text = "";
    } else if (span.Type === "Citation") {
      text = renderCitation(span.Text, span.Attributes);
    } else {
      text = span.Text;
    }
    previous = span.Type;
    parts.push(text);
    segments.push({ span: index, start: length, end: length + text.length, citation: span.Type === "Citation" });
    length += text.length;
  });
  return { text: parts.join(""), segments: segments };
}

// The position in a block's shown text of a point of that block.
function shownOffset(shown, point) {
  var segment = shown.segments[point.span];
  if (segment === undefined) {
    return point.span < 0 ? 0 : shown.text.length;
  }
  return segment.citation ? segment.start : Math.min(segment.start + point.offset, segment.end);
}

// The model point of a position in a block's shown text: the start of a match lies in the span
// that goes on after it, the end of a match in the span that it ends or runs into. A citation is
// selected whole.
function shownPoint(block, blockIndex, shown, position, isEnd) {
  var segments = shown.segments;
  for (var i = 0; i < segments.length; i++) {
    var segment = segments[i];
    var inside = isEnd ? position > segment.start && position <= segment.end : position >= segment.start && position < segment.end;
    if (inside) {
      if (!segment.citation) {
        return Point(blockIndex, segment.span, position - segment.start);
      }
      if (isEnd && segment.span + 1 < segments.length) {
        return Point(blockIndex, segment.span + 1, 0);
      }
      return Point(blockIndex, segment.span, isEnd ? block.Spans.get(segment.span).Text.length : 0);
    }
  }
  return Point(blockIndex, 0, 0);
}

// The next occurrence of the text after the point, letter case ignored, within one block's shown
// text; null when there is none.
function findAfter(blocks, text, from) {
  var needle = fold(text);
  for (var b = from.block; b < blocks.size; b++) {
    var block = blocks.get(b);
    var shown = shownText(block);
    var start = b === from.block ? shownOffset(shown, from) : 0;
    var at = fold(shown.text).indexOf(needle, start);
    if (at >= 0) {
      return Range(shownPoint(block, b, shown, at, false), shownPoint(block, b, shown, at + needle.length, true));
    }
  }
  return null;
}

// Finds the next occurrence of the text after the selection and selects it; when there is none,
// the caret goes to the start of the document and the search runs once more from there (so it
// wraps once), leaving the caret at the start when the text does not occur at all. The search
// reads the model, so text far from the viewport, which the page does not render, is found too.
export function findNextImpl(state, text) {
  text = String(text);
  var documentStart = Range(Point(0, 0, 0));
  var found = text === "" ? null : findAfter(state.blocks, text, state.selection.end);
  if (found === null && text !== "") {
    found = findAfter(state.blocks, text, documentStart.anchor);
  }
  return state.set("selection", found === null ? documentStart : found);
}

// Runs a search command; what it finds is shown in the middle of the view when it was out of view.
function searchAndReveal(editor, run) {
  var doc = editor.doc;
  doc.revealCentered = true;
  try {
    run();
  } finally {
    doc.revealCentered = false;
  }
  doc.revealSelection();
}

function continueSearch(editor, text) {
  searchAndReveal(editor, function () {
    runCommand(editor, findNextImpl, text);
  });
}

export var viewApi = {
  // The body's zoom becomes 100 x factor percent.
  setZoomFactor: function (editor, text) {
    var factor = Number(text);
    if (text !== "" && isFinite(factor) && factor > 0) {
      document.body.style.zoom = String(factor * 100) + "%";
    }
  },
  setThemeCss: function (editor, css) {
    document.getElementById("theme.css").textContent = css === undefined ? "" : String(css);
  },
  // The head's first base element takes the URL; one is added when there is none.
  setBaseUrl: function (editor, url) {
    var head = document.head;
    var base = head.querySelector("base");
    if (base === null) {
      base = document.createElement("base");
      head.appendChild(base);
    }
    base.setAttribute("href", url === undefined ? "" : String(url));
  },
  // The vertical scroll position as a percentage of the scroll height, in the number's shortest
  // decimal form.
  getScrolling: function () {
    var element = scrollingElement();
    var height = element.scrollHeight;
    return height > 0 ? String((100 * element.scrollTop) / height) : "0";
  },
  setScrolling: function (editor, text) {
    var percentage = text === undefined || String(text).trim() === "" ? NaN : Number(text);
    var top = isFinite(percentage) ? (scrollingElement().scrollHeight * percentage) / 100 : 0;
    window.scrollTo(0, top);
  },
  scrollToSelection: function () {
    return true;
  },
  prepareSearch: function (editor) {
    searchStart = editor.getState().selection;
  },
  startSearch: function (editor, text) {
    assert(searchStart !== null);
    var start = Range(searchStart.start);
    searchAndReveal(editor, function () {
      runCommand(editor, function (state) {
        return findNextImpl(state.set("selection", start), text);
      });
    });
  },
  continueSearch: continueSearch,
};
