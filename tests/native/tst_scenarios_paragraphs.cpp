// Typed scenarios of paragraphs in the real program (editor page under Xvfb, default settings): text
// and key chords typed as a user types them, saved with Ctrl+S and compared as Markdown.
#include <QtTest>

#include "ScenarioDriver.h"

class TestScenariosParagraphs : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();

  void typed_data();
  void typed();
  void reopenedAsSaved();

private:
  ScenarioDriver m_driver;
};

void TestScenariosParagraphs::initTestCase() {
  if (!ScenarioDriver::CanRun())
    QSKIP("no supported pandoc on this machine");
  QVERIFY(m_driver.Start());
}

void TestScenariosParagraphs::init() {
  QVERIFY(m_driver.NewDocument());
}

void TestScenariosParagraphs::typed_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("markdown");
  QTest::newRow("paragraphs") << "one{Enter}two" << "one\n\ntwo\n";
  QTest::newRow("line break") << "one{Shift+Enter}two" << "one  \ntwo\n";
  QTest::newRow("backspace joins") << "one{Enter}{Backspace}two" << "onetwo\n";
  QTest::newRow("undo takes back the last key") << "one{Enter}two{Ctrl+Z}" << "one\n\ntw\n";
}

void TestScenariosParagraphs::typed() {
  QFETCH(QString, script);
  QFETCH(QString, markdown);
  QVERIFY(m_driver.Play(script));
  QCOMPARE(m_driver.Save(), markdown);
  QCOMPARE(m_driver.Shown(), QStringList{});
}

void TestScenariosParagraphs::reopenedAsSaved() {
  QVERIFY(m_driver.Play("one{Enter}two"));
  const QString saved = m_driver.Save();
  QCOMPARE(saved, QStringLiteral("one\n\ntwo\n"));
  QVERIFY(m_driver.Reopen());
  QVERIFY(m_driver.Play("zero "));
  QCOMPARE(m_driver.Save(), QStringLiteral("zero one\n\ntwo\n"));
}

ORVEL_FRAME_TEST_MAIN(TestScenariosParagraphs)
#include "tst_scenarios_paragraphs.moc"

