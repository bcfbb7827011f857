// EditorToMarkdown: an editor JSON document or fragment written as Markdown in Pandoc's dialect.
// This is the file format of saved documents (read back with Pandoc's "markdown-smart" reader), so
// everything here aims at one thing: what is written reads back as the same text and structure.
//
// The result is the written blocks separated by one empty line, ending with a single line feed
// (empty for an empty document). Options (JSON text; a key present replaces the default):
//   wrap (true)             fill paragraphs, list items, definitions, quotes and notes to 80 columns
//   escape (true)           escape Markdown's special characters in text
//   atx (false)             "#" marks for every heading (else levels 1 and 2 are underlined)
//   referenceLinks (false)  numbered reference links, defined after their block
//   pipetables (true)       pipe tables with the first row as header (else grid tables)
//   backticks (false)       fence code with backticks (else with a line of tildes)
//   mathSingleDollar (false) inline math between "$" (else "$$")
import assert from "./assert.js";
import yaml from "js-yaml";
import { displayWidth, readerWidth, wrapText, widestWord } from "./wordwrap.js";
import { isMetaText, setEntry, shownPairs, shownText, shownValues } from "./pandocTree.js";
import { texOnOneLine } from "./tex.js";

var NBSP = "\u00a0";
var RLM = "\u200f";
// Stands for a blank that no line may break at (inside code, math and raw TeX) until the lines are
// made: a private-use character that the document does not hold (chosen for each document).
var KEEP = "\ue000";
// Stands for a line end inside raw TeX (another such character): the line goes on behind the
// block's indent, with no mark of a line break. Where a block is one line (headings, terms, table
// cells) it becomes a blank.
var LINE = "\ue001";
var WIDTH = 80;
var GRID_CELL_WIDTH = 40;

var isArray = Array.isArray;

function isObject(value) {
  return value !== null && typeof value === "object" && !isArray(value);
}

function hasOwn(object, key) {
  return Object.prototype.hasOwnProperty.call(object, key);
}

// Repeated texts are kept: the same indents, fences, underlines and cell paddings come back block
// after block, and building one (a join of a new sparse array) is slow in Duktape.
var repeated = {};

function repeat(text, count) {
  if (count <= 0) {
    return "";
  }
  var key = count + ":" + text;
  var result = repeated[key];
  if (result === undefined) {
    result = new Array(count + 1).join(text);
    repeated[key] = result;
  }
  return result;
}

function indent(level) {
  return repeat("    ", level);
}

// ---------------------------------------------------------------------------------------------
// Reading the document

function readOptions(text) {
  var options = {
    wrap: true,
    escape: true,
    atx: false,
    referenceLinks: false,
    pipetables: true,
    backticks: false,
    mathSingleDollar: false,
  };
  var given = JSON.parse(text === undefined ? "{}" : text);
  if (isObject(given)) {
    for (var key in given) {
      if (hasOwn(given, key)) {
        options[key] = given[key];
      }
    }
  }
  return options;
}

function readLevel(value) {
  return typeof value === "number" && isFinite(value) ? Math.floor(value) : 0;
}

// A block as the writer works on it: kind, level, direction, code classes and spans.
function readBlock(element) {
  assert(isArray(element) && element.length >= 2 && isObject(element[1]));
  var attributes = element[1];
  var spans = element.slice(2);
  for (var i = 0; i < spans.length; i++) {
    var span = spans[i];
    if (!(isArray(span) && span.length >= 2 && span.length <= 3 && typeof span[1] === "string")) {
      assert(false);
    }
  }
  return {
    kind: element[0],
    level: readLevel(attributes.level),
    rtl: attributes.direction === "rtl",
    classes: isArray(attributes.classes) ? attributes.classes : null,
    spans: spans,
    caption: null,
  };
}

function makeBlock(kind, level, spans) {
  return { kind: kind, level: level, rtl: false, classes: null, spans: spans, caption: null };
}

// ---------------------------------------------------------------------------------------------
// Escaping

var ORDERED_MARKER = /^(\d+|[A-Za-z]|[ivxlcdm]+|[IVXLCDM]+)([.)])(?=\t|$)/;
var PAREN_MARKER = /^\((\d+|[A-Za-z]|[ivxlcdm]+|[IVXLCDM]+)\)(?=\t|$)/;
var MARKER_WORD = /^(?:[*+]|-+|=+|:+|(?:\d+|[A-Za-z]|[ivxlcdm]+|[IVXLCDM]+)[.)]|\((?:\d+|[A-Za-z]|[ivxlcdm]+|[IVXLCDM]+)\))(?:\t|$)/;
// An example list's marker: "(@)", "@." or "@)", with a label of letters, digits, "_" and "-" or
// none. Text has its "@" escaped, so only a citation written "@key" can make one. It opens a list
// at the start of a block, and at any line start inside a list item.
var EXAMPLE_MARKER = /^(\(@[A-Za-z0-9_\-\u00c0-\uffff]*\)|@[A-Za-z0-9_\-\u00c0-\uffff]*[.)])(?=\t|$)/;
var MARKER_ENDS = ".)*+-=:";
// A note or link reference followed by a colon: at the start of a paragraph, a definition.
var DEFINITION_START = /^\[[^\]]*\]:/;

// A word that must never begin a line: at a line start it would open a list, a definition, a
// setext underline or a rule. Wrapping keeps such a word on the line of the word before it.
function keepWithPrevious(word) {
  return (MARKER_ENDS.indexOf(word.charAt(word.length - 1)) >= 0 || word.indexOf("\t") >= 0) && MARKER_WORD.test(word);
}

// The same inside a list item, where an example list's marker also opens a list.
function keepWithPreviousInItem(word) {
  return keepWithPrevious(word) || (word.indexOf("@") >= 0 && EXAMPLE_MARKER.test(word));
}

// The characters that get a backslash, in the order they are escaped, and their escaped forms.
var ESCAPED = ["\\", "*", "`", "$", "@", "~", "#", "&", "^", "<", ">", "|", "[", "]", "_"];
var ANY_ESCAPED = /[\\*`$@~#&^<>|\[\]_]/;
var ESCAPES = [];
for (var e = 0; e < ESCAPED.length; e++) {
  ESCAPES.push("\\" + ESCAPED[e]);
}

// The positions in ESCAPED of the characters that occur in a text. A block's spans are escaped with
// the characters found in all of them together: most blocks hold none, and each search is a call,
// which is slow in Duktape.
function specialsIn(text) {
  var found = [];
  // For a short text one scan for all of them is quicker than a search for each.
  if (text.length <= 24 && !ANY_ESCAPED.test(text)) {
    return found;
  }
  for (var i = 0; i < ESCAPED.length; i++) {
    if (text.indexOf(ESCAPED[i]) >= 0) {
      found.push(i);
    }
  }
  return found;
}

// Backslash escapes for text, in this order: backslashes; "*", backticks, "$", "@", "~", "#";
// the "&" of a character reference; "^", "<", ">", "|" and brackets (unescaped, "[x](y)",
// "![i](p)", "[x]: y" and "[x]{.c}" in plain text would read back as links, images, link
// definitions and spans); underscores that could open or close emphasis. Only the characters of
// specials (from specialsIn, for a text that holds this one) are looked for: a backslash, which
// escaping adds, is the first one escaped.
function escapeText(text, specials) {
  for (var k = 0; k < specials.length; k++) {
    var i = specials[k];
    var c = ESCAPED[i];
    if (text.indexOf(c) < 0) {
      continue;
    }
    if (c === "&") {
      text = text.replace(/&(\S+;)/g, "\\&$1");
    } else if (c === "_") {
      text = text.replace(/_/g, escapeUnderscore);
    } else {
      // Split and join: regular expressions that scan every position are slow in Duktape.
      text = text.split(c).join(ESCAPES[i]);
    }
  }
  return text;
}

// An underscore is escaped unless it stands inside a word (between a letter or digit and a
// character that is not a blank), where Pandoc never reads it as emphasis.
function escapeUnderscore(underscore, offset, text) {
  var before = offset > 0 ? text.charAt(offset - 1) : "";
  var after = text.charAt(offset + 1);
  return /[A-Za-z0-9]/.test(before) && after !== "" && after !== " " ? "_" : "\\_";
}

// Escapes what would make the start of a line (the start of the text, or of a hard line after a
// line break) read as something else: leading blanks (lost, or a code block) become character
// references; a leading list marker, definition marker, underline, title-block mark, table
// caption mark or the colon after a reference gets a backslash.
function escapeLineStart(line, isFirst) {
  var first = line.charAt(0);
  if (first === " " || first === "\t") {
    var count = 0;
    var references = [];
    for (; line.charAt(count) === " " || line.charAt(count) === "\t"; count++) {
      references.push(line.charAt(count) === " " ? "&#32;" : "&#9;");
    }
    return references.join("") + line.substring(count);
  }
  if (first === "-" || first === "+" || first === ":" || first === "=" || (isFirst && first === "%")) {
    return "\\" + line;
  }
  if (isFirst && line.substring(0, 6) === "Table:") {
    return "Table\\" + line.substring(5);
  }
  var definition = first === "[" ? DEFINITION_START.exec(line) : null;
  if (definition) {
    // The colon after a reference comes from text: escaped, it opens no definition.
    var colon = definition[0].length - 1;
    return line.substring(0, colon) + "\\" + line.substring(colon);
  }
  var blank = line.indexOf(" ");
  var word = blank < 0 ? line : line.substring(0, blank);
  if (!keepWithPreviousInItem(word)) {
    return line;
  }
  var marker = ORDERED_MARKER.exec(word);
  if (marker) {
    return marker[1] + "\\" + line.substring(marker[1].length);
  }
  if (PAREN_MARKER.test(word)) {
    return "\\" + line;
  }
  var example = EXAMPLE_MARKER.exec(word);
  if (example) {
    // "\(@key)", "@key\." and "@key\)" keep the citation and open no list.
    return example[1].charAt(0) === "(" ? "\\" + line : example[1].slice(0, -1) + "\\" + line.substring(example[1].length - 1);
  }
  return line;
}

// ---------------------------------------------------------------------------------------------
// Inline writing

var BLANK = /\s/;
var WEB_ADDRESS = /\b(https?|ftp|file):\/\/[-A-Z0-9+&@#\/%?=~_|!:,.;]*[-A-Z0-9+&@#\/%=~_|]/i;
var EMAIL_ADDRESS = /^[a-z0-9.!#$%&'*+\/=?\^_`{|}~\-]+@[a-z0-9](?:[a-z0-9\-]{0,61}[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9\-]{0,61}[a-z0-9])?)*$/i;

function isAutolink(address) {
  return WEB_ADDRESS.test(address) || EMAIL_ADDRESS.test(address);
}

// The text without white space at its ends (the regular expression runs only when an end is white).
function trimBlanks(text) {
  if (text === "" || !(BLANK.test(text.charAt(0)) || BLANK.test(text.charAt(text.length - 1)))) {
    return text;
  }
  return text.replace(/^\s+|\s+$/g, "");
}

// Pandoc reads a destination's backslash escapes and character references; its percent escapes
// an image's source (held decoded) loses on opening.
var ADDRESS_SPECIAL = /[\\&%]/;
var ESCAPED_BY_BACKSLASH = /\\(?=[!-\/:-@\[-`{-~\s]|$)/g;
var REFERENCE = /&(?=#[0-9]+;|#[xX][0-9A-Fa-f]+;|[A-Za-z][A-Za-z0-9]*;)/g;
// Characters that Pandoc writes as percent escapes in a destination it reads.
var ESCAPED_BY_READING = /[\s<>|"{}\[\]^`]/;
var PERCENT = /%([0-9A-Fa-f]{2})?/g;
// The characters whose escapes decoding keeps as they are.
var RESERVED = ";/?:@&=+$,#";

function decodes(text) {
  try {
    decodeURI(text);
    return true;
  } catch (e) {
    return false;
  }
}

// An escape that decoding keeps stays; any other percent sign is itself escaped, so that the decoded
// source that reopening gives is this one again.
function escapePercent(match, hex) {
  if (hex !== undefined && parseInt(hex, 16) < 0x80 && RESERVED.indexOf(String.fromCharCode(parseInt(hex, 16))) >= 0) {
    return match;
  }
  return "%25" + (hex === undefined ? "" : hex);
}

// An address written so that Pandoc reads back the same one: a backslash that would escape what
// follows it (or the closing parenthesis) is doubled, and an "&" that would start a character
// reference gets a backslash. An image's source, decoded on opening, also gets its percent signs
// escaped, except where it could not be decoded (it then reopens undecoded, as it is).
function protectAddress(address, decoded) {
  if (!ADDRESS_SPECIAL.test(address)) {
    return address;
  }
  var text = address.replace(ESCAPED_BY_BACKSLASH, "\\\\").replace(REFERENCE, "\\&");
  if (decoded && address.indexOf("%") >= 0 && (decodes(address) || ESCAPED_BY_READING.test(address))) {
    text = text.replace(PERCENT, escapePercent);
  }
  return text;
}

// An address as the destination of a link or image (an image's source decoded): as it is when its
// parentheses pair up, else between angle brackets (or, when it holds those, with its parentheses
// escaped), since the first parenthesis that closes none would end the destination. Its runs of
// blanks are kept (keepBlankRuns).
function destination(address, decoded) {
  address = protectAddress(address, decoded === true);
  if (address.indexOf(")") < 0 && address.indexOf("(") < 0) {
    return keepBlankRuns(address);
  }
  var depth = 0;
  for (var i = 0; i < address.length && depth >= 0; i++) {
    var c = address.charAt(i);
    depth += c === "(" ? 1 : c === ")" ? -1 : 0;
  }
  if (depth === 0) {
    return keepBlankRuns(address);
  }
  if (!/[<>\n]/.test(address) && !BLANK_RUN_AT_END.test(address)) {
    return "<" + address + ">";
  }
  return address.replace(/ {2,}/g, encodeBlanks).replace(/[()]/g, "\\$&");
}

// Pandoc reads a run of blanks in a bare address as one blank. An address (protected) that holds
// one goes between angle brackets, which keep it, unless it holds those or ends with the run
// (Pandoc drops blanks at the end there); then the blanks of its runs are written "%20", which
// Pandoc reads as it reads a blank (and opening decodes in an image's source).
var BLANK_RUN_AT_END = / {2,}$/;

function keepBlankRuns(address) {
  if (address.indexOf("  ") < 0) {
    return address;
  }
  return /[<>\n]/.test(address) || BLANK_RUN_AT_END.test(address) ? address.replace(/ {2,}/g, encodeBlanks) : "<" + address + ">";
}

function encodeBlanks(run) {
  return repeat("%20", run.length);
}

// A code span fenced by a run of backticks longer than any run inside it.
function codeSpan(text) {
  if (text.indexOf("`") < 0) {
    return "`" + text + "`";
  }
  var runs = text.match(/`+/g);
  var longest = 0;
  for (var i = 0; i < runs.length; i++) {
    longest = Math.max(longest, runs[i].length);
  }
  var fence = repeat("`", Math.max(2, longest + 1));
  return fence + " " + text + " " + fence;
}

// Emphasis around a text. Blanks at its ends go outside the marks: "* a*" is no emphasis (and
// at the start of a line it is a list item).
function delimit(text, mark) {
  var start = 0;
  var end = text.length;
  while (start < end && text.charAt(start) === " ") {
    start++;
  }
  while (end > start && text.charAt(end - 1) === " ") {
    end--;
  }
  if (start === end) {
    return text;
  }
  return text.substring(0, start) + mark + text.substring(start, end) + mark + text.substring(end);
}

// A letter, digit or "_": what a citation key is made of (letters beyond ASCII roughly: the
// punctuation and symbol blocks are left out).
var KEY_CHARACTER = "[0-9A-Za-z_\u00aa\u00b5\u00ba\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u1fff\u2c00-\u2dff\u3040-\ud7ff\uf900-\ufdff\ufe70-\ufefe\uff10-\uff19\uff21-\uff3a\uff41-\uff5a\uff66-\uffdc]";
// A key written bare after "@": it begins with a letter, digit, "_" or "*" and goes on with those;
// punctuation inside it must be followed by one of them (":" and "/" also by "/"). Pandoc ends a
// bare key at anything else, so a key that is more than this is written in braces.
var BARE_KEY = new RegExp("^[*" + KEY_CHARACTER.slice(1) + "(?:" + KEY_CHARACTER + "|[:.#$%&\\-+?<>~/](?=" +
  KEY_CHARACTER + ")|[:/](?=/))*$");
// Text that a bare key directly before it would take in.
var KEY_GOES_ON = new RegExp("^(?:" + KEY_CHARACTER + "|[:.#$%&\\-+?<>~/]" + KEY_CHARACTER + "|[:/]/)");

// A key as written after "@": bare when Pandoc reads all of it back so, else in braces (when its
// braces pair up, as braces around a key must).
function citationKey(key) {
  return key === "" || BARE_KEY.test(key) || !pairedBraces(key) ? key : "{" + key + "}";
}

function pairedBraces(text) {
  var depth = 0;
  for (var i = 0; i < text.length && depth >= 0; i++) {
    var c = text.charAt(i);
    depth += c === "{" ? 1 : c === "}" ? -1 : 0;
  }
  return depth === 0;
}

function citationGroup(spans) {
  var pieces = [];
  for (var i = 0; i < spans.length; i++) {
    var key = citationKey(spans[i][1]);
    var attributes = isObject(spans[i][2]) ? spans[i][2] : {};
    var prefix = typeof attributes.prefix === "string" ? attributes.prefix : "";
    var suffix = typeof attributes.suffix === "string" ? attributes.suffix : "";
    var p = prefix === "" ? "" : prefix + " ";
    var s = suffix === "" ? "" : suffix.charAt(0) === "," ? suffix : ", " + suffix;
    if (attributes.mode === "AuthorInText") {
      pieces.push("@" + key + (suffix === "" ? "" : " [" + suffix + "]"));
    } else if (attributes.mode === "SuppressAuthor") {
      pieces.push("[" + p + "-@" + key + s + "]");
    } else {
      pieces.push("[" + p + "@" + key + s + "]");
    }
  }
  return pieces.join("").split("][").join("; ");
}

// The index of the first piece after `at` that holds text (pieces.length when none does).
function nextWritten(pieces, at) {
  var next = at + 1;
  while (next < pieces.length && pieces[next] === "") {
    next++;
  }
  return next;
}

// A bracketed citation directly followed by "[", "(" or "{" (a note reference, a link, text) would
// read back as a link, a reference link or a span with the citation inside: an empty comment,
// which reading drops, keeps them apart. A textual citation whose bare key ends the group, directly
// followed by text that a key goes on with (a letter, "." and a letter), gets its key in braces,
// which end it there.
function separateCitation(pieces, at, lastKey) {
  var next;
  if (pieces[at].charAt(pieces[at].length - 1) !== "]") {
    var bare = "@" + lastKey;
    if (pieces[at].slice(-bare.length) === bare && citationKey(lastKey) === lastKey) {
      next = nextWritten(pieces, at);
      if (next < pieces.length && KEY_GOES_ON.test(pieces[next])) {
        pieces[at] = pieces[at].slice(0, -lastKey.length) + "{" + lastKey + "}";
      }
    }
    return;
  }
  next = nextWritten(pieces, at);
  if (next < pieces.length && "[({".indexOf(pieces[next].charAt(0)) >= 0) {
    pieces[at] += unbreakable("<!-- -->");
  }
}

// What follows a TeX command name is read as part of the command when it is a blank ("\\cmd *x*"
// even takes the star), the blanks that mark a line break, a letter or "@", a star, or a bracket or
// brace (an argument: "\\cmd[l](u)" takes "[l]"). After blanks that end the command already, only
// more blanks, a star, a bracket or a brace are taken. A blank directly after the name is written
// as a character reference, which stays text of its own; before anything else an empty comment,
// which reading drops, ends the command.
//
// The commands that Pandoc's reader (2.17) knows to take an argument (or the rest of a group) take
// whatever follows them, a comment or a character reference as well, which would then show as
// text or turn the command into text. Nothing ends them: what follows is written as it is and
// reads back as part of the raw TeX. A first character that is a single token of TeX loses the
// backslash of its escape, which the argument would keep; "$", "#", "&", "~", "^", "_" and "\\"
// keep theirs, since alone they would turn the command into text.
var COMMAND_END = /\\([A-Za-z]+)( *)$/;
var TAKEN_BY_COMMAND = /^[\n*\[{@A-Za-z]/;
var TAKEN_AFTER_BLANK = /^[\n *\[{]/;
var TAKING_COMMANDS = {};
(function (names) {
  for (var i = 0; i < names.length; i++) {
    TAKING_COMMANDS["\\" + names[i]] = true;
  }
})((
  "Ac ac Acf acf Acfp acfp Acl acl Aclp aclp Acp acp Acrfull acrfull Acrlong acrlong Acrshort " +
  "acrshort Acs acs Acsp acsp addbibresource address alert and ang author autocap Autocite " +
  "autocite Autocites autocites begin bf bfseries bibliography bibstring blockcquote " +
  "blockquote caption centerline chapter Cite cite citeal citealp citealt citeauthor citep " +
  "Cites cites citet citetext Citeyear citeyear Citeyearpar citeyearpar closing colorbox date " +
  "DeclareMathOperator DeclareRobustCommand dedication def documentclass edef em emph end " +
  "endinput enquote ensuremath epigraph expandafter extratitle fancybreak Footcite footcite " +
  "Footcites footcites Footcitetext footcitetext Footcitetexts footcitetexts footnote " +
  "foreignblockcquote foreignblockquote foreignlanguage foreignquote framesubtitle frametitle " +
  "frontispiece gdef global Gls gls GLSdesc Glsdesc glsdesc GLSdescplural Glsdescplural " +
  "glsdescplural Glspl glspl graphicspath href hyperlink hyperref hypertarget " +
  "hyphenblockcquote hyphenblockquote hyphenquote ifdim ifstrequal iftoggle includegraphics " +
  "inputminted it itshape let lowercase lowertitleback lstinline lstinputlisting " +
  "MakeLowercase MakeTextLowercase MakeTextUppercase MakeUppercase mintinline mkbibbold " +
  "mkbibbrackets mkbibemph mkbibitalic mkbibparens mkbibquote newcommand newenvironment newif " +
  "newtheorem newtie newtoggle nhttfamily nocite nohyphens nolinkurl num numlist numrange " +
  "opening PackageError paragraph parbox Parencite parencite Parencites parencites part " +
  "passthrough plainbreak plainfancybreak providecommand provideenvironment publishers qty " +
  "qtylist qtyrange renewcommand renewenvironment rm RN Rn rule scshape section " +
  "setdefaultlanguage setmainlanguage SI si signature SIlist SIrange sl slshape Smartcite " +
  "smartcite sout subject subparagraph subsection subsubsection subtitle Supercite supercite " +
  "Supercites supercites texorpdfstring textafrikaans textalbanian textamharic textarabic " +
  "textarmenian textasturian textbasque textbengali textbf textbreton textbulgarian " +
  "textcatalan textcircled Textcite textcite Textcites textcites textcolor textcoptic " +
  "textcroatian textczech textdanish textdivehi textdutch textenglish textesperanto " +
  "textestonian textfarsi textfinnish textfrench textfriulan textgalician textgerman " +
  "textgreek texthebrew texthindi texticelandic textinterlingua textit textitalian " +
  "textjapanese textkannada textkhmer textkorean textlao textlatin textlatvian textlithuanian " +
  "textmalayalam textmarathi textmd textmongolian textnhtt textnko textnormal textoccitan " +
  "textogonekcentered textpiedmontese textpolish textportuguese textrm textromanian " +
  "textromansh textrussian textsanskrit textsc textserbian textsf textsl textslovak " +
  "textslovenian textspanish textsubscript textsuperscript textswedish textsyriac texttamil " +
  "texttelugu textthai texttibetan texttt textturkish textturkmen textukrainian textup " +
  "texturdu textvietnamese textwelsh thanks theoremstyle title titleformat titlehead " +
  "togglefalse toggletrue tt ul uline underline unit uppercase uppertitleback url vadjust " +
  "Verb verb write xdef xspace"
).split(" "));

function endCommand(pieces, at, blankEnded, name) {
  var next = nextWritten(pieces, at);
  if (next === pieces.length) {
    return;
  }
  if (TAKING_COMMANDS["\\" + name] === true) {
    if (pieces[next].charAt(0) === "\\" && "*[]<>|@`".indexOf(pieces[next].charAt(1)) >= 0) {
      pieces[next] = pieces[next].substring(1);
    }
    return;
  }
  if (!blankEnded && pieces[next].charAt(0) === " ") {
    pieces[next] = "&#32;" + pieces[next].substring(1);
  } else if ((blankEnded ? TAKEN_AFTER_BLANK : TAKEN_BY_COMMAND).test(pieces[next])) {
    pieces[at] += "<!--" + KEEP + "-->";
  }
}

// Text in braces that reads as attributes: classes, identifiers, key=value pairs, "-" or "=format".
var ATTRIBUTES = /^\{[ \t]*(?:(?:\.[^\s{}]+|#[^\s{}]+|-|[A-Za-z_][\w.:\-]*=(?:"[^"]*"|'[^']*'|[^\s{}"']*)|=[^\s{}]+)[ \t]*)+\}/;

// Such text directly after a code span or a link would become their attributes: its brace gets a
// backslash.
function escapeAttributes(pieces, at) {
  var next = nextWritten(pieces, at);
  if (next < pieces.length && pieces[next].charAt(0) === "{" && ATTRIBUTES.test(pieces[next])) {
    pieces[next] = "\\" + pieces[next];
  }
}

// The inline text of a list of spans. In table cells a line break is written as "<br>", since a
// cell is one line of its row.
function unescaped(text) {
  return text;
}

// Blanks inside a piece that Pandoc reads verbatim: a line broken there would give it a line
// end and the next line's indent.
function unbreakable(text) {
  return text.indexOf(" ") < 0 ? text : text.split(" ").join(KEEP);
}

function restoreBlanks(text) {
  if (text.indexOf(LINE) >= 0) {
    text = text.split(LINE).join(" ");
  }
  return text.indexOf(KEEP) < 0 ? text : text.split(KEEP).join(" ");
}

// Raw TeX keeps its line ends, which must not read back as line breaks of the text.
function rawTex(text) {
  text = unbreakable(text);
  return text.indexOf("\n") < 0 ? text : text.split("\n").join(LINE);
}

// Whether the spans are one math span and blanks: written as "$$x$$", such a paragraph would read
// back as display math, a formula block.
function isLoneMath(spans) {
  var found = false;
  for (var i = 0; i < spans.length; i++) {
    if (spans[i][0] === "math") {
      if (found) {
        return false;
      }
      found = true;
    } else if (spans[i][0] === "break" || trimBlanks(spans[i][1]) !== "") {
      return false;
    }
  }
  return found;
}

// The bounds of a math span's formula: without the blanks at its ends, which are written outside it
// as text (Pandoc drops them from math between single dollars, and a blank directly inside the
// opening one is no math at all). A blank after a backslash is TeX's control space and stays.
function mathBounds(text) {
  var start = 0;
  var end = text.length;
  while (start < end && (text.charAt(start) === " " || text.charAt(start) === "\t")) {
    start++;
  }
  while (end > start && (text.charAt(end - 1) === " " || text.charAt(end - 1) === "\t")) {
    end--;
  }
  if (end < text.length) {
    var backslashes = 0;
    while (end - backslashes - 1 >= start && text.charAt(end - backslashes - 1) === "\\") {
      backslashes++;
    }
    if (backslashes % 2 === 1) {
      end++;
    }
  }
  return [start, end];
}

// Whether Pandoc reads "$" + math + "$" back as this math (its reading of single dollars): the
// formula must not begin with white space; a backslash takes the character after it along ("\$"
// does not close, "\text" takes a group in braces whole); any other dollar closes it; a blank must
// stand alone, and not before the closing dollar (Pandoc reads a run of blanks, a tab or a line end
// as one blank). The closing dollar must also not be followed by a digit ("$5"), which the caller
// sees to.
function singleDollarsHold(math) {
  if (math === "" || /^\s/.test(math)) {
    return false;
  }
  var i = 0;
  while (i < math.length) {
    var c = math.charAt(i);
    if (c === "$" && i > 0) {
      return false;
    }
    if (c === "\\") {
      if (i + 1 >= math.length) {
        return false;
      }
      var group = math.substring(i + 1, i + 6) === "text{" ? bracedGroupEnd(math, i + 5) : -1;
      i = group >= 0 ? group : i + 2;
    } else if (c === " ") {
      if (i + 1 >= math.length || BLANK.test(math.charAt(i + 1))) {
        return false;
      }
      i++;
    } else if (BLANK.test(c)) {
      return false;
    } else {
      i++;
    }
  }
  return true;
}

// The index after the group in braces that opens at start (a backslash takes the character after
// it along), or -1 when the text ends inside it.
function bracedGroupEnd(text, start) {
  var depth = 0;
  for (var i = start; i < text.length; i++) {
    var c = text.charAt(i);
    if (c === "\\") {
      i++;
    } else if (c === "{") {
      depth++;
    } else if (c === "}" && --depth === 0) {
      return i + 1;
    }
  }
  return -1;
}

// Whether Pandoc reads "$$" + math + "$$" back as this math: the first "$$" after its first
// character closes it, and an empty line would end the paragraph.
function doubleDollarsHold(math) {
  return math !== "" && (math + "$$").indexOf("$$", 1) === math.length && !/\n[ \t]*\n/.test(math);
}

// Math written between dollars, the formula as it is: its line ends stay (a "%" comment in TeX
// ends at the line end), its blanks are kept from line breaking.
function dollars(math, mark) {
  return mark + rawTex(math) + mark;
}

// A run of blanks between two words, which Pandoc reads as one: its blanks after the first as
// character references.
function keepBlankRun(run, offset, text) {
  var before = text.charAt(offset - 1);
  var after = text.charAt(offset + run.length);
  if (offset === 0 || before === "\n" || after === "" || after === "\n") {
    return run;
  }
  return " " + repeat("&#32;", run.length - 1);
}

// The inline text of spans (inCell: a table's cell). With oneLine the text stands on one line (a
// heading, a term, a caption, a pipe table's cell): a formula's lines are joined as TeX reads them.
function writeInline(spans, options, inCell, oneLine) {
  var escape = options.escape ? escapeText : unescaped;
  var specials = null;
  var pieces = [];
  if (options.escape && spans.length === 1) {
    specials = specialsIn(spans[0][1]);
  } else if (options.escape) {
    for (var t = 0; t < spans.length; t++) {
      pieces.push(spans[t][1]);
    }
    specials = specialsIn(pieces.join(""));
    pieces = [];
  }
  var loneMath = isLoneMath(spans);
  var trail = "";
  // The positions in pieces of citation groups, checked against what follows them once all is written.
  var cited = [];
  // The positions in pieces of raw TeX that ends in a command name (and blanks), and whether blanks.
  var commands = [];
  // The positions in pieces of code spans and links, which attributes in braces could follow.
  var attributable = [];
  // The positions in pieces of math between single dollars that ends the piece, with the piece as
  // written between double dollars, for a digit that follows.
  var singles = [];
  for (var i = 0; i < spans.length; i++) {
    var span = spans[i];
    var kind = span[0];
    var text = span[1];
    if (kind === "code" || kind === "url" || kind === "linkref") {
      attributable.push(pieces.length);
    }
    if (kind === "citation") {
      var group = [span];
      while (i + 1 < spans.length && spans[i + 1][0] === "citation") {
        group.push(spans[++i]);
      }
      cited.push([pieces.length, group[group.length - 1][1]]);
      pieces.push(citationGroup(group));
    } else if (kind === "emph") {
      pieces.push(delimit(escape(text, specials), "*"));
    } else if (kind === "strong") {
      pieces.push(delimit(escape(text, specials), "**"));
    } else if (kind === "code") {
      // An empty code span cannot be written: two backticks would read back as text. Pandoc drops
      // the blanks at a code span's ends (one of blanks only reads back empty, and is left out on
      // opening): they are written outside it, as text.
      var code = text.indexOf(" ") < 0 ? text : text.replace(/^ +| +$/g, "");
      var before = code === "" ? text : text.substring(0, text.indexOf(code));
      pieces.push(before + (code === "" ? "" : unbreakable(codeSpan(code))) + text.substring(before.length + code.length));
    } else if (kind === "linktext") {
      // Blanks at the ends of a link's text go outside the link, after its address or reference.
      var core = trimBlanks(text);
      if (core === "") {
        pieces.push("[" + escape(text, specials) + "]");
      } else {
        var lead = text.indexOf(core);
        pieces.push(text.substring(0, lead) + "[" + escape(core, specials) + "]");
        trail = text.substring(lead + core.length);
        var next = spans[i + 1];
        if (next === undefined || (next[0] !== "url" && next[0] !== "linkref")) {
          // Without its address (an empty one, which the editor does not keep), the text in
          // brackets would read back as text: an empty address keeps it a link.
          attributable.push(pieces.length);
          pieces.push("()");
          pieces.push(trail);
          trail = "";
        }
      }
      continue;
    } else if (kind === "linkref") {
      pieces.push("[" + text + "]");
    } else if (kind === "noteref") {
      pieces.push("[^" + text + "]");
    } else if (kind === "inlinenote") {
      pieces.push(text);
    } else if (kind === "math") {
      if (oneLine && text.indexOf("\n") >= 0) {
        text = texOnOneLine(text);
      }
      var bounds = mathBounds(text);
      var math = text.substring(bounds[0], bounds[1]);
      if (math === "") {
        pieces.push(text);
        continue;
      }
      // Single dollars where they are wanted and read back as this math (what follows is checked
      // once all is written), else double ones; single ones where double ones cannot hold it.
      var single = (loneMath || options.mathSingleDollar || !doubleDollarsHold(math)) && singleDollarsHold(math);
      // Alone in its paragraph, math between double dollars would read back as display math, a
      // formula block: an empty comment after it, which reading drops, keeps it inline. Alone in a
      // cell it reads back as the cell's math.
      var doubled = dollars(math, "$$") + (loneMath && !inCell ? "<!-- -->" : "");
      if (single && bounds[1] === text.length) {
        singles.push([pieces.length, text.substring(0, bounds[0]) + doubled, math]);
      }
      pieces.push(text.substring(0, bounds[0]) + (single ? dollars(math, "$") : doubled) + text.substring(bounds[1]));
    } else if (kind === "rawtex") {
      var command = COMMAND_END.exec(text);
      if (command) {
        commands.push([pieces.length, command[2] !== "", command[1]]);
      }
      pieces.push(rawTex(text));
    } else if (kind === "url") {
      if (i > 0 && spans[i - 1][0] === "linktext") {
        pieces.push("(" + destination(text) + ")");
      } else if (isAutolink(text)) {
        pieces.push("<" + text + ">");
      } else {
        pieces.push("[" + escape(text, specials) + "](" + destination(text) + ")");
      }
    } else if (inCell && kind === "break") {
      pieces.push("<br>");
    } else {
      pieces.push(escape(text, specials));
    }
    if (trail !== "") {
      pieces.push(trail);
      trail = "";
    }
  }
  for (var c = 0; c < cited.length; c++) {
    separateCitation(pieces, cited[c][0], cited[c][1]);
  }
  // A digit after the closing dollar would make it none: such math goes between double dollars.
  for (var d = 0; d < singles.length; d++) {
    var after = nextWritten(pieces, singles[d][0]);
    if (after < pieces.length && /^[0-9]/.test(pieces[after]) && doubleDollarsHold(singles[d][2])) {
      pieces[singles[d][0]] = singles[d][1];
    }
  }
  if (options.escape) {
    for (var a = 0; a < attributable.length; a++) {
      escapeAttributes(pieces, attributable[a]);
    }
    for (var r = 0; r < commands.length; r++) {
      endCommand(pieces, commands[r][0], commands[r][1], commands[r][2]);
    }
  }
  var result = pieces.join("");
  if (result === "") {
    return NBSP;
  }
  if (options.escape && result.indexOf("  ") >= 0) {
    result = result.replace(/ {2,}/g, keepBlankRun);
  }
  if (result.charAt(0) === "-" || result.charAt(0) === "+") {
    result = "\\" + result;
  }
  if (options.escape && result.indexOf("\n") < 0) {
    result = escapeLineStart(result, true);
  } else if (options.escape) {
    var lines = result.split("\n");
    for (var k = 0; k < lines.length; k++) {
      lines[k] = escapeLineStart(lines[k], k === 0);
    }
    result = lines.join("\n");
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Filling and block lines
//
// A written block is a list of lines, each [prefix, content, markable]: the prefix is the indent
// and marker, and a right-to-left block gets U+200F between prefix and content of its markable
// lines (before the prefix it would hide the marker or indent from the reader).

function line(prefix, content, markable) {
  return [prefix, content, markable];
}

// Fills a text: the first line behind firstPrefix, the others behind contPrefix. A line break is
// two blanks at the end of the line; a backslash where the line before the break is empty, or
// where the text ends with a break, since Pandoc drops both of those otherwise.
function fill(text, contPrefix, firstPrefix, options) {
  var hardLines;
  if (options.wrap) {
    // Lines behind an indent belong to a list item.
    var keep = contPrefix.charAt(0) === " " ? keepWithPreviousInItem : keepWithPrevious;
    hardLines = wrapText(text, WIDTH - firstPrefix.length, WIDTH - contPrefix.length, options.escape ? keep : null);
  } else {
    // Blanks at a line's end are dropped: Pandoc would drop them on reading (so the saved file would
    // change on the next save), and a line of blanks alone would end the paragraph.
    var pieces = text.split("\n");
    hardLines = [];
    for (var p = 0; p < pieces.length; p++) {
      var piece = pieces[p].replace(/ +$/, "");
      hardLines.push(piece === "" ? [] : [piece]);
    }
  }
  if (hardLines.length === 1 && hardLines[0].length === 1 && hardLines[0][0] !== null && hardLines[0][0].indexOf(LINE) < 0) {
    return [line(firstPrefix, hardLines[0][0], true)];
  }
  var last = hardLines.length - 1;
  if (last > 0 && hardLines[last].length === 0) {
    hardLines.pop();
    last--;
    hardLines[last].push(null);
  }
  var contents = [];
  for (var i = 0; i <= last; i++) {
    var lines = hardLines[i];
    if (lines.length === 0 || lines[0] === null) {
      lines.splice(0, lines.length, "\\");
    } else if (lines[lines.length - 1] === null) {
      lines.pop();
      lines[lines.length - 1] += "\\";
    } else if (i < last) {
      lines[lines.length - 1] += "  ";
    }
    for (var j = 0; j < lines.length; j++) {
      contents.push(lines[j]);
    }
  }
  var result = [];
  for (var k = 0; k < contents.length; k++) {
    var prefix = k === 0 ? firstPrefix : contPrefix;
    if (contents[k].indexOf(LINE) < 0) {
      result.push(line(prefix, contents[k], true));
      continue;
    }
    // A quotation's marker takes one blank after it away from the line; the others would stay in
    // the raw TeX.
    var rawPrefix = contPrefix.replace(/>   $/, "> ");
    var rawLines = contents[k].split(LINE);
    for (var r = 0; r < rawLines.length; r++) {
      result.push(r === 0 ? line(prefix, rawLines[r], true) : line(rawPrefix, rawLines[r], false));
    }
  }
  return result;
}

// The lines of a verbatim block: spans in order, a new line at every line break.
function verbatimLines(spans) {
  var lines = [];
  var current = [];
  for (var i = 0; i < spans.length; i++) {
    if (spans[i][0] === "break") {
      lines.push(current.join(""));
      current = [];
    } else {
      current.push(spans[i][1]);
    }
  }
  lines.push(current.join(""));
  return lines.join("\n").split("\n");
}

function prefixedLines(lines, prefix, markable) {
  var result = [];
  for (var i = 0; i < lines.length; i++) {
    result.push(line(prefix, lines[i], markable));
  }
  return result;
}

// The longest run of the fence character that opens a line of the code (after its indent).
function longestFenceRun(lines, character) {
  var longest = 0;
  for (var i = 0; i < lines.length; i++) {
    var text = lines[i];
    var start = 0;
    while (text.charAt(start) === " ") {
      start++;
    }
    var end = start;
    while (text.charAt(end) === character) {
      end++;
    }
    longest = Math.max(longest, end - start);
  }
  return longest;
}

function codeClasses(classes) {
  if (!classes || classes.length === 0) {
    return "";
  }
  if (classes.length === 1) {
    return String(classes[0]);
  }
  // Pandoc reads several classes only in attribute form.
  var names = [];
  for (var i = 0; i < classes.length; i++) {
    names.push("." + classes[i]);
  }
  return "{" + names.join(" ") + "}";
}

// A code block: fences of tildes as long as the line (80 - 4L) or of three backticks, longer
// when a line of the code would otherwise close them.
function writeCode(block, options) {
  var prefix = indent(block.level);
  var lines = verbatimLines(block.spans);
  var classes = codeClasses(block.classes);
  var opening;
  var closing;
  if (options.backticks) {
    var ticks = repeat("`", Math.max(3, longestFenceRun(lines, "`") + 1));
    opening = ticks + (classes === "" ? "" : " " + classes);
    closing = ticks;
  } else {
    var shortest = Math.max(3, longestFenceRun(lines, "~") + 1);
    var length = Math.max(WIDTH - prefix.length, shortest);
    closing = repeat("~", length);
    opening = classes === "" ? closing : repeat("~", Math.max(shortest, length - classes.length - 1)) + " " + classes;
  }
  var result = [line(prefix, opening, false)];
  result = result.concat(prefixedLines(lines, prefix, true));
  result.push(line(prefix, closing, false));
  return result;
}

// A formula: its spans without blank-only pieces and without line breaks at the ends or in runs.
function writeFormula(block) {
  var spans = [];
  for (var i = 0; i < block.spans.length; i++) {
    var span = block.spans[i];
    var isBreak = span[0] === "break";
    if (!isBreak && /^\s*$/.test(span[1])) {
      continue;
    }
    if (isBreak && (spans.length === 0 || spans[spans.length - 1][0] === "break")) {
      continue;
    }
    spans.push(span);
  }
  if (spans.length > 0 && spans[spans.length - 1][0] === "break") {
    spans.pop();
  }
  var prefix = indent(block.level);
  var result = [line(prefix, "$$", false)];
  if (spans.length > 0) {
    // An empty formula has no line between its delimiters: an empty line would end it.
    result = result.concat(prefixedLines(verbatimLines(spans), prefix, true));
  }
  result.push(line(prefix, "$$", false));
  return result;
}

function writeHeading(block, options) {
  // Blanks at a heading's end would be dropped on reading, and would lengthen its underline.
  var text = writeInline(block.spans, options, false, true).split("\n").join("<br>").replace(/ +$/, "");
  var level = block.level;
  var known = level >= -6 && level <= -1;
  if (options.atx) {
    return [line(known ? repeat("#", level + 7) + " " : "### ", text, true)];
  }
  if (level === -6 || level === -5) {
    var underline = repeat(level === -6 ? "=" : "-", Math.max(1, displayWidth(text)));
    return [line("", text, true), line("", underline, false)];
  }
  return [line(known ? repeat("#", level + 7) + " " : "### ", text, true)];
}

// A link definition. When the block holds more than its label and one address, the address is
// still defined and everything else follows as a paragraph, so that nothing is lost.
function writeLink(block, options) {
  var prefix = indent(block.level);
  var spans = block.spans;
  var label = "";
  if (spans.length > 0 && spans[0][0] === "linkref") {
    label = spans[0][1];
    spans = spans.slice(1);
  }
  var address = null;
  var rest = [];
  for (var i = 0; i < spans.length; i++) {
    if (address === null && spans[i][0] === "url") {
      address = spans[i][1];
    } else {
      rest.push(spans[i]);
    }
  }
  var result = [];
  if (address !== null) {
    result.push(line(prefix, "[" + label + "]: " + keepBlankRuns(protectAddress(address, false)), false));
  }
  if (rest.length > 0) {
    if (result.length > 0) {
      result.push(line("", "", false));
    }
    result = result.concat(fill(writeInline(rest, options), prefix, prefix, options));
  }
  return result;
}

function writeImage(block, options) {
  var first = block.spans[0];
  assert(first !== undefined && first[0] === "url");
  var caption = block.caption ? writeInline(block.caption.spans, options, false, true).replace(/ +$/, "") : "";
  return [line(indent(block.level), "![" + caption + "](" + destination(first[1], true) + ")", false)];
}

// An image on the line of the list item or note that it opens, as one word.
function imageText(image, options) {
  return unbreakable(writeImage(image, options)[0][1]);
}

// The inline text of a list item, definition or paragraph; a term's on one line, its line breaks
// written as HTML breaks, which read back as line breaks. An item that an image opens holds the
// image (imagesOnItemLines).
function itemText(block, options) {
  if (block.image) {
    return imageText(block.image, options);
  }
  var text = writeInline(block.spans, options, false, block.term === true);
  if (block.term !== true) {
    return text;
  }
  text = text.split("\n").join("<br>");
  return text.indexOf(LINE) < 0 ? text : text.split(LINE).join(" ");
}

// The options with wrapping off.
function unwrapped(options) {
  var copy = {};
  for (var key in options) {
    if (hasOwn(options, key)) {
      copy[key] = options[key];
    }
  }
  copy.wrap = false;
  return copy;
}

function writeBlock(block, counter, options) {
  var level = block.level;
  var kind = block.kind;
  var spans = block.spans;
  if (block.term === true) {
    options = unwrapped(options);
  }
  switch (kind) {
    case "heading":
      return writeHeading(block, options);
    case "bulleted":
      return fill(itemText(block, options), indent(level + 1), indent(level) + "-   ", options);
    case "numbered":
      var marker = counter + ". ";
      return fill(itemText(block, options), indent(level + 1), indent(level) + (marker.length < 4 ? marker + " " : marker), options);
    case "definition":
      return fill(itemText(block, options), indent(level + 1), indent(level) + "~   ", options);
    case "quote":
      return fill(writeInline(spans, options), indent(level) + ">   ", indent(level) + ">   ", options);
    case "note":
      var label = "";
      if (spans.length > 0 && spans[0][0] === "noteref") {
        label = spans[0][1];
        spans = spans.slice(1);
      }
      var noteText = block.image ? imageText(block.image, options) : writeInline(spans, options);
      return fill(noteText, indent(level), indent(level) + "[^" + label + "]: ", options);
    case "link":
      return writeLink(block, options);
    case "image":
      return writeImage(block, options);
    case "verbatim":
      return writeCode(block, options);
    case "formula":
      return writeFormula(block);
    case "rawtex":
      return prefixedLines(verbatimLines(spans), indent(level), false);
    case "yaml":
      return [line("", "---", false)].concat(prefixedLines(verbatimLines(spans), "", false), [line("", "---", false)]);
    case "emptyterm":
      return [line(indent(level), "<span></span>", false)];
    default:
      return fill(itemText(block, options), indent(level), indent(level), options);
  }
}

// ---------------------------------------------------------------------------------------------
// Tables

// The lines of one cell, filled to a width, and their display widths (with byReader, as Pandoc's
// reader counts them). A cell of one line that fits (every cell of a pipe table) is its text
// without the blanks at its ends, as filling would give.
function cellLines(text, textWidth, width, keep, byReader) {
  if (textWidth <= width && text.indexOf("\n") < 0) {
    var start = 0;
    while (text.charAt(start) === " ") {
      start++;
    }
    var end = text.length;
    while (end > start && text.charAt(end - 1) === " ") {
      end--;
    }
    return start === end ? { lines: [], widths: [] } : { lines: [text.substring(start, end)], widths: [textWidth - (text.length - (end - start))] };
  }
  var wrapped = wrapText(text, width, width, keep, byReader);
  var lines = [];
  var widths = [];
  for (var h = 0; h < wrapped.length; h++) {
    for (var k = 0; k < wrapped[h].length; k++) {
      lines.push(wrapped[h][k]);
      widths.push(byReader ? readerWidth(wrapped[h][k]) : displayWidth(wrapped[h][k]));
    }
  }
  return { lines: lines, widths: widths };
}

// The width of a cell's widest line.
function linesWidth(text, byReader) {
  var lines = text.split("\n");
  var widest = 0;
  for (var i = 0; i < lines.length; i++) {
    widest = Math.max(widest, byReader ? readerWidth(lines[i]) : displayWidth(lines[i]));
  }
  return widest;
}

function writeTable(blocks, options) {
  // Pandoc cuts a grid table's lines at the columns of its rule, as its reader counts them: the
  // cells are measured that way, or a character it counts otherwise would shift the cells after it.
  var byReader = !options.pipetables;
  var rows = [];
  var textWidths = [];
  for (var i = 0; i < blocks.length; i++) {
    if (blocks[i].kind === "row") {
      rows.push([]);
      textWidths.push([]);
    }
    // A pipe table's row is one line; a grid table's cell holds the line ends of its math and raw
    // TeX as lines of its own.
    var cell = writeInline(blocks[i].spans, options, true, options.pipetables);
    if (!options.pipetables && cell.indexOf(LINE) >= 0) {
      cell = cell.split(LINE).join("\n");
    }
    rows[rows.length - 1].push(cell);
    textWidths[textWidths.length - 1].push(linesWidth(cell, byReader));
  }
  var columns = 1;
  for (var r = 0; r < rows.length; r++) {
    columns = Math.max(columns, rows[r].length);
  }
  // A pipe table's cells are as wide as their text and never wrap, so no word can begin a line.
  var keep = options.escape && !options.pipetables ? keepWithPrevious : null;
  var nbspWidth = displayWidth(NBSP);
  var widths = [];
  for (var c = 0; c < columns; c++) {
    var width = 1;
    for (var r2 = 0; r2 < rows.length; r2++) {
      var text = c < rows[r2].length ? rows[r2][c] : NBSP;
      var textWidth = c < rows[r2].length ? textWidths[r2][c] : nbspWidth;
      if (!options.pipetables) {
        textWidth = Math.max(Math.min(textWidth, GRID_CELL_WIDTH), widestWord(text, keep, byReader));
      }
      width = Math.max(width, textWidth);
    }
    widths.push(width);
  }
  // A pipe table's first row is its header, and an all-empty header reads as none: its cells then
  // hold the non-breaking space that stands for an empty paragraph.
  var emptyHeader = options.pipetables;
  for (var c5 = 0; c5 < rows[0].length; c5++) {
    emptyHeader = emptyHeader && rows[0][c5] === NBSP;
  }
  var rowLines = [];
  for (var r3 = 0; r3 < rows.length; r3++) {
    var cells = [];
    var height = 1;
    for (var c2 = 0; c2 < columns; c2++) {
      var filled;
      if (r3 === 0 && emptyHeader) {
        filled = { lines: [NBSP], widths: [nbspWidth] };
      } else if (c2 < rows[r3].length && rows[r3][c2] !== NBSP) {
        filled = cellLines(rows[r3][c2], textWidths[r3][c2], widths[c2], keep, byReader);
      } else {
        filled = cellLines("", 0, widths[c2], keep, byReader);
      }
      cells.push(filled);
      height = Math.max(height, filled.lines.length);
    }
    var lines = [];
    for (var k = 0; k < height; k++) {
      var pieces = [];
      for (var c3 = 0; c3 < columns; c3++) {
        var piece = k < cells[c3].lines.length ? cells[c3].lines[k] : "";
        var pieceWidth = k < cells[c3].lines.length ? cells[c3].widths[k] : 0;
        pieces.push(piece + repeat(" ", widths[c3] - pieceWidth));
      }
      lines.push("| " + pieces.join(" | ") + " |");
    }
    rowLines.push(lines.join("\n"));
  }
  var dashes = [];
  for (var c4 = 0; c4 < columns; c4++) {
    dashes.push(repeat("-", widths[c4] + 2));
  }
  var text2;
  if (options.pipetables) {
    var rule = "|" + dashes.join("|") + "|";
    text2 = [rowLines[0], rule].concat(rowLines.slice(1)).join("\n") + (rows.length === 1 ? "\n" : "");
  } else {
    var gridRule = "+" + dashes.join("+") + "+";
    // The first row is the header, as in a pipe table: the rule after it is of "=". Pandoc reads
    // no table of a header alone, and an empty header as none, which would lose the row: a table
    // of one row, or one whose first row is empty, has no header.
    var emptyFirst = true;
    for (var c6 = 0; c6 < rows[0].length; c6++) {
      emptyFirst = emptyFirst && rows[0][c6] === NBSP;
    }
    var headerRule = emptyFirst ? gridRule : "+" + dashes.join("+").replace(/-/g, "=") + "+";
    var body = rowLines.length > 1 ? "\n" + headerRule + "\n" + rowLines.slice(1).join("\n" + gridRule + "\n") : "";
    text2 = gridRule + "\n" + rowLines[0] + body + "\n" + gridRule;
  }
  return restoreBlanks(text2);
}

// ---------------------------------------------------------------------------------------------
// Document passes

// Titles and authors leave the body for the front matter. A title or author that still shows the
// text it was read with is written as it was read (shownPairs); one that the user changed, as its
// text.
function takeTitlesAndAuthors(blocks, metadata) {
  var body = [];
  var kept = { title: takeShownPairs(metadata, "title"), author: takeShownPairs(metadata, "author") };
  var shown = { title: [], author: [] };
  var spans = { title: [], author: [] };
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    if (block.kind !== "title" && block.kind !== "author") {
      body.push(block);
      continue;
    }
    shown[block.kind].push(shownText(block.spans));
    spans[block.kind].push(block.spans);
    var text = titleValue(block);
    if (block.kind === "title") {
      metadata.title = text;
    } else {
      var authors = metadata.author;
      if (!hasOwn(metadata, "author") || authors === null || authors === "" || (isArray(authors) && authors.length === 0)) {
        metadata.author = text;
      } else {
        metadata.author = (isArray(authors) ? authors : [authors]).concat([text]);
      }
    }
  }
  putShownValues(metadata, "title", kept.title, shown.title.slice(-1), spans.title.slice(-1));
  putShownValues(metadata, "author", kept.author, shown.author, spans.author);
  return body;
}

// The front-matter value of a title or author block: its text when it holds plain text only (the
// front matter writes it as text, plainMetaText), else its spans as metadata text (a line break
// or formatting written as Markdown).
function titleValue(block) {
  var parts = [];
  for (var i = 0; i < block.spans.length; i++) {
    if (block.spans[i][0] !== "plain") {
      return { t: "MetaInlines", c: [["para", { level: 0 }].concat(block.spans)] };
    }
    parts.push(block.spans[i][1]);
  }
  return parts.join("");
}

// The [text shown, value as read] pairs of a title or author entry that keeps its values as read;
// the entry is then emptied in its place, for the blocks to fill.
function takeShownPairs(metadata, key) {
  var pairs = hasOwn(metadata, key) ? shownPairs(metadata[key]) : null;
  if (pairs !== null) {
    metadata[key] = "";
  }
  return pairs;
}

// The entry filled by the blocks that showed the given texts, each text that is still the one
// shown for a value as read turned back into that value. Without such blocks the entry goes.
function putShownValues(metadata, key, pairs, texts, spans) {
  if (pairs === null) {
    return;
  }
  if (texts.length === 0) {
    delete metadata[key];
    return;
  }
  var entry = metadata[key];
  var values = shownValues(pairs, texts, isArray(entry) ? entry : [entry], spans);
  metadata[key] = isArray(entry) ? values : values[0];
}

// A metadata value with its text that holds Markdown (isMetaText) written as Markdown: text that
// Pandoc reads as inlines on one line or more without a final line end, blocks with one. Links stay
// inline and lines unfilled: the value is a text of its own. Plain text (a string) is written so
// that Pandoc, which reads it as Markdown too, reads back that text (plainMetaText).
function metadataMarkdown(value, options) {
  if (isArray(value)) {
    var list = [];
    for (var i = 0; i < value.length; i++) {
      list.push(metadataMarkdown(value[i], options));
    }
    return list;
  }
  if (typeof value === "string") {
    return plainMetaText(value, options);
  }
  if (!isObject(value)) {
    return value;
  }
  if (isMetaText(value)) {
    var blocks = [];
    for (var b = 0; b < value.c.length; b++) {
      blocks.push(readBlock(value.c[b]));
    }
    var copy = unwrapped(options);
    copy.referenceLinks = false;
    unreferencedNotesAsParagraphs(blocks);
    var text = writeBlocks(notesInline(blocks, copy), copy);
    return value.t === "MetaBlocks" ? text + "\n" : text;
  }
  var map = {};
  for (var key in value) {
    if (hasOwn(value, key)) {
      setEntry(map, key, metadataMarkdown(value[key], options));
    }
  }
  return map;
}

// Text that the editor holds as plain text in the front matter, written for Pandoc's reading of it as
// Markdown: as it is when none of its characters means anything there (most values: names, dates,
// languages, file names, colours such as "#ff0000"), else each line escaped as text of the body is.
function plainMetaText(text, options) {
  if (!options.escape || text === "") {
    return text;
  }
  var lines = text.split("\n");
  var plain = true;
  for (var i = 0; i < lines.length && plain; i++) {
    plain = readsAsItself(lines[i]);
  }
  if (plain) {
    return text;
  }
  var copy = unwrapped(options);
  for (var k = 0; k < lines.length; k++) {
    lines[k] = lines[k] === "" ? "" : restoreBlanks(writeInline([["plain", lines[k]]], copy));
  }
  return lines.join("\n");
}

// The characters that may mean something to Pandoc's reading of text (the escaped ones).
var META_SPECIAL = /[\\*_`$~^<>|\[\]#&@\t]/g;

// Whether one line of plain text reads back as itself: no blank at its ends and no run of blanks
// (Pandoc drops the ones and reads the others as one blank), nothing at its start that opens a
// block (a heading's or a list's "#" among them), and no character that means something where it
// stands. Of those, "#" elsewhere, "@" after a letter or digit (an address, no citation), "&" that
// starts no character reference and "_" inside a word mean nothing.
function readsAsItself(line) {
  if (line === "") {
    return true;
  }
  if (trimBlanks(line) !== line || line.indexOf("  ") >= 0 || /^(?:[-+]|#(?:[\s#.)]|$))/.test(line) || escapeLineStart(line, false) !== line) {
    return false;
  }
  META_SPECIAL.lastIndex = 0;
  var found;
  while ((found = META_SPECIAL.exec(line)) !== null) {
    var c = found[0];
    var at = found.index;
    var plain = c === "#" ||
      (c === "@" && /[A-Za-z0-9]/.test(line.charAt(at - 1))) ||
      (c === "&" && !/^&\S+;/.test(line.substring(at))) ||
      (c === "_" && escapeUnderscore(c, at, line) === "_");
    if (!plain) {
      return false;
    }
  }
  return true;
}

// Notes in a metadata value are written inline, "^[...]", at their references: Pandoc reads one set
// of note labels for the whole file, so a definition in a value would meet the body's notes, and
// text read as inlines stays one paragraph. An inline note holds one paragraph: a note's further
// blocks join its first with line breaks.
function notesInline(blocks, options) {
  var notes = {};
  var body = [];
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    if (block.kind !== "note") {
      body.push(block);
      continue;
    }
    var spans = block.spans.slice(1);
    while (i + 1 < blocks.length && isNoteBlock(blocks[i + 1], block.level)) {
      spans = spans.concat([["break", "\n"]], blocks[++i].spans);
    }
    if (!hasOwn(notes, "#" + noteLabel(block))) {
      notes["#" + noteLabel(block)] = { spans: spans, text: null, writing: false };
    }
  }
  function inlineSpans(spans) {
    var result = [];
    for (var k = 0; k < spans.length; k++) {
      var key = "#" + spans[k][1];
      var note = spans[k][0] === "noteref" && hasOwn(notes, key) ? notes[key] : null;
      if (note === null || note.writing) {
        result.push(spans[k]);
        continue;
      }
      if (note.text === null) {
        note.writing = true;
        note.text = "^[" + writeInline(inlineSpans(note.spans), options) + "]";
        note.writing = false;
      }
      result.push(["inlinenote", note.text]);
    }
    return result;
  }
  for (var b = 0; b < body.length; b++) {
    body[b].spans = inlineSpans(body[b].spans);
  }
  return body;
}

function frontMatter(metadata, options) {
  var lines = yaml.safeDump(metadataMarkdown(metadata, options)).split("\n");
  if (lines[lines.length - 1] === "") {
    lines.pop();
  }
  var spans = [];
  for (var i = 0; i < lines.length; i++) {
    if (i > 0) {
      spans.push(["break", "\n"]);
    }
    spans.push(["plain", lines[i]]);
  }
  return makeBlock("yaml", 0, spans);
}

// No block is deeper than one level below the list item or note before it, nor deeper than the
// paragraph before it. A definition directly after an image is the image's caption, written inside
// its line: it leaves the limit as the image set it (a list item one level deeper would follow the
// image itself and read back as a code block).
function limitLevels(blocks) {
  var limit = 0;
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    if (block.level > limit) {
      block.level = limit;
    }
    var kind = block.kind;
    if (kind === "definition" && i > 0 && blocks[i - 1].kind === "image") {
      continue;
    }
    if (kind === "bulleted" || kind === "numbered" || kind === "definition" || kind === "note") {
      limit = block.level + 1;
    } else if (kind === "heading") {
      limit = 0;
    } else {
      limit = block.level;
    }
  }
}

function isTableBlock(block) {
  return block !== undefined && (block.kind === "row" || block.kind === "col");
}

// Inline links become numbered reference links, defined after their block (after the whole table
// for a link in a table, after the note's last block for a link in a note or in a block of a note,
// since a definition at the note's indent would end the note). Numbers already used as link labels
// in the document are skipped.
function makeReferenceLinks(blocks) {
  var used = {};
  for (var i = 0; i < blocks.length; i++) {
    for (var s = 0; s < blocks[i].spans.length; s++) {
      if (blocks[i].spans[s][0] === "linkref") {
        used["#" + blocks[i].spans[s][1]] = true;
      }
    }
  }
  var counter = 0;
  var result = [];
  var pending = [];
  // The level of the note that the current block belongs to, or null outside notes.
  var noteLevel = null;
  // The level of the blocks of the list item or note that holds the current table (tableInItem),
  // or null.
  var tableLevel = null;
  for (var b = 0; b < blocks.length; b++) {
    var block = blocks[b];
    var spans = block.spans;
    if (block.kind === "row" && (b === 0 || !isTableBlock(blocks[b - 1]))) {
      tableLevel = b > 0 && isEmptyItem(blocks[b - 1]) ? blocks[b - 1].level + 1 : null;
    }
    if (block.kind === "note") {
      noteLevel = block.level;
    } else if (noteLevel !== null && !isNoteBlock(block, noteLevel)) {
      noteLevel = null;
    }
    for (var k = 0; k + 1 < spans.length; k++) {
      // An empty address stays inline: a definition without one is no definition.
      if (spans[k][0] === "linktext" && spans[k + 1][0] === "url" && spans[k + 1][1] !== "") {
        do {
          counter++;
        } while (used["#" + counter]);
        var label = String(counter);
        var level = block.level;
        if (block.kind === "row" || block.kind === "col") {
          level = tableLevel !== null ? tableLevel : level - 1;
        } else if (block.kind === "definition" && b > 0 && blocks[b - 1].kind === "image") {
          // An image's caption is written inside the image's line: its definitions stand where a
          // paragraph after the image would (one level deeper they would read as code).
          level = blocks[b - 1].level;
        } else if (block.kind === "bulleted" || block.kind === "numbered" || block.kind === "definition") {
          level += 1;
        } else if (block.kind === "heading") {
          level = 0;
        }
        if (noteLevel !== null) {
          level = noteLevel;
        }
        pending.push(makeBlock("link", level, [["linkref", label], ["url", spans[k + 1][1]]]));
        spans[k + 1] = ["linkref", label];
      }
    }
    result.push(block);
    var next = blocks[b + 1];
    if (!isTableBlock(next) && !(noteLevel !== null && next !== undefined && isNoteBlock(next, noteLevel))) {
      for (var p = 0; p < pending.length; p++) {
        result.push(pending[p]);
      }
      pending = [];
    }
  }
  return result;
}

// Pandoc reads a definition only directly after its term. Notes and link definitions (with the
// blocks of a note) that stand between a paragraph and a definition after it are written before the
// paragraph: they may stand anywhere, and reading puts the notes back after their paragraph.
// Returns null when nothing moved.
function moveNotesBeforeTerms(blocks) {
  var result = [];
  var moved = false;
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    var end = i + 1;
    if (block.kind === "para") {
      while (end < blocks.length && (blocks[end].kind === "note" || blocks[end].kind === "link")) {
        var owner = blocks[end++];
        while (owner.kind === "note" && end < blocks.length && isNoteBlock(blocks[end], owner.level)) {
          end++;
        }
      }
    }
    if (end > i + 1 && end < blocks.length && blocks[end].kind === "definition" && blocks[end].level === block.level) {
      for (var k = i + 1; k < end; k++) {
        result.push(blocks[k]);
      }
      moved = true;
      i = end - 1;
    }
    result.push(block);
  }
  return moved ? result : null;
}

// Whether a block after a note of the given level is part of that note.
function isNoteBlock(block, noteLevel) {
  return block.kind !== "note" && block.kind !== "link" && block.kind !== "row" && block.level > noteLevel;
}

// The label of a note block, or null for a note without one.
function noteLabel(block) {
  return block.spans.length > 0 && block.spans[0][0] === "noteref" ? block.spans[0][1] : null;
}

// Pandoc drops a note definition that no reference names, and the note's text with it. A note that
// nothing refers to (its references deleted, a paragraph made a note) is written as the paragraph
// it holds, at its place and level, so that its text is read back.
function unreferencedNotesAsParagraphs(blocks) {
  var referenced = {};
  var b, s;
  for (b = 0; b < blocks.length; b++) {
    var spans = blocks[b].spans;
    for (s = blocks[b].kind === "note" ? 1 : 0; s < spans.length; s++) {
      if (spans[s][0] === "noteref") {
        referenced["#" + spans[s][1]] = true;
      }
    }
  }
  for (b = 0; b < blocks.length; b++) {
    var block = blocks[b];
    var label = block.kind === "note" ? noteLabel(block) : null;
    if (block.kind === "note" && (label === null || referenced["#" + label] !== true)) {
      block.kind = "para";
      block.spans = label === null ? block.spans : block.spans.slice(1);
    }
  }
}

// Pandoc reads no note reference inside a note's definition: "[^2]" there would read back as text,
// and the note it refers to would be dropped. A note referred to from within another note's blocks
// is written inline instead, as "^[...]" at each of those references, which Pandoc nests; its
// definition goes unless text outside notes refers to it as well. An inline note holds one
// paragraph. The blocks after an inner note's first that directly follow the blocks of a note
// referring to it stay where they are: they are written, and read back, as that note's further
// blocks, as the editor shows them. Those of an inner note that stands anywhere else are joined to
// its first paragraph with line breaks, so their text stays in the note.
// Returns null when no note refers to another.
function inlineInnerNotes(blocks, options) {
  // The notes by label, each with its further blocks; for each block the note it belongs to.
  var notes = {};
  var owners = [];
  var owner = null;
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    if (block.kind === "note") {
      owner = { label: noteLabel(block), start: i, end: i + 1, refers: {} };
      if (owner.label !== null && !hasOwn(notes, "#" + owner.label)) {
        notes["#" + owner.label] = owner;
      }
    } else if (owner !== null && isNoteBlock(block, blocks[owner.start].level)) {
      owner.end = i + 1;
    } else {
      owner = null;
    }
    owners.push(owner);
  }
  var inner = {};
  var outside = {};
  var found = false;
  for (var b = 0; b < blocks.length; b++) {
    var spans = blocks[b].spans;
    for (var s = blocks[b].kind === "note" ? 1 : 0; s < spans.length; s++) {
      var key = "#" + spans[s][1];
      if (spans[s][0] !== "noteref" || !hasOwn(notes, key)) {
        continue;
      }
      if (owners[b] !== null && owners[b] !== notes[key]) {
        inner[key] = true;
        owners[b].refers[key] = true;
        found = true;
      } else {
        outside[key] = true;
      }
    }
  }
  if (!found) {
    return null;
  }
  // Whether an inner note's further blocks stay where they are.
  function staysInPlace(key) {
    var before = notes[key].start - 1;
    return before >= 0 && owners[before] !== null && owners[before].refers[key] === true;
  }
  // The inline text of each inner note, its own inner notes written inline in turn. A note that
  // refers back to one being written keeps that reference as it was.
  var written = {};
  var writing = {};
  function inlineSpans(spans) {
    var result = [];
    for (var k = 0; k < spans.length; k++) {
      var key = "#" + spans[k][1];
      if (spans[k][0] === "noteref" && inner[key] === true && writing[key] !== true) {
        result.push(["inlinenote", inlineNote(key)]);
      } else {
        result.push(spans[k]);
      }
    }
    return result;
  }
  function inlineNote(key) {
    if (!hasOwn(written, key)) {
      writing[key] = true;
      var note = notes[key];
      var spans = blocks[note.start].spans.slice(1);
      if (outside[key] === true || !staysInPlace(key)) {
        for (var n = note.start + 1; n < note.end; n++) {
          spans = spans.concat([["break", "\n"]], blocks[n].spans);
        }
      }
      written[key] = "^[" + writeInline(inlineSpans(spans), options) + "]";
      writing[key] = false;
    }
    return written[key];
  }
  var result = [];
  for (var r = 0; r < blocks.length; r++) {
    var current = blocks[r];
    var label = current.kind === "note" ? noteLabel(current) : null;
    var note = label !== null ? notes["#" + label] : undefined;
    if (note !== undefined && note.start === r && inner["#" + label] === true && outside["#" + label] !== true) {
      if (!staysInPlace("#" + label)) {
        r = note.end - 1;
      }
      continue;
    }
    if (owners[r] !== null) {
      var first = current.kind === "note" ? current.spans.slice(0, 1) : [];
      current.spans = first.concat(inlineSpans(current.spans.slice(first.length)));
    }
    result.push(current);
  }
  return result;
}

var ITEM_KINDS = { "bulleted": true, "numbered": true, "definition": true };

// Blocks of a definition's level after which the definition reads back as one: its term (a
// paragraph, or an image with its caption, written on one line) or a definition before it.
var TERM_KINDS = { "para": true, "image": true, "definition": true };

// A definition's term is the line before it: a paragraph of its level, or the first line of the
// list item one level up that holds it (after another definition the entry goes on). A term must be
// one line, so it is written unwrapped, its line breaks as HTML breaks. A definition without a term
// gets an empty one, which reads back as none; without it the definition would read back as text
// with its mark.
function markTerms(blocks) {
  var result = [];
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    if (block.kind === "definition") {
      var previous = result[result.length - 1];
      var level = block.level;
      if (previous !== undefined && TERM_KINDS[previous.kind] && previous.level === level) {
        if (previous.kind === "para") {
          previous.term = true;
        }
      } else if (previous !== undefined && ITEM_KINDS[previous.kind] && previous.level === level - 1) {
        previous.term = true;
      } else {
        result.push(makeBlock("emptyterm", level, []));
      }
    }
    result.push(block);
  }
  return result;
}

// An image takes the definition that directly follows it as its caption.
function pairCaptions(blocks) {
  var result = [];
  for (var i = 0; i < blocks.length; i++) {
    result.push(blocks[i]);
    if (blocks[i].kind === "image" && blocks[i + 1] !== undefined && blocks[i + 1].kind === "definition") {
      blocks[i].caption = blocks[i + 1];
      i++;
    }
  }
  return result;
}

// A list item or note without text of its own, directly followed by an image one level deeper
// (in it), holds the image on its own line: "-   ![caption](address)", as the item opened with it
// (and so a table that follows it, tableInItem).
var OPENED_BY_IMAGE = { "bulleted": true, "numbered": true, "definition": true, "note": true };

function isEmptyItem(block) {
  if (!OPENED_BY_IMAGE[block.kind]) {
    return false;
  }
  for (var i = block.kind === "note" ? 1 : 0; i < block.spans.length; i++) {
    if (block.spans[i][1] !== "") {
      return false;
    }
  }
  return block.kind !== "note" || (block.spans.length > 0 && block.spans[0][0] === "noteref");
}

function imagesOnItemLines(blocks) {
  var result = [];
  for (var i = 0; i < blocks.length; i++) {
    var block = blocks[i];
    var next = blocks[i + 1];
    result.push(block);
    if (next !== undefined && next.kind === "image" && next.level === block.level + 1 && isEmptyItem(block)) {
      block.image = next;
      i++;
    }
  }
  return result;
}

// A list item or note without text of its own, directly followed by a table, holds the table, as
// the item opened with it: its first line after the item's marker, the others at the item's indent.
// A note's label is no indent wide: its table starts on the next line, all of it at the indent.
function tableInItem(table, marker, kind, level) {
  var lines = table.split("\n");
  for (var i = 0; i < lines.length; i++) {
    lines[i] = i === 0 && kind !== "note" ? marker + lines[i] : lines[i] === "" ? "" : indent(level + 1) + lines[i];
  }
  return (kind === "note" ? marker.replace(/ +$/, "") + "\n" : "") + lines.join("\n");
}

// A list item or note without text of its own, directly followed by a code block one level deeper
// (in it), holds the code block, as the item opened with it: its opening fence after the item's
// marker, or on the line below a note's label. Pandoc reads a fence of backticks after a list
// marker as inline code, and any fence there as text when the marker is wider than the item's
// indent ("100. "): an item's code is fenced with tildes, below the marker when it is that wide.
function isCodeInItem(block, next) {
  return next !== undefined && next.kind === "verbatim" && next.level === block.level + 1 && isEmptyItem(block);
}

function codeInItem(block, code, marker, options) {
  var fenced = options;
  if (block.kind !== "note" && options.backticks) {
    fenced = unwrapped(options);
    fenced.backticks = false;
  }
  var lines = writeCode(code, fenced);
  if (block.kind !== "note" && marker.length === indent(code.level).length) {
    lines[0] = line(marker, lines[0][1], false);
    return lines;
  }
  return [line("", marker.replace(/ +$/, ""), false)].concat(lines);
}

function renderLines(lines, rtl) {
  if (lines.length === 1 && !(rtl && lines[0][2])) {
    return lines[0][1] === "" ? "" : lines[0][0] + restoreBlanks(lines[0][1]);
  }
  var result = [];
  for (var i = 0; i < lines.length; i++) {
    var l = lines[i];
    var mark = rtl && l[2];
    // An empty line takes no indent unless it carries the mark.
    result.push(l[1] === "" && !mark ? "" : l[0] + (mark ? RLM : "") + l[1]);
  }
  return restoreBlanks(result.join("\n"));
}

// Numbered items count per level; any other block restarts the count of its level, and every
// block restarts the counts of the levels below it.
function countBlock(counters, block) {
  var level = block.level;
  counters[level] = block.kind === "numbered" ? (counters[level] || 0) + 1 : 0;
  for (var deeper = level + 1; deeper <= counters.deepest; deeper++) {
    counters[deeper] = 0;
  }
  counters.deepest = Math.max(counters.deepest, level);
  return counters[level];
}

// A private-use character that the document's text (the JSON, its escapes included) does not hold.
function keepCharacter(input) {
  var escapes = input.indexOf("\\u") >= 0 ? input.toLowerCase() : "";
  for (var code = 0xe000; code < 0xf8ff; code++) {
    var character = String.fromCharCode(code);
    if (input.indexOf(character) < 0 && escapes.indexOf("\\u" + code.toString(16)) < 0) {
      return character;
    }
  }
  return "\uf8ff";
}

export default function editorToMarkdown(input, optionsText) {
  var options = readOptions(optionsText);
  KEEP = keepCharacter(String(input));
  LINE = keepCharacter(String(input) + KEEP);
  var doc = JSON.parse(input);
  assert(isArray(doc) && (doc[0] === "text" || doc[0] === "inline"));
  var first = 1;
  var metadata = {};
  if (doc.length > 1 && !isArray(doc[1])) {
    if (isObject(doc[1])) {
      metadata = doc[1];
    }
    first = 2;
  }
  var blocks = [];
  for (var i = first; i < doc.length; i++) {
    blocks.push(readBlock(doc[i]));
  }

  blocks = takeTitlesAndAuthors(blocks, metadata);
  for (var key in metadata) {
    if (hasOwn(metadata, key)) {
      blocks.unshift(frontMatter(metadata, options));
      break;
    }
  }
  if (blocks.length === 1 && blocks[0].kind === "para" && blocks[0].spans.length === 0) {
    blocks = [];
  }
  unreferencedNotesAsParagraphs(blocks);
  var markdown = writeBlocks(blocks, options);
  return markdown === "" ? "" : markdown + "\n";
}

// The blocks written, separated by an empty line, without a final line end.
function writeBlocks(blocks, options) {
  limitLevels(blocks);
  var inlined = inlineInnerNotes(blocks, options);
  if (inlined !== null) {
    blocks = inlined;
    limitLevels(blocks);
  }
  if (options.referenceLinks) {
    blocks = makeReferenceLinks(blocks);
  }
  var reordered = moveNotesBeforeTerms(blocks);
  if (reordered !== null) {
    blocks = reordered;
    limitLevels(blocks);
  }
  blocks = markTerms(imagesOnItemLines(pairCaptions(blocks)));

  var written = [];
  var counters = { deepest: 0 };
  for (var b = 0; b < blocks.length; b++) {
    var block = blocks[b];
    var opened = isEmptyItem(block) && blocks[b + 1] !== undefined && blocks[b + 1].kind === "row";
    if (block.kind === "row" || opened) {
      var start = opened ? b + 1 : b;
      var end = start + 1;
      while (isTableBlock(blocks[end])) {
        end++;
      }
      for (var t = b; t < end; t++) {
        countBlock(counters, blocks[t]);
      }
      var table = writeTable(blocks.slice(start, end), options);
      written.push(opened ? tableInItem(table, writeBlock(block, counters[block.level], options)[0][0], block.kind, block.level) : table);
      b = end - 1;
      continue;
    }
    if (isCodeInItem(block, blocks[b + 1])) {
      var marker = writeBlock(block, countBlock(counters, block), options)[0][0];
      var code = blocks[++b];
      countBlock(counters, code);
      written.push(renderLines(codeInItem(block, code, marker, options), code.rtl));
      continue;
    }
    var counter = countBlock(counters, block);
    var lines = writeBlock(block, counter, options);
    if (lines.length > 0) {
      written.push(renderLines(lines, block.rtl));
    }
  }
  return written.join("\n\n");
}
