#include "view/EditorView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWebEngineLoadingInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopedValueRollback>
#include <QWebEngineScript>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <algorithm>
#include <charconv>
#include <memory>
#include <cmath>
#include <utility>
#include <json/json.h>
#include <signal.h>

#include "app/Settings.h"
#include "view/ClientApp.h"
#include "view/Clipboard.h"
#include "view/CommandIds.h"
#include "view/UserDictionary.h"

namespace {

// The longest prefix of `text` (after leading white space) that forms a decimal number: an optional
// sign, digits with an optional "." and fraction, an optional exponent. Its value as the nearest
// single-precision number; 0 when there is none.
float LeadingNumber(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  const char* p = bytes.constData();
  const char* end = p + bytes.size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
    ++p;
  const char* start = p;
  if (p < end && (*p == '+' || *p == '-'))
    ++p;
  const char* digits = p;
  while (p < end && *p >= '0' && *p <= '9')
    ++p;
  bool any = p > digits;
  if (p < end && *p == '.') {
    const char* fraction = ++p;
    while (p < end && *p >= '0' && *p <= '9')
      ++p;
    any = any || p > fraction;
  }
  if (!any)
    return 0.0f;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-'))
      ++q;
    const char* exponent = q;
    while (q < end && *q >= '0' && *q <= '9')
      ++q;
    if (q > exponent)
      p = q;
  }
  if (*start == '+')
    ++start;
  float value = 0.0f;
  const std::from_chars_result parsed = std::from_chars(start, p, value, std::chars_format::general);
  if (parsed.ec == std::errc::result_out_of_range)  // too large or too small for a float
    return (start < p && *start == '-') ? -HUGE_VALF : HUGE_VALF;
  return parsed.ec == std::errc() ? value : 0.0f;
}

}  // namespace

QString StepZoomFactor(const QString& zoomText, int step) {
  const float sum = LeadingNumber(zoomText) + float(step) * 0.09544511f;
  if (double(sum) < 0.6 || sum > 3.0f || sum != sum)
    return zoomText;
  return QString::number(double(sum), 'f', 6);  // Qt formats numbers in the C locale
}

// --- EditorPage ---

EditorPage::EditorPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool EditorPage::acceptNavigationRequest(const QUrl&, NavigationType, bool isMainFrame) {
  // The page's own first load is the only navigation: links, dropped files and scripts go nowhere.
  if (!isMainFrame || m_loaded)
    return false;
  m_loaded = true;
  emit mainFrameNavigationAccepted();
  return true;
}

QWebEnginePage* EditorPage::createWindow(WebWindowType) {
  return nullptr;
}

void EditorPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) {}

// --- EditorWebView ---

EditorWebView::EditorWebView(CEditorView* view) : QWebEngineView(view), m_view(view) {}

void EditorWebView::contextMenuEvent(QContextMenuEvent* event) {
  ClientHandler::CallbackScope scope(m_view->Handler());
  const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  m_view->FillContextMenu(menu, request ? request->misspelledWord() : QString(),
                          request ? request->spellCheckerSuggestions() : QStringList());
  menu->popup(event->globalPos());
  event->accept();
}

// --- CEditorView ---

CEditorView::CEditorView(QWidget* parent, const QUrl& pageUrl) : QWidget(parent), m_pageUrl(pageUrl) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_watchTimer.setInterval(kWatchIntervalMs);
  connect(&m_watchTimer, &QTimer::timeout, this, &CEditorView::OnWatchTick);
  connect(&UserDictionary::Watcher::Instance(), &UserDictionary::Watcher::changed, this, [this] {
    // Chromium loads a changed dictionary in the background and tells no one when it is in place: the
    // page is checked anew at once and again after each of the delays, so that a check follows the load.
    RecheckSpelling();
    for (const int delay : kRecheckDelaysMs) {
      ++m_rechecksPending;
      QTimer::singleShot(delay, this, [this] {
        --m_rechecksPending;
        RecheckSpelling();
      });
    }
  });
}

CEditorView::~CEditorView() {
  // The page goes before its web channel (in the handler) and before the view that shows it.
  delete m_web;
  delete m_page;
}

void CEditorView::StartPage() {
  if (m_started)
    return;
  m_started = true;
  m_handler = new ClientHandler(this, this);
  m_page = new EditorPage(ClientApp::Profile(), this);
  // The document's pictures: files, and pictures from the web. The page stays locked all the same: it
  // goes nowhere else (EditorPage), opens no window and runs nothing from the document.
  m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  m_handler->Attach(m_page);
  connect(m_page, &EditorPage::mainFrameNavigationAccepted, m_handler, [this] {
    ClientHandler::CallbackScope scope(m_handler);
    m_handler->OnNavigationAccepted();
  });
  m_web = new EditorWebView(this);
  m_web->setPage(m_page);
  layout()->addWidget(m_web);
  setFocusProxy(m_web);
  connect(m_web, &QWebEngineView::printFinished, this, [this](bool) {
    ClientHandler::CallbackScope scope(m_handler);
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_printer.reset();
          GiveFocusBackToPage();  // printed: the editor takes its focus back
        },
        Qt::QueuedConnection);
  });

  // A failed load of the page itself ends its start (LoadPage).
  connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.url() == m_pageUrl)
      m_loadFailed = true;
  });
  connect(m_handler, &ClientHandler::renderProcessEnded, this, [this] {
    m_rendererEnded = true;
    m_notResponding = false;
    ReportPageLoss(PageLoss::Ended);
  });

  m_lossReported = true;  // a loss while the page loads is Create's to handle
  BeginLoad();
}

bool CEditorView::Create() {
  StartPage();
  m_handler->WaitForBrowser();
  if (!LoadPage(true))
    return false;
  Execute("setZoomFactor", Settings::GetZoom().toUtf8());
  m_modified = false;
  return true;
}

QByteArray CEditorView::Execute(const char* name) {
  return ExecuteWith(name, {});
}

QByteArray CEditorView::Execute(const char* name, const QByteArray& argument1) {
  return ExecuteWith(name, {QString::fromUtf8(argument1)});
}

QByteArray CEditorView::Execute(const char* name, const QByteArray& argument1, const QByteArray& argument2) {
  return ExecuteWith(name, {QString::fromUtf8(argument1), QString::fromUtf8(argument2)});
}

bool CEditorView::ExecuteBool(const char* name) {
  return Execute(name) == "true";
}

QByteArray CEditorView::ExecuteWith(const char* name, const QStringList& arguments) {
  if (!m_handler)
    return QByteArray();
  if (m_handler->IsInsideCallback()) {
    Q_ASSERT_X(false, "CEditorView::Execute", "a page call from inside a Qt WebEngine callback never returns");
    qWarning("CEditorView::Execute(\"%s\") refused: called from inside a Qt WebEngine callback", name);
    return QByteArray();
  }
  const int id = m_handler->SendCall(QString::fromUtf8(name), arguments);
  if (id == 0)
    return QByteArray();
  ++m_callDepth;
  WaitForCall();
  --m_callDepth;
  QByteArray answer = m_handler->TakeAnswer(id);
  if (m_callDepth == 0)
    SchedulePostedFollowLinks();
  return answer;
}

bool CEditorView::WaitForCall() {
  // The limit counts only the time in which the page could have answered; running out, it asks the
  // user (through the frame) and goes on waiting: the page may only be busy. The wait ends when the
  // answers are in, or when the page is lost (its renderer ended, or the user gave it up).
  AnswerClock clock;
  clock.Restart();
  QTimer tick;
  const int interval = std::max(1, std::min(m_watchTimer.interval(), m_callTimeoutMs / 2));
  tick.setInterval(interval);
  connect(&tick, &QTimer::timeout, this, [&] {
    if (clock.Tick(interval) >= m_callTimeoutMs && !IsPrinting())
      ReportNotResponding(m_callTimeoutMs, interval);
  });
  tick.start();
  m_handler->WaitForAnswers();
  tick.stop();
  if (IsPageLost())
    return false;
  OnPageAnswered();
  // The page may still be rendering the call's result: the probes up to the next one wait for it.
  if (m_probeOutstanding)
    m_probeClock.Restart();
  m_settlingProbe = m_probe + 1;
  return true;
}

bool CEditorView::IsPageAlive() const {
  return m_handler && m_handler->IsPageAlive();
}

bool CEditorView::IsPageLost() const {
  return m_handler && m_handler->IsPageLost();
}

void AnswerClock::Restart() {
  m_sinceTick.start();
  m_counted = 0;
}

qint64 AnswerClock::Tick(int intervalMs) {
  m_counted += std::min<qint64>(m_sinceTick.restart(), 2 * qint64(intervalMs));
  return m_counted;
}

void CEditorView::ReportNotResponding(int limitMs, int intervalMs) {
  if (!IsPageAlive())
    return;
  if (m_notResponding) {
    // The user chose to keep waiting: a page that stays silent for another limit is reported again.
    if (!m_keptWaiting || m_keptWaitingClock.Tick(intervalMs) < limitMs)
      return;
    m_keptWaiting = false;
    m_silentMs += int(m_keptWaitingClock.Counted());
    m_lossLimitMs = limitMs;
    qWarning("CEditorView: the page still gives no answer, %d ms in all", m_silentMs);
    QMetaObject::invokeMethod(
        this, [this] { if (m_notResponding) emit pageNotResponding(); }, Qt::QueuedConnection);
    return;
  }
  qWarning("CEditorView: the page gave no answer within %d ms", limitMs);
  m_notResponding = true;
  m_keptWaiting = false;
  m_lossLimitMs = limitMs;
  m_silentMs = limitMs;
  // Probes go on until the page answers, whether the window is watched or not.
  if (!m_watchTimer.isActive())
    m_watchTimer.start();
  QMetaObject::invokeMethod(
      this, [this] { if (m_notResponding) emit pageNotResponding(); }, Qt::QueuedConnection);
}

void CEditorView::OnPageAnswered() {
  if (!m_notResponding)
    return;
  m_notResponding = false;
  if (!m_watchWanted) {
    m_watchTimer.stop();
    m_probeOutstanding = false;
  }
  emit pageResponding();
}

void CEditorView::KeepWaiting() {
  if (!m_notResponding)
    return;
  m_keptWaiting = true;
  m_keptWaitingClock.Restart();
}

void CEditorView::GiveUpPage() {
  if (!m_handler || m_handler->IsPageLost() || (!m_notResponding && m_handler->pending() == 0))
    return;
  m_notResponding = false;
  m_keptWaiting = false;
  m_probeOutstanding = false;
  if (!m_watchWanted)
    m_watchTimer.stop();
  m_handler->GiveUp();
  ReportPageLoss(PageLoss::Unresponsive);
}

void CEditorView::StartWatching() {
  m_watchWanted = true;
  if (!m_watchTimer.isActive())
    m_watchTimer.start();
}

void CEditorView::StopWatching() {
  m_watchWanted = false;
  if (m_notResponding)
    return;  // probes go on until the page answers
  m_watchTimer.stop();
  m_probeOutstanding = false;
}

void CEditorView::SetWatchTimes(int intervalMs, int limitMs) {
  m_watchTimer.setInterval(intervalMs);
  m_watchLimitMs = limitMs;
}

void CEditorView::OnWatchTick() {
  if (!m_handler || !m_page || !IsPageAlive()) {
    m_probeOutstanding = false;
    return;
  }
  if (m_probeOutstanding) {
    // A call in progress waits under its own time limit, and a printing page answers once printed:
    // neither counts.
    if (m_callDepth > 0 || IsPrinting()) {
      m_probeClock.Restart();
      return;
    }
    const int limit = m_probe <= m_settlingProbe ? std::max(m_watchLimitMs, m_callTimeoutMs) : m_watchLimitMs;
    if (m_probeClock.Tick(m_watchTimer.interval()) >= limit)
      ReportNotResponding(limit, m_watchTimer.interval());
    return;
  }
  const int probe = ++m_probe;
  m_probeOutstanding = true;
  m_probeClock.Restart();
  const QPointer<CEditorView> self(this);
  m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self, probe](const QVariant&) {
    if (!self || self->m_probe != probe)
      return;
    self->m_probeOutstanding = false;
    self->OnPageAnswered();
  });
}

void CEditorView::ReportPageLoss(PageLoss loss) {
  if (m_lossReported)
    return;
  m_lossReported = true;
  QMetaObject::invokeMethod(this, [this, loss] { emit pageLost(loss); }, Qt::QueuedConnection);
}

void CEditorView::EndRenderer() {
  // One that already ended is left alone: its process id may be stale.
  const qint64 pid = m_page->renderProcessPid();
  if (m_rendererEnded || pid <= 0)
    return;
  bool ended = false;
  const QMetaObject::Connection connection =
      connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [&ended] { ended = true; });
  if (::kill(pid_t(pid), SIGKILL) == 0)
    m_handler->WaitWhile([&ended] { return !ended; }, kEndRendererLimitMs);
  disconnect(connection);
}

void CEditorView::BeginLoad() {
  m_rendererEnded = false;
  m_loadFailed = false;
  m_page->AllowReload();
  m_page->load(m_pageUrl);
}

namespace {

// Says that the editor is starting, while its page takes long to come up, and offers Exit. It shows
// without taking the keyboard, no key answers it (Escape included), and Exit is not a default button
// and takes no focus: only a click on Exit, or closing the window, ends the start, never a key that
// was typed meanwhile.
class StartProgress : public QDialog {
public:
  explicit StartProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("startProgress"));
    setWindowTitle(QStringLiteral("Orvel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Starting the editor\u2026 This can take a while when the computer is "
                                            "busy."),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("exit"));
    exit->setAutoDefault(false);
    exit->setFocusPolicy(Qt::NoFocus);
    connect(exit, &QPushButton::clicked, this, [this] { m_exited = true; });
    layout->addWidget(exit, 0, Qt::AlignRight);
  }
  bool Exited() const { return m_exited; }

protected:
  void keyPressEvent(QKeyEvent* event) override { event->accept(); }
  void closeEvent(QCloseEvent* event) override {
    m_exited = true;
    event->ignore();  // the start goes away with it
  }
  void reject() override {}

private:
  bool m_exited = false;
};

}  // namespace

bool CEditorView::LoadPage(bool started) {
  // A loss while the page loads is this function's to handle, not the frame's.
  m_lossReported = true;
  m_startExited = false;
  if (!started)
    BeginLoad();
  // No time limit: on a loaded machine a renderer can take minutes to bring a page up, and a page that
  // is only slow is no failure. The start fails when the renderer ended or the load failed, or when the
  // user gives up.
  std::unique_ptr<StartProgress> progress;
  QTimer showProgress;
  showProgress.setSingleShot(true);
  connect(&showProgress, &QTimer::timeout, this, [this, &progress] {
    QWidget* parent = window();
    progress = std::make_unique<StartProgress>(parent != this && parent->isVisible() ? parent : nullptr);
    progress->show();
  });
  showProgress.start(m_startProgressAfterMs);
  m_handler->WaitWhile([this, &progress] {
    return !IsPageAlive() && !m_rendererEnded && !m_loadFailed && m_handler->browser() &&
           !(progress && progress->Exited());
  });
  showProgress.stop();
  const bool exited = progress && progress->Exited();
  progress.reset();
  if (IsPageAlive() && !m_loadFailed) {
    m_lossReported = false;
    return true;
  }
  if (m_rendererEnded)
    qWarning("CEditorView: the editor page's renderer ended while the page started");
  else if (m_loadFailed)
    qWarning("CEditorView: the editor page failed to load");
  else if (exited)
    m_startExited = true;
  return false;
}

bool CEditorView::RestartPage() {
  if (!m_handler || !m_page || m_callDepth > 0)
    return false;
  if (!m_handler->IsPageLost())
    m_handler->GiveUp();
  m_notResponding = false;
  m_probeOutstanding = false;
  m_settlingProbe = m_probe;
  if (!m_watchWanted)
    m_watchTimer.stop();
  m_lossReported = true;  // the end of a renderer that stopped answering is no new loss
  EndRenderer();
  if (!LoadPage())
    return false;
  Execute("setZoomFactor", Settings::GetZoom().toUtf8());
  return true;
}

namespace {

// The page functions of the clipboard commands, as calls to the view's page; a failed paste is told
// through the view's callback, when it has one.
class ViewClipboardPage : public ClipboardPage {
public:
  ViewClipboardPage(CEditorView* view, CEditorViewCallback* callback) : m_view(view), m_callback(callback) {}
  QByteArray Copy() override { return m_view->Execute("copy"); }
  QByteArray Cut() override { return m_view->Execute("cut"); }
  void Paste(const QByteArray& editorJson) override { m_view->Execute("paste", editorJson); }
  void ReportPasteFailure(const QString& text) override {
    if (m_callback)
      m_callback->ReportFailure(text);
  }

private:
  CEditorView* m_view;
  CEditorViewCallback* m_callback;
};

// The page functions of the dialog-backed commands, as calls to the view's page.
class ViewDialogPage : public DialogCommandPage {
public:
  explicit ViewDialogPage(CEditorView* view) : m_view(view) {}
  QByteArray Call(const char* name, const QByteArrayList& arguments) override {
    switch (arguments.size()) {
      case 0: return m_view->Execute(name);
      case 1: return m_view->Execute(name, arguments[0]);
      default: return m_view->Execute(name, arguments[0], arguments[1]);
    }
  }

private:
  CEditorView* m_view;
};

}  // namespace

void CEditorView::OnInsertHyperlink() {
  ViewDialogPage page(this);
  if (m_callback)
    InsertHyperlink(page, *m_callback);
}

void CEditorView::OnInsertImage() {
  ViewDialogPage page(this);
  if (m_callback)
    InsertImage(page, *m_callback);
}

void CEditorView::OnInsertCitation() {
  ViewDialogPage page(this);
  if (m_callback)
    InsertCitation(page, *m_callback);
}

void CEditorView::OnInsertNonBreakingSpace() {
  ViewDialogPage page(this);
  InsertNonBreakingSpace(page);
}

void CEditorView::OnEditSelected() {
  ViewDialogPage page(this);
  if (m_callback)
    EditSelected(page, *m_callback);
}

void CEditorView::OnBibliography() {
  ViewDialogPage page(this);
  if (m_callback)
    EditBibliography(page, *m_callback);
}

void CEditorView::RunClipboardCommand(void (*command)(ClipboardPage&)) {
  if (!m_handler)
    return;
  ClientHandler::UserInputHold hold(m_handler);
  WaitForKeysToReachPage();
  ViewClipboardPage page(this, m_callback);
  command(page);
}

void CEditorView::OnMiddleClickPaste() {
  if (!m_handler)
    return;
  ClientHandler::UserInputHold hold(m_handler);
  WaitForKeysToReachPage();
  ViewClipboardPage page(this, m_callback);
  ClipboardPasteAsPlainText(page, QClipboard::Selection);
}

void CEditorView::TakeKeysTypedBefore() {
  if (!m_handler)
    return;
  ClientHandler::UserInputHold hold(m_handler);
  WaitForKeysToReachPage();
}

void CEditorView::WaitForKeysToReachPage() {
  QWidget* keyTarget = m_web ? m_web->focusProxy() : nullptr;
  if (!keyTarget || !IsPageAlive() || m_notResponding)
    return;
  // The whole wait, the page's answers included, ends at the limit: the user's input waits meanwhile, a
  // close request too, and a page that fell silent must not keep them waiting for the call time limit.
  const QDeadlineTimer deadline(kKeyMarkLimitMs);
  bool counted = false;
  const int before = ExecuteUntil("getKeyMarks", deadline).toInt(&counted);
  if (!counted) {
    if (deadline.hasExpired())
      qWarning("CEditorView: the page did not count key marks within %d ms", kKeyMarkLimitMs);
    return;
  }
  constexpr Qt::KeyboardModifiers kMark = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F24, kMark);
  QCoreApplication::sendEvent(keyTarget, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_F24, kMark);
  QCoreApplication::sendEvent(keyTarget, &release);
  while (IsPageAlive() && ExecuteUntil("getKeyMarks", deadline).toInt() <= before) {
    if (deadline.hasExpired()) {
      qWarning("CEditorView: the page did not receive the key mark within %d ms", kKeyMarkLimitMs);
      return;
    }
  }
}

QByteArray CEditorView::ExecuteUntil(const char* name, const QDeadlineTimer& deadline) {
  if (!m_handler || m_handler->IsInsideCallback() || deadline.hasExpired())
    return QByteArray();
  const int id = m_handler->SendCall(QString::fromUtf8(name), {});
  if (id == 0)
    return QByteArray();
  ++m_callDepth;
  m_handler->WaitWhile([this, id] { return m_handler->IsOutstanding(id); }, int(deadline.remainingTime()));
  --m_callDepth;
  QByteArray answer;
  if (m_handler->IsOutstanding(id))
    m_handler->Forget(id);  // the page answers it later, to no one
  else
    answer = m_handler->TakeAnswer(id);
  if (m_callDepth == 0)
    SchedulePostedFollowLinks();
  return answer;
}

void CEditorView::OnViewZoom(int id) {
  const QString current = Settings::GetZoom();
  QString zoom = QStringLiteral("1.0");
  if (id == ID_VIEW_ZOOM_IN)
    zoom = StepZoomFactor(current, +1);
  else if (id == ID_VIEW_ZOOM_OUT)
    zoom = StepZoomFactor(current, -1);
  Execute("setZoomFactor", zoom.toUtf8());
  Settings::SetZoom(zoom);
}

void CEditorView::FollowLink() {
  const QByteArray target = Execute("getTarget");
  Json::Value root;
  Json::Reader reader;
  std::string type;
  const bool parsed = reader.parse(target.constData(), target.constData() + target.size(), root, false);
  if (parsed && root.isObject() && root["Type"].isString())
    type = root["Type"].asString();
  if (type == "url" || type == "file") {
    const Json::Value& member = root["Target"];
    const std::string text = member.isString() ? member.asString() : std::string();
    const QString link = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (m_callback) {
      if (type == "url")
        m_callback->OpenUrl(link);
      else
        m_callback->OpenFile(link);
    }
    return;
  }
  Execute("followTarget", target);
}

namespace {

PrintDialogs* g_printDialogs = nullptr;

}  // namespace

bool PrintDialogs::Ask(QPrinter* printer, QWidget* parent) {
  QPrintDialog dialog(printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

PrintDialogs& PrintDialogs::Instance() {
  static PrintDialogs standard;
  return g_printDialogs ? *g_printDialogs : standard;
}

void PrintDialogs::SetInstance(PrintDialogs* dialogs) {
  g_printDialogs = dialogs;
}

void CEditorView::TakeFocusFromPage() {
  QWidget* focused = QApplication::focusWidget();
  if (focused && (focused == m_web || m_web->isAncestorOf(focused)))
    focused->clearFocus();
  // The page is told as well, and the printing waits until it has let go of its focus: the web view
  // does not always pass a loss of focus on to the page.
  if (!m_page || m_handler->IsInsideCallback())
    return;
  const auto done = std::make_shared<bool>(false);
  m_page->runJavaScript(QStringLiteral("window.orvelPrintFocus = document.activeElement;"
                                       "if (document.activeElement) document.activeElement.blur(); 0"),
                        QWebEngineScript::ApplicationWorld, [done](const QVariant&) { *done = true; });
  m_handler->WaitWhile([done] { return !*done; }, m_callTimeoutMs);
}

void CEditorView::GiveFocusBackToPage() {
  setFocus(Qt::OtherFocusReason);
  if (m_page)
    m_page->runJavaScript(QStringLiteral("if (window.orvelPrintFocus) window.orvelPrintFocus.focus();"
                                         "window.orvelPrintFocus = null; 0"),
                          QWebEngineScript::ApplicationWorld);
}

void CEditorView::Print() {
  if (!m_web || m_printer || m_printAsked)
    return;
  const QScopedValueRollback<bool> asking(m_printAsked, true);  // waits below let commands through
  // The page prints while the editor is not focused: a focused editor would print its caret.
  TakeFocusFromPage();
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!PrintDialogs::Instance().Ask(printer.get(), window())) {
    GiveFocusBackToPage();
    return;
  }
  m_printer = std::move(printer);
  m_web->print(m_printer.get());
}

void CEditorView::FillContextMenu(QMenu* menu, const QString& misspelledWord, const QStringList& suggestions) {
  menu->setTitle(QStringLiteral("Editor"));
  if (!misspelledWord.isEmpty()) {
    if (suggestions.isEmpty())
      menu->addAction(QStringLiteral("No spelling suggestions"))->setEnabled(false);
    for (const QString& suggestion : suggestions) {
      QAction* action = menu->addAction(suggestion);
      connect(action, &QAction::triggered, this,
              [this, suggestion] { if (m_page) m_page->replaceMisspelledWord(suggestion); }, Qt::QueuedConnection);
    }
    QAction* add = menu->addAction(QStringLiteral("Add to Dictionary"));
    connect(add, &QAction::triggered, this, [this, misspelledWord] { AddToDictionary(misspelledWord); },
            Qt::QueuedConnection);
    menu->addSeparator();
  }
  const std::pair<const char*, int> kItems[] = {
      {"Cut", ID_EDIT_CUT}, {"Copy", ID_EDIT_COPY}, {"Paste", ID_EDIT_PASTE}, {nullptr, 0}, {"Insert Image...", ID_INSERT_IMAGE}};
  for (const auto& [caption, id] : kItems) {
    if (!caption) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setData(id);
    const int command = id;
    connect(action, &QAction::triggered, this, [this, command] { if (m_callback) m_callback->RunCommand(command); },
            Qt::QueuedConnection);
  }
}

void CEditorView::AddToDictionary(const QString& word) {
  QString error;
  const QPointer<CEditorView> self(this);  // the window runs its events while the change waits
  if (!UserDictionary::AddWord(word, error) && self && m_callback && !error.isEmpty())
    m_callback->ReportFailure(error);
}

void CEditorView::RecheckSpelling() {
  if (!m_page)
    return;
  // Turning spell checking off for the editor removes its misspelling marks; turning it on again
  // checks the text anew with the dictionaries loaded now.
  m_page->runJavaScript(QStringLiteral("(function () {"
                                       "  var root = document.querySelector('[contenteditable=true]');"
                                       "  if (!root) return;"
                                       "  root.spellcheck = false;"
                                       "  setTimeout(function () { root.removeAttribute('spellcheck'); }, 0);"
                                       "})();"),
                        QWebEngineScript::ApplicationWorld);
}

void CEditorView::OnChangeDone() {
  m_modified = true;
  emit pageChanged();
}

void CEditorView::OnChangeUndone() {
  m_modified = true;
  emit pageChanged();
}

void CEditorView::SetTextJson(const QByteArray& editorJson) {
  Execute("setTextJson", editorJson);
}

bool CEditorView::SetPandocJson(const QByteArray& pandocJson) {
  if (pandocJson.isEmpty() || !IsPageAlive())
    return false;
  PageScheme::OfferDocument(pandocJson);
  QByteArray answer;
  if (m_longCallWait && !m_handler->IsInsideCallback()) {
    // A long document can take the page a long while, longer still on a loaded machine: the wait
    // shows progress with Cancel instead of a time limit. Cancel gives the page up, which is then
    // in an unknown state.
    const int id = m_handler->SendCall(QStringLiteral("loadPandocJson"), {PageScheme::DocumentUrl().toString()});
    if (id != 0) {
      ++m_callDepth;
      m_waitingLong = true;
      const bool waited = m_longCallWait->Wait(QStringLiteral("Opening"), [this] { return m_handler->pending() == 0; });
      m_waitingLong = false;
      if (!waited && !m_handler->IsPageLost()) {
        m_notResponding = true;
        GiveUpPage();
      }
      m_handler->WaitForAnswers();  // at once: the page answered or was given up
      --m_callDepth;
      answer = m_handler->TakeAnswer(id);
      if (!IsPageLost())
        m_settlingProbe = m_probe + 1;
      if (m_callDepth == 0)
        SchedulePostedFollowLinks();
    }
  } else {
    answer = Execute("loadPandocJson", PageScheme::DocumentUrl().toString().toUtf8());
  }
  PageScheme::WithdrawDocument();
  return answer == "true" && IsPageAlive();
}

void CEditorView::SetBaseUrl(const QString& url) {
  Execute("setBaseUrl", url.toUtf8());
}

void CEditorView::SetThemeCss(const QByteArray& css) {
  Execute("setThemeCss", css);
}

void CEditorView::SetAutoformatting(bool on) {
  Execute("setAutoformatting", on ? QByteArray("true") : QByteArray("false"));
}

void CEditorView::SetSmartQuotes(bool on) {
  Execute("setSmartQuotes", on ? QByteArray("true") : QByteArray("false"));
}

void CEditorView::ScrollToSelection() {
  Execute("scrollToSelection");
}

void CEditorView::PrepareSearch() {
  Execute("prepareSearch");
}

void CEditorView::StartSearch(const QString& text) {
  Execute("startSearch", text.toUtf8());
}

void CEditorView::ContinueSearch(const QString& text) {
  Execute("continueSearch", text.toUtf8());
}

namespace {

int CountAnswer(const QByteArray& answer) {
  bool ok = false;
  const int count = answer.toInt(&ok, 10);
  return ok ? count : 0;
}

}  // namespace

int CEditorView::GetWordCount() {
  return CountAnswer(Execute("getWordCount"));
}

int CEditorView::GetWordCountSelected() {
  return CountAnswer(Execute("getWordCountSelected"));
}

int CEditorView::GetCharCount() {
  return CountAnswer(Execute("getCharCount"));
}

int CEditorView::GetCharCountSelected() {
  return CountAnswer(Execute("getCharCountSelected"));
}

void CEditorView::OnNavigation() {
  PostFollowLink();
}

void CEditorView::OnSelectionMade() {
  emit selectionMade();
}

void CEditorView::PostFollowLink() {
  ++m_followLinksPosted;
  SchedulePostedFollowLinks();
}

void CEditorView::SchedulePostedFollowLinks() {
  if (m_followLinksPosted == 0 || m_postScheduled || m_callDepth > 0)
    return;
  m_postScheduled = true;
  QMetaObject::invokeMethod(this, &CEditorView::RunPostedFollowLinks, Qt::QueuedConnection);
}

void CEditorView::RunPostedFollowLinks() {
  m_postScheduled = false;
  if (m_callDepth > 0)
    return;  // scheduled again when the outermost call returns
  for (int count = std::exchange(m_followLinksPosted, 0); count > 0; --count)
    FollowLink();
}
