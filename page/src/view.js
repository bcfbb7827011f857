// Page functions of the page's frame: zoom, theme, base URL, scrolling and search.
import { assert, Point, Range } from "./model.js";

function scrollingElement() {
  return document.scrollingElement || document.documentElement;
}

// The remembered start of a search (a model range), set by prepareSearch.
var searchStart = null;

// The browser's find-in-page: letter case ignored, forwards, no wrap. Text the page hides and the
// framing zero-width spaces take no part; what is found becomes the browser's selection.
function findNext(text) {
  return window.find(String(text), false, false, false, false, false, false);
}

function continueSearch(editor, text) {
  if (!findNext(text)) {
    editor.doc.updateDomSelection(Range(Point(0, 0, 0)));
    findNext(text);
  }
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
    editor.doc.updateDomSelection(Range(searchStart.start));
    continueSearch(editor, text);
  },
  continueSearch: continueSearch,
};
