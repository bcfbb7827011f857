// Word wrap by display width. A text is cut into hard lines at every line feed and each hard line
// into words at every blank (two blanks give an empty word). Words are laid into lines greedily:
// a line takes words while its display width (the words and one blank between each two) fits the
// room, the first line of each hard line having its own room; a word longer than the room stands
// alone; every line loses its leading and trailing blanks, and a hard line of nothing but blanks
// gives no line. Widths are terminal columns as wcwidth gives them (2 for wide East Asian
// characters, 0 for combining and control characters).
//
// A word for which keepWithPrevious(word) is true is joined, with the blanks before it, to the word
// before it, so that no line begins with it.
//
// These scripts also run in Duktape, where each bytecode step and each regular-expression scan is
// slow: lines are therefore laid out with string searches over break positions, and widths come
// from the few characters that are not printable ASCII, rather than word by word.
import wcwidth from "wcwidth";

var PRINTABLE_ASCII = /^[ -~]*$/;
var NOT_PRINTABLE_ASCII = /[^ -~]/g;

// The widths wcwidth gave, by character: texts repeat their characters.
var knownWidths = Object.create(null);

// The width of one character (a UTF-16 code unit; in Duktape a character beyond the BMP is one
// character), as wcwidth gives it; the common ranges without combining characters are answered
// here, and wcwidth is asked once per character, since each call into it is slow in Duktape.
function unitWidth(code, character) {
  if (code >= 0x20 && code < 0x7f) {
    return 1;
  }
  if (code >= 0xa0 && code < 0x300) {
    return 1;
  }
  if ((code >= 0x4e00 && code <= 0x9fff) || (code >= 0xac00 && code <= 0xd7a3)) {
    return 2;
  }
  var width = knownWidths[character];
  if (width === undefined) {
    width = wcwidth(character);
    knownWidths[character] = width;
  }
  return width;
}

// The display width of a text (printable ASCII, the common case, is one column a character).
export function displayWidth(text) {
  if (PRINTABLE_ASCII.test(text)) {
    return text.length;
  }
  var width = 0;
  for (var i = 0; i < text.length; i++) {
    width += unitWidth(text.charCodeAt(i), text.charAt(i));
  }
  return width;
}

// A hard line with what its width needs: the positions of its characters that are not printable
// ASCII and their widths (null when there are none).
function measure(line) {
  var model = { line: line, positions: null, widths: null, next: 0 };
  NOT_PRINTABLE_ASCII.lastIndex = 0;
  var match = NOT_PRINTABLE_ASCII.exec(line);
  if (match !== null) {
    model.positions = [];
    model.widths = [];
    do {
      model.positions.push(match.index);
      model.widths.push(unitWidth(match[0].charCodeAt(0), match[0]));
      match = NOT_PRINTABLE_ASCII.exec(line);
    } while (match !== null);
  }
  return model;
}

// The width of line[start, end). Starts only move forward, so the search through the wide and
// narrow characters resumes where it stopped.
function widthOf(model, start, end) {
  var width = end - start;
  var positions = model.positions;
  if (positions !== null) {
    var k = model.next;
    while (k < positions.length && positions[k] < start) {
      k++;
    }
    model.next = k;
    for (; k < positions.length && positions[k] < end; k++) {
      width += model.widths[k] - 1;
    }
  }
  return width;
}

// The greatest end such that line[start, end) is at most room columns wide (starts only move
// forward, as for widthOf).
function fitEnd(model, start, room) {
  var length = model.line.length;
  var positions = model.positions;
  if (positions === null) {
    return Math.min(length, start + room);
  }
  var k = model.next;
  while (k < positions.length && positions[k] < start) {
    k++;
  }
  model.next = k;
  var used = 0;
  var at = start;
  for (; k < positions.length; k++) {
    var run = positions[k] - at;
    if (used + run > room) {
      return at + room - used;
    }
    used += run;
    if (used + model.widths[k] > room) {
      return positions[k];
    }
    used += model.widths[k];
    at = positions[k] + 1;
  }
  return Math.min(length, at + room - used);
}

// Whether the blank at index i ends a word: not when the word after its run of blanks is kept
// with the word before (the caller knows that a word comes before the run).
function isBreak(line, i, keepWithPrevious) {
  if (!keepWithPrevious) {
    return true;
  }
  var start = i;
  while (line.charAt(start) === " ") {
    start++;
  }
  if (start === line.length) {
    return true;
  }
  var end = line.indexOf(" ", start);
  return !keepWithPrevious(line.substring(start, end < 0 ? line.length : end));
}

// The end of line[start, end) without its trailing blanks.
function trimmedEnd(line, start, end) {
  while (end > start && line.charAt(end - 1) === " ") {
    end--;
  }
  return end;
}

// One hard line: each line runs from the start of a word to the last word end that fits, or to
// the end of its first word when none does.
function wrapLine(line, firstRoom, contRoom, keepWithPrevious) {
  var model = measure(line);
  var lines = [];
  var length = line.length;
  var start = 0;
  for (;;) {
    while (start < length && line.charAt(start) === " ") {
      start++;
    }
    if (start >= length) {
      return lines;
    }
    var limit = fitEnd(model, start, lines.length === 0 ? firstRoom : contRoom);
    var end;
    if (limit >= length) {
      end = length;
    } else {
      end = line.lastIndexOf(" ", limit);
      while (end > start && !isBreak(line, end, keepWithPrevious)) {
        end = line.lastIndexOf(" ", end - 1);
      }
      if (end <= start) {
        end = line.indexOf(" ", start);
        while (end >= 0 && !isBreak(line, end, keepWithPrevious)) {
          end = line.indexOf(" ", end + 1);
        }
        if (end < 0) {
          end = length;
        }
      }
    }
    lines.push(line.substring(start, trimmedEnd(line, start, end)));
    start = end + 1;
  }
}

// Wraps a whole text: one array of lines per hard line (an empty array for a hard line that is
// empty or blank).
export function wrapText(text, firstRoom, contRoom, keepWithPrevious) {
  // A text of one line that fits the first line's room (sure when each character could take two
  // columns, otherwise when it is printable ASCII) is that line without the blanks at its ends.
  if (text.indexOf("\n") < 0 && (text.length * 2 <= firstRoom || (text.length <= firstRoom && PRINTABLE_ASCII.test(text)))) {
    var start = 0;
    while (text.charAt(start) === " ") {
      start++;
    }
    var end = text.length;
    while (end > start && text.charAt(end - 1) === " ") {
      end--;
    }
    return start === end ? [[]] : [[text.substring(start, end)]];
  }
  var hardLines = text.split("\n");
  var result = [];
  for (var i = 0; i < hardLines.length; i++) {
    result.push(wrapLine(hardLines[i], firstRoom, contRoom, keepWithPrevious));
  }
  return result;
}

// The display width of the widest word of a text.
export function widestWord(text, keepWithPrevious) {
  var hardLines = text.split("\n");
  var widest = 0;
  for (var i = 0; i < hardLines.length; i++) {
    var line = hardLines[i];
    var model = measure(line);
    var firstWord = 0;
    while (firstWord < line.length && line.charAt(firstWord) === " ") {
      firstWord++;
    }
    var start = 0;
    for (var blank = line.indexOf(" "); blank >= 0; blank = line.indexOf(" ", blank + 1)) {
      if (blank < firstWord || isBreak(line, blank, keepWithPrevious)) {
        widest = Math.max(widest, widthOf(model, start, blank));
        start = blank + 1;
      }
    }
    widest = Math.max(widest, widthOf(model, start, line.length));
  }
  return widest;
}
