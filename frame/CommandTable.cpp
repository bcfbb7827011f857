/*
 * Builds the main window's command table once and answers questions about it. Small factories make
 * the bare rows, and chained setters on CommandRow add a handler or an id range by returning a
 * changed copy. Callers read the rows through CommandTable. FindCommandHandler scans them in order
 * for the first row with a handler that covers an id, and RunCommandHandler dispatches that
 * handler onto the frame or the view. The remaining functions turn a row's key and caption strings
 * into Qt key sequences and menu or plain text.
 */
#include "frame/CommandTable.h"

#include "frame/MainFrame.h"
#include "view/Clipboard.h"
#include "view/CommandIds.h"
#include "view/EditorView.h"

namespace {

using K = CommandRow;

// The bare-row factories leave the handler at kind None and lastId at 0. FindCommandHandler skips
// such a row until a setter such as Frame or Page gives it a handler.
CommandRow Popup(const char* caption) { return {K::Popup, 0, caption, nullptr, nullptr, 0, 0}; }
CommandRow End() { return {K::End, 0, nullptr, nullptr, nullptr, 0, 0}; }
CommandRow Separator() { return {K::Separator, 0, nullptr, nullptr, nullptr, 0, 0}; }
// An Item has no toolbar button (button and largeImage 0). `shown` is only the text printed in the
// menu; accelerators come from `keys` alone.
CommandRow Item(int id, const char* caption, const char* shown = nullptr, const char* keys = nullptr) {
  return {K::Item, id, caption, shown, keys, 0, 0};
}
// Builds an Item row that also has a toolbar position and a large image number; those two values
// are the only difference from Item.
CommandRow Button(int id, const char* caption, const char* shown, const char* keys, int button, int largeImage) {
  return {K::Item, id, caption, shown, keys, button, largeImage};
}
// Keys rows carry accelerators without a caption. MenuText on them would give an empty string
// because caption is null.
CommandRow Keys(int id, const char* keys) { return {K::Keys, id, nullptr, nullptr, keys, 0, 0}; }
CommandRow Command(int id) { return {K::Command, id, nullptr, nullptr, nullptr, 0, 0}; }

using F = CMainFrame;
using V = CEditorView;

// Order matters beyond the menu layout: FindCommandHandler returns the first matching row with a
// handler. ID_INSERT_TABLE appears twice. The Insert row only shows "Ctrl+Shift+L" and has no
// handler, so the Table row's Page handler, keys and button are the ones used.
std::vector<CommandRow> BuildTable() {
  return {
      Popup("&File"),
      Item(ID_FILE_NEW, "&New", "Ctrl+N", "Ctrl+N").Frame(&F::OnFileNew),
      Item(ID_FILE_OPEN, "&Open...", "Ctrl+O", "Ctrl+O").Frame(&F::OnFileOpen),
      Popup("Open Recent"),
      Item(ID_FILE_MRU_FIRST, "No Recent Files").FrameWithId(&F::OnFileRecent).Through(ID_FILE_MRU_LAST),
      End(),
      Item(ID_FILE_SAVE, "&Save", "Ctrl+S", "Ctrl+S").Frame(&F::OnFileSave),
      Item(ID_FILE_SAVE_AS, "Save &As...").Frame(&F::OnFileSaveAs),
      Separator(),
      Popup("&Import"),
      Item(ID_FILE_IMPORT_DOCX, "Word (DOCX)...").FrameWithId(&F::OnFileImport),
      Item(ID_FILE_IMPORT_HTML, "HTML...").FrameWithId(&F::OnFileImport),
      Item(ID_FILE_IMPORT_LATEX, "LaTeX...").FrameWithId(&F::OnFileImport),
      End(),
      Popup("&Export"),
      Item(ID_FILE_EXPORT_PDF, "PDF...").FrameWithId(&F::OnFileExport),
      Item(ID_FILE_EXPORT_DOCX, "Word (DOCX)...").FrameWithId(&F::OnFileExport),
      Item(ID_FILE_EXPORT_RTF, "Rich Text...").FrameWithId(&F::OnFileExport),
      Separator(),
      Item(ID_FILE_EXPORT_HTML, "HTML Page...").FrameWithId(&F::OnFileExport),
      Item(ID_FILE_EXPORT_SLIDES, "HTML Presentation...").FrameWithId(&F::OnFileExport),
      Item(ID_FILE_EXPORT_EPUB, "EPUB...").FrameWithId(&F::OnFileExport),
      Separator(),
      Item(ID_FILE_EXPORT_LATEX, "XeLaTeX...").FrameWithId(&F::OnFileExport),
      End(),
      Item(ID_FILE_REPEAT_EXPORT, "Repeat Export", "Ctrl+Alt+Shift+E", "Ctrl+Alt+Shift+E")
          .Frame(&F::OnFileRepeatExport),
      Item(ID_FILE_BIBLIOGRAPHY, "Bibliography...").View(&V::OnBibliography),
      Separator(),
      Item(ID_FILE_PRINT, "&Print...", "Ctrl+P", "Ctrl+P").View(&V::Print),
      Separator(),
      Item(ID_APP_EXIT, "E&xit", nullptr, "Ctrl+W; Alt+F4").Frame(&F::OnAppExit),
      End(),

      Popup("&Edit"),
      Item(ID_EDIT_UNDO, "&Undo", "Ctrl+Z", "Ctrl+Z").Page("undo"),
      Item(ID_EDIT_REDO, "&Redo", "Ctrl+Shift+Z", "Ctrl+Shift+Z").Page("redo"),
      Separator(),
      Item(ID_EDIT_CUT, "Cu&t", "Ctrl+X", "Ctrl+X; Shift+Del").Clipboard(ClipboardCut),
      Item(ID_EDIT_COPY, "&Copy", "Ctrl+C", "Ctrl+C; Ctrl+Ins").Clipboard(ClipboardCopy),
      Item(ID_EDIT_COPY_AS_HTML, "Copy as HTML", "Ctrl+Shift+C", "Ctrl+Shift+C").Clipboard(ClipboardCopyAsHtml),
      Item(ID_EDIT_COPY_AS_PLAIN_TEXT, "Copy as Plain Text").Clipboard(ClipboardCopyAsPlainText),
      Separator(),
      Item(ID_EDIT_PASTE, "&Paste", "Ctrl+V", "Ctrl+V; Shift+Ins").Clipboard(ClipboardPaste),
      Item(ID_EDIT_PASTE_AS_MARKDOWN, "Paste as Markdown").Clipboard(ClipboardPasteAsMarkdown),
      Item(ID_EDIT_PASTE_AS_PLAIN_TEXT, "Paste as Plain Text", "Ctrl+Shift+V", "Ctrl+Shift+V")
          .Clipboard(ClipboardPasteAsPlainText),
      Separator(),
      Popup("Move Paragraph"),
      Item(ID_MOVE_PARAGRAPH_UP, "Shift &Up", "Alt+Shift+Up", "Alt+Shift+Up").Page("shiftParagraphUp"),
      Item(ID_MOVE_PARAGRAPH_DOWN, "Shift &Down", "Alt+Shift+Down", "Alt+Shift+Down").Page("shiftParagraphDown"),
      Item(ID_MOVE_PARAGRAPH_LEFT, "Shift Left", "Alt+Shift+Left", "Alt+Shift+Left").Page("shiftParagraphLeft"),
      Item(ID_MOVE_PARAGRAPH_RIGHT, "Shift Right", "Alt+Shift+Right", "Alt+Shift+Right").Page("shiftParagraphRight"),
      Item(ID_MOVE_PARAGRAPH_INDENT, "In&dent", "Ctrl+]", "Ctrl+]").Page("indentParagraph"),
      Item(ID_MOVE_PARAGRAPH_UNINDENT, "&Unindent", "Ctrl+[", "Ctrl+[").Page("unindentParagraph"),
      End(),
      // Enter is both the main key and the keypad's.
      Item(ID_EDIT_FOLLOW_LINK, "Follow Link", "Ctrl+Enter", "Ctrl+Return; Ctrl+Enter").View(&V::FollowLink),
      Item(ID_EDIT_SELECTED, "Edit Selected...", "Alt+Enter", "Alt+Return; Alt+Enter").View(&V::OnEditSelected),
      Separator(),
      Item(ID_EDIT_FIND, "Find", "Ctrl+F", "Ctrl+F").Frame(&F::OnEditFind),
      Item(ID_EDIT_FIND_NEXT, "Find Next", "F3", "F3").Frame(&F::OnEditFindNext),
      End(),

      Popup("&Insert"),
      Button(ID_INSERT_HYPERLINK, "Hyperlink...", "Ctrl+K", "Ctrl+K", 8, 34005).View(&V::OnInsertHyperlink),
      Button(ID_INSERT_FOOTNOTE, "Footnote", "Ctrl+R", "Ctrl+R", 9, 34006).Page("insertFootnote"),
      Item(ID_INSERT_CITATION, "Citation...", "Ctrl+Shift+R", "Ctrl+Shift+R").View(&V::OnInsertCitation),
      Separator(),
      Button(ID_INSERT_IMAGE, "Image...", "Ctrl+Shift+I", "Ctrl+Shift+I", 10, 34007).View(&V::OnInsertImage),
      Item(ID_INSERT_TABLE, "Table", "Ctrl+Shift+L"),
      Separator(),
      Item(ID_INSERT_TITLE, "Title").Page("insertTitle"),
      Item(ID_INSERT_AUTHOR, "Author").Page("insertAuthor"),
      End(),

      Popup("&Paragraph"),
      Button(ID_PARAGRAPH_HEADING1, "Heading 1", "Ctrl+1", "Ctrl+1", 1, 34000).Page("styleParagraphHeading1"),
      Button(ID_PARAGRAPH_HEADING2, "Heading 2", "Ctrl+2", "Ctrl+2", 2, 34001).Page("styleParagraphHeading2"),
      Button(ID_PARAGRAPH_HEADING3, "Heading 3", "Ctrl+3", "Ctrl+3", 3, 34002).Page("styleParagraphHeading3"),
      Separator(),
      Button(ID_PARAGRAPH_BULLETED, "&Bulleted Item", "Ctrl+Shift+B", "Ctrl+Shift+B", 4, 34013)
          .Page("styleParagraphBulleted"),
      Button(ID_PARAGRAPH_NUMBERED, "&Numbered Item", "Ctrl+Shift+N", "Ctrl+Shift+N", 5, 34014)
          .Page("styleParagraphNumbered"),
      Separator(),
      Item(ID_PARAGRAPH_CODE, "Cod&e Block", "Ctrl+Shift+E", "Ctrl+Shift+E").Page("styleParagraphCode"),
      Item(ID_PARAGRAPH_MATH, "Ma&th Block", "Ctrl+Shift+T", "Ctrl+Shift+T").Page("styleParagraphMath"),
      Item(ID_PARAGRAPH_QUOTATION, "&Quotation", "Ctrl+Shift+Q", "Ctrl+Shift+Q").Page("styleParagraphQuotation"),
      Separator(),
      Item(ID_PARAGRAPH_PLAIN, "Plain", "Ctrl+Shift+\\", "Ctrl+Shift+\\").Page("styleParagraphPlain"),
      End(),

      Popup("&Word"),
      Button(ID_WORD_EMPHASIS, "Emphas&is", "Ctrl+I", "Ctrl+I", 6, 34003).Page("styleWordEmphasis"),
      Button(ID_WORD_STRONG, "Strong Emphasis", "Ctrl+B", "Ctrl+B", 7, 34004).Page("styleWordStrong"),
      Separator(),
      Item(ID_WORD_CODE, "Cod&e", "Ctrl+E", "Ctrl+E").Page("styleWordCode"),
      Item(ID_WORD_MATH, "Ma&th", "Ctrl+T", "Ctrl+T").Page("styleWordMath"),
      Separator(),
      Item(ID_WORD_PLAIN, "Clear Formatting", "Ctrl+\\", "Ctrl+\\").Page("styleWordPlain"),
      End(),

      Popup("&Table"),
      Button(ID_INSERT_TABLE, "Insert Table", "Ctrl+Shift+L", "Ctrl+Shift+L", 11, 34008).Page("insertTable"),
      Separator(),
      Item(ID_TABLE_INSERT_ROW_BEFORE, "Insert Row Before", "Ctrl+Alt+Up", "Ctrl+Alt+Up").Page("insertTableRowBefore"),
      Button(ID_TABLE_INSERT_ROW_AFTER, "Insert Row After", "Ctrl+Alt+Down", "Ctrl+Alt+Down", 12, 34009)
          .Page("insertTableRowAfter"),
      Item(ID_TABLE_INSERT_COLUMN_BEFORE, "Insert Column Before", "Ctrl+Alt+Left", "Ctrl+Alt+Left")
          .Page("insertTableColumnBefore"),
      Button(ID_TABLE_INSERT_COLUMN_AFTER, "Insert Column After", "Ctrl+Alt+Right", "Ctrl+Alt+Right", 13, 34010)
          .Page("insertTableColumnAfter"),
      Separator(),
      Button(ID_TABLE_REMOVE_ROW, "Remove Row", "Ctrl+Shift+Backspace", "Ctrl+Shift+Backspace", 14, 34011)
          .Page("removeTableRow"),
      Button(ID_TABLE_REMOVE_COLUMN, "Remove Column", "Ctrl+Shift+Delete", "Ctrl+Shift+Del", 15, 34012)
          .Page("removeTableColumn"),
      End(),

      Popup("&View"),
      Item(ID_VIEW_TOOLBAR, "&Toolbar").Frame(&F::OnViewToolbar),
      Separator(),
      Popup("Themes"),
      Item(ID_VIEW_THEME_DEFAULT, "Default").FrameWithId(&F::OnViewThemeCommand).Through(ID_VIEW_THEME_LAST),
      End(),
      Separator(),
      Item(ID_VIEW_WORD_COUNT, "Display Word Count").FrameWithId(&F::OnViewCount),
      Item(ID_VIEW_CHARACTER_COUNT, "Display Character Count").FrameWithId(&F::OnViewCount),
      Separator(),
      // "+" is Shift+= on US keyboards, a key of its own on others and on the keypad; Qt reports Shift+=
      // as Shift++ ("Ctrl+Shift++"), and the keypad's + as + (the keypad modifier is ignored).
      Item(ID_VIEW_ZOOM_IN, "Zoom In", "Ctrl +", "Ctrl+=; Ctrl++; Ctrl+Shift++").ViewWithId(&V::OnViewZoom),
      Item(ID_VIEW_ZOOM_OUT, "Zoom Out", "Ctrl -", "Ctrl+-").ViewWithId(&V::OnViewZoom),
      Item(ID_VIEW_DEFAULT_ZOOM, "Default Zoom", "Ctrl 0", "Ctrl+0").ViewWithId(&V::OnViewZoom),
      Separator(),
      Item(ID_VIEW_FULL_SCREEN, "&Full Screen", "F11", "F11").Frame(&F::OnViewFullScreen),
      End(),

      Popup("&Help"),
      Item(ID_APP_ABOUT, "&About Orvel").Frame(&F::OnAppAbout),
      Item(ID_HELP_CHECK_FOR_UPDATES, "Check for Updates...").Frame(&F::OnHelpCheckForUpdates),
      Separator(),
      Item(ID_HELP_WELCOME, "Welcome to Orvel").Frame(&F::OnHelpWelcome),
      Item(ID_HELP_SUPPORT, "Support").Frame(&F::OnHelpSupport),
      Item(ID_HELP_ACKNOWLEDGMENTS, "Acknowledgments").Frame(&F::OnAcknowledgments),
      End(),

      // Commands with keys and no menu item.
      Keys(ID_PARAGRAPH_HEADING4, "Ctrl+4").Page("styleParagraphHeading4"),
      Keys(ID_PARAGRAPH_HEADING5, "Ctrl+5").Page("styleParagraphHeading5"),
      Keys(ID_PARAGRAPH_HEADING6, "Ctrl+6").Page("styleParagraphHeading6"),
      Keys(ID_PARAGRAPH_TEX, "Ctrl+Alt+Shift+T").Page("styleParagraphTex"),
      Keys(ID_WORD_TEX, "Ctrl+Alt+T").Page("styleWordTex"),
      Keys(ID_PARAGRAPH_LTR, "Ctrl+Alt+Shift+Right").Page("setLTR"),
      Keys(ID_PARAGRAPH_RTL, "Ctrl+Alt+Shift+Left").Page("setRTL"),
      Keys(ID_INSERT_NONBREAKING_SPACE, "Ctrl+Shift+Space").View(&V::OnInsertNonBreakingSpace),
      Keys(ID_FILE_RELOAD, "F5").Frame(&F::OnFileReload),
      Keys(ID_NEXT_PANE, "F6"),
      Keys(ID_PREV_PANE, "Shift+F6"),

      // Commands with neither menu item nor keys.
      Command(ID_PARAGRAPH_IMAGE).Page("styleParagraphImage"),
      Command(ID_PARAGRAPH_NOTE).Page("styleParagraphNote"),
      Command(ID_WORD_URL).Page("styleWordUrl"),
      Command(ID_WORD_LINK).Page("styleWordLink"),
      Command(ID_WORD_REFERENCE).Page("styleWordReference"),
  };
}

}  // namespace

// Each setter copies *this and changes only the handler. That lets calls chain on the temporaries
// in BuildTable, such as Item(...).FrameWithId(...).Through(...), in any order.
CommandRow CommandRow::Frame(void (CMainFrame::*member)()) const {
  CommandRow row = *this;
  row.handler.kind = CommandHandler::Frame;
  row.handler.frame = member;
  return row;
}

// For rows whose one member serves several ids, such as the import and export formats or the
// recent-file range. RunCommandHandler passes the actual id so the member can tell them apart.
CommandRow CommandRow::FrameWithId(void (CMainFrame::*member)(int)) const {
  CommandRow row = *this;
  row.handler.kind = CommandHandler::FrameWithId;
  row.handler.frameWithId = member;
  return row;
}

CommandRow CommandRow::View(void (CEditorView::*member)()) const {
  CommandRow row = *this;
  row.handler.kind = CommandHandler::View;
  row.handler.view = member;
  return row;
}

CommandRow CommandRow::ViewWithId(void (CEditorView::*member)(int)) const {
  CommandRow row = *this;
  row.handler.kind = CommandHandler::ViewWithId;
  row.handler.viewWithId = member;
  return row;
}

CommandRow CommandRow::Page(const char* function) const {
  CommandRow row = *this;
  row.handler.kind = CommandHandler::Page;
  row.handler.page = function;
  return row;
}

CommandRow CommandRow::Clipboard(void (*command)(ClipboardPage&)) const {
  CommandRow row = *this;
  row.handler.kind = CommandHandler::Clipboard;
  row.handler.clipboard = command;
  return row;
}

// Sets only the kind. A member pointer set earlier in the chain stays in the row, but
// RunCommandHandler ignores it for NotBuilt.
CommandRow CommandRow::NotBuilt() const {
  CommandRow row = *this;
  row.handler.kind = CommandHandler::NotBuilt;
  return row;
}

// Sets only the range end, and it counts only on a row that has a handler. For example, with
// FrameWithId(&F::OnFileRecent) on ID_FILE_MRU_FIRST, every id above it up to ID_FILE_MRU_LAST
// finds the same handler.
CommandRow CommandRow::Through(int last) const {
  CommandRow row = *this;
  row.lastId = last;
  return row;
}

// The function-local static is built on the first call and lives until exit. Pointers that
// FindCommandHandler returns into it therefore stay valid.
const std::vector<CommandRow>& CommandTable() {
  static const std::vector<CommandRow> table = BuildTable();
  return table;
}

// A linear scan over every row, run on each lookup. A row matches on its own id or on an id
// strictly above it up to lastId. With lastId 0, the range test fails for any id greater than
// row.id, so only the exact id matches.
const CommandHandler* FindCommandHandler(int id) {
  for (const CommandRow& row : CommandTable()) {
    if (row.handler.kind != CommandHandler::None && (id == row.id || (id > row.id && id <= row.lastId)))
      return &row.handler;
  }
  return nullptr;
}

// Looks the id up each time rather than caching, so any row of the table decides.
bool RunCommandHandler(int id, CMainFrame* frame, CEditorView* view) {
  const CommandHandler* handler = FindCommandHandler(id);
  if (!handler)
    return false;
  switch (handler->kind) {
    // Frame handlers return false, doing nothing, when no frame is given. This lets a caller that
    // has only a view try a command without running frame members.
    case CommandHandler::Frame:
      if (!frame)
        return false;
      (frame->*handler->frame)();
      return true;
    case CommandHandler::FrameWithId:
      if (!frame)
        return false;
      (frame->*handler->frameWithId)(id);
      return true;
    // Unlike the frame cases, the view-side cases dereference `view` without testing it. Callers
    // reaching these kinds must pass a view.
    case CommandHandler::View:
      (view->*handler->view)();
      return true;
    case CommandHandler::ViewWithId:
      (view->*handler->viewWithId)(id);
      return true;
    // The page function is named by its string and called without arguments. Its answer is not
    // used here.
    case CommandHandler::Page:
      view->Execute(handler->page);
      return true;
    case CommandHandler::Clipboard:
      view->RunClipboardCommand(handler->clipboard);
      return true;
    // None never comes back from FindCommandHandler, which skips such rows, so in practice only
    // NotBuilt reaches this case.
    case CommandHandler::None:
    case CommandHandler::NotBuilt:
      return false;
  }
  // Reached only for a kind value outside the enum, since the switch names every enumerator.
  return false;
}

// Splits on exactly "; " and drops empty parts, then parses each part in portable text so the
// strings read the same on any platform. For example, "Ctrl+X; Shift+Del" gives two sequences, and
// a null `keys` gives an empty list.
QList<QKeySequence> RowAccelerators(const CommandRow& row) {
  QList<QKeySequence> keys;
  if (!row.keys)
    return keys;
  for (const QString& text : QString::fromLatin1(row.keys).split(QStringLiteral("; "), Qt::SkipEmptyParts))
    keys << QKeySequence(text, QKeySequence::PortableText);
  return keys;
}

// Concatenates every row's sequences in table order without removing duplicates. A key listed on
// two rows would appear twice.
QList<QKeySequence> AllAccelerators() {
  QList<QKeySequence> keys;
  for (const CommandRow& row : CommandTable())
    keys << RowAccelerators(row);
  return keys;
}

// The tab separates the caption from the key text shown on the right of the menu item. No tab is
// added when `shown` is null, as on "Save &As...".
QString MenuText(const CommandRow& row) {
  QString text = QString::fromUtf8(row.caption);
  if (row.shown)
    text += QLatin1Char('\t') + QString::fromLatin1(row.shown);
  return text;
}

// Every '&' is removed, not only the mnemonic one, and only a trailing "..." is chopped. For
// example, "&Open..." becomes "Open" and "Insert Table" stays as it is.
QString PlainCaption(const char* caption) {
  QString text = QString::fromUtf8(caption);
  text.remove(QLatin1Char('&'));
  if (text.endsWith(QStringLiteral("...")))
    text.chop(3);
  return text;
}
