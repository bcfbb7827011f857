#pragma once
// The command table: every menu item, accelerator and toolbar button of the main window in one list.
// The menu bar, the window's accelerator actions, the key router's accelerator table and the toolbar
// are all built from it (CMainFrame), so a key, a caption or a button is named in one place only.
//
// Rows come in menu order. A Popup row opens a sub-menu that the next End row closes; Item rows are
// menu items; Keys rows are commands that have accelerators but no menu item. A command that appears
// in two menus carries its accelerators and its toolbar button on one of its rows only.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <vector>

struct CommandRow {
  enum Kind { Popup, End, Item, Separator, Keys };
  Kind kind;
  int id;               // command id (0 for Popup, End and Separator rows)
  const char* caption;  // menu caption with its "&" mnemonic; null when the row has no menu item
  const char* shown;    // the key text shown in the menu after the caption; null for none
  const char* keys;     // accelerators, "; "-separated, in QKeySequence's portable form; null for none
  int button;           // toolbar position (1 to 15), 0 when the command has no button
  int largeImage;       // the 32-pixel toolbar image's resource number (the 16-pixel one is `id`)
};

// The rows, in menu order.
const std::vector<CommandRow>& CommandTable();

// The toolbar positions after which a separator stands.
inline constexpr int kToolbarSeparatorsAfter[] = {5, 7, 10};
inline constexpr int kToolbarButtonCount = 15;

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
