// The page end of the bridge between the native program and the editor page. It is injected into the
// main frame at document creation, after qwebchannel.js, so it runs before any script of the page.
//
// Native to page: the published object "bridge" emits execute(id, name, args); the function `name` of
// the page's global object is called with the string arguments exactly as given (none, one or two)
// and exactly one answer goes back: result(id, text), or exception(id, message) when it threw.
// Page to native: onChangeDone, onChangeUndone, onNavigation and onSelectionMade are defined here,
// before the page's own scripts run; they take no arguments and return undefined. Events raised before the channel is
// up are kept and sent, in order, once it is.
// "initialized" is reported once the channel is up and the page's own scripts have run.
// The host injects it at document creation and, when a new renderer missed that injection, runs it once
// more after the load; it installs itself only once per document.
(function () {
  "use strict";
  // Once per document: the host runs this script again on a page that finished loading without it.
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "orvelBridge")) return;
  // The browser's own page for a load that failed is no editor page: it never reports "initialized".
  if (window.location.protocol === "chrome-error:") return;
  Object.defineProperty(window, "orvelBridge", { value: true });

  var bridge = null;
  var waiting = [];

  function raise(slot) {
    if (bridge) bridge[slot]();
    else waiting.push(slot);
  }
  window.onChangeDone = function () { raise("changeDone"); };
  window.onChangeUndone = function () { raise("changeUndone"); };
  window.onNavigation = function () { raise("navigation"); };
  window.onSelectionMade = function () { raise("selectionMade"); };

  // A string unchanged, a boolean as "true"/"false", a 32-bit integer in decimal, anything else "".
  function encode(value) {
    switch (typeof value) {
      case "string":
        return value;
      case "boolean":
        return value ? "true" : "false";
      case "number":
        if ((value | 0) === value && (value !== 0 || 1 / value > 0)) return String(value);
        return "";
      default:
        return "";
    }
  }

  function serve(id, name, args) {
    var answer;
    try {
      var fn = window[name];
      if (typeof fn !== "function") {
        bridge.result(id, "");
        return;
      }
      answer = encode(fn.apply(window, args));
    } catch (e) {
      var message = "";
      try { message = String(e && e.message !== undefined ? e.message : e); } catch (ignored) {}
      bridge.exception(id, message);
      return;
    }
    bridge.result(id, answer);
  }

  var channelUp = false;
  var scriptsRun = false;
  function reportInitialized() {
    if (channelUp && scriptsRun) bridge.initialized();
  }

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.bridge;
    bridge.execute.connect(serve);
    var early = waiting;
    waiting = [];
    for (var i = 0; i < early.length; i++) bridge[early[i]]();
    channelUp = true;
    reportInitialized();
  });

  function onScriptsRun() {
    scriptsRun = true;
    reportInitialized();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", onScriptsRun);
  else onScriptsRun();
})();
