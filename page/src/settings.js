// The page's two editing switches, set by the native frame from its settings.

var values = { autoformatting: true, smartquotes: false };
var hasOwn = Object.prototype.hasOwnProperty;

export var PageSettings = {
  get: function (name) {
    return hasOwn.call(values, name) ? values[name] : undefined;
  },
  set: function (name, value) {
    values[name] = value;
  },
};
