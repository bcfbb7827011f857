#pragma once
// CMainFrame: the one top-level window of the program. It holds the menu bar, the toolbar, the editor
// view above the (normally hidden) search bar, and the window title; it routes every command (its own
// first, then the editor view's, then the search bar's), switches full screen, the toolbar, the title's
// count mode and the theme, and keeps the stored export. Its document (CDocument) runs the document's
// lifecycle; the frame turns the document's signals into the title, the recent menu and the export reset.
//
// The menus, the window's accelerator actions, the key router's table and the toolbar are all built
// from CommandTable(). Every accelerator is an action of the window itself, so keys work while the menu
// bar is hidden (full screen) and reach their command even while its menu item is disabled.
//
// The title is recomposed at once whenever the path, the welcome flag or the modified flag changes;
// the word or character count it shows comes from a debounced request to the page made from a timer
// after changes, commands and input in the editor, never from inside an event of the page.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "convert/Export.h"
#include "frame/BusyGuard.h"
#include "frame/CommandTable.h"
#include "frame/Document.h"
#include "frame/DpiScale.h"
#include "frame/SearchView.h"
#include "view/EditorView.h"
#include "view/PageScheme.h"

class KeyRouter;
class QAction;
class QMenu;
class QToolBar;

class CMainFrame : public QMainWindow, public CEditorViewCallback, public CSearchViewCallback {
  Q_OBJECT
public:
  // The autosave period.
  static constexpr int kAutosaveIntervalMs = 60000;
  // How long the title waits after the last change or input before it asks the page for counts.
  static constexpr int kCountDelayMs = 150;
  // The search bar's height in the program's units.
  static constexpr int kSearchBarHeight = 44;
  // How often work that waits for the page (a command, a close request) looks whether it may run.
  static constexpr int kDeferredRetryMs = 20;
  // How long a close request waits for a page call before the user is offered to give the page up.
  static constexpr int kCloseGraceMs = 1000;

  // Builds the menu bar and the accelerator actions. `pageUrl` is the page the editor view hosts (the
  // editor page unless a test gives another), `dpi` the scaler for lengths and toolbar images.
  explicit CMainFrame(const QUrl& pageUrl = PageScheme::EditorUrl(), const CDpiScale& dpi = CDpiScale());
  ~CMainFrame() override;

  // Builds the window's contents in order: the editor view (waiting until its page is ready), the
  // hidden search bar, the toolbar (shown when ShowToolbar is set), key routing, the count mode and
  // title, the Themes menu and the stored theme, the page's autoformatting and smart-quotes switches,
  // no stored export, the focus in the editor, and the autosave timer. False, with nothing of that
  // after the view, when the editor page did not start.
  bool Create();

  // Routes command `id`: the handler its row in the command table names (a frame or view member, a
  // page function, a clipboard command), else the search bar's. True when one of them took it. Every
  // menu item, accelerator, toolbar button and context-menu item comes here. One
  // command at a time: during a document operation or a modal dialog a command is dropped (true; the
  // keys of an accelerator typed during an operation wait for its end and come then, view/HeldInput.h),
  // and one that arrives while a page call is answered runs once the page is free (true), the keys
  // typed after it waiting for it. A command
  // that takes the document as it stands (save, export, print, and those that replace the document)
  // first waits for the keys typed before it to reach the page (CEditorView::TakeKeysTypedBefore).
  virtual bool OnCommand(int id);

  // The title for the given document state. `countMode` 0 shows no count; 1 words and 2 characters,
  // `selected` when it is 1 or more, else `total`.
  static QString ComposeTitle(const QString& path, int welcome, int modified, int countMode, int selected,
                              int total);
  // Sets the title from the document state and the counts last received, and asks for fresh counts
  // (later, debounced) when a count is shown.
  void UpdateTitle();
  // The title as composed (the window's own title holds the same text, escaped for Qt).
  QString Title() const { return m_title; }

  // Reads the count mode from the Info setting ("words" 1, "characters" 2, else 0) and checks the
  // matching View item.
  void UpdateCountMode();

  // Search bar. A search that moves the selection brings the title's counts up to date, as any other
  // change of the selection does.
  void HideSearchBar();
  void OnSearchTextChanged(const QString& text) override;
  void OnFindNext(const QString& text) override;
  void OnSearchClosed() override;

  // The window's one document and its lifecycle; the modified flag is the view's.
  CDocument& Document() { return *m_document; }
  const CDocument& Document() const { return *m_document; }

  // The guard that keeps commands, the autosave tick and closing out of a document operation, a dialog
  // or a page call. Operation marks such work for its lifetime.
  using Operation = CBusyGuard::Operation;
  // True while an operation, a modal dialog or a page call is in progress.
  bool IsBusy() const { return m_busy.IsBusy(); }

  // The autosave timer, for the program's tests; its tick is the document's.
  QTimer* AutosaveTimer() { return &m_autosaveTimer; }
  // The timer of the title's debounced count request, for the program's tests.
  const QTimer* CountTimer() const { return &m_countTimer; }

  // Command handlers, named by the command table.
  void OnAppExit();
  void OnFileNew();  // starts another instance of the program with "--new"
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  void OnFileRecent(int id);
  void OnFileImport(int id);
  void OnFileReload();
  void OnEditFind();
  void OnEditFindNext();
  void OnViewFullScreen();
  void OnViewToolbar();
  void OnViewCount(int id);
  // A theme command sent by id (the menu's items call OnViewTheme with themselves).
  void OnViewThemeCommand(int id);
  void OnHelpCheckForUpdates();
  void OnHelpWelcome();  // starts another instance of the program with "--welcome"
  void OnHelpSupport();
  // Help > About Orvel and Help > Acknowledgments: their dialogs, modal over the active window.
  void OnAppAbout();
  void OnAcknowledgments();

  // CEditorViewCallback.
  void RunCommand(int id) override;
  void OpenUrl(const QString& url) override;
  void OpenFile(const QString& fileName) override;
  void ReportFailure(const QString& text) override;
  QString GetDocumentFolder() override;
  // The editing commands' dialogs (frame/ReferenceDialogs.h), modal over the main window, each as
  // one operation.
  bool ShowHyperlinkDialog(QString& title, QString& url) override;
  bool ShowImageDialog(QString& url) override;
  bool ShowCitationDialog(QByteArray& citationJson) override;
  bool ShowBibliographyDialog(QByteArray& metadataJson) override;

  // Themes (convert/Themes.h). Replaces the theme items after "Default" with one item per name of
  // ThemeNames(ThemeFolders()).
  void BuildThemesMenu();
  // Checks every theme item whose caption equals the Theme setting, unchecks the others.
  void UpdateThemeChecks();
  // Hands the style sheet of the Theme setting to the page: its file, else its built-in sheet, else
  // nothing (the empty sheet).
  void ApplyTheme();
  // Stores the item's caption as the theme, then checks and applies it.
  void OnViewTheme(QAction* item);

  // Parts, for the program's tests and its start-up.
  CEditorView* View() const { return m_view; }
  CSearchView* SearchView() const { return m_search; }
  QToolBar* ToolBar() const { return m_toolbar; }
  QMenu* ThemesMenu() const { return m_themesMenu; }
  KeyRouter* Router() const { return m_router; }
  // The menu items of command `id` (a command can sit in two menus).
  QList<QAction*> MenuItems(int id) const { return m_menuItems.values(id); }
  // The window action that carries the accelerators of command `id`; null when it has none.
  QAction* Accelerator(int id) const { return m_accelerators.value(id); }
  int CountMode() const { return m_countMode; }
  const QString& SearchText() const { return m_searchText; }


  // --- Export: File > Export, Repeat Export and the stored export (frame/ExportCommands.cpp) ---
  // The export command `id` (ID_FILE_EXPORT_PDF to ID_FILE_EXPORT_SLIDES; any other id does nothing):
  // for PDF CheckXeLaTeX first; then the save dialog with the kind's filter and extension, the name
  // GetExportFileName proposes and, for PDF, LaTeX, HTML Page and HTML Presentation, the template names
  // of ListTemplates. On OK the choice is stored, Repeat Export enabled and RunExport called; a
  // cancelled dialog changes nothing.
  void OnFileExport(int id);
  // Runs the stored export again without asking anything; nothing when no export is stored.
  void OnFileRepeatExport();
  // True when XeLaTeX is usable; otherwise asks "Export to PDF requires XeLaTeX. Download it now?"
  // (OK opens the help page in the browser) and answers false.
  bool CheckXeLaTeX();
  // The document's path with its extension replaced by `extension` (appended when the file name has
  // none); empty for an untitled document.
  QString GetExportFileName(const QString& extension) const;
  // Forgets the stored export and disables Repeat Export.
  void ResetExport();
  // Runs the stored export: the document from the page ("getPandocJson"), then ExportDocument in
  // the document's working folder on a worker thread while the window is disabled and the progress dialog shows
  // and paints; a failure's message under "Error", and after a success a warning that names the files
  // left out as no images, and one with what XeLaTeX went past (errors, characters the fonts lack).
  // The dialog's Cancel ends the export's child processes, with no message; a Cancel that comes once
  // the file is complete changes nothing, and the export counts as a success.
  // True on success. The stored export stays either way.
  bool RunExport();
  // The stored export: its kind (None when nothing is stored), output path and template name.
  ExportKind m_exportKind = ExportKind::None;
  QString m_exportPath;
  QString m_exportTemplate;
  // --- end of export ---

signals:
  // The window has been closed for good (the user agreed to drop or saved its document).
  void closed();

protected:
  void closeEvent(QCloseEvent* event) override;
  // The editor's page is watched (CEditorView::StartWatching) while the window is active.
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  QMenu* createPopupMenu() override;

private:
  void BuildMenusAndAccelerators();
  void BuildToolBar();
  QAction* AddMenuItem(QMenu* menu, const CommandRow& row);
  void SetChecked(int id, bool checked);
  void SetEnabled(int id, bool enabled);
  void ApplyTitle();
  void RequestCounts();
  void OnDestroy();

  void RebuildRecentMenu();
  // The editor page was lost (its process ended or it stopped answering): recovery waits until the
  // window is not busy (RunDeferredWork).
  void OnPageLost(CEditorView::PageLoss loss);
  // The editor page gave no answer for its time limit: asks whether to keep waiting (the default, also
  // Escape and closing the box) or to restart the editor, losing the unsaved changes; while the window
  // waits to close, whether to close it without saving instead (AskAboutSilentPage).
  void OnPageNotResponding();
  // The question about a page that does not answer: keep waiting (the default, also Enter, Space,
  // Escape and closing the box), or give the page up, restarting the editor or (`closing`) closing the
  // window; the text says what that loses. Giving up takes a deliberate act: a click, or the button's
  // accelerator followed by a confirmation whose default keeps waiting. The question goes away by itself
  // when the page answers (when `closing`, also when the call that the close waits for ended). After
  // Keep Waiting it comes back when the page stays silent for another limit.
  void AskAboutSilentPage(bool closing);
  // Restarts the page after it was lost and shows the document reloaded from its file (an empty
  // untitled document when it has none). A page whose process ended is told about first, with what is
  // lost, and reloaded only when the user agrees; one that the user gave up was asked about already.
  // The theme and the page's switches are applied again.
  void RecoverPage();
  void OnOperationEnded();
  void ScheduleDeferredWork();
  void RunDeferredWork();

  CDpiScale m_dpi;
  int m_countMode = 0;
  int m_countSelected = 0;
  int m_countTotal = 0;
  QString m_title;
  CEditorView* m_view = nullptr;
  QWidget* m_splitter = nullptr;
  CSearchView* m_search = nullptr;
  QString m_searchText;
  QToolBar* m_toolbar = nullptr;
  KeyRouter* m_router = nullptr;
  QMenu* m_themesMenu = nullptr;
  QList<QAction*> m_themeItems;  // the items appended after "Default"
  QMultiHash<int, QAction*> m_menuItems;
  QHash<int, QAction*> m_accelerators;
  QTimer m_countTimer;
  QTimer m_autosaveTimer;
  bool m_created = false;
  bool m_destroyed = false;
  // The busy guard (before the document, which holds it), the document, the commands and the close
  // request that wait for the page, and the retry of that work.
  CBusyGuard m_busy;
  std::unique_ptr<CDocument> m_document;
  QList<int> m_deferredCommands;
  std::unique_ptr<HeldInput::Busy> m_deferredKeys;  // while commands wait for the page
  bool m_closePending = false;
  QElapsedTimer m_closeRequested;  // since the pending close was requested
  bool m_closeAsked = false;       // the pending close has offered to give the page up
  bool m_closing = false;          // the close request is asking about unsaved changes
  bool m_closeGivenUp = false;     // the user chose to close without waiting for the page
  bool m_pageLost = false;
  bool m_asking = false;  // the question about a page that does not respond is up
  CEditorView::PageLoss m_pageLoss = CEditorView::PageLoss::Ended;
  QTimer m_deferredTimer;
  QMenu* m_recentMenu = nullptr;
  // Full screen: how the window was shown before.
  QRect m_placement;
  bool m_wasMaximized = false;
};
