// Typed scenarios of word styles, autoformatting and smart quotes in the real program (editor page
// under Xvfb, default settings: autoformatting and smart quotes on): text and key chords typed as a
// user types them, saved with Ctrl+S and compared as Markdown.
#include <QtTest>

#include "ScenarioDriver.h"

class TestScenariosWords : public ScenarioTest {
  Q_OBJECT

private slots:
  void typed_data();
  void typed();
  void clearFormattingOfAll();
  void boldAllKeepsNotesImagesAndCitations();
};

void TestScenariosWords::typed_data() {
  AddTypedColumns();
  QTest::newRow("word styles by key") << "a word{Ctrl+Shift+Left}{Ctrl+I}{End}{Ctrl+I} and {Ctrl+B}bold"
                                      << "a *word* and **bold**\n";
  QTest::newRow("code and math by key") << "x {Ctrl+E}f(){Ctrl+E} y {Ctrl+T}a^2{Ctrl+T} z"
                                        << "x `f()` y $$a^2$$ z\n";
  QTest::newRow("list and heading markers") << "- item{Enter}{Enter}## Sub{Enter}after"
                                            << "-   item\n\nSub\n---\n\nafter\n";
  QTest::newRow("numbered list and quotation") << "1. one{Enter}two{Enter}{Enter}> quoted"
                                               << "1.  one\n\n2.  two\n\n>   quoted\n";
  QTest::newRow("inline markers and quotes") << "**bold** *it* `code` see @doe99 \"q\" it's"
                                             << "**bold** *it* `code` see [@doe99] “q” it’s\n";
  QTest::newRow("a citation key ends before punctuation") << "see @doe99, then" << "see [@doe99], then\n";
  QTest::newRow("arithmetic stays as typed") << "2 * 3 * 4" << "2 \\* 3 \\* 4\n";
  const QString fence = QString(80, QLatin1Char('~'));
  QTest::newRow("code fence") << "```{Enter}x = 1" << fence + "\nx = 1\n" + fence + "\n";
}

void TestScenariosWords::typed() {
  CheckTyped(&ScenarioDriver::PlayInSteps);
}

void TestScenariosWords::clearFormattingOfAll() {
  QVERIFY(m_driver.PlayInSteps("a word{Ctrl+Shift+Left}{Ctrl+I}{End}{Ctrl+I} and {Ctrl+B}bold"));
  QCOMPARE(m_driver.Save(), QStringLiteral("a *word* and **bold**\n"));
  QVERIFY(m_driver.Play("{Ctrl+A}{Ctrl+\\}"));
  QCOMPARE(m_driver.Save(), QStringLiteral("a word and bold\n"));
}

// Select All + Ctrl+B over a document that holds a footnote, an image and a citation: the text
// becomes bold, and the note, the picture and the citation are still there after saving and opening
// the file again.
void TestScenariosWords::boldAllKeepsNotesImagesAndCitations() {
  QVERIFY(m_driver.Play("x"));
  QVERIFY(!m_driver.Save().isNull());
  {
    QFile file(m_driver.Frame()->Document().Path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Text with a note[^1] and a citation [@doe99].\n\n![](pic.png)\n\n[^1]: The note.\n");
  }
  QVERIFY(m_driver.Reopen());
  QVERIFY(m_driver.Play("{Ctrl+A}{Ctrl+B}"));
  const QString bold = m_driver.Save();
  QCOMPARE(bold, QStringLiteral("**Text with a note**[^1] **and a citation** [@doe99]**.**\n\n"
                                "[^1]: **The note.**\n\n![](pic.png)\n"));
  QVERIFY(m_driver.Reopen());
  QCOMPARE(m_driver.Save(), bold);
  QCOMPARE(m_driver.Shown(), QStringList{});
}

ORVEL_FRAME_TEST_MAIN(TestScenariosWords)
#include "tst_scenarios_words.moc"
