#include "frame/CommandTable.h"

#include "view/CommandIds.h"

namespace {

using K = CommandRow;

CommandRow Popup(const char* caption) { return {K::Popup, 0, caption, nullptr, nullptr, 0, 0}; }
CommandRow End() { return {K::End, 0, nullptr, nullptr, nullptr, 0, 0}; }
CommandRow Separator() { return {K::Separator, 0, nullptr, nullptr, nullptr, 0, 0}; }
CommandRow Item(int id, const char* caption, const char* shown = nullptr, const char* keys = nullptr) {
  return {K::Item, id, caption, shown, keys, 0, 0};
}
CommandRow Button(int id, const char* caption, const char* shown, const char* keys, int button, int largeImage) {
  return {K::Item, id, caption, shown, keys, button, largeImage};
}
CommandRow Keys(int id, const char* keys) { return {K::Keys, id, nullptr, nullptr, keys, 0, 0}; }

std::vector<CommandRow> BuildTable() {
  return {
      Popup("&File"),
      Item(ID_FILE_NEW, "&New", "Ctrl+N", "Ctrl+N"),
      Item(ID_FILE_OPEN, "&Open...", "Ctrl+O", "Ctrl+O"),
      Popup("Open Recent"),
      Item(ID_FILE_MRU_FIRST, "No Recent Files"),
      End(),
      Item(ID_FILE_SAVE, "&Save", "Ctrl+S", "Ctrl+S"),
      Item(ID_FILE_SAVE_AS, "Save &As..."),
      Separator(),
      Popup("&Import"),
      Item(ID_FILE_IMPORT_DOCX, "Word (DOCX)..."),
      Item(ID_FILE_IMPORT_HTML, "HTML..."),
      Item(ID_FILE_IMPORT_LATEX, "LaTeX..."),
      End(),
      Popup("&Export"),
      Item(ID_FILE_EXPORT_PDF, "PDF..."),
      Item(ID_FILE_EXPORT_DOCX, "Word (DOCX)..."),
      Item(ID_FILE_EXPORT_RTF, "Rich Text..."),
      Separator(),
      Item(ID_FILE_EXPORT_HTML, "HTML Page..."),
      Item(ID_FILE_EXPORT_SLIDES, "HTML Presentation..."),
      Item(ID_FILE_EXPORT_EPUB, "EPUB..."),
      Separator(),
      Item(ID_FILE_EXPORT_LATEX, "XeLaTeX..."),
      End(),
      Item(ID_FILE_REPEAT_EXPORT, "Repeat Export", "Ctrl+Alt+Shift+E", "Ctrl+Alt+Shift+E"),
      Item(ID_FILE_BIBLIOGRAPHY, "Bibliography..."),
      Separator(),
      Item(ID_FILE_PRINT, "&Print...", "Ctrl+P", "Ctrl+P"),
      Separator(),
      Item(ID_APP_EXIT, "E&xit", nullptr, "Ctrl+W; Alt+F4"),
      End(),

      Popup("&Edit"),
      Item(ID_EDIT_UNDO, "&Undo", "Ctrl+Z", "Ctrl+Z"),
      Item(ID_EDIT_REDO, "&Redo", "Ctrl+Shift+Z", "Ctrl+Shift+Z"),
      Separator(),
      Item(ID_EDIT_CUT, "Cu&t", "Ctrl+X", "Ctrl+X; Shift+Del"),
      Item(ID_EDIT_COPY, "&Copy", "Ctrl+C", "Ctrl+C; Ctrl+Ins"),
      Item(ID_EDIT_COPY_AS_HTML, "Copy as HTML", "Ctrl+Shift+C", "Ctrl+Shift+C"),
      Item(ID_EDIT_COPY_AS_PLAIN_TEXT, "Copy as Plain Text"),
      Separator(),
      Item(ID_EDIT_PASTE, "&Paste", "Ctrl+V", "Ctrl+V; Shift+Ins"),
      Item(ID_EDIT_PASTE_AS_MARKDOWN, "Paste as Markdown"),
      Item(ID_EDIT_PASTE_AS_PLAIN_TEXT, "Paste as Plain Text", "Ctrl+Shift+V", "Ctrl+Shift+V"),
      Separator(),
      Popup("Move Paragraph"),
      Item(ID_MOVE_PARAGRAPH_UP, "Shift &Up", "Alt+Shift+Up", "Alt+Shift+Up"),
      Item(ID_MOVE_PARAGRAPH_DOWN, "Shift &Down", "Alt+Shift+Down", "Alt+Shift+Down"),
      Item(ID_MOVE_PARAGRAPH_LEFT, "Shift Left", "Alt+Shift+Left", "Alt+Shift+Left"),
      Item(ID_MOVE_PARAGRAPH_RIGHT, "Shift Right", "Alt+Shift+Right", "Alt+Shift+Right"),
      Item(ID_MOVE_PARAGRAPH_INDENT, "In&dent", "Ctrl+]", "Ctrl+]"),
      Item(ID_MOVE_PARAGRAPH_UNINDENT, "&Unindent", "Ctrl+[", "Ctrl+["),
      End(),
      // Enter is both the main key and the keypad's.
      Item(ID_EDIT_FOLLOW_LINK, "Follow Link", "Ctrl+Enter", "Ctrl+Return; Ctrl+Enter"),
      Item(ID_EDIT_SELECTED, "Edit Selected...", "Alt+Enter", "Alt+Return; Alt+Enter"),
      Separator(),
      Item(ID_EDIT_FIND, "Find", "Ctrl+F", "Ctrl+F"),
      Item(ID_EDIT_FIND_NEXT, "Find Next", "F3", "F3"),
      End(),

      Popup("&Insert"),
      Button(ID_INSERT_HYPERLINK, "Hyperlink...", "Ctrl+K", "Ctrl+K", 8, 34005),
      Button(ID_INSERT_FOOTNOTE, "Footnote", "Ctrl+R", "Ctrl+R", 9, 34006),
      Item(ID_INSERT_CITATION, "Citation...", "Ctrl+Shift+R", "Ctrl+Shift+R"),
      Separator(),
      Button(ID_INSERT_IMAGE, "Image...", "Ctrl+Shift+I", "Ctrl+Shift+I", 10, 34007),
      Item(ID_INSERT_TABLE, "Table", "Ctrl+Shift+L"),
      Separator(),
      Item(ID_INSERT_TITLE, "Title"),
      Item(ID_INSERT_AUTHOR, "Author"),
      End(),

      Popup("&Paragraph"),
      Button(ID_PARAGRAPH_HEADING1, "Heading 1", "Ctrl+1", "Ctrl+1", 1, 34000),
      Button(ID_PARAGRAPH_HEADING2, "Heading 2", "Ctrl+2", "Ctrl+2", 2, 34001),
      Button(ID_PARAGRAPH_HEADING3, "Heading 3", "Ctrl+3", "Ctrl+3", 3, 34002),
      Separator(),
      Button(ID_PARAGRAPH_BULLETED, "&Bulleted Item", "Ctrl+Shift+B", "Ctrl+Shift+B", 4, 34013),
      Button(ID_PARAGRAPH_NUMBERED, "&Numbered Item", "Ctrl+Shift+N", "Ctrl+Shift+N", 5, 34014),
      Separator(),
      Item(ID_PARAGRAPH_CODE, "Cod&e Block", "Ctrl+Shift+E", "Ctrl+Shift+E"),
      Item(ID_PARAGRAPH_MATH, "Ma&th Block", "Ctrl+Shift+T", "Ctrl+Shift+T"),
      Item(ID_PARAGRAPH_QUOTATION, "&Quotation", "Ctrl+Shift+Q", "Ctrl+Shift+Q"),
      Separator(),
      Item(ID_PARAGRAPH_PLAIN, "Plain", "Ctrl+Shift+\\", "Ctrl+Shift+\\"),
      End(),

      Popup("&Word"),
      Button(ID_WORD_EMPHASIS, "Emphas&is", "Ctrl+I", "Ctrl+I", 6, 34003),
      Button(ID_WORD_STRONG, "Strong Emphasis", "Ctrl+B", "Ctrl+B", 7, 34004),
      Separator(),
      Item(ID_WORD_CODE, "Cod&e", "Ctrl+E", "Ctrl+E"),
      Item(ID_WORD_MATH, "Ma&th", "Ctrl+T", "Ctrl+T"),
      Separator(),
      Item(ID_WORD_PLAIN, "Clear Formatting", "Ctrl+\\", "Ctrl+\\"),
      End(),

      Popup("&Table"),
      Button(ID_INSERT_TABLE, "Insert Table", "Ctrl+Shift+L", "Ctrl+Shift+L", 11, 34008),
      Separator(),
      Item(ID_TABLE_INSERT_ROW_BEFORE, "Insert Row Before", "Ctrl+Alt+Up", "Ctrl+Alt+Up"),
      Button(ID_TABLE_INSERT_ROW_AFTER, "Insert Row After", "Ctrl+Alt+Down", "Ctrl+Alt+Down", 12, 34009),
      Item(ID_TABLE_INSERT_COLUMN_BEFORE, "Insert Column Before", "Ctrl+Alt+Left", "Ctrl+Alt+Left"),
      Button(ID_TABLE_INSERT_COLUMN_AFTER, "Insert Column After", "Ctrl+Alt+Right", "Ctrl+Alt+Right", 13, 34010),
      Separator(),
      Button(ID_TABLE_REMOVE_ROW, "Remove Row", "Ctrl+Shift+Backspace", "Ctrl+Shift+Backspace", 14, 34011),
      Button(ID_TABLE_REMOVE_COLUMN, "Remove Column", "Ctrl+Shift+Delete", "Ctrl+Shift+Del", 15, 34012),
      End(),

      Popup("&View"),
      Item(ID_VIEW_TOOLBAR, "&Toolbar"),
      Separator(),
      Popup("Themes"),
      Item(ID_VIEW_THEME_DEFAULT, "Default"),
      End(),
      Separator(),
      Item(ID_VIEW_WORD_COUNT, "Display Word Count"),
      Item(ID_VIEW_CHARACTER_COUNT, "Display Character Count"),
      Separator(),
      Item(ID_VIEW_ZOOM_IN, "Zoom In", "Ctrl +", "Ctrl+="),
      Item(ID_VIEW_ZOOM_OUT, "Zoom Out", "Ctrl -", "Ctrl+-"),
      Item(ID_VIEW_DEFAULT_ZOOM, "Default Zoom", "Ctrl 0", "Ctrl+0"),
      Separator(),
      Item(ID_VIEW_FULL_SCREEN, "&Full Screen", "F11", "F11"),
      End(),

      Popup("&Help"),
      Item(ID_APP_ABOUT, "&About Orvel"),
      Item(ID_HELP_CHECK_FOR_UPDATES, "Check for Updates..."),
      Separator(),
      Item(ID_HELP_WELCOME, "Welcome to Orvel"),
      Item(ID_HELP_SUPPORT, "Support"),
      Item(ID_HELP_ACKNOWLEDGMENTS, "Acknowledgments"),
      End(),

      // Commands with keys and no menu item.
      Keys(ID_PARAGRAPH_HEADING4, "Ctrl+4"),
      Keys(ID_PARAGRAPH_HEADING5, "Ctrl+5"),
      Keys(ID_PARAGRAPH_HEADING6, "Ctrl+6"),
      Keys(ID_PARAGRAPH_TEX, "Ctrl+Alt+Shift+T"),
      Keys(ID_WORD_TEX, "Ctrl+Alt+T"),
      Keys(ID_PARAGRAPH_LTR, "Ctrl+Alt+Shift+Right"),
      Keys(ID_PARAGRAPH_RTL, "Ctrl+Alt+Shift+Left"),
      Keys(ID_INSERT_NONBREAKING_SPACE, "Ctrl+Shift+Space"),
      Keys(ID_FILE_RELOAD, "F5"),
      Keys(ID_NEXT_PANE, "F6"),
      Keys(ID_PREV_PANE, "Shift+F6"),
  };
}

}  // namespace

const std::vector<CommandRow>& CommandTable() {
  static const std::vector<CommandRow> table = BuildTable();
  return table;
}

QList<QKeySequence> RowAccelerators(const CommandRow& row) {
  QList<QKeySequence> keys;
  if (!row.keys)
    return keys;
  for (const QString& text : QString::fromLatin1(row.keys).split(QStringLiteral("; "), Qt::SkipEmptyParts))
    keys << QKeySequence(text, QKeySequence::PortableText);
  return keys;
}

QList<QKeySequence> AllAccelerators() {
  QList<QKeySequence> keys;
  for (const CommandRow& row : CommandTable())
    keys << RowAccelerators(row);
  return keys;
}

QString MenuText(const CommandRow& row) {
  QString text = QString::fromUtf8(row.caption);
  if (row.shown)
    text += QLatin1Char('\t') + QString::fromLatin1(row.shown);
  return text;
}

QString PlainCaption(const char* caption) {
  QString text = QString::fromUtf8(caption);
  text.remove(QLatin1Char('&'));
  if (text.endsWith(QStringLiteral("...")))
    text.chop(3);
  return text;
}
