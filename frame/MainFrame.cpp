#include "frame/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "app/Files.h"
#include "app/Settings.h"
#include "convert/Themes.h"
#include "frame/AboutDialog.h"
#include "frame/Seams.h"
#include "view/Clipboard.h"
#include "view/CommandIds.h"
#include "view/HeldInput.h"
#include "view/KeyRouter.h"

namespace {

// Schemes that a link of a document may open.
bool IsOpenableScheme(const QString& scheme) {
  static const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                    QStringLiteral("mailto")};
  return kSchemes.contains(scheme.toLower());
}

QString Plural(int n, const char* one, const char* many) {
  return n == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(n);
}

void ShowWarning(QWidget* parent, const QString& text, const QString& caption) {
  MessageBoxes::Instance().Show(parent, text, caption, QMessageBox::Warning, QMessageBox::Ok);
}

// The commands that take the document as it stands: saving, exporting and printing it, and those that
// replace it, whose question whether to save the changes depends on the keys typed before.
bool TakesTheDocument(int id) {
  switch (id) {
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_EXPORT_PDF:
    case ID_FILE_EXPORT_HTML:
    case ID_FILE_EXPORT_LATEX:
    case ID_FILE_EXPORT_DOCX:
    case ID_FILE_EXPORT_RTF:
    case ID_FILE_EXPORT_EPUB:
    case ID_FILE_EXPORT_SLIDES:
    case ID_FILE_REPEAT_EXPORT:
    case ID_FILE_PRINT:
    case ID_FILE_OPEN:
    case ID_FILE_RELOAD:
    case ID_FILE_IMPORT_HTML:
    case ID_FILE_IMPORT_LATEX:
    case ID_FILE_IMPORT_DOCX:
      return true;
    default:
      return id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST;
  }
}

}  // namespace

CMainFrame::CMainFrame(const QUrl& pageUrl, const CDpiScale& dpi) : m_dpi(dpi) {
  setWindowTitle(QStringLiteral("Orvel"));
  setMinimumSize(350, 250);
  // The splitter holds the editor view above the search bar; both exist before the window's contents are
  // built (Create).
  m_splitter = new QWidget(this);
  m_view = new CEditorView(m_splitter, pageUrl);
  // The editor page starts in its renderer while the rest of the window is built.
  m_view->StartPage();
  m_search = new CSearchView(m_splitter);
  m_search->hide();
  m_busy.SetView(m_view);
  m_busy.SetWindow(this);
  m_view->SetLongCallWait(&m_busy);  // installing a document shows progress with Cancel
  ChildWait::SetInstance(&m_busy);  // opening, importing and pasting wait through the guard
  connect(&m_busy, &CBusyGuard::ended, this, &CMainFrame::OnOperationEnded);
  m_document = std::make_unique<CDocument>(m_view, m_busy, this);
  connect(m_document.get(), &CDocument::changed, this, &CMainFrame::UpdateTitle);
  connect(m_document.get(), &CDocument::adopted, this, &CMainFrame::ResetExport);
  connect(m_document.get(), &CDocument::recentChanged, this, &CMainFrame::RebuildRecentMenu);
  m_countTimer.setSingleShot(true);
  m_countTimer.setInterval(kCountDelayMs);
  connect(&m_countTimer, &QTimer::timeout, this, &CMainFrame::RequestCounts);
  m_autosaveTimer.setInterval(kAutosaveIntervalMs);
  connect(&m_autosaveTimer, &QTimer::timeout, m_document.get(), &CDocument::OnAutosaveTick);
  m_deferredTimer.setSingleShot(true);
  m_deferredTimer.setInterval(kDeferredRetryMs);
  connect(&m_deferredTimer, &QTimer::timeout, this, &CMainFrame::RunDeferredWork);
  BuildMenusAndAccelerators();
}

CMainFrame::~CMainFrame() {
  OnDestroy();
}

// --- Menus, accelerators and toolbar ---

QAction* CMainFrame::AddMenuItem(QMenu* menu, const CommandRow& row) {
  QAction* item = menu->addAction(MenuText(row));
  item->setObjectName(QString::number(row.id));
  item->setData(row.id);
  m_menuItems.insert(row.id, item);
  const int id = row.id;
  switch (id) {
    case ID_VIEW_THEME_DEFAULT:
      item->setData(QStringLiteral("Default"));
      item->setCheckable(true);
      item->setChecked(true);
      connect(item, &QAction::triggered, this, [this, item] { OnViewTheme(item); });
      return item;
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_WORD_COUNT:
    case ID_VIEW_CHARACTER_COUNT:
      item->setCheckable(true);
      break;
    default:
      break;
  }
  connect(item, &QAction::triggered, this, [this, id] { OnCommand(id); });
  return item;
}

void CMainFrame::BuildMenusAndAccelerators() {
  QList<QMenu*> open;  // the popups being filled, innermost last
  for (const CommandRow& row : CommandTable()) {
    switch (row.kind) {
      case CommandRow::Popup: {
        QMenu* menu = open.isEmpty() ? menuBar()->addMenu(QString::fromUtf8(row.caption))
                                     : open.last()->addMenu(QString::fromUtf8(row.caption));
        if (QString::fromUtf8(row.caption) == QStringLiteral("Themes"))
          m_themesMenu = menu;
        if (QString::fromUtf8(row.caption) == QStringLiteral("Open Recent"))
          m_recentMenu = menu;
        open.append(menu);
        break;
      }
      case CommandRow::End:
        open.removeLast();
        break;
      case CommandRow::Separator:
        open.last()->addSeparator();
        break;
      case CommandRow::Item:
        AddMenuItem(open.last(), row);
        break;
      case CommandRow::Keys:
        break;
    }
    const QList<QKeySequence> keys = RowAccelerators(row);
    if (keys.isEmpty())
      continue;
    // The window's own action for the keys: a menu item's caption names a menu, while an accelerator
    // belongs to the command (Insert Table has two items and one key).
    auto* accelerator = new QAction(this);
    accelerator->setObjectName(QStringLiteral("accelerator-%1").arg(row.id));
    accelerator->setShortcuts(keys);
    accelerator->setShortcutContext(Qt::WindowShortcut);
    const int id = row.id;
    connect(accelerator, &QAction::triggered, this, [this, id] { OnCommand(id); });
    addAction(accelerator);
    m_accelerators.insert(id, accelerator);
    if (id == ID_APP_EXIT)
      HeldInput::SetCloseKeys(keys);
  }
}

void CMainFrame::BuildToolBar() {
  m_toolbar = new QToolBar(this);
  m_toolbar->setObjectName(QStringLiteral("59392"));
  m_toolbar->setMovable(false);
  m_toolbar->setFloatable(false);
  m_toolbar->toggleViewAction()->setVisible(false);
  const int size = m_dpi.GetDpi() >= 192 ? 32 : 16;
  m_toolbar->setIconSize(QSize(size, size));

  std::vector<const CommandRow*> buttons(kToolbarButtonCount + 1, nullptr);
  for (const CommandRow& row : CommandTable()) {
    if (row.button > 0 && row.button <= kToolbarButtonCount)
      buttons[row.button] = &row;
  }
  for (int position = 1; position <= kToolbarButtonCount; ++position) {
    const CommandRow* row = buttons[position];
    if (!row)
      continue;
    // Both sizes in one icon: the 16-pixel image is numbered like the command, the 32-pixel one has its
    // own number. An image that cannot be read is left out.
    QIcon icon;
    for (const QString& name : {QStringLiteral(":/res/%1").arg(row->id), QStringLiteral(":/res/%1").arg(row->largeImage)}) {
      const QPixmap image(name);
      if (!image.isNull())
        icon.addPixmap(image);
    }
    QAction* button = m_toolbar->addAction(icon, PlainCaption(row->caption));
    button->setObjectName(QString::number(row->id));
    const int id = row->id;
    connect(button, &QAction::triggered, this, [this, id] { OnCommand(id); });
    if (std::find(std::begin(kToolbarSeparatorsAfter), std::end(kToolbarSeparatorsAfter), position) !=
        std::end(kToolbarSeparatorsAfter))
      m_toolbar->addSeparator();
  }
  addToolBar(Qt::TopToolBarArea, m_toolbar);
}

QMenu* CMainFrame::createPopupMenu() {
  return nullptr;  // no menu of toolbars: the toolbar is switched by View > Toolbar only
}

void CMainFrame::SetChecked(int id, bool checked) {
  for (QAction* item : m_menuItems.values(id))
    item->setChecked(checked);
}

void CMainFrame::SetEnabled(int id, bool enabled) {
  for (QAction* item : m_menuItems.values(id))
    item->setEnabled(enabled);
}

// --- Creation and teardown ---

bool CMainFrame::Create() {
  // 1. Callbacks.
  m_search->m_callback = this;
  m_view->m_callback = this;

  // 2-5. The editor above the hidden search bar; the bar keeps its height when the window is resized.
  auto* panes = new QVBoxLayout(m_splitter);
  panes->setContentsMargins(0, 0, 0, 0);
  panes->setSpacing(0);
  setCentralWidget(m_splitter);
  panes->addWidget(m_view, 1);
  if (!m_view->Create())
    return false;
  panes->addWidget(m_search, 0);
  m_search->setFixedHeight(m_dpi.Scale(kSearchBarHeight));
  m_search->hide();

  // 6-9. The toolbar, shown when ShowToolbar is set.
  BuildToolBar();
  const bool showToolbar = Settings::GetShowToolbar();
  SetChecked(ID_VIEW_TOOLBAR, showToolbar);
  m_toolbar->setVisible(showToolbar);

  // 10. Keys: the accelerators win over the page except inside the search bar.
  m_router = new KeyRouter(this);
  m_router->SetAccelerators(AllAccelerators());
  m_router->SetSearchBar(m_search);
  m_router->SetEditor(m_view);
  qApp->installEventFilter(m_router);
  // Queued: the paste calls the page, which must not happen inside the mouse event.
  connect(m_router, &KeyRouter::middleClickPaste, m_view, &CEditorView::OnMiddleClickPaste, Qt::QueuedConnection);
  qApp->installEventFilter(this);
  connect(m_view, &CEditorView::pageChanged, this, &CMainFrame::UpdateTitle);
  // Queued, out of the page's callback: a selection starts the HTML writer that a copy will use.
  connect(m_view, &CEditorView::selectionMade, this, [] { ClipboardPrepareCopy(); }, Qt::QueuedConnection);
  connect(m_view, &CEditorView::pageLost, this, &CMainFrame::OnPageLost);
  connect(m_view, &CEditorView::pageNotResponding, this, &CMainFrame::OnPageNotResponding);

  // 11. Count mode and title.
  m_countMode = 0;
  UpdateCountMode();
  UpdateTitle();

  // 12. The recent-document list; while the settings hold none, the menu keeps its one item.
  CRecentDocumentList& recent = m_document->RecentDocuments();
  recent.SetCapacity(CRecentDocumentList::kDefaultCapacity);
  if (recent.Read())
    RebuildRecentMenu();

  // 13. Themes.
  BuildThemesMenu();
  UpdateThemeChecks();
  ApplyTheme();

  // 14-17.
  m_view->SetAutoformatting(Settings::GetAutoformatting());
  m_view->SetSmartQuotes(Settings::GetSmartQuotes());
  ResetExport();
  m_view->setFocus(Qt::OtherFocusReason);
  m_autosaveTimer.start();
  m_created = true;
  if (isActiveWindow())
    m_view->StartWatching();
  return true;
}

void CMainFrame::OnDestroy() {
  if (m_destroyed)
    return;
  m_destroyed = true;
  // Opening, importing and pasting in another window of the program that is still open wait through
  // that window's guard, with its progress and Cancel, not through the plain wait.
  if (&ChildWait::Instance() == &m_busy) {
    ChildWait* next = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* frame = qobject_cast<CMainFrame*>(widget);
      if (frame && frame != this && frame->m_created && !frame->m_destroyed)
        next = &frame->m_busy;
    }
    ChildWait::SetInstance(next);
  }
  if (m_created)
    m_document->RecentDocuments().Write();
  m_autosaveTimer.stop();
  m_view->StopWatching();
  m_deferredTimer.stop();
  m_countTimer.stop();
  if (m_router)
    qApp->removeEventFilter(m_router);
  qApp->removeEventFilter(this);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (m_destroyed) {
    event->accept();
    return;
  }
  // The user chose to close without waiting for the page: nothing more is asked.
  if (m_closeGivenUp && !IsBusy()) {
    m_closePending = false;
    event->accept();
    OnDestroy();
    emit closed();
    return;
  }
  // A close request during an operation, a dialog or a page call is taken up once that has ended; one
  // that waits for a page call offers to give the page up (RunDeferredWork).
  if (IsBusy()) {
    event->ignore();
    if (!m_closePending || m_closeAsked)
      m_closeRequested.start();
    m_closePending = true;
    m_closeAsked = false;
    ScheduleDeferredWork();
    return;
  }
  bool drop = false;
  {
    Operation operation(m_busy);
    const QScopedValueRollback<bool> closing(m_closing, true);
    // Whether there are changes to save counts the keys typed before the request.
    m_view->TakeKeysTypedBefore();
    drop = m_document->QuerySaveChanges();
  }
  // A save that waited for the page when the user chose to close without it has failed.
  if (!drop && !m_closeGivenUp) {
    event->ignore();
    return;
  }
  m_closePending = false;
  event->accept();
  OnDestroy();
  emit closed();
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !m_view)
    return;
  if (isActiveWindow() && m_created && !m_destroyed)
    m_view->StartWatching();
  else
    m_view->StopWatching();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Input in the editor can move the selection, which a selected-count title follows.
  const QEvent::Type type = event->type();
  if (m_countMode != 0 && (type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) &&
      watched->isWidgetType()) {
    for (QObject* o = watched; o; o = o->parent()) {
      if (o == m_view) {
        m_countTimer.start();
        break;
      }
    }
  }
  return false;
}

// --- Work that waits for the page or for an operation ---

void CMainFrame::OnOperationEnded() {
  if (m_closePending || !m_deferredCommands.isEmpty())
    ScheduleDeferredWork();
}

void CMainFrame::ScheduleDeferredWork() {
  if (!m_deferredTimer.isActive())
    m_deferredTimer.start();
}

void CMainFrame::OnPageLost(CEditorView::PageLoss loss) {
  m_pageLost = true;
  m_pageLoss = loss;
  ScheduleDeferredWork();
}

void CMainFrame::OnPageNotResponding() {
  if (m_asking || m_destroyed || !m_view->IsPageNotResponding())
    return;
  AskAboutSilentPage(m_closePending || m_closing);
}

void CMainFrame::AskAboutSilentPage(bool closing) {
  const QScopedValueRollback<bool> asking(m_asking, true);
  // The question goes away by itself when the page answers, or is lost meanwhile.
  BoxCloser closer;
  connect(m_view, &CEditorView::pageResponding, &closer, &BoxCloser::Close);
  connect(m_view, &CEditorView::pageLost, &closer, &BoxCloser::Close);
  QTimer answered;
  if (closing && m_busy.IsPageCallPending()) {
    // A close that waits for a call goes on as usual once the call has its answer.
    answered.setInterval(100);
    connect(&answered, &QTimer::timeout, &closer, [this, &closer] {
      if (!m_view->IsPageNotResponding() && !m_busy.IsPageCallPending())
        closer.Close();
    });
    answered.start();
  }
  const bool reported = m_view->IsPageNotResponding();
  const bool modified = m_view->IsModified();
  const QString path = m_document->Path();
  const QString quoted = QStringLiteral("\u2018%1\u2019").arg(path);
  QString text = reported ? QStringLiteral("The editor is not responding: it has given no answer for %1 seconds. It may "
                                           "still be busy with a long document; this message goes away when it "
                                           "answers.")
                                .arg(m_view->SilentTime() / 1000)
                          : QStringLiteral("The editor has not answered yet. It may still be busy with a long "
                                           "document; this message goes away when it answers.");
  QString restart = QStringLiteral("&Restart Editor");
  QString confirmation;
  if (closing) {
    text += QStringLiteral(" The window closes once the editor has answered.");
    if (!path.isEmpty() && modified) {
      text += QStringLiteral("\n\nClosing the window now loses the changes made since %1 was last saved.").arg(quoted);
      confirmation = QStringLiteral("Close the window without saving? The changes made since %1 was last saved will "
                                    "be lost.").arg(quoted);
    } else if (modified) {
      text += QStringLiteral("\n\nClosing the window now loses the unsaved document.");
      confirmation = QStringLiteral("Close the window without saving? The unsaved document will be lost.");
    }
    restart = modified ? QStringLiteral("Close &Without Saving") : QStringLiteral("&Close Window");
  } else if (!path.isEmpty() && modified) {
    text += QStringLiteral("\n\nRestarting the editor loses the changes made since %1 was last saved, and reloads %1 "
                           "from disk.").arg(quoted);
    confirmation = QStringLiteral("Restart the editor? The changes made since %1 was last saved will be lost.")
                       .arg(quoted);
  } else if (!path.isEmpty()) {
    text += QStringLiteral("\n\nRestarting the editor reloads %1 from disk.").arg(quoted);
  } else if (modified) {
    text += QStringLiteral("\n\nRestarting the editor loses the unsaved document and starts an empty one.");
    confirmation = QStringLiteral("Restart the editor? The unsaved document will be lost.");
  } else {
    text += QStringLiteral("\n\nRestarting the editor starts an empty document.");
  }
  const QKeySequence accelerator = QKeySequence::mnemonic(restart);
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().AskUnasked(
      this, text, QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Retry | QMessageBox::Discard,
      QMessageBox::Retry, {{QMessageBox::Retry, QStringLiteral("Keep Waiting")}, {QMessageBox::Discard, restart}},
      closer, MessageBoxes::Deliberate{QMessageBox::Discard, accelerator, confirmation});
  answered.stop();
  if (answer != QMessageBox::Discard) {
    m_view->KeepWaiting();  // asked again after another limit of silence
    return;
  }
  if (closing) {
    // The waiting calls return empty (a save writes nothing and says so), then the window closes.
    m_closeGivenUp = true;
    m_closePending = m_closePending || !m_closing;
    m_view->GiveUpPage();
    ScheduleDeferredWork();
    return;
  }
  if (m_view->IsPageNotResponding())
    m_view->GiveUpPage();  // pageLost follows: RecoverPage
}

void CMainFrame::RecoverPage() {
  m_pageLost = false;
  Operation operation(m_busy);
  const QString path = m_document->Path();
  QMessageBox::StandardButton answer = QMessageBox::Yes;
  if (m_pageLoss == CEditorView::PageLoss::Ended) {
    QString text = QStringLiteral("The editor stopped working: its process ended.");
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (!path.isEmpty()) {
      const QString quoted = QStringLiteral("\u2018%1\u2019").arg(path);
      if (m_view->IsModified())
        text += QStringLiteral("\n\nThe changes made since %1 was last saved are lost.").arg(quoted);
      text += QStringLiteral("\n\nReload %1 from disk? (No starts an empty document.)").arg(quoted);
      buttons = QMessageBox::Yes | QMessageBox::No;
    } else if (m_view->IsModified()) {
      text += QStringLiteral("\n\nThe unsaved document is lost; the editor starts again with an empty document.");
    } else {
      text += QStringLiteral("\n\nThe editor starts again with an empty document.");
    }
    // Reloading is what Enter, Space, Escape and closing the box choose; the empty document takes a
    // click, or Alt+N.
    answer = MessageBoxes::Instance().ShowUnasked(
        this, text, QStringLiteral("Orvel"), QMessageBox::Critical, buttons,
        buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok,
        MessageBoxes::Deliberate{QMessageBox::No, QKeySequence(Qt::ALT | Qt::Key_N), QString()});
  }
  // A page that did not respond was given up by the user's own choice (restart, or Cancel while a
  // document was installed), whose question said what follows: the document is reloaded from disk.
  if (!m_view->RestartPage()) {
    if (m_view->StartExited()) {
      // Exit while the editor started again: the document was lost with the page, and what is on disk
      // is all there is; the window closes without asking.
      m_closeGivenUp = true;
      m_closePending = true;
      ScheduleDeferredWork();
      return;
    }
    MessageBoxes::Instance().Show(this, QStringLiteral("The editor could not be started again."),
                                  QStringLiteral("Error"), QMessageBox::Critical, QMessageBox::Ok);
    return;
  }
  ApplyTheme();
  m_view->SetAutoformatting(Settings::GetAutoformatting());
  m_view->SetSmartQuotes(Settings::GetSmartQuotes());
  // The window stays on its document: when reopening it is cancelled while the page installs it, which
  // gives the new page up too, pageLost follows, and the editor restarts and reopens it again. When its
  // conversion is cancelled, it is reopened again at once, unless the user asked to close the window.
  bool reopened = false;
  if (!path.isEmpty() && answer == QMessageBox::Yes) {
    do {
      reopened = m_document->Open(path);
    } while (!reopened && m_document->OpenCancelled() && !m_closePending && !m_view->IsPageGivenUp());
    if (!reopened && m_view->IsPageGivenUp())
      return;
  }
  if (!reopened)
    m_document->New();
  m_view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::RunDeferredWork() {
  if (m_destroyed) {
    m_deferredCommands.clear();
    m_deferredKeys.reset();
    m_closePending = false;
    return;
  }
  // A close that waits for a page call which takes a while offers to give the page up, once per request
  // (the question comes back when the page stays silent). Not during the wait for a document being
  // installed: its progress offers Cancel.
  if (m_closePending && !m_closeAsked && !m_asking && m_busy.IsPageCallPending() && !m_view->IsWaitingLong() &&
      m_closeRequested.isValid() && m_closeRequested.elapsed() >= kCloseGraceMs) {
    m_closeAsked = true;
    AskAboutSilentPage(true);
  }
  // A lost page comes first, unless the user asked to close the window: the close decides.
  if (m_pageLost && !m_closePending) {
    if (IsBusy()) {
      m_deferredTimer.start();
      return;
    }
    RecoverPage();
  }
  while (!m_deferredCommands.isEmpty()) {
    if (IsBusy()) {
      m_deferredTimer.start();
      return;
    }
    OnCommand(m_deferredCommands.takeFirst());
  }
  m_deferredKeys.reset();
  if (m_closePending) {
    if (IsBusy()) {
      m_deferredTimer.start();
      return;
    }
    m_closePending = false;
    if (!close() && m_pageLost)
      ScheduleDeferredWork();
  }
}

// --- Commands ---

bool CMainFrame::OnCommand(int id) {
  // Exit only asks the window to close, which is never refused: a close that must wait for the page
  // offers to give the page up.
  if (id == ID_APP_EXIT) {
    OnAppExit();
    return true;
  }
  // One command at a time: none runs inside a document operation or a dialog, and one that arrives
  // while a page call is answered waits until the page is free.
  if (m_busy.InOperation() || QApplication::activeModalWidget())
    return true;
  if (m_busy.IsPageCallPending()) {
    m_deferredCommands << id;
    // The keys typed after it wait for it, as during an operation.
    if (!m_deferredKeys)
      m_deferredKeys = std::make_unique<HeldInput::Busy>();
    ScheduleDeferredWork();
    return true;
  }
  // A command that takes the document finds every key typed before it in the page.
  if (TakesTheDocument(id))
    m_view->TakeKeysTypedBefore();
  const bool handled = RunCommandHandler(id, this, m_view) || m_search->OnCommand(id);
  if (m_countMode != 0)
    m_countTimer.start();
  return handled;
}

void CMainFrame::RunCommand(int id) {
  OnCommand(id);
}

void CMainFrame::OnAppExit() {
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::OnFileNew() {
  QString program;
  try {
    program = GetModulePath();
  } catch (const std::system_error&) {
  }
  if (program.isEmpty() || !Shell::Instance().StartProgram(program, {QStringLiteral("--new")}))
    ShowWarning(this, QStringLiteral("Failed to open new window"), QStringLiteral("Error"));
}

namespace {

// The file filter and Pandoc reader of an Import command.
struct ImportKind {
  int id;
  const char* filter;
  const char* reader;
};
constexpr ImportKind kImportKinds[] = {
    {ID_FILE_IMPORT_HTML, "HTML Files (*.html *.htm);;All Files (*)", "html"},
    {ID_FILE_IMPORT_LATEX, "LaTeX Files (*.tex *.latex);;All Files (*)", "latex"},
    {ID_FILE_IMPORT_DOCX, "Word Documents (*.docx);;All Files (*)", "docx"},
};

}  // namespace

void CMainFrame::OnFileOpen() {
  m_document->OpenWithDialog();
}

void CMainFrame::OnFileSave() {
  m_document->SaveCommand();
}

void CMainFrame::OnFileSaveAs() {
  m_document->SaveAs();
}

void CMainFrame::OnFileRecent(int id) {
  m_document->OpenRecent(id - ID_FILE_MRU_FIRST);
}

void CMainFrame::OnFileReload() {
  m_document->Reload();
}

void CMainFrame::OnFileImport(int id) {
  for (const ImportKind& kind : kImportKinds) {
    if (kind.id == id)
      m_document->ImportWithDialog(QString::fromLatin1(kind.filter), QString::fromLatin1(kind.reader));
  }
}

void CMainFrame::OnHelpCheckForUpdates() {
  // Packages update the program; the download page tells about new versions.
  Shell::Instance().OpenUrl(QUrl(QString::fromLatin1(WebPages::kDownload)));
}

void CMainFrame::OnHelpSupport() {
  Shell::Instance().OpenUrl(QUrl(QString::fromLatin1(WebPages::kSupport)));
}

void CMainFrame::OnAppAbout() {
  QWidget* active = QApplication::activeWindow();
  CAboutDialog dialog(active ? active : this);
  dialog.exec();
}

void CMainFrame::OnAcknowledgments() {
  QWidget* active = QApplication::activeWindow();
  CAcknowledgmentsDialog dialog(active ? active : this);
  dialog.exec();
}

void CMainFrame::OnHelpWelcome() {
  QString program;
  try {
    program = GetModulePath();
  } catch (const std::system_error&) {
  }
  if (program.isEmpty() || !Shell::Instance().StartProgram(program, {QStringLiteral("--welcome")}))
    ShowWarning(this, QStringLiteral("Failed to open \u2018Welcome\u2019 document"), QStringLiteral("Error"));
}

void CMainFrame::OnEditFind() {
  if (!m_search->isHidden()) {
    HideSearchBar();
    return;
  }
  m_search->show();
  m_search->FocusEdit();
  m_view->PrepareSearch();
}

void CMainFrame::OnEditFindNext() {
  if (!m_searchText.isEmpty())
    m_view->ContinueSearch(m_searchText);
}

void CMainFrame::HideSearchBar() {
  m_search->hide();
  m_view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::OnSearchTextChanged(const QString& text) {
  m_searchText = text;
  m_view->StartSearch(text);
  UpdateTitle();  // the search moved the selection
}

void CMainFrame::OnFindNext(const QString& text) {
  m_searchText = text;
  m_view->ContinueSearch(text);
  UpdateTitle();
}

void CMainFrame::OnSearchClosed() {
  HideSearchBar();
}

void CMainFrame::OnViewFullScreen() {
  if (!isFullScreen()) {
    m_wasMaximized = isMaximized();
    m_placement = m_wasMaximized ? normalGeometry() : geometry();
    menuBar()->hide();
    showFullScreen();
  } else {
    menuBar()->show();
    if (m_wasMaximized) {
      showMaximized();
    } else {
      showNormal();
      setGeometry(m_placement);
    }
  }
  m_view->ScrollToSelection();
}

void CMainFrame::OnViewToolbar() {
  const bool show = m_toolbar->isHidden();
  m_toolbar->setVisible(show);
  SetChecked(ID_VIEW_TOOLBAR, show);
  Settings::SetShowToolbar(show);
}

void CMainFrame::OnViewCount(int id) {
  const int mode = id == ID_VIEW_WORD_COUNT ? 1 : 2;
  if (mode == m_countMode)
    Settings::SetInfo(QString());
  else
    Settings::SetInfo(mode == 1 ? QStringLiteral("words") : QStringLiteral("characters"));
  UpdateCountMode();
  UpdateTitle();
}

void CMainFrame::UpdateCountMode() {
  const QString info = Settings::GetInfo();
  m_countMode = info == QStringLiteral("words") ? 1 : info == QStringLiteral("characters") ? 2 : 0;
  SetChecked(ID_VIEW_WORD_COUNT, m_countMode == 1);
  SetChecked(ID_VIEW_CHARACTER_COUNT, m_countMode == 2);
}

// --- Title ---

QString CMainFrame::ComposeTitle(const QString& path, int welcome, int modified, int countMode, int selected,
                                 int total) {
  QString title;
  if (welcome && path.isEmpty() && !modified)
    title = QStringLiteral("Welcome - Orvel");
  else
    title = (path.isEmpty() ? QStringLiteral("Untitled") : path) + (modified ? QStringLiteral("*") : QString()) +
            QStringLiteral(" - Orvel");
  if (countMode == 1) {
    title += selected >= 1 ? Plural(selected, " - 1 Word Selected", " - %1 Words Selected")
                           : Plural(total, " - 1 Word", " - %1 Words");
  } else if (countMode == 2) {
    title += selected >= 1 ? Plural(selected, " - 1 Character Selected", " - %1 Characters Selected")
                           : Plural(total, " - 1 Character", " - %1 Characters");
  }
  return title;
}

void CMainFrame::ApplyTitle() {
  m_title = ComposeTitle(m_document->Path(), m_document->Welcome(), m_view->IsModified(), m_countMode, m_countSelected, m_countTotal);
  // Qt reads "[*]" in a window title as the place of its modified mark; doubled, it stands for itself.
  QString escaped = m_title;
  escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(escaped);
}

void CMainFrame::UpdateTitle() {
  ApplyTitle();
  if (m_countMode != 0)
    m_countTimer.start();
}

void CMainFrame::RequestCounts() {
  if (m_countMode == 0 || !m_view->IsPageAlive())
    return;
  if (m_view->Handler()->pending() > 0) {
    m_countTimer.start();  // a page call is under way; ask once it is answered
    return;
  }
  // The selection's count first; the whole document's only when nothing is selected.
  const bool words = m_countMode == 1;
  m_countSelected = words ? m_view->GetWordCountSelected() : m_view->GetCharCountSelected();
  if (m_countSelected <= 0)
    m_countTotal = words ? m_view->GetWordCount() : m_view->GetCharCount();
  ApplyTitle();
}

// --- Links of the document ---

void CMainFrame::OpenUrl(const QString& url) {
  const QUrl target(url, QUrl::StrictMode);
  if (!target.isValid() || !IsOpenableScheme(target.scheme()) || !Shell::Instance().OpenUrl(target))
    ShowWarning(this, QStringLiteral("Failed to open URL:\n%1").arg(url), QStringLiteral("Error"));
}

void CMainFrame::ReportFailure(const QString& text) {
  ShowWarning(this, text, QStringLiteral("Error"));
}

void CMainFrame::OpenFile(const QString& fileName) {
  const QString folder = GetDocumentFolder();
  if (folder.isEmpty())
    return;
  const QString path = CombinePath(folder, fileName);
  // A document's link never starts a program: executables and desktop launchers are not opened, not
  // even through a symbolic link with another name.
  const QString target = QFileInfo(path).canonicalFilePath();  // empty when nothing is there
  const QFileInfo info(target);
  const bool openable = !target.isEmpty() && !(info.isFile() && info.isExecutable()) &&
                        !target.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive);
  if (!openable || !Shell::Instance().OpenUrl(QUrl::fromLocalFile(target)))
    ShowWarning(this, QStringLiteral("Failed to open file:\n%1").arg(path), QStringLiteral("Error"));
}

QString CMainFrame::GetDocumentFolder() {
  return m_document->Folder();
}

// --- Themes ---

void CMainFrame::BuildThemesMenu() {
  for (QAction* item : m_themeItems) {
    m_themesMenu->removeAction(item);
    delete item;
  }
  m_themeItems.clear();
  int id = ID_VIEW_THEME_FIRST;
  for (const QString& name : ThemeNames(ThemeFolders())) {
    QString caption = name;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a name is never a mnemonic
    QAction* item = m_themesMenu->addAction(caption);
    item->setObjectName(QString::number(id++));
    item->setData(name);
    item->setCheckable(true);
    // Each item is wired to the theme command itself, so any number of themes works.
    connect(item, &QAction::triggered, this, [this, item] { OnViewTheme(item); });
    m_themeItems << item;
  }
}

void CMainFrame::UpdateThemeChecks() {
  const QString theme = Settings::GetTheme();
  for (QAction* item : m_themesMenu->actions())
    item->setChecked(item->data().toString() == theme);
}

void CMainFrame::ApplyTheme() {
  const QString name = Settings::GetTheme();
  const QString file = FindThemeFile(ThemeFolders(), name);
  QByteArray css;
  if (!file.isEmpty()) {
    try {
      m_view->SetThemeCss(ReadFileText(file));
    } catch (const std::system_error&) {
      ShowWarning(this, QStringLiteral("The theme file \u2018%1\u2019 cannot be read.").arg(file),
                  QStringLiteral("Orvel"));
    }
    return;
  }
  LoadBuiltInThemeCss(name, css);  // else no style sheet
  m_view->SetThemeCss(css);
}

void CMainFrame::OnViewThemeCommand(int id) {
  for (QAction* item : m_themesMenu->actions()) {
    if (item->objectName() == QString::number(id)) {
      OnViewTheme(item);
      break;
    }
  }
}

void CMainFrame::OnViewTheme(QAction* item) {
  Settings::SetTheme(item->data().toString());
  UpdateThemeChecks();
  ApplyTheme();
}

// --- The recent-document list's menu ---

void CMainFrame::RebuildRecentMenu() {
  if (!m_recentMenu)
    return;
  // The old items go later: this may run from inside one of them.
  for (QAction* item : m_recentMenu->actions()) {
    m_recentMenu->removeAction(item);
    item->deleteLater();
  }
  for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id)
    m_menuItems.remove(id);
  const CRecentDocumentList& recent = m_document->RecentDocuments();
  if (recent.IsEmpty()) {
    QString caption;
    for (const CommandRow& row : CommandTable()) {
      if (row.kind == CommandRow::Item && row.id == ID_FILE_MRU_FIRST)
        caption = QString::fromUtf8(row.caption);
    }
    QAction* item = m_recentMenu->addAction(caption);
    item->setObjectName(QString::number(ID_FILE_MRU_FIRST));
    item->setEnabled(false);
    m_menuItems.insert(ID_FILE_MRU_FIRST, item);
    return;
  }
  for (int i = 0; i < recent.Count() && i <= ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST; ++i) {
    const int id = ID_FILE_MRU_FIRST + i;
    QString path = recent.At(i);
    path.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a path is never a mnemonic
    QAction* item = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(QString::number(i + 1), path));
    item->setObjectName(QString::number(id));
    item->setData(id);
    connect(item, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_menuItems.insert(id, item);
  }
}
