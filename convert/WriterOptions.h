#pragma once
// How the Markdown writer writes a document: the six choices a save takes from the settings, with the
// settings' defaults, and the fixed choices of the clipboard's Markdown.
#include <QByteArray>

struct WriterOptions {
  bool wrap = true;               // long lines are wrapped (SaveUnwrapped off)
  bool atx = false;               // headings as "# Title" (AtxHeadings)
  bool referenceLinks = false;    // links as references (LinksStyle "reference")
  bool pipetables = true;         // pipe tables, else grid tables (TablesStyle "pipe")
  bool backticks = false;         // code blocks fenced with backticks, else tildes (CodeBlocksStyle)
  bool mathSingleDollar = false;  // inline math in single dollars (InlineMathStyle "single-dollar")

  // The options of the settings as they are now.
  static WriterOptions FromSettings();
  // The clipboard's Markdown: every choice off.
  static WriterOptions ForClipboard();
};

// Editor JSON to Markdown written with `options` (the EditorToMarkdown script); on failure empty, with
// the script's message in `error` when given.
QByteArray WriteMarkdown(const QByteArray& editorJson, const WriterOptions& options, QByteArray* error = nullptr);

// The options text the EditorToMarkdown script is given for `options` (the editor page's writer takes
// the same text), "escape" always true:
// {"wrap":W, "escape": true, "atx":A, "referenceLinks":R, "pipetables":P, "backticks":B, "mathSingleDollar":M}
// with each letter "true" or "false".
QByteArray MarkdownWriterOptions(const WriterOptions& options);
