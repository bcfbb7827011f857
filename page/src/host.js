// The page's side of its contract with the native host.
//
// The host's injected script defines onChangeDone, onChangeUndone and onNavigation on window before
// the page's own scripts run, and calls page functions by name, encoding each answer. Without a host
// (the page opened on its own, as the browser tests do) the three event functions are recording
// stand-ins: each call appends the function's name to window.hostEvents.
// The host may also define onSelectionMade (the selection became a range: a copy may follow); the
// page calls it only when it is defined and records nothing for it.
//
// The page functions encode their answers themselves (encodeAnswer), so an answer read inside the
// page, by a test or by the key dispatcher, is the text that native code receives.

export var HostEventNames = ["onChangeDone", "onChangeUndone", "onNavigation"];

// Defines a recording stand-in for each event function the host has not defined; keeps the host's.
export function installHostEvents(win) {
  for (var i = 0; i < HostEventNames.length; i++) {
    var name = HostEventNames[i];
    if (typeof win[name] !== "function") {
      if (!win.hostEvents) {
        win.hostEvents = [];
      }
      win[name] = recorder(win, name);
    }
  }
}

function recorder(win, name) {
  return function () {
    win.hostEvents.push(name);
  };
}

// The answer text of a page function: a string unchanged, a boolean as "true" or "false", a whole
// number within the signed 32-bit range in decimal, and "" for anything else (undefined, null,
// fractions, -0, objects, arrays).
export function encodeAnswer(value) {
  if (typeof value === "string") {
    return value;
  }
  if (typeof value === "boolean") {
    return value ? "true" : "false";
  }
  if (typeof value === "number" && (value | 0) === value && (value !== 0 || 1 / value > 0)) {
    return String(value);
  }
  return "";
}
