#pragma once
// CEditorView: the widget that holds the editor page. It creates the page and its bridge, loads the
// page and waits until it is ready, and is the calling end of every page call (Execute). It holds the
// command handlers that act on the page beyond a plain page call (Follow Link, zoom, printing, the
// clipboard commands; the command table in frame/ names them), shows the context menu, and keeps the
// document's modified flag.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <functional>
#include <memory>

#include "view/ClientHandler.h"
#include "view/DialogCommands.h"
#include "view/PageScheme.h"

class QMenu;
class QPrinter;
class CEditorView;
class ClipboardPage;

// How the view reaches the main window. The frame implements it and applies the open policy for
// document links (only some URL schemes; files that exist and are not programs), and shows the
// dialogs of the editing commands (EditingDialogs, view/DialogCommands.h).
class CEditorViewCallback : public EditingDialogs {
public:
  virtual ~CEditorViewCallback() = default;
  // Runs command `id` as the window's menus do (the context menu's items come here).
  virtual void RunCommand(int id) = 0;
  // Opens `url`, a link target of the document; reports its own failures.
  virtual void OpenUrl(const QString& url) = 0;
  // Opens `fileName`, named relative to the document's folder; reports its own failures.
  virtual void OpenFile(const QString& fileName) = 0;
  // The folder of the current document; empty for an untitled document.
  virtual QString GetDocumentFolder() = 0;
  // Tells the user that a view command failed, with `text` saying why. The default tells nobody.
  virtual void ReportFailure(const QString& text) { (void)text; }
};

// The print dialog. Printing asks the current instance; tests install their own, so that printing
// runs without a modal dialog.
class PrintDialogs {
public:
  virtual ~PrintDialogs() = default;
  // Shows the print dialog for `printer`, modal over `parent`; true when the user chose to print.
  virtual bool Ask(QPrinter* printer, QWidget* parent);

  // The current instance; the default one until SetInstance installs another.
  static PrintDialogs& Instance();
  // Installs `dialogs` (not owned; null restores the default one).
  static void SetInstance(PrintDialogs* dialogs);
};

// The zoom text one step (+1 or -1) away from `zoomText`: its leading decimal number ("." as the
// decimal point whatever the locale; 0 when the text does not start with one) as a single-precision
// number plus `step` times 0.09544511, written with six decimals ("1.095445"). When the sum lies
// below 0.6 or above 3.0 the text is returned unchanged.
QString StepZoomFactor(const QString& zoomText, int step);

// The editor's page: navigation is locked to the first load, no pop-up windows, console messages are
// dropped.
class EditorPage : public QWebEnginePage {
  Q_OBJECT
public:
  EditorPage(QWebEngineProfile* profile, QObject* parent);

  // Lets the next main-frame navigation through, once: the page's load anew after its renderer ended.
  void AllowReload() { m_loaded = false; }

signals:
  // A main-frame navigation to a new document was accepted (only the page's first load is).
  void mainFrameNavigationAccepted();

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                const QString& sourceId) override;

private:
  bool m_loaded = false;
};

// The web view inside CEditorView; it shows the view's own context menu.
class EditorWebView : public QWebEngineView {
  Q_OBJECT
public:
  explicit EditorWebView(CEditorView* view);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  CEditorView* m_view;
};

// Counts the time in which the page could have answered: the gaps between the ticks of this thread's
// event loop, each counted up to twice the tick interval. A longer gap means that this thread was busy
// with native work, while an answer of the page may have been waiting in its queue.
class AnswerClock {
public:
  void Restart();
  // One tick of a timer with `intervalMs`; returns the time counted since Restart.
  qint64 Tick(int intervalMs);
  qint64 Counted() const { return m_counted; }

private:
  QElapsedTimer m_sinceTick;
  qint64 m_counted = 0;
};

class CEditorView : public QWidget, public ClientHandlerCallback {
  Q_OBJECT
public:
  // How long Create and RestartPage wait for the page without showing that the editor is starting
  // (StartProgress). They wait for it as long as its renderer runs: on a loaded machine a page can take
  // minutes.
  static constexpr int kStartProgressAfterMs = 3000;
  // How long the end of a renderer that was ended (EndRenderer) is waited for.
  static constexpr int kEndRendererLimitMs = 30000;
  // How long a page call may go without its answer before the page is reported as not responding.
  static constexpr int kCallTimeoutMs = 30000;
  // While the page is watched (StartWatching), how often a probe goes to it, and how long a probe may
  // stay unanswered before the page is reported as not responding.
  static constexpr int kWatchIntervalMs = 1000;
  static constexpr int kWatchLimitMs = 5000;
  // After the user's dictionary changed, the page's text is checked anew at once and after each of
  // these delays (see RecheckSpelling).
  static constexpr int kRecheckDelaysMs[] = {400, 1500};

  // How the page was lost.
  enum class PageLoss {
    Ended,         // its renderer process ended (crashed, killed, out of memory)
    Unresponsive,  // it did not respond, and the user chose to give it up (GiveUpPage)
  };
  Q_ENUM(PageLoss)

  // How a page call that may take long (installing a whole document) waits for its answer. The frame
  // installs one that shows progress with Cancel; without one the call waits as every other call does.
  class LongCallWait {
  public:
    virtual ~LongCallWait() = default;
    // Runs the event loop until `answered()` holds, or the user cancels. `title` names what is waited
    // for ("Opening"). False when the user cancelled.
    virtual bool Wait(const QString& title, const std::function<bool()>& answered) = 0;
  };

  // `pageUrl` is the page to host: the editor page unless a test gives another.
  explicit CEditorView(QWidget* parent = nullptr, const QUrl& pageUrl = PageScheme::EditorUrl());
  ~CEditorView() override;

  // Creates the page and its bridge and begins loading the page, without waiting: the page starts in
  // its renderer while the caller builds the rest of the window. Does nothing after the first time.
  void StartPage();
  // StartPage unless it ran, then waits until the page reports "initialized", applies the stored zoom
  // and clears the modified flag. The wait has no time limit while the page's renderer runs; after
  // kStartProgressAfterMs a window says that the editor is starting and offers Exit. False when the
  // renderer ended, the page failed to load (the program then shows "The editor could not be started."
  // and ends with exit code 2), or the user chose Exit (StartExited). Set m_callback before.
  bool Create();
  // True when the last Create or RestartPage ended because the user chose Exit while the page started.
  bool StartExited() const { return m_startExited; }
  // How long Create and RestartPage wait before the window that says the editor is starting shows
  // (kStartProgressAfterMs unless a test sets another).
  void SetStartProgressDelay(int ms) { m_startProgressAfterMs = ms; }

  // Calls the page's global function `name` with no, one or two arguments (UTF-8; an empty argument
  // is an argument) and returns its answer (UTF-8): a string unchanged, "true"/"false" for a
  // boolean, a 32-bit integer in decimal, "" for anything else, for a function that threw and for a
  // name that is no function. Waits, running the event loop, until the answer is there; events the
  // page raises during the call (OnChangeDone ...) have been handled when it returns. Returns ""
  // at once, sending nothing, before the page is ready, after its renderer has ended, and when
  // called from inside a Qt WebEngine callback (a fault of the caller: asserts in debug builds).
  // When the renderer ends during the call, the call returns "". Callers that turn an answer into a
  // file must check IsPageAlive() after the call and treat "" from a dead page as failure.
  QByteArray Execute(const char* name);
  QByteArray Execute(const char* name, const QByteArray& argument1);
  QByteArray Execute(const char* name, const QByteArray& argument1, const QByteArray& argument2);
  // Execute(name) == "true", exactly.
  bool ExecuteBool(const char* name);

  // True while the page can answer calls: it has reported "initialized" and its renderer runs.
  bool IsPageAlive() const;
  // True once the page was lost (pageLost), until RestartPage succeeds.
  bool IsPageLost() const;
  // True when the page was lost because it was given up (GiveUpPage, or the wait of SetPandocJson
  // cancelled), not because its renderer ended.
  bool IsPageGivenUp() const { return IsPageLost() && !m_rendererEnded; }

  // The time limit of each page call (kCallTimeoutMs unless a test sets another). A call whose answer
  // has not come when it runs out goes on waiting, and the page is reported as not responding
  // (pageNotResponding). Only time in which the page could have answered counts: not the time this
  // thread spends on native work between two turns of its event loop.
  void SetCallTimeout(int ms) { m_callTimeoutMs = ms; }
  int CallTimeout() const { return m_callTimeoutMs; }
  // The time limit that ran out when the page was last reported as not responding: the call time
  // limit, or the watch's limit when the watch noticed it.
  int LossTimeLimit() const { return m_lossLimitMs; }
  // The time counted without an answer when the page was last reported as not responding: the limit
  // at the first report, and the further limits since at each report after KeepWaiting.
  int SilentTime() const { return m_silentMs; }

  // True from pageNotResponding until the page answers again (pageResponding), is given up or ends.
  bool IsPageNotResponding() const { return m_notResponding; }
  // The user's choice to wait for a page that does not respond: when it stays silent for another
  // time limit (counted as the first), it is reported again (pageNotResponding).
  void KeepWaiting();
  // The user's choice for a page that does not respond, or that has not answered a call yet (the
  // window is to close): it is given up as lost (Unresponsive): every outstanding call returns "",
  // no call is sent any more, and pageLost follows. Does nothing while the page responds and no call
  // waits for it.
  void GiveUpPage();
  // Installs the wait of SetPandocJson (not owned; null: none).
  void SetLongCallWait(LongCallWait* wait) { m_longCallWait = wait; }
  // True while SetPandocJson waits through that wait (which offers its own Cancel).
  bool IsWaitingLong() const { return m_waitingLong; }

  // Watching notices a page that stopped answering while no page call is made (a renderer that hangs
  // or was stopped, and keys typed into it vanish): every watch interval a light probe (a script that
  // returns at once, outside the bridge and the page's own scripts) goes to the page without waiting
  // for it. A probe that stays unanswered for the watch limit reports the page as not responding, as a
  // call that ran out does. Only time in which the page could have answered counts: nothing while a
  // page call is in progress (it has a limit of its own), while the page prints, or while this thread
  // is busy with native work; and the page's first answer after a call (it may still be rendering the
  // call's result) has the call time limit. Any answer of the page counts as one to the probe.
  // Watching costs nothing between ticks; the frame watches while its window is active. While the page
  // is reported as not responding, probes go on, watched or not, until it answers.
  void StartWatching();
  void StopWatching();
  bool IsWatching() const { return m_watchWanted; }
  // The watch interval and limit (kWatchIntervalMs and kWatchLimitMs unless a test sets others).
  void SetWatchTimes(int intervalMs, int limitMs);

  // Loads the editor page anew after it was lost: a renderer that still runs (one that stopped
  // answering) is ended first. Waits until the new page reports "initialized" as Create does, then
  // applies the stored zoom. The page then shows an empty document; the caller
  // sets the document, base URL, theme and switches again. False when the page did not become ready.
  // Never call it from inside a page call.
  bool RestartPage();

  // Zoom In, Zoom Out (StepZoomFactor of the `Zoom` setting) and Default Zoom ("1.0"): the new zoom
  // text goes to the page ("setZoomFactor") and into the `Zoom` setting.
  void OnViewZoom(int id);
  // Follow Link: asks the page for the link target at the caret ("getTarget"); a "url" target goes to
  // CEditorViewCallback::OpenUrl, a "file" target to OpenFile, anything else back to the page
  // ("followTarget", the answer unchanged): a note, or a heading of the document itself ("#id").
  void FollowLink();
  // Shows the print dialog and prints the page. The editor gives up the keyboard focus first, so that
  // the page prints without a caret, and takes it back once printing has finished (or the dialog was
  // cancelled). The printer lives until printing has finished; a second Print while one runs does
  // nothing.
  void Print();

  // Runs a clipboard command (view/Clipboard.h: ClipboardCopy ...) over this view's page, in the order
  // of the user's keys: the keys that went to the page before it have been handled there when the
  // command asks the page (WaitForKeysToReachPage), and those that come while it runs wait in the
  // window system's queue until it is done.
  void RunClipboardCommand(void (*command)(ClipboardPage&));
  // The dialog-backed editing commands (view/DialogCommands.h) over this view's page, with the
  // dialogs of m_callback; without a callback they do nothing.
  void OnInsertHyperlink();
  void OnInsertImage();
  void OnInsertCitation();
  void OnInsertNonBreakingSpace();
  void OnEditSelected();
  void OnBibliography();
  // A middle click on the editor (KeyRouter::middleClickPaste): Paste as Plain Text from the X11
  // primary selection, in the order of the user's keys as RunClipboardCommand. Connect it queued, so
  // the paste runs outside the mouse event.
  void OnMiddleClickPaste();

  // Waits until the page has handled every key that went to it before this call. Keys travel to the
  // page apart from page calls, so a call may overtake keys typed before it. A key mark (Ctrl+Alt+Shift
  // +F24, a key no keyboard sends; the page counts it and does nothing else) goes the keys' way behind
  // them, and the wait lasts until the page has counted it: at most kKeyMarkLimitMs in all, the answers
  // to its page calls included (a page that fell silent is not waited for any longer), and not at all
  // when the page does not count marks or is reported as not responding.
  void WaitForKeysToReachPage();
  static constexpr int kKeyMarkLimitMs = 2000;
  // For a command that takes the document as it stands (a save, an export, the question whether to save
  // changes): waits until the keys typed before it have been handled by the page (WaitForKeysToReachPage),
  // while the keys typed since wait in the window system's queue. Only the wait holds them: the command
  // runs afterwards as any other.
  void TakeKeysTypedBefore();

  // Fills `menu` with the view's context menu: the spell-check suggestions for `misspelledWord` (or
  // a disabled "No spelling suggestions" item), "Add to Dictionary" (AddToDictionary) and a separator when
  // a word is misspelled, then the "Editor"
  // items Cut, Copy, Paste, a separator and Insert Image.... Every item runs its command through
  // CEditorViewCallback::RunCommand later (queued), never inside the event that shows the menu.
  void FillContextMenu(QMenu* menu, const QString& misspelledWord, const QStringList& suggestions);
  // Add to Dictionary: puts `word` into the user's word list (view/UserDictionary.h), after which every
  // window's spell checker takes it; a failure goes to CEditorViewCallback::ReportFailure.
  void AddToDictionary(const QString& word);
  // Clears the page's misspelling marks and has the spell checker check its text anew (after the
  // dictionaries changed).
  void RecheckSpelling();
  // True while a check after a change of the user's dictionary is still to come (kRecheckDelaysMs).
  bool IsRecheckPending() const { return m_rechecksPending > 0; }

  // The main window's page calls, one Execute each. Text arguments go as UTF-8; the counts read the
  // answer as a decimal integer, 0 for an empty or unreadable answer.
  void SetTextJson(const QByteArray& editorJson);
  // Installs `pandocJson` (Pandoc JSON, API 1.17) as the page's document, as the page function
  // "setPandocJson" does; the page fetches the text from the page scheme (PageScheme::OfferDocument)
  // rather than receiving it as a call argument. True only when the page answered that the document
  // is in place and the page is still alive; otherwise the page keeps its document.
  bool SetPandocJson(const QByteArray& pandocJson);
  void SetBaseUrl(const QString& url);
  void SetThemeCss(const QByteArray& css);
  void SetAutoformatting(bool on);
  void SetSmartQuotes(bool on);
  void ScrollToSelection();
  void PrepareSearch();
  void StartSearch(const QString& text);
  void ContinueSearch(const QString& text);
  int GetWordCount();
  int GetWordCountSelected();
  int GetCharCount();
  int GetCharCountSelected();

  // ClientHandlerCallback: the page's events.
  void OnChangeDone() override;
  void OnChangeUndone() override;
  void OnNavigation() override;  // posts Follow Link; it runs after the outermost page call
  void OnSelectionMade() override;  // emits selectionMade

  EditorWebView* WebView() const { return m_web; }
  QWebEnginePage* Page() const { return m_page; }
  ClientHandler* Handler() const { return m_handler; }

signals:
  // The page reported a change or an undo (the modified flag is set). Emitted from inside a Qt
  // WebEngine callback: receivers must not call the page from it, only record or post work.
  void pageChanged();
  // The page's selection became a range: a copy may follow. Emitted from inside a Qt WebEngine
  // callback, like pageChanged.
  void selectionMade();
  // The page was lost: its renderer ended, or a call ran out of time. Emitted once per loss, queued
  // (from the event loop, never inside a page call's own callback); every page call returns "" at once
  // from then on, until RestartPage.
  void pageLost(CEditorView::PageLoss loss);
  // The page gave no answer for a time limit although it could have (see SetCallTimeout and
  // StartWatching). Emitted once, queued, until the page answers again; the page is not given up:
  // calls go on waiting.
  void pageNotResponding();
  // The page answered again after pageNotResponding. Emitted from inside a Qt WebEngine callback or a
  // page call: receivers only record or close things.
  void pageResponding();

public:
  // Not owned; set by the frame before Create.
  CEditorViewCallback* m_callback = nullptr;

  // The document's modified flag: false after Create, true after every change or undo the page
  // reports; cleared by the document once its page content matches a file (or is a new document).
  bool IsModified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }

private:
  bool m_modified = false;
  QByteArray ExecuteWith(const char* name, const QStringList& arguments);
  // Execute(name) that waits no longer than `deadline`: "" when the answer had not come by then (it is
  // dropped when it comes), without reporting the page as not responding.
  QByteArray ExecuteUntil(const char* name, const QDeadlineTimer& deadline);
  // A posted Follow Link waits until no page call of this view is in progress.
  void PostFollowLink();
  void SchedulePostedFollowLinks();
  void RunPostedFollowLinks();
  // Takes the keyboard focus from the web view and from the page's focused element, and waits until
  // the page has let it go; GiveFocusBackToPage gives both back.
  void TakeFocusFromPage();
  void GiveFocusBackToPage();
  // Records the loss and emits pageLost from the event loop, once per loss.
  void ReportPageLoss(PageLoss loss);
  // Ends the page's renderer when it still runs (one that stopped answering), waiting for its end.
  void EndRenderer();
  // Loads the page (unless `started`: StartPage already did) and waits until it reports "initialized",
  // for as long as its renderer runs and its load has not failed; the window that says the editor is
  // starting shows after m_startProgressAfterMs. False when the renderer ended, the load failed or the
  // user chose Exit in that window (m_startExited).
  bool LoadPage(bool started = false);
  // Lets the page's next load through and begins it, without waiting.
  void BeginLoad();
  // One tick of the watch: judges the outstanding probe, or sends a new one.
  void OnWatchTick();
  // Reports the page as not responding after `limitMs` of counted time went by without an answer;
  // called at every tick (of `intervalMs`) from then on, it reports again after KeepWaiting.
  void ReportNotResponding(int limitMs, int intervalMs);
  // The page answered: a report of not responding ends.
  void OnPageAnswered();
  // Waits for the outstanding calls, counting their time limit (see SetCallTimeout). False when the
  // page was lost meanwhile.
  bool WaitForCall();
  bool IsPrinting() const { return m_printer || m_printAsked; }

  ClientHandler* m_handler = nullptr;
  EditorPage* m_page = nullptr;
  EditorWebView* m_web = nullptr;
  QUrl m_pageUrl;
  int m_callDepth = 0;
  int m_followLinksPosted = 0;
  bool m_postScheduled = false;
  std::unique_ptr<QPrinter> m_printer;
  bool m_printAsked = false;  // Print is between its start and the start of printing
  int m_callTimeoutMs = kCallTimeoutMs;
  int m_rechecksPending = 0;  // delayed RecheckSpelling calls still to come
  bool m_lossReported = false;
  int m_lossLimitMs = kCallTimeoutMs;
  QTimer m_watchTimer;
  int m_watchLimitMs = kWatchLimitMs;
  int m_probe = 0;                // the latest probe sent; its answer clears m_probeOutstanding
  bool m_probeOutstanding = false;
  AnswerClock m_probeClock;       // since the probe was sent, or the page last answered
  int m_settlingProbe = -1;       // after a call: probes up to this one may wait for its rendering
  bool m_watchWanted = false;     // StartWatching, until StopWatching
  bool m_notResponding = false;
  bool m_keptWaiting = false;      // KeepWaiting since the last report
  AnswerClock m_keptWaitingClock;  // since KeepWaiting
  int m_silentMs = 0;
  LongCallWait* m_longCallWait = nullptr;
  bool m_waitingLong = false;
  bool m_rendererEnded = false;  // the renderer ended since the page was last loaded
  bool m_loadFailed = false;     // the page's load since BeginLoad failed
  bool m_startExited = false;    // the user chose Exit while the page started
  int m_startProgressAfterMs = kStartProgressAfterMs;
  bool m_started = false;        // StartPage ran
};
