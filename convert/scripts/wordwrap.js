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

// Column widths as Pandoc's reader measures them where columns carry meaning: it cuts each line of
// a grid table at the columns of the table's rule, counting each character (code point) 0, 1 or 2
// columns by a table of its own that differs from wcwidth (emoji and many symbols take 2, most
// combining marks 1, a character beyond the BMP one unless the table says 2). Triples of first,
// last and width for the characters that are not 1 column wide, in order, as Pandoc 2.17 reads.
var READER_WIDTHS = [
  0x300, 0x36f, 0, 0x1100, 0x115f, 2, 0x11a3, 0x11a7, 2, 0x11fa, 0x11ff, 2, 0x1ab0, 0x1aff, 0,
  0x1dc0, 0x1dff, 0, 0x200b, 0x200f, 0, 0x20d0, 0x20ff, 0, 0x231a, 0x2327, 2, 0x2329, 0x232a, 2,
  0x23e9, 0x23ec, 2, 0x23f0, 0x23f0, 2, 0x23f3, 0x23f7, 2, 0x25fd, 0x25ff, 2, 0x2614, 0x2617, 2,
  0x2648, 0x265e, 2, 0x267f, 0x2691, 2, 0x2693, 0x2693, 2, 0x26a1, 0x26a6, 2, 0x26aa, 0x26af, 2,
  0x26bd, 0x26c7, 2, 0x26ce, 0x26ce, 2, 0x26d4, 0x26e8, 2, 0x26ea, 0x26ef, 2, 0x26f2, 0x26f3, 2,
  0x26f5, 0x26f6, 2, 0x26fa, 0x2701, 2, 0x2705, 0x2707, 2, 0x270a, 0x270b, 2, 0x2728, 0x2732, 2,
  0x274c, 0x2762, 2, 0x2795, 0x27a0, 2, 0x27b0, 0x2933, 2, 0x2b1b, 0x303e, 2, 0x3041, 0x3247, 2,
  0x3250, 0x4dbf, 2, 0x4e00, 0xa4cf, 2, 0xa960, 0xa97f, 2, 0xac00, 0xd7ff, 2, 0xf900, 0xfaff, 2,
  0xfe10, 0xfe1f, 2, 0xfe20, 0xfe2f, 0, 0xfe30, 0xfe6f, 2, 0xff01, 0xff60, 2, 0x1b000, 0x1cfff, 2,
  0x1f004, 0x1f16f, 2, 0x1f18e, 0x1f1e5, 2, 0x1f200, 0x1f320, 2, 0x1f32d, 0x1f335, 2,
  0x1f337, 0x1f37c, 2, 0x1f37e, 0x1f395, 2, 0x1f3a0, 0x1f3ca, 2, 0x1f3cf, 0x1f3d3, 2,
  0x1f3e0, 0x1f3f2, 2, 0x1f3f4, 0x1f3f4, 2, 0x1f3f8, 0x1f43e, 2, 0x1f440, 0x1f440, 2,
  0x1f442, 0x1f4fc, 2, 0x1f4ff, 0x1f548, 2, 0x1f54b, 0x1f56e, 2, 0x1f57a, 0x1f586, 2,
  0x1f595, 0x1f5a4, 2, 0x1f5fb, 0x1f6ca, 2, 0x1f6cc, 0x1f6cc, 2, 0x1f6d0, 0x1f6df, 2,
  0x1f6eb, 0x1f6ef, 2, 0x1f6f4, 0x3fffc, 2
];

var knownReaderWidths = Object.create(null);

function codePointReaderWidth(code) {
  if (code < 0x300) {
    return 1;
  }
  var width = knownReaderWidths[code];
  if (width === undefined) {
    width = 1;
    var low = 0;
    var high = READER_WIDTHS.length / 3 - 1;
    while (low <= high) {
      var middle = (low + high) >> 1;
      if (code < READER_WIDTHS[middle * 3]) {
        high = middle - 1;
      } else if (code > READER_WIDTHS[middle * 3 + 1]) {
        low = middle + 1;
      } else {
        width = READER_WIDTHS[middle * 3 + 2];
        break;
      }
    }
    knownReaderWidths[code] = width;
  }
  return width;
}

// The reader's width of the character at index i: a surrogate pair (in node) counts on its first
// half; in Duktape a character beyond the BMP is one character whose code is above 0xFFFF.
function readerUnitWidth(text, i) {
  var code = text.charCodeAt(i);
  if (code >= 0xd800 && code <= 0xdfff) {
    if (code >= 0xdc00) {
      var before = i > 0 ? text.charCodeAt(i - 1) : 0;
      return before >= 0xd800 && before <= 0xdbff ? 0 : 1;
    }
    var after = text.charCodeAt(i + 1);
    if (after >= 0xdc00 && after <= 0xdfff) {
      code = 0x10000 + (code - 0xd800) * 0x400 + (after - 0xdc00);
    }
  }
  return codePointReaderWidth(code);
}

// The width of a text as Pandoc's reader counts the columns of a grid table.
export function readerWidth(text) {
  if (PRINTABLE_ASCII.test(text)) {
    return text.length;
  }
  var width = 0;
  for (var i = 0; i < text.length; i++) {
    width += readerUnitWidth(text, i);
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
function measure(line, byReader) {
  var model = { line: line, positions: null, widths: null, next: 0 };
  NOT_PRINTABLE_ASCII.lastIndex = 0;
  var match = NOT_PRINTABLE_ASCII.exec(line);
  if (match !== null) {
    model.positions = [];
    model.widths = [];
    do {
      model.positions.push(match.index);
      model.widths.push(byReader ? readerUnitWidth(line, match.index) : unitWidth(match[0].charCodeAt(0), match[0]));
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
function wrapLine(line, firstRoom, contRoom, keepWithPrevious, byReader) {
  var model = measure(line, byReader);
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
// empty or blank). With byReader, widths are those of readerWidth.
export function wrapText(text, firstRoom, contRoom, keepWithPrevious, byReader) {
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
    result.push(wrapLine(hardLines[i], firstRoom, contRoom, keepWithPrevious, byReader));
  }
  return result;
}

// The display width of the widest word of a text (with byReader, its readerWidth).
export function widestWord(text, keepWithPrevious, byReader) {
  var hardLines = text.split("\n");
  var widest = 0;
  for (var i = 0; i < hardLines.length; i++) {
    var line = hardLines[i];
    var model = measure(line, byReader);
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
