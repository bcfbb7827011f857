/*
 * Connects a QWebEnginePage to native code through a QWebChannel object named "bridge" and tracks
 * the numbered calls sent to the page. Attach registers a PageBridge and inserts the bridge
 * script; each PageBridge slot runs under a CallbackScope and forwards a page event to
 * ClientHandler or to its callback. SendCall numbers a call and counts it as pending, OnResult
 * moves its answer into m_answers or drops it when the call was forgotten, and TakeAnswer hands
 * answers out newest first. A navigation after the first load, a renderer termination or GiveUp
 * abandons every outstanding call with an empty answer and marks the renderer as not alive.
 */
#include "view/ClientHandler.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>

namespace {

// qwebchannel.js followed by the bridge's page end, as one script.
QString BridgeScriptSource() {
  QString source;
  for (const char* path : {":/qtwebchannel/qwebchannel.js", ":/orvel/view/bridge.js"}) {
    QFile file(QString::fromLatin1(path));
    // A resource that cannot be opened adds only the line break, and the other script is still
    // included.
    if (file.open(QIODevice::ReadOnly))
      source += QString::fromUtf8(file.readAll());
    // The line break keeps the last line of one script from running into the first line of the
    // next.
    source += QLatin1Char('\n');
  }
  return source;
}

}  // namespace

PageBridge::PageBridge(ClientHandler* handler) : QObject(handler), m_handler(handler) {}

void PageBridge::result(int id, const QString& text) {
  ClientHandler::CallbackScope scope(m_handler);
  m_handler->OnResult(id, text.toUtf8());
}

// An exception in the page gives the caller an empty answer, the same as an abandoned call; the
// message is dropped.
void PageBridge::exception(int id, const QString&) {
  ClientHandler::CallbackScope scope(m_handler);
  m_handler->OnResult(id, QByteArray());
}

void PageBridge::initialized() {
  ClientHandler::CallbackScope scope(m_handler);
  m_handler->OnInitialized();
}

void PageBridge::changeDone() {
  ClientHandler::CallbackScope scope(m_handler);
  m_handler->m_callback->OnChangeDone();
}

void PageBridge::changeUndone() {
  ClientHandler::CallbackScope scope(m_handler);
  m_handler->m_callback->OnChangeUndone();
}

void PageBridge::navigation() {
  ClientHandler::CallbackScope scope(m_handler);
  m_handler->m_callback->OnNavigation();
}

void PageBridge::selectionMade() {
  ClientHandler::CallbackScope scope(m_handler);
  m_handler->m_callback->OnSelectionMade();
}

ClientHandler::ClientHandler(ClientHandlerCallback* callback, QObject* parent)
    : QObject(parent), m_callback(callback) {}

ClientHandler::~ClientHandler() = default;

void ClientHandler::Attach(QWebEnginePage* page) {
  m_browser = page;
  m_bridge = new PageBridge(this);
  m_channel = new QWebChannel(this);
  m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
  page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("orvel-bridge"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  // Only the main frame gets the bridge.
  script.setRunsOnSubFrames(false);
  script.setSourceCode(BridgeScriptSource());
  page->scripts().insert(script);

  // Qt WebEngine hands a page's scripts to a new renderer on a channel that is not ordered with the
  // navigation, so now and then (a loaded machine, a renderer started after one was ended) the document
  // is created before the bridge script arrives and the bridge never comes up. A page that finished
  // loading without the bridge gets it then; the script installs itself once per document.
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    CallbackScope scope(this);
    // A failed load is left without the bridge.
    if (ok)
      InstallMissingBridge();
  });
  connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
    CallbackScope scope(this);
    OnRenderProcessTerminated();
  });
}

void ClientHandler::InstallMissingBridge() {
  if (!m_browser)
    return;
  // Guards the asynchronous callbacks against the handler being destroyed before they run.
  const QPointer<ClientHandler> self(this);
  m_browser->runJavaScript(
      QStringLiteral("Object.prototype.hasOwnProperty.call(window, 'orvelBridge')"), QWebEngineScript::MainWorld,
      [self](const QVariant& installed) {
        // Anything other than true, including an invalid result, leads to installing the script.
        if (!self || installed.toBool())
          return;
        // Not from inside this callback: the page may be going away.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
              // Both the handler and the page are checked again, because either may be gone by the
              // time the queued call runs.
              if (self && self->m_browser)
                self->m_browser->runJavaScript(BridgeScriptSource(), QWebEngineScript::MainWorld);
            },
            Qt::QueuedConnection);
      });
}

bool ClientHandler::WaitForBrowser() {
  return WaitWhile([this] { return m_browser.isNull(); });
}

bool ClientHandler::WaitForInitialized(int timeoutMs) {
  // The termination count is taken first so that a renderer ending during the wait stops it. The
  // result is whether the page is alive, not whether the wait ran out.
  const int terminations = m_terminations;
  WaitWhile([this, terminations] { return !IsPageAlive() && m_terminations == terminations && !m_browser.isNull(); },
            timeoutMs);
  return IsPageAlive();
}

bool ClientHandler::WaitForAnswers(int timeoutMs) {
  // Forgotten calls still count as pending, so this waits for their answers too, unless the calls
  // are abandoned.
  return WaitWhile([this] { return m_pending > 0; }, timeoutMs);
}

void ClientHandler::GiveUp() {
  m_rendererAlive = false;
  AbandonOutstandingCalls();
}

bool ClientHandler::IsPageAlive() const {
  // m_initialized is never reset here, so after the first initialization only m_rendererAlive, the
  // page and the bridge decide.
  return m_initialized && m_rendererAlive && !m_browser.isNull() && m_bridge;
}

int ClientHandler::SendCall(const QString& name, const QStringList& args) {
  // Ids start at 1, so 0 means that no call was sent.
  if (!IsPageAlive())
    return 0;
  const int id = ++m_lastId;
  m_outstanding.push_back(id);
  ++m_pending;
  emit m_bridge->execute(id, name, args);
  return id;
}

QByteArray ClientHandler::TakeAnswer(int id) {
  // Answers are expected to be taken newest first: with calls 3 and 4 answered, TakeAnswer(4) just
  // pops the back. Any other order asserts in debug builds and falls back to a search.
  if (!m_answers.empty() && m_answers.back().first == id) {
    QByteArray answer = std::move(m_answers.back().second);
    m_answers.pop_back();
    return answer;
  }
  Q_ASSERT_X(false, "ClientHandler::TakeAnswer", "the newest answer is not the caller's");
  auto own = std::find_if(m_answers.begin(), m_answers.end(), [id](const auto& a) { return a.first == id; });
  // An unknown id gives an empty answer, the same as an abandoned call.
  if (own == m_answers.end())
    return QByteArray();
  QByteArray answer = std::move(own->second);
  m_answers.erase(own);
  return answer;
}

void ClientHandler::Forget(int id) {
  auto call = std::find(m_outstanding.begin(), m_outstanding.end(), id);
  if (call == m_outstanding.end())
    return;
  // m_pending is left alone, so the forgotten call's answer still lowers it when it arrives.
  m_outstanding.erase(call);
  m_forgotten.push_back(id);
}

bool ClientHandler::IsOutstanding(int id) const {
  return std::find(m_outstanding.begin(), m_outstanding.end(), id) != m_outstanding.end();
}

void ClientHandler::OnResult(int id, const QByteArray& text) {
  if (auto forgotten = std::find(m_forgotten.begin(), m_forgotten.end(), id); forgotten != m_forgotten.end()) {
    m_forgotten.erase(forgotten);
    --m_pending;
    return;
  }
  auto call = std::find(m_outstanding.begin(), m_outstanding.end(), id);
  // AbandonOutstandingCalls already zeroed m_pending, so a late answer is neither stored nor
  // counted.
  if (call == m_outstanding.end())
    return;  // an answer to a call that was already given up
  m_outstanding.erase(call);
  m_answers.emplace_back(id, text);
  --m_pending;
}

void ClientHandler::OnInitialized() {
  m_initialized = true;
  m_rendererAlive = true;
}

void ClientHandler::OnNavigationAccepted() {
  // The first accepted navigation is the initial load and keeps its calls; only later ones drop
  // them.
  if (m_loadedOnce) {
    m_rendererAlive = false;  // until the new page reports "initialized"
    AbandonOutstandingCalls();
  }
  m_loadedOnce = true;
}

void ClientHandler::OnRenderProcessTerminated() {
  // The count lets WaitForInitialized notice a termination that happens during its wait.
  ++m_terminations;
  m_rendererAlive = false;
  AbandonOutstandingCalls();
  // The signal comes after the calls are abandoned, so listeners already find empty answers for
  // them.
  emit renderProcessEnded();
}

void ClientHandler::AbandonOutstandingCalls() {
  // Each outstanding call gets an empty answer that TakeAnswer can find, forgotten calls are
  // dropped, and zeroing m_pending ends WaitForAnswers.
  for (int id : m_outstanding)
    m_answers.emplace_back(id, QByteArray());
  m_outstanding.clear();
  m_forgotten.clear();
  m_pending = 0;
}
