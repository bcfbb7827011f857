// TeX source as TeX reads it, shared by the converters.

var CONTROL_WORD_END = /\\[A-Za-z]+$/;

// A formula's lines joined onto one line so that TeX reads the same formula. A line end reads as a
// blank, so a line without a comment joins the next with a blank. A "%" that no backslash escapes
// starts a comment, which takes the rest of its line, the line end and the next line's leading
// blanks away: the comment is dropped, and the lines join directly, with a blank only where a
// control word would otherwise run into the next line's letters. The last line is left as it is.
export function texOnOneLine(text) {
  var lines = String(text).split("\n");
  var result = "";
  var current = lines[0];
  for (var i = 1; i < lines.length; i++) {
    var comment = commentStart(current);
    if (comment < 0) {
      result += current + " ";
      current = lines[i];
      continue;
    }
    result += current.substring(0, comment);
    current = lines[i].replace(/^[ \t]+/, "");
    if (CONTROL_WORD_END.test(result) && /^[A-Za-z]/.test(current)) {
      result += " ";
    }
  }
  return result + current;
}

// The index of the "%" that starts a comment in one line of TeX, or -1: a backslash takes the
// character after it along ("\%" is a percent sign).
function commentStart(line) {
  for (var i = 0; i < line.length; i++) {
    var c = line.charAt(i);
    if (c === "\\") {
      i++;
    } else if (c === "%") {
      return i;
    }
  }
  return -1;
}
