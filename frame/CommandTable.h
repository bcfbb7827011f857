#pragma once
// The command table: every command of the main window in one list, with what runs it. The menu bar,
// the window's accelerator actions, the key router's accelerator table, the toolbar and the routing of
// commands are all built from it, so a key, a caption, a button or a handler is named in one place
// only. Adding a command is one row here plus, unless a page function runs it, one handler.
//
// Rows come in menu order. A Popup row opens a sub-menu that the next End row closes; Item rows are
// menu items; Keys rows are commands that have accelerators but no menu item; Command rows have
// neither and are reached by id only. A command that appears in two menus carries its accelerators,
// its toolbar button and its handler on one of its rows only.
//
// A row's handler is one of: a frame member (CMainFrame), with or without the command id; a view
// member (CEditorView), with or without the id; a page function, called without arguments; a
// clipboard command (view/Clipboard.h) over the view's page; or NotBuilt, for a command whose handler
// is not built yet: such a command does nothing and counts as not handled until a handler replaces
// NotBuilt() in its row.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <vector>

class CEditorView;
class CMainFrame;
class ClipboardPage;

struct CommandHandler {
  enum Kind { None, Frame, FrameWithId, View, ViewWithId, Page, Clipboard, NotBuilt };
  Kind kind = None;
  void (CMainFrame::*frame)() = nullptr;
  void (CMainFrame::*frameWithId)(int) = nullptr;
  void (CEditorView::*view)() = nullptr;
  void (CEditorView::*viewWithId)(int) = nullptr;
  const char* page = nullptr;  // the page function's name
  void (*clipboard)(ClipboardPage&) = nullptr;
};

struct CommandRow {
  enum Kind { Popup, End, Item, Separator, Keys, Command };
  Kind kind;
  int id;               // command id (0 for Popup, End and Separator rows)
  const char* caption;  // menu caption with its "&" mnemonic; null when the row has no menu item
  const char* shown;    // the key text shown in the menu after the caption; null for none
  const char* keys;     // accelerators, "; "-separated, in QKeySequence's portable form; null for none
  int button;           // toolbar position (1 to 15), 0 when the command has no button
  int largeImage;       // the 32-pixel toolbar image's resource number (the 16-pixel one is `id`)
  CommandHandler handler;
  int lastId = 0;  // with a handler: the ids id..lastId all run it (items made at run time); else 0

  // The row with its handler set (each returns a copy).
  CommandRow Frame(void (CMainFrame::*member)()) const;
  CommandRow FrameWithId(void (CMainFrame::*member)(int)) const;
  CommandRow View(void (CEditorView::*member)()) const;
  CommandRow ViewWithId(void (CEditorView::*member)(int)) const;
  CommandRow Page(const char* function) const;
  CommandRow Clipboard(void (*command)(ClipboardPage&)) const;
  CommandRow NotBuilt() const;
  // The handler also runs the ids after `id` up to `last`.
  CommandRow Through(int last) const;
};

// The rows, in menu order.
const std::vector<CommandRow>& CommandTable();

// The toolbar positions after which a separator stands.
inline constexpr int kToolbarSeparatorsAfter[] = {5, 7, 10};
inline constexpr int kToolbarButtonCount = 15;

// The handler of command `id`: that of the row whose id, or range of ids, holds it and that names a
// handler; null when there is none.
const CommandHandler* FindCommandHandler(int id);

// Runs command `id` by its handler: a frame member on `frame`, a view member, page function or
// clipboard command on `view`. True when it ran. False, doing nothing, for a command without handler,
// a NotBuilt one, and one whose handler needs the frame when `frame` is null.
bool RunCommandHandler(int id, CMainFrame* frame, CEditorView* view);

// The accelerators of the row, parsed.
QList<QKeySequence> RowAccelerators(const CommandRow& row);
// Every accelerator of the table, for the key router.
QList<QKeySequence> AllAccelerators();
// The menu caption of the row with the shown key text after a tab ("&New\tCtrl+N").
QString MenuText(const CommandRow& row);
// The caption without mnemonic marks and without a closing "..." ("Hyperlink").
QString PlainCaption(const char* caption);

// Commands that are in the accelerator table only to keep their keys from the page; no handler takes
// them.
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
