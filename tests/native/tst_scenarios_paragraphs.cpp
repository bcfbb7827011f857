// Typed scenarios of paragraphs in the real program (editor page under Xvfb, default settings): text
// and key chords typed as a user types them, saved with Ctrl+S and compared as Markdown.
#include <QtTest>

#include "ScenarioDriver.h"

class TestScenariosParagraphs : public ScenarioTest {
  Q_OBJECT

private slots:
  void typed_data();
  void typed();
  void reopenedAsSaved();
  void emptyTableReopensTwoByTwo();
};

// Each row pairs a key script, chords in braces, with the exact Markdown expected after Ctrl+S.
void TestScenariosParagraphs::typed_data() {
  AddTypedColumns();
  QTest::newRow("paragraphs") << "one{Enter}two" << "one\n\ntwo\n";
  QTest::newRow("line break") << "one{Shift+Enter}two" << "one  \ntwo\n";
  QTest::newRow("backspace joins") << "one{Enter}{Backspace}two" << "onetwo\n";
  // Undo takes back only the last typed character, so "two" saves as "tw".
  QTest::newRow("undo takes back the last key") << "one{Enter}two{Ctrl+Z}" << "one\n\ntw\n";
  // The writer fences code with 80 tildes, so expected strings build the fence here.
  const QString tildes(80, QLatin1Char('~'));
  QTest::newRow("heading, list and code by keys")
      << "Intro{Ctrl+1}{Enter}one{Ctrl+Shift+B}{Enter}two{Enter}x = 1{Ctrl+Shift+E}"
      << "Intro\n=====\n\n-   one\n\n-   two\n\n" + tildes + "\nx = 1\n" + tildes + "\n";
  // Shift+Tab on the third item brings it back to the top level, so only "two" is indented.
  QTest::newRow("Tab nests a list item, Shift+Tab brings the next one back")
      << "one{Ctrl+Shift+B}{Enter}two{Tab}{Enter}three{Shift+Tab}" << "-   one\n\n    -   two\n\n-   three\n";
  QTest::newRow("a paragraph moves above its neighbour") << "one{Enter}two{Alt+Shift+Up}" << "two\n\none\n";
  // The new table has two columns: four Tabs fill a to d, and a Tab from the last cell adds a row
  // whose first cell gets e.
  QTest::newRow("Tab goes through a new table and adds a row")
      << "{Ctrl+Shift+L}a{Tab}b{Tab}c{Tab}d{Tab}e" << "| a | b |\n|---|---|\n| c | d |\n| e |   |\n";
  QTest::newRow("Tab in code indents the line") << "x{Ctrl+Shift+E}{Enter}y{Tab}"
                                                  << tildes + "\nx\n    y\n" + tildes + "\n";
}

void TestScenariosParagraphs::typed() {
  CheckTyped(&ScenarioDriver::Play);
}

// After Reopen the caret is at the document's start, so the typed text lands before "one".
void TestScenariosParagraphs::reopenedAsSaved() {
  QVERIFY(m_driver.Play("one{Enter}two"));
  const QString saved = m_driver.Save();
  QCOMPARE(saved, QStringLiteral("one\n\ntwo\n"));
  QVERIFY(m_driver.Reopen());
  QVERIFY(m_driver.Play("zero "));
  QCOMPARE(m_driver.Save(), QStringLiteral("zero one\n\ntwo\n"));
}

// An untouched new table saves non-breaking spaces in its header cells; reopening must give two
// rows of two cells and save the same bytes.
void TestScenariosParagraphs::emptyTableReopensTwoByTwo() {
  QVERIFY(m_driver.Play("{Ctrl+Shift+L}"));
  const QString saved = m_driver.Save();
  QCOMPARE(saved, QString::fromUtf8("| \u00a0 | \u00a0 |\n|---|---|\n|   |   |\n"));
  QVERIFY(m_driver.Reopen());
  QCOMPARE(m_driver.TextJson(),
           QByteArray("[\"text\",[\"row\",{\"level\":1}],[\"col\",{\"level\":2}],[\"row\",{\"level\":1}],[\"col\",{\"level\":2}]]"));
  QCOMPARE(m_driver.Save(), saved);
}

ORVEL_FRAME_TEST_MAIN(TestScenariosParagraphs)
#include "tst_scenarios_paragraphs.moc"

