// The failure mode shared by the editor page and the converter scripts: a failed check throws an
// Error whose message is its code ("ERR049" ...), or an Error without a message when none is given.
export function assert(condition, code) {
  if (!condition) {
    throw code === undefined ? new Error() : new Error(code);
  }
}

export default assert;
