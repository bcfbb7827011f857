#pragma once
// The Pandoc JSON API adapter. The converter scripts and the editor page speak Pandoc JSON of API 1.17;
// the installed Pandoc speaks API 1.22. Every tree crossing the process boundary is rewritten:
//
//   Down (1.22 -> 1.17), after each "--to json" run:
//     - "Table": the six-field form becomes the five-field one (caption inlines, alignments, widths,
//       header cells, rows). Head rows after the first, the rows of every body (its intermediate head
//       rows first) and the foot rows become body rows; row and column spans are flattened onto a grid
//       (the spanning cell in its top-left position, empty cells in the rest) and short rows are padded
//       with empty cells; a default column width becomes 0.
//     - "Underline" becomes a "Span" with the class "underline".
//     - "pandoc-api-version" becomes [1,17,3].
//   Up (1.17 -> 1.22), before each "--from json" run:
//     - "Table": the five-field form becomes the six-field one: one head row unless every header cell is
//       empty, all rows in one body, no foot; the column count is the widest of alignments, widths,
//       header and rows, and short rows are padded; a width of 0 becomes the default width.
//     - A "Span" whose attributes are exactly the class "underline" becomes "Underline".
//     - Constructors without content ("Space", "AlignDefault", "NormalCitation", ...) are written as
//       objects {"t": name}, also when given as a bare string or with a "c" member.
//     - Citations get "citationNoteNum" and "citationHash" (0) when they lack them.
//     - "meta" is added when missing; "pandoc-api-version" becomes [1,22].
//   Both ways the tree is otherwise copied unchanged, strings and numbers byte for byte, except that
//   escaped surrogate pairs in strings become UTF-8 characters, and lone surrogates and invalid UTF-8
//   become U+FFFD. Output is compact UTF-8 JSON.
//
// The adapter reads with the compact JSON reader of convert/JsonTree.h and writes as it walks the tree:
// a 6 MB tree takes well under a quarter of a second each way.
//
// A "pandoc-api-version" other than the expected one, whatever its shape (a list of other numbers, a
// list holding lists or strings, an object, a string, null), is refused with the message
// "Pandoc JSON of API <what was found> is not supported (1.<expected> expected)".
#include <QByteArray>

namespace PandocJsonAdapter {

// Rewrites `json` (the installed API) into API 1.17. False, with a message in `error`, when `json` is
// not Pandoc JSON of API 1.22 (a missing version is taken as 1.22); `out` is then unchanged.
bool Down(const QByteArray& json, QByteArray& out, QByteArray& error);

// Rewrites `json` (API 1.17) into the installed API. False, with a message in `error`, when `json` is
// not Pandoc JSON of API 1.17 (a missing version is taken as 1.17); `out` is then unchanged.
bool Up(const QByteArray& json, QByteArray& out, QByteArray& error);

}  // namespace PandocJsonAdapter
