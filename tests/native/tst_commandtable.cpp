// The command table: every command has one handler, page commands call their page function over the
// view, commands without handler (or needing a frame that is not there) do nothing, and every page
// function named by the table or by the page's key table exists in the built editor page.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <memory>

#include "EditorViewTestSupport.h"
#include "FrameTestSupport.h"
#include "PageFunctionsNotBuilt.h"
#include "frame/CommandTable.h"
#include "view/CommandIds.h"
#include "view/EditorView.h"

namespace {

// The page functions the command table names, by command id.
QMap<int, QString> TablePageFunctions() {
  QMap<int, QString> functions;
  for (const CommandRow& row : CommandTable()) {
    if (row.handler.kind == CommandHandler::Page)
      functions.insert(row.id, QString::fromLatin1(row.handler.page));
  }
  return functions;
}

// The page functions that rows of the page's key table name ([code, modifiers, "name"]).
QStringList KeyTablePageFunctions() {
  QFile file(QStringLiteral(ORVEL_SOURCE_DIR "/page/src/keys.js"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const QString text = QString::fromUtf8(file.readAll());
  static const QRegularExpression kRow(
      QStringLiteral("\\[\\s*0x[0-9a-fA-F]+\\s*,[^\\]\"]*,\\s*\"(\\w+)\"\\s*\\]"));
  QStringList names;
  for (auto match = kRow.globalMatch(text); match.hasNext();)
    names << match.next().captured(1);
  return names;
}

}  // namespace

class TestCommandTable : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase() { m_view.reset(); }
  void everyCommandHasOneHandler();
  void pageCommandsCallTheirPageFunction();
  void commandsWithoutHandlerMakeNoCall();
  void namedPageFunctionsExistInTheBuiltPage();

private:
  std::unique_ptr<CEditorView> m_view;  // over the bridge test page, which records calls
  RecordingCallback m_callback;
};

void TestCommandTable::initTestCase() {
  m_view = ShowBridgeTestView(&m_callback);
  QVERIFY(m_view->Create());
}

void TestCommandTable::everyCommandHasOneHandler() {
  QMap<int, int> handlers;  // command id -> rows that name a handler for it
  for (const CommandRow& row : CommandTable()) {
    if (row.id != 0)
      handlers[row.id] += row.handler.kind != CommandHandler::None ? 1 : 0;
  }
  for (auto it = handlers.cbegin(); it != handlers.cend(); ++it) {
    const int expected = it.key() == ID_NEXT_PANE || it.key() == ID_PREV_PANE ? 0 : 1;
    QVERIFY2(it.value() == expected, qPrintable(QStringLiteral("command %1: %2 handlers").arg(it.key()).arg(it.value())));
  }
  // Items made at run time (recent documents, themes) run the handler of their first row.
  QCOMPARE(FindCommandHandler(ID_FILE_MRU_LAST), FindCommandHandler(ID_FILE_MRU_FIRST));
  QCOMPARE(FindCommandHandler(ID_VIEW_THEME_LAST), FindCommandHandler(ID_VIEW_THEME_DEFAULT));
  QVERIFY(FindCommandHandler(ID_FILE_MRU_LAST + 1) != FindCommandHandler(ID_FILE_MRU_FIRST));
}

void TestCommandTable::pageCommandsCallTheirPageFunction() {
  const QMap<int, QString> functions = TablePageFunctions();
  QVERIFY(functions.size() >= 44);
  for (auto it = functions.cbegin(); it != functions.cend(); ++it) {
    m_view->Execute("getCalls");
    QVERIFY(RunCommandHandler(it.key(), nullptr, m_view.get()));
    QCOMPARE(m_view->Execute("getCalls"), "[[\"" + it.value().toUtf8() + "\"]]");
  }
  // Follow Link is the view's: it asks for the target and hands anything but a link back to the page.
  m_view->Execute("setTarget", "{\"Type\":\"nothing\"}");
  m_view->Execute("getCalls");
  QVERIFY(RunCommandHandler(ID_EDIT_FOLLOW_LINK, nullptr, m_view.get()));
  QCOMPARE(m_view->Execute("getCalls"),
           QByteArray("[[\"getTarget\"],[\"followTarget\",\"{\\\"Type\\\":\\\"nothing\\\"}\"]]"));
}

void TestCommandTable::commandsWithoutHandlerMakeNoCall() {
  m_view->Execute("getCalls");
  // Ids in no row, the keys kept from the page, commands not built yet, and the frame's commands when
  // there is no frame.
  for (int id : {32810, 32816, 32829, 32842, 32856, 32861, 32874, 32886, 0, -1, ID_NEXT_PANE,
                 ID_APP_ABOUT, ID_FILE_SAVE, ID_EDIT_FIND, ID_VIEW_FULL_SCREEN, ID_FILE_MRU_FIRST + 3})
    QVERIFY2(!RunCommandHandler(id, nullptr, m_view.get()), qPrintable(QString::number(id)));
  QCOMPARE(m_view->Execute("getCalls"), QByteArray("[]"));
}

void TestCommandTable::namedPageFunctionsExistInTheBuiltPage() {
  CEditorView editor(nullptr);
  RecordingCallback callback;
  editor.m_callback = &callback;
  editor.resize(600, 400);
  editor.show();
  QVERIFY(editor.Create());

  const QStringList keyNames = KeyTablePageFunctions();
  QVERIFY(keyNames.contains(QStringLiteral("deleteBackward")));  // the key table was read
  QSet<QString> named(keyNames.cbegin(), keyNames.cend());
  for (const QString& name : TablePageFunctions())
    named.insert(name);
  const QSet<QString> notBuilt(kPageFunctionsNotBuilt.cbegin(), kPageFunctionsNotBuilt.cend());

  QStringList missing;
  QStringList builtButListed;
  for (const QString& name : named) {
    const bool exists =
        RunJs(editor.Page(), QStringLiteral("typeof window['%1'] === 'function'").arg(name)).toBool();
    if (!exists && !notBuilt.contains(name))
      missing << name;
    if (exists && notBuilt.contains(name))
      builtButListed << name;
  }
  missing.sort();
  builtButListed.sort();
  QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("named but not in the page: ") + missing.join(", ")));
  QVERIFY2(builtButListed.isEmpty(),
           qPrintable(QStringLiteral("built, remove from PageFunctionsNotBuilt.h: ") + builtButListed.join(", ")));
  QStringList unnamed = (notBuilt - named).values();
  unnamed.sort();
  QVERIFY2(unnamed.isEmpty(),
           qPrintable(QStringLiteral("named nowhere, remove from PageFunctionsNotBuilt.h: ") + unnamed.join(", ")));
}

ORVEL_VIEW_TEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
