// Typed scenarios of notes, links, citations, images and the bibliography in the real program
// (editor page under Xvfb, default settings): keys typed as a user types them, the dialogs answered
// with keys as a user answers them, saved with Ctrl+S and compared as Markdown.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "ScenarioDriver.h"
#include "frame/ExportDialogs.h"
#include "view/CommandIds.h"

namespace {

// Answers the next modal dialog once it is up: `answer` gets the dialog (its caption and fields can
// be checked there) and types into it with DialogKeys.
class DialogAnswer {
public:
  explicit DialogAnswer(std::function<void(QDialog*)> answer) : m_answer(std::move(answer)) {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible())
        return;
      m_timer.stop();
      caption = dialog->windowTitle();
      m_answer(dialog);
      answered = true;
    });
    m_timer.start();
  }
  bool answered = false;
  QString caption;

private:
  std::function<void(QDialog*)> m_answer;
  QTimer m_timer;
};

// Types `script` into the dialog's focused control: literal text, with "\t" for Tab and "\n" for Enter.
void DialogKeys(QDialog* dialog, const QString& script) {
  for (const QChar c : script) {
    QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    if (c == QLatin1Char('\t'))
      QTest::keyClick(focus, Qt::Key_Tab);
    else if (c == QLatin1Char('\n'))
      QTest::keyClick(focus, Qt::Key_Return);
    else
      QTest::keyClicks(focus, QString(c));
  }
}

class HtmlExportDialogs : public ExportFileDialogs {
public:
  explicit HtmlExportDialogs(const QString& path) : m_path(path) { ExportFileDialogs::SetInstance(this); }
  ~HtmlExportDialogs() override { ExportFileDialogs::SetInstance(nullptr); }
  bool GetExportFileName(QWidget*, const QString&, const QString&, const QString&, const QStringList&, QString& path,
                         QString& templateName) override {
    path = m_path;
    templateName = QStringLiteral("Default");
    return true;
  }

private:
  QString m_path;
};

}  // namespace

class TestScenariosNotes : public ScenarioTest {
  Q_OBJECT

private slots:
  void footnote();
  void hyperlink();
  void image();
  void citation();
  void bibliography();
  void nonBreakingSpace();

private:
  // Presses `chord`, which opens a dialog that `answer` answers, then gives the main window back its
  // activation (Xvfb has no window manager to do that when the dialog closes).
  bool PressWithDialog(const QString& chord, DialogAnswer& answer);
};

bool TestScenariosNotes::PressWithDialog(const QString& chord, DialogAnswer& answer) {
  if (!m_driver.Press(chord))
    return false;
  if (!answer.answered) {
    QTest::qFail(qPrintable(chord + QStringLiteral(" showed no dialog")), __FILE__, __LINE__);
    return false;
  }
  return ActivateWindow(m_driver.Frame());
}

void TestScenariosNotes::footnote() {
  QVERIFY(m_driver.Play("Text{Ctrl+R}The note."));
  QCOMPARE(m_driver.Save(), QStringLiteral("Text[^1]\n\n[^1]: The note.\n"));
}

void TestScenariosNotes::hyperlink() {
  QVERIFY(m_driver.Play("See Example{Shift+Left}{Shift+Left}{Shift+Left}{Shift+Left}{Shift+Left}{Shift+Left}"
                        "{Shift+Left}"));
  DialogAnswer answer([](QDialog* dialog) {
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("1005"))->text(), QStringLiteral("Example"));
    DialogKeys(dialog, QStringLiteral("http://example.com\n"));
  });
  QVERIFY(PressWithDialog(QStringLiteral("Ctrl+K"), answer));
  QCOMPARE(answer.caption, QStringLiteral("Insert Hyperlink"));
  QCOMPARE(m_driver.Save(), QStringLiteral("See [Example](http://example.com)\n"));
}

void TestScenariosNotes::image() {
  DialogAnswer answer([](QDialog* dialog) { DialogKeys(dialog, QStringLiteral("pic.png\n")); });
  QVERIFY(PressWithDialog(QStringLiteral("Ctrl+Shift+I"), answer));
  QCOMPARE(answer.caption, QStringLiteral("Insert Image"));
  QCOMPARE(m_driver.Save(), QStringLiteral("![](pic.png)\n"));
}

void TestScenariosNotes::citation() {
  QVERIFY(m_driver.Play("As "));
  {
    DialogAnswer answer([](QDialog* dialog) { DialogKeys(dialog, QStringLiteral("doe99\tp. 3\n")); });
    QVERIFY(PressWithDialog(QStringLiteral("Ctrl+Shift+R"), answer));
    QCOMPARE(answer.caption, QStringLiteral("Insert Citation"));
  }
  QVERIFY(m_driver.Play(" says"));
  QCOMPARE(m_driver.Save(), QStringLiteral("As [@doe99, p. 3] says\n"));
  // Alt+Enter on the citation opens it for editing; Escape changes nothing.
  QVERIFY(m_driver.Play("{Left}{Left}{Left}{Left}{Left}{Left}"));
  {
    QString key;
    DialogAnswer answer([&key](QDialog* dialog) {
      key = dialog->findChild<QLineEdit*>(QStringLiteral("1013"))->text();
      QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
    });
    QVERIFY(PressWithDialog(QStringLiteral("Alt+Enter"), answer));
    QCOMPARE(answer.caption, QStringLiteral("Edit Citation"));
    QCOMPARE(key, QStringLiteral("doe99"));
  }
  QVERIFY(!m_driver.Frame()->View()->IsModified());
}

void TestScenariosNotes::bibliography() {
  QVERIFY(m_driver.Play("As "));
  {
    DialogAnswer answer([](QDialog* dialog) { DialogKeys(dialog, QStringLiteral("doe99\n")); });
    QVERIFY(PressWithDialog(QStringLiteral("Ctrl+Shift+R"), answer));
  }
  QVERIFY(m_driver.Play(" says."));
  QVERIFY(!m_driver.Save().isNull());
  const QString folder = QFileInfo(m_driver.Frame()->Document().Path()).absolutePath();
  QFile bib(QDir(folder).filePath(QStringLiteral("refs.bib")));
  QVERIFY(bib.open(QIODevice::WriteOnly));
  bib.write("@book{doe99, author = {Doe, Jane}, title = {A Book of Examples}, year = {1999}, "
            "publisher = {Example Press}}\n");
  bib.close();
  {
    DialogAnswer answer([](QDialog* dialog) { DialogKeys(dialog, QStringLiteral("refs.bib\n")); });
    QVERIFY(m_driver.Frame()->OnCommand(ID_FILE_BIBLIOGRAPHY));
    QVERIFY(answer.answered);
    QVERIFY(ActivateWindow(m_driver.Frame()));
    QCOMPARE(answer.caption, QStringLiteral("Bibliography"));
  }
  QCOMPARE(m_driver.Save(), QStringLiteral("---\nbibliography: refs.bib\n---\n\nAs [@doe99] says.\n"));
  const QString html = QDir(folder).filePath(QStringLiteral("out.html"));
  HtmlExportDialogs exportDialogs(html);
  QVERIFY(m_driver.Frame()->OnCommand(ID_FILE_EXPORT_HTML));
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(html), 60000);
  QFile out(html);
  QVERIFY(out.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(out.readAll());
  QVERIFY2(text.contains(QStringLiteral("A Book of Examples")), qPrintable(text.right(2000)));
  QVERIFY2(text.contains(QStringLiteral("Doe")), qPrintable(text.right(2000)));
  QCOMPARE(m_driver.Shown(), QStringList{});
}

void TestScenariosNotes::nonBreakingSpace() {
  QVERIFY(m_driver.Play("a{Ctrl+Shift+Space}b x{Shift+Left}{Ctrl+Shift+Space}"));
  QCOMPARE(m_driver.TextJson(), QByteArray("[\"text\",[\"para\",{\"level\":0},[\"plain\",\"a\xc2\xa0" "b \xc2\xa0\"]]]"));
}

ORVEL_FRAME_TEST_MAIN(TestScenariosNotes)
#include "tst_scenarios_notes.moc"
