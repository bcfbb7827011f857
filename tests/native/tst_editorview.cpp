// The editor view: creation, zoom, Follow Link, navigation lock, the context menu and the spell-check
// settings.
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>
#include <QtTest>
#include <clocale>
#include <memory>
#include <optional>

#include "EditorViewTestSupport.h"
#include "app/Settings.h"
#include "view/ClientApp.h"
#include "view/CommandIds.h"
#include "view/EditorView.h"
#include "view/UserDictionary.h"

namespace {

class NavigationProbe : public EditorPage {
public:
  using EditorPage::EditorPage;
  bool Ask(const QUrl& url, bool mainFrame) { return acceptNavigationRequest(url, NavigationTypeTyped, mainFrame); }
};

// A print dialog that prints to a PDF file (or is cancelled) and records whether the editor had the
// keyboard focus while it was asked.
class PdfPrintDialog : public PrintDialogs {
public:
  PdfPrintDialog(CEditorView* view, const QString& file) : m_view(view), m_file(file) { SetInstance(this); }
  ~PdfPrintDialog() override { SetInstance(nullptr); }
  bool Ask(QPrinter* printer, QWidget*) override {
    focusWhenAsked << m_view->WebView()->focusProxy()->hasFocus();
    m_view->Print();  // a second Print while the first asks does nothing
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(m_file);
    return accept;
  }
  QList<bool> focusWhenAsked;
  bool accept = true;

private:
  CEditorView* m_view;
  QString m_file;
};

// Runs `script` in the page and returns its value.
QVariant PageValue(QWebEnginePage* page, const QString& script) {
  auto result = std::make_shared<std::optional<QVariant>>();
  page->runJavaScript(script, [result](const QVariant& value) { *result = value; });
  if (!QTest::qWaitFor([&result] { return result->has_value(); }, 20000))
    return QStringLiteral("<no answer>");
  return **result;
}

// A web server on the loopback interface that answers every GET with a 3 by 2 PNG picture and records
// the request lines.
class PictureServer : public QObject {
public:
  PictureServer() {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer(&m_png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          m_received[socket] += socket->readAll();
          if (!m_received[socket].contains("\r\n\r\n"))
            return;
          requests << QString::fromLatin1(m_received[socket].left(m_received[socket].indexOf("\r\n")));
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                        QByteArray::number(m_png.size()) + "\r\nConnection: close\r\n\r\n" + m_png);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  bool Listen() { return m_server.listen(QHostAddress::LocalHost); }
  QString Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
  }
  QStringList requests;

private:
  QTcpServer m_server;
  QByteArray m_png;
  QHash<QTcpSocket*, QByteArray> m_received;
};

QStringList MenuTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? "" : " (off)"));
  return texts;
}

// Right-clicks word number `index` of the test page's editor and answers the misspelled word the menu
// was made for ("" when the spell checker took the word). `keep` receives the open menu; without it
// the menu is closed.
QString MisspellingAt(CEditorView* view, int index, QMenu** keep = nullptr) {
  const QList<QByteArray> xy = view->Execute("wordPoint", QByteArray::number(index)).split(',');
  if (xy.size() != 2)
    return QStringLiteral("<no point>");
  QTest::mouseClick(view->WebView()->focusProxy(), Qt::RightButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
  if (!QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 10000))
    return QStringLiteral("<no menu>");
  QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  const QString word = view->WebView()->lastContextMenuRequest()->misspelledWord();
  if (keep)
    *keep = menu;
  else
    menu->close();
  return word;
}

// True once the spell checker has checked the editor's text "<control> <word>" of `view` with the
// dictionaries it has now: the misspelled `control` (word 0) is reported and word 1 is not. Chromium
// checks in the background, so this right-clicks until then (at most 50 times).
bool TakesSecondWord(CEditorView* view, const QString& control) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (MisspellingAt(view, 0) == control && MisspellingAt(view, 1).isEmpty())
      return true;
  }
  return false;
}

// True when word number `index` of the test page's editor is drawn with a misspelling mark: red
// pixels in the band from the word's lower half to a few pixels below it (the text itself is black).
bool HasMisspellingMarkIn(CEditorView* view, const QByteArray& wordBox);
bool HasMisspellingMark(CEditorView* view, int index) {
  return HasMisspellingMarkIn(view, view->Execute("wordBox", QByteArray::number(index)));
}

// The same for the word whose box is `wordBox` ("left,top,width,height" in CSS pixels at zoom 1).
bool HasMisspellingMarkIn(CEditorView* view, const QByteArray& wordBox) {
  const QList<QByteArray> box = wordBox.split(',');
  if (box.size() != 4)
    return false;
  const QImage image = view->WebView()->grab().toImage();
  const QRect band(box[0].toInt(), box[1].toInt() + box[3].toInt() / 2, box[2].toInt(), box[3].toInt() / 2 + 4);
  for (int y = band.top(); y <= band.bottom(); ++y) {
    for (int x = band.left(); x <= band.right(); ++x) {
      if (!image.rect().contains(x, y))
        continue;
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 120 && c.blue() < 120)
        return true;
    }
  }
  return false;
}

// Shows `view`, focuses its editor and gives it `text`.
bool TypeInto(CEditorView* view, const QByteArray& text) {
  if (!QTest::qWaitForWindowExposed(view))
    return false;
  view->activateWindow();
  QApplication::setActiveWindow(view);
  view->setFocus();
  return view->Execute("focusEditor", text) == "true";
}

}  // namespace

class TestEditorView : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void stepZoomFactor_data();
  void stepZoomFactor();
  void stepZoomFactorRepeated();
  void stepZoomFactorUnderCommaLocale();
  void editorPageStarts();
  void documentReachesThePageThroughItsScheme();
  void creationAppliesStoredZoom();
  void zoomCommands_data();
  void zoomCommands();
  void followLink_data();
  void followLink();
  void navigationIsLockedToTheFirstLoad();
  void contextMenu_data();
  void contextMenu();
  void dictionaryName_data();
  void dictionaryName();
  void spellCheckingFromSettings();
  void misspelledWordGetsSuggestionsInTheContextMenu();
  void addToDictionaryTakesTheWordInEveryView();
  void addToDictionaryClearsTheMarkInTheEditorPage();
  void printingTakesTheFocusAwayAndGivesItBack();
  void webImagesLoadWhileThePageStaysLocked();

private:
  std::unique_ptr<CEditorView> m_view;
  RecordingCallback m_callback;
};

void TestEditorView::initTestCase() {
  Settings::SetZoom(QStringLiteral("1.190890"));
  m_view = ShowBridgeTestView(&m_callback);
  QVERIFY(m_view->Create());
}

void TestEditorView::cleanupTestCase() {
  m_view.reset();
}

void TestEditorView::stepZoomFactor_data() {
  QTest::addColumn<QString>("zoom");
  QTest::addColumn<int>("step");
  QTest::addColumn<QString>("result");
  QTest::newRow("1.0 in") << "1.0" << 1 << "1.095445";
  QTest::newRow("1.0 out") << "1.0" << -1 << "0.904555";
  QTest::newRow("3.0 in refused") << "3.0" << 1 << "3.0";
  QTest::newRow("3.0 out") << "3.0" << -1 << "2.904555";
  QTest::newRow("2.908900 in refused") << "2.908900" << 1 << "2.908900";
  QTest::newRow("0.7 out") << "0.7" << -1 << "0.604555";
  QTest::newRow("0.6 out refused") << "0.6" << -1 << "0.6";
  QTest::newRow("0.618220 out refused") << "0.618220" << -1 << "0.618220";
  QTest::newRow("letters") << "large" << 1 << "large";
  QTest::newRow("letters out") << "large" << -1 << "large";
  QTest::newRow("empty") << "" << 1 << "";
  QTest::newRow("leading blanks, trailing text") << "  1.5x" << 1 << "1.595445";
  QTest::newRow("sign and exponent") << "+10e-1" << 1 << "1.095445";
  QTest::newRow("comma is no decimal point") << "1,5" << 1 << "1.095445";
  QTest::newRow("no digits") << ".e1" << 1 << ".e1";
  QTest::newRow("infinity is no number") << "inf" << 1 << "inf";
  QTest::newRow("nan is no number") << "nan" << -1 << "nan";
  QTest::newRow("overflow") << "1e99" << -1 << "1e99";
  QTest::newRow("negative") << "-1.0" << 1 << "-1.0";
}

void TestEditorView::stepZoomFactor() {
  QFETCH(QString, zoom);
  QFETCH(int, step);
  QFETCH(QString, result);
  QCOMPARE(StepZoomFactor(zoom, step), result);
}

void TestEditorView::stepZoomFactorRepeated() {
  // Each step starts from the stored six-decimal text.
  QString zoom = QStringLiteral("1.0");
  QStringList in;
  for (int i = 0; i < 21; ++i)
    in << (zoom = StepZoomFactor(zoom, +1));
  QCOMPARE(in.at(0), QStringLiteral("1.095445"));
  QCOMPARE(in.at(1), QStringLiteral("1.190890"));
  QCOMPARE(in.at(19), QStringLiteral("2.908900"));
  QCOMPARE(in.at(20), QStringLiteral("2.908900"));
  zoom = QStringLiteral("1.0");
  QStringList out;
  for (int i = 0; i < 5; ++i)
    out << (zoom = StepZoomFactor(zoom, -1));
  QCOMPARE(out, QStringList({"0.904555", "0.809110", "0.713665", "0.618220", "0.618220"}));
}

void TestEditorView::stepZoomFactorUnderCommaLocale() {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const bool cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const QString in = StepZoomFactor(QStringLiteral("1.0"), +1);
  const QString out = StepZoomFactor(QStringLiteral("0.7"), -1);
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(saved);
  QCOMPARE(in, QStringLiteral("1.095445"));
  QCOMPARE(out, QStringLiteral("0.604555"));
  if (!cLocale)
    qInfo("no de_DE.UTF-8 C locale here: only Qt's default locale was German");
}

void TestEditorView::editorPageStarts() {
  CEditorView view;  // the editor page, served from orvel://editor/
  view.resize(600, 400);
  view.show();
  QVERIFY(view.Create());
  QVERIFY(view.IsPageAlive());
  QCOMPARE(view.Page()->url(), PageScheme::EditorUrl());
  QCOMPARE(int(view.IsModified()), 0);
  QCOMPARE(view.Execute("String", "page"), QByteArray("page"));  // a global function of any page
}

void TestEditorView::documentReachesThePageThroughItsScheme() {
  CEditorView view;
  view.resize(600, 400);
  view.show();
  QVERIFY(view.Create());
  // Some 3 MB of paragraphs with characters of two, three and four bytes in UTF-8.
  QByteArray blocks;
  for (int i = 0; i < 30000; ++i)
    blocks += (i ? "," : "") + QByteArray(R"({"t":"Para","c":[{"t":"Str","c":"naïve"},{"t":"Space"},)") +
              QByteArray(R"({"t":"Str","c":"漢字😀)") + QByteArray::number(i) + R"("}]})";
  const QByteArray tree = R"({"blocks":[)" + blocks + R"(],"pandoc-api-version":[1,17,0,4],"meta":{}})";
  QVERIFY(view.SetPandocJson(tree));
  const QByteArray loaded = view.Execute("getTextJson");
  QVERIFY(loaded.startsWith(QByteArray(R"(["text",["para",{"level":0},["plain","naïve 漢字😀0"]])")));
  QVERIFY(loaded.endsWith(QByteArray(R"(["plain","naïve 漢字😀29999"]]])")));
  // The same document as a call argument loads the same.
  QCOMPARE(view.Execute("setPandocJson", tree), QByteArray("true"));
  QCOMPARE(view.Execute("getTextJson"), loaded);

  // The document was served once: fetched again, or given as a tree that does not convert, nothing
  // is installed and the page keeps its document.
  QCOMPARE(view.Execute("loadPandocJson", PageScheme::DocumentUrl().toString().toUtf8()), QByteArray());
  QVERIFY(!view.SetPandocJson(R"({"blocks":3})"));
  QVERIFY(!view.SetPandocJson(QByteArray()));
  QCOMPARE(view.Execute("getTextJson"), loaded);
}

void TestEditorView::creationAppliesStoredZoom() {
  // initTestCase stored "1.190890" before creating the view; the page got it unchanged.
  QCOMPARE(m_view->Execute("getCalls"), QByteArray(R"([["setZoomFactor","1.190890"]])"));
  QCOMPARE(int(m_view->IsModified()), 0);
}

void TestEditorView::zoomCommands_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("result");
  QTest::newRow("in") << "1.0" << ID_VIEW_ZOOM_IN << "1.095445";
  QTest::newRow("out") << "1.095445" << ID_VIEW_ZOOM_OUT << "1.000000";
  QTest::newRow("in at the top") << "3.0" << ID_VIEW_ZOOM_IN << "3.0";
  QTest::newRow("default") << "2.5" << ID_VIEW_DEFAULT_ZOOM << "1.0";
  QTest::newRow("letters in") << "big" << ID_VIEW_ZOOM_IN << "big";
  QTest::newRow("letters default") << "big" << ID_VIEW_DEFAULT_ZOOM << "1.0";
}

void TestEditorView::zoomCommands() {
  QFETCH(QString, stored);
  QFETCH(int, command);
  QFETCH(QString, result);
  Settings::SetZoom(stored);
  m_view->Execute("getCalls");
  m_view->OnViewZoom(command);
  QCOMPARE(Settings::GetZoom(), result);
  const QByteArray expected = "[[\"setZoomFactor\",\"" + result.toUtf8() + "\"]]";
  QCOMPARE(m_view->Execute("getCalls"), expected);
}

void TestEditorView::followLink_data() {
  QTest::addColumn<QByteArray>("target");
  QTest::addColumn<QStringList>("opened");
  QTest::addColumn<bool>("backToPage");
  QTest::newRow("url") << QByteArray(R"({"Type":"url","Target":"https://example.org/a b?q=1"})")
                       << QStringList{"url:https://example.org/a b?q=1"} << false;
  QTest::newRow("file") << QByteArray(R"({"Target":"images/\u00e4 1.png","Type":"file"})")
                        << QStringList{QString::fromUtf8("file:images/\xC3\xA4 1.png")} << false;
  QTest::newRow("url without target") << QByteArray(R"({"Type":"url"})") << QStringList{"url:"} << false;
  QTest::newRow("url, target not a string") << QByteArray(R"({"Type":"url","Target":7})") << QStringList{"url:"}
                                            << false;
  QTest::newRow("note") << QByteArray(R"({"Type":"note","Target":"1"})") << QStringList() << true;
  QTest::newRow("heading") << QByteArray(R"({"Type":"heading","Target":"installation"})") << QStringList() << true;
  QTest::newRow("nothing") << QByteArray(R"({"Type":"nothing"})") << QStringList() << true;
  QTest::newRow("type in capitals") << QByteArray(R"({"Type":"URL","Target":"x"})") << QStringList() << true;
  QTest::newRow("type not a string") << QByteArray(R"({"Type":1,"Target":"x"})") << QStringList() << true;
  QTest::newRow("array") << QByteArray(R"(["url","x"])") << QStringList() << true;
  QTest::newRow("garbage") << QByteArray("not json {") << QStringList() << true;
  QTest::newRow("empty") << QByteArray("") << QStringList() << true;
}

void TestEditorView::followLink() {
  QFETCH(QByteArray, target);
  QFETCH(QStringList, opened);
  QFETCH(bool, backToPage);
  m_callback.opened.clear();
  m_view->Execute("setTarget", target);
  m_view->Execute("getCalls");
  m_view->FollowLink();
  QCOMPARE(m_callback.opened, opened);
  QJsonArray expected{QJsonArray{"getTarget"}};
  if (backToPage)
    expected.append(QJsonArray{"followTarget", QString::fromUtf8(target)});
  QCOMPARE(m_view->Execute("getCalls"), QJsonDocument(expected).toJson(QJsonDocument::Compact));
}

void TestEditorView::navigationIsLockedToTheFirstLoad() {
  NavigationProbe page(ClientApp::Profile(), nullptr);
  QVERIFY(!page.Ask(BridgeTestPage(), false));  // a sub-frame
  QVERIFY(page.Ask(BridgeTestPage(), true));    // the page's own load
  QVERIFY(!page.Ask(BridgeTestPage(), true));
  QVERIFY(!page.Ask(QUrl("https://example.org/"), true));
}

void TestEditorView::contextMenu_data() {
  QTest::addColumn<QString>("misspelled");
  QTest::addColumn<QStringList>("suggestions");
  QTest::addColumn<QStringList>("texts");
  const QStringList editor{"Cut", "Copy", "Paste", "-", "Insert Image..."};
  QTest::newRow("no misspelling") << "" << QStringList() << editor;
  QTest::newRow("suggestions") << "helo" << QStringList{"hello", "help"}
                               << QStringList{"hello", "help", "Add to Dictionary", "-"} + editor;
  QTest::newRow("no suggestions") << "qwxz" << QStringList()
                                  << QStringList{"No spelling suggestions (off)", "Add to Dictionary", "-"} + editor;
}

void TestEditorView::contextMenu() {
  QFETCH(QString, misspelled);
  QFETCH(QStringList, suggestions);
  QFETCH(QStringList, texts);
  QMenu menu;
  m_view->FillContextMenu(&menu, misspelled, suggestions);
  QCOMPARE(MenuTexts(menu), texts);
  QCOMPARE(menu.title(), QStringLiteral("Editor"));
  const QList<QAction*> actions = menu.actions();
  QCOMPARE(actions.at(actions.size() - 1)->data().toInt(), ID_INSERT_IMAGE);
  QCOMPARE(actions.at(actions.size() - 5)->data().toInt(), ID_EDIT_CUT);
  QCOMPARE(actions.at(actions.size() - 4)->data().toInt(), ID_EDIT_COPY);
  QCOMPARE(actions.at(actions.size() - 3)->data().toInt(), ID_EDIT_PASTE);
  // An item asks the window to run its command, later, not inside the menu's event.
  m_callback.commands.clear();
  actions.at(actions.size() - 4)->trigger();
  QCOMPARE(m_callback.commands, QList<int>{});
  QTRY_COMPARE(m_callback.commands, QList<int>{ID_EDIT_COPY});
}

void TestEditorView::dictionaryName_data() {
  QTest::addColumn<QString>("tag");
  QTest::addColumn<QString>("name");
  QTest::newRow("de-DE") << "de-DE" << "de-DE";
  QTest::newRow("de_DE") << "de_DE" << "de-DE";
  QTest::newRow("lower case") << "en-us" << "en-US";
  QTest::newRow("language only") << "FR" << "fr";
  QTest::newRow("blanks") << " pt-BR " << "pt-BR";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("path") << "../../etc/x" << "";
  QTest::newRow("switch") << "en --renderer-cmd-prefix=x" << "";
  QTest::newRow("C") << "C" << "";
}

void TestEditorView::dictionaryName() {
  QFETCH(QString, tag);
  QFETCH(QString, name);
  QCOMPARE(ClientApp::DictionaryName(tag), name);
}

void TestEditorView::spellCheckingFromSettings() {
  QWebEngineProfile profile;
  Settings::WriteString(QStringLiteral("DisableSpellChecking"), QStringLiteral("1"));
  Settings::WriteString(QStringLiteral("SpellCheckLanguage"), QStringLiteral("de_DE"));
  ClientApp::ApplySpellChecking(&profile);
  QVERIFY(!profile.isSpellCheckEnabled());

  Settings::WriteString(QStringLiteral("DisableSpellChecking"), QStringLiteral("0"));
  ClientApp::ApplySpellChecking(&profile);
  QVERIFY(profile.isSpellCheckEnabled());
  QCOMPARE(profile.spellCheckLanguages(), QStringList{"de-DE"});

  Settings::WriteString(QStringLiteral("SpellCheckLanguage"), QString());
  ClientApp::ApplySpellChecking(&profile);
  QVERIFY(profile.isSpellCheckEnabled());
  QCOMPARE(profile.spellCheckLanguages().size(), 1);
  QVERIFY(!profile.spellCheckLanguages().at(0).isEmpty());
}

void TestEditorView::misspelledWordGetsSuggestionsInTheContextMenu() {
  const QString dictionaries = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
  if (!QFile::exists(dictionaries + QStringLiteral("/en-US.bdic")))
    QSKIP("no en-US dictionary was built (Debian package hunspell-en-us)");
  Settings::WriteString(QStringLiteral("DisableSpellChecking"), QStringLiteral("0"));
  Settings::WriteString(QStringLiteral("SpellCheckLanguage"), QStringLiteral("en-US"));
  ClientApp::ApplySpellChecking(ClientApp::Profile());

  QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
  m_view->activateWindow();
  QApplication::setActiveWindow(m_view.get());
  m_view->setFocus();
  QCOMPARE(m_view->Execute("focusEditor", ""), QByteArray("true"));
  QWidget* page = m_view->WebView()->focusProxy();
  QTest::keyClicks(page, QStringLiteral("wrold is here"));
  QTRY_COMPARE(m_view->Execute("getText"), QByteArray("wrold is here"));
  const QList<QByteArray> xy = m_view->Execute("firstWordPoint").split(',');
  QCOMPARE(xy.size(), 2);
  const QPoint point(xy[0].toInt(), xy[1].toInt());
  // Chromium checks typed text in the background: right-click until the menu knows the misspelling.
  QMenu* menu = nullptr;
  for (int attempt = 0; attempt < 50; ++attempt) {
    QTest::mouseClick(page, Qt::RightButton, {}, point);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu->actions().first()->data().isValid())
      break;  // the first item is no "Editor" item: the spelling part is there
    menu->close();
    menu = nullptr;
  }
  QVERIFY(menu);
  const QStringList texts = MenuTexts(*menu);
  QVERIFY2(texts.contains(QStringLiteral("world")), qPrintable(texts.join('|')));
  QCOMPARE(texts.mid(texts.size() - 7),
           QStringList({"Add to Dictionary", "-", "Cut", "Copy", "Paste", "-", "Insert Image..."}));
  QCOMPARE(m_view->WebView()->lastContextMenuRequest()->misspelledWord(), QStringLiteral("wrold"));
  // Choosing a suggestion replaces the word in the page.
  QAction* world = menu->actions().at(texts.indexOf(QStringLiteral("world")));
  menu->close();
  world->trigger();
  QTRY_COMPARE(m_view->Execute("getText"), QByteArray("world is here"));
}

// Add to Dictionary puts the word into the user's list; the spell checker then takes it in the view
// that showed the menu (its mark goes), in a view opened later, and in a view of a new profile, as
// after a restart.
void TestEditorView::addToDictionaryTakesTheWordInEveryView() {
  const QString dictionaries = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
  if (!QFile::exists(dictionaries + QStringLiteral("/en-US.bdic")))
    QSKIP("no en-US dictionary was built (Debian package hunspell-en-us)");
  if (UserDictionary::Converter().isEmpty())
    QSKIP("no dictionary converter was found when the program was built");
  Settings::WriteString(QStringLiteral("DisableSpellChecking"), QStringLiteral("0"));
  Settings::WriteString(QStringLiteral("SpellCheckLanguage"), QStringLiteral("en-US"));
  ClientApp::ApplySpellChecking(ClientApp::Profile());

  // The mark of a word goes in the view that shows it, without a click that moves the selection.
  QVERIFY(TypeInto(m_view.get(), "wrold flarbinate"));
  QTRY_VERIFY_WITH_TIMEOUT(HasMisspellingMark(m_view.get(), 0) && HasMisspellingMark(m_view.get(), 1), 20000);
  QCOMPARE(MisspellingAt(m_view.get(), 1), QStringLiteral("flarbinate"));
  m_view->AddToDictionary(QStringLiteral("flarbinate"));
  // Checked anew: the other word is marked again, the added one is not.
  QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRecheckPending(), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(HasMisspellingMark(m_view.get(), 0) && !HasMisspellingMark(m_view.get(), 1), 20000);
  QCOMPARE(UserDictionary::ReadWords(), QStringList{"flarbinate"});

  QVERIFY(TypeInto(m_view.get(), "wrold blorptastic"));
  QMenu* menu = nullptr;
  for (int attempt = 0; attempt < 50 && !menu; ++attempt) {
    QMenu* shown = nullptr;
    if (MisspellingAt(m_view.get(), 1, &shown) == QStringLiteral("blorptastic"))
      menu = shown;
    else if (shown)
      shown->close();
  }
  QVERIFY(menu);
  const QStringList texts = MenuTexts(*menu);
  const qsizetype add = texts.indexOf(QStringLiteral("Add to Dictionary"));
  QVERIFY2(add > 0 && texts.at(add + 1) == QStringLiteral("-"), qPrintable(texts.join('|')));
  QAction* action = menu->actions().at(add);
  menu->close();
  action->trigger();
  QTRY_COMPARE(UserDictionary::ReadWords(), QStringList({"flarbinate", "blorptastic"}));
  const QString user = UserDictionary::CurrentLanguage();
  QVERIFY(!user.isEmpty());
  QTRY_VERIFY(ClientApp::Profile()->spellCheckLanguages().contains(user));

  // The open view: its mark goes and the text is checked anew.
  QVERIFY(TakesSecondWord(m_view.get(), QStringLiteral("wrold")));

  // Another view of the same profile.
  RecordingCallback otherCallback;
  std::unique_ptr<CEditorView> other = ShowBridgeTestView(&otherCallback);
  QVERIFY(other->Create());
  QVERIFY(TypeInto(other.get(), "wrold blorptastic"));
  QVERIFY(TakesSecondWord(other.get(), QStringLiteral("wrold")));

  // A new profile reads the list's dictionary from disk, as the program does when it starts again.
  other.reset();
  m_view.reset();
  delete ClientApp::Profile();
  m_view = ShowBridgeTestView(&m_callback);
  QVERIFY(m_view->Create());
  QCOMPARE(ClientApp::Profile()->spellCheckLanguages(), QStringList({"en-US", user}));
  QVERIFY(TypeInto(m_view.get(), "wrold blorptastic"));
  QVERIFY(TakesSecondWord(m_view.get(), QStringLiteral("wrold")));
}

// In the editor page, the mark of a word added to the dictionary goes at once: the page's text is
// checked anew.
void TestEditorView::addToDictionaryClearsTheMarkInTheEditorPage() {
  const QString dictionaries = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
  if (!QFile::exists(dictionaries + QStringLiteral("/en-US.bdic")))
    QSKIP("no en-US dictionary was built (Debian package hunspell-en-us)");
  if (UserDictionary::Converter().isEmpty())
    QSKIP("no dictionary converter was found when the program was built");
  Settings::SetZoom(QStringLiteral("1.0"));
  CEditorView view;
  view.resize(600, 400);
  view.show();
  QVERIFY(view.Create());
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.activateWindow();
  QApplication::setActiveWindow(&view);
  QWidget* page = view.WebView()->focusProxy();
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(100, 30));
  QTest::keyClicks(page, QStringLiteral("wrold quizzlebeck"));
  const auto box = [&view](const char* word) {
    return PageValue(view.Page(),
                     QStringLiteral("(function (word) {"
                                    "  var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), node;"
                                    "  while ((node = walk.nextNode())) {"
                                    "    var at = node.data.indexOf(word);"
                                    "    if (at < 0) continue;"
                                    "    var range = document.createRange();"
                                    "    range.setStart(node, at); range.setEnd(node, at + word.length);"
                                    "    var b = range.getBoundingClientRect();"
                                    "    return [b.left, b.top, b.width, b.height].map(Math.round).join(',');"
                                    "  }"
                                    "  return '';"
                                    "})('%1')").arg(QLatin1String(word)))
        .toString()
        .toUtf8();
  };
  QTRY_VERIFY_WITH_TIMEOUT(!box("quizzlebeck").isEmpty(), 10000);
  QTRY_VERIFY_WITH_TIMEOUT(HasMisspellingMarkIn(&view, box("wrold")) && HasMisspellingMarkIn(&view, box("quizzlebeck")),
                           20000);
  view.AddToDictionary(QStringLiteral("quizzlebeck"));
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsRecheckPending(), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(HasMisspellingMarkIn(&view, box("wrold")) && !HasMisspellingMarkIn(&view, box("quizzlebeck")),
                           20000);
}

// The page sees the editor lose the focus before it prints and get it back after: the caret is never
// in the printed pages. A cancelled dialog gives the focus back at once.
void TestEditorView::printingTakesTheFocusAwayAndGivesItBack() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
  PdfPrintDialog dialog(m_view.get(), pdf);
  QWebEnginePage* page = m_view->Page();
  QWidget* focusTarget = m_view->WebView()->focusProxy();
  const QString kLog = QStringLiteral(
      "window.printLog = [];"
      "editor.addEventListener('focus', function () { printLog.push('focus'); });"
      "editor.addEventListener('blur', function () { printLog.push('blur'); });"
      "addEventListener('beforeprint', function () {"
      "  printLog.push('beforeprint, focused ' + (document.activeElement === editor)); });"
      "addEventListener('afterprint', function () { printLog.push('afterprint'); });");
  PageValue(page, kLog);

  QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
  m_view->activateWindow();
  QApplication::setActiveWindow(m_view.get());
  m_view->setFocus();
  QTRY_VERIFY(focusTarget->hasFocus());
  QCOMPARE(m_view->Execute("focusEditor", "printed text"), QByteArray("true"));
  QTRY_COMPARE(PageValue(page, QStringLiteral("document.hasFocus() && document.activeElement === editor")).toBool(),
               true);
  PageValue(page, QStringLiteral("printLog = []"));

  QSignalSpy finished(m_view->WebView(), &QWebEngineView::printFinished);
  m_view->Print();
  QCOMPARE(dialog.focusWhenAsked, QList<bool>{false});
  QVERIFY(finished.wait(60000));
  QCOMPARE(finished.first().first().toBool(), true);
  QVERIFY(QFileInfo(pdf).size() > 0);
  QTRY_VERIFY(focusTarget->hasFocus());
  QTRY_COMPARE(PageValue(page, QStringLiteral("printLog.join('|')")).toString(),
               QStringLiteral("blur|beforeprint, focused false|afterprint|focus"));
  // The caret is where it was.
  QCOMPARE(PageValue(page, QStringLiteral("getSelection().isCollapsed && editor.contains(getSelection().focusNode) && "
                                           "document.activeElement === editor"))
               .toBool(),
           true);

  // Cancelled: nothing is printed, and the editor has its focus again.
  PageValue(page, QStringLiteral("printLog = []"));
  dialog.accept = false;
  m_view->Print();
  QCOMPARE(dialog.focusWhenAsked, (QList<bool>{false, false}));
  QTRY_VERIFY(focusTarget->hasFocus());
  QTRY_COMPARE(PageValue(page, QStringLiteral("printLog.join('|')")).toString(), QStringLiteral("blur|focus"));
  QCOMPARE(finished.size(), 1);
}

// The editor page shows pictures from the web, while it stays locked: it goes to no other address,
// opens no window, and runs nothing from the document.
void TestEditorView::webImagesLoadWhileThePageStaysLocked() {
  PictureServer server;
  QVERIFY(server.Listen());
  CEditorView view;  // the editor page itself
  RecordingCallback callback;
  view.m_callback = &callback;
  view.resize(600, 400);
  view.show();
  QVERIFY(view.Create());
  const QString picture = server.Url(QStringLiteral("pic.png"));
  const QString script = server.Url(QStringLiteral("script.js"));
  view.SetTextJson(QStringLiteral(R"(["text",["image",{"level":0},["plain","%1"]],)"
                                  R"(["para",{"level":0},["plain","<script src='%2'></script><img src=x onerror=alert(1)>"]]])")
                       .arg(picture, script)
                       .toUtf8());
  QTRY_VERIFY2(server.requests.contains(QStringLiteral("GET /pic.png HTTP/1.1")), qPrintable(server.requests.join('|')));
  const QString image = QStringLiteral("document.querySelector('.Image img')");
  QTRY_COMPARE(PageValue(view.Page(), image + QStringLiteral(".naturalWidth")).toInt(), 3);
  QCOMPARE(PageValue(view.Page(), image + QStringLiteral(".getAttribute('src')")).toString(), picture);

  // What stays locked: a navigation to the web, a pop-up window; the document's text stays text.
  PageValue(view.Page(), QStringLiteral("location.href = '%1'; 0").arg(server.Url(QStringLiteral("away"))));
  PageValue(view.Page(), QStringLiteral("window.open('%1'); 0").arg(server.Url(QStringLiteral("popup"))));
  QCOMPARE(PageValue(view.Page(), QStringLiteral("[document.body.textContent.indexOf(\"<script src='%1'>\") >= 0,"
                                                 " document.querySelectorAll('script[src]').length,"
                                                 " document.querySelectorAll('img[src=x]').length].join()")
                                      .arg(script))
               .toString(),
           QStringLiteral("true,0,0"));
  // One more picture, so that every earlier request has surely arrived.
  PageValue(view.Page(), QStringLiteral("new Image().src = '%1'; 0").arg(server.Url(QStringLiteral("last.png"))));
  QTRY_VERIFY(server.requests.contains(QStringLiteral("GET /last.png HTTP/1.1")));
  QCOMPARE(server.requests, (QStringList{"GET /pic.png HTTP/1.1", "GET /last.png HTTP/1.1"}));
  QCOMPARE(view.Page()->url(), PageScheme::EditorUrl());
  QVERIFY(view.IsPageAlive());
}

ORVEL_VIEW_TEST_MAIN(TestEditorView)
#include "tst_editorview.moc"
