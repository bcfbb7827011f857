// The About and Acknowledgments dialogs: the version text with a version given through the dialog's
// seam, the keys and buttons that close them, and the acknowledgments resource against the bundles' metafiles
// (every npm package that esbuild put into the page or a converter script is named with its version).
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "app/Files.h"
#include "frame/AboutDialog.h"

// Tests the About dialog, the Acknowledgments dialog and the application icon, each test function
// building its own dialog so that none depends on another's state. The About tests pass a version
// through the dialog's constructor callback, or use the running version, and read the text label
// that AboutText finds by object name. The acknowledgment tests compare the dialog's text with
// resource 225 and check every closing path. They also collect the npm package folders from the
// esbuild metafiles in ORVEL_WEB_DIR and require a heading for each package.json found under
// ORVEL_SOURCE_DIR.
class TestAbout : public QObject {
  Q_OBJECT

private slots:
  void aboutText_data();
  void aboutText();
  void aboutRunningVersion();
  void aboutClosesWithEnterAndEscape();
  void acknowledgmentsShowsTheResource();
  void acknowledgmentsCloses_data();
  void acknowledgmentsCloses();
  void acknowledgmentsNamesEveryBundledPackage();
  void acknowledgmentsNamesTheNativeComponents();
  void icon();
};

namespace {

// The label's object name is kIdText turned into a string; with no such child this answers an
// empty string, so the checks that follow fail instead of dereferencing null.
QString AboutText(const CAboutDialog& dialog) {
  auto* label = dialog.findChild<QLabel*>(QString::number(CAboutDialog::kIdText));
  return label ? label->text() : QString();
}

}  // namespace

// In the unreadable row the callback returns false and leaves the text alone, so the given "9.9"
// never reaches the dialog and the first line falls back to "Orvel 0.x".
void TestAbout::aboutText_data() {
  QTest::addColumn<bool>("readable");
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("firstLine");
  QTest::newRow("two parts") << true << "2.3" << "Orvel 2.3";
  QTest::newRow("four parts") << true << "2.3.4.5" << "Orvel 2.3.4.5";
  QTest::newRow("unreadable") << false << "9.9" << "Orvel 0.x";
}

void TestAbout::aboutText() {
  QFETCH(bool, readable);
  QFETCH(QString, version);
  QFETCH(QString, firstLine);
  // The callback captures the QFETCH locals by reference; they outlive the dialog, which lives
  // only in this function.
  CAboutDialog dialog(nullptr, [&](QString& text) {
    if (readable)
      text = version;
    return readable;
  });
  QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
  // The text must be exactly four lines: name and version, a blank line, then two lines that are
  // not empty.
  const QStringList lines = AboutText(dialog).split(QLatin1Char('\n'));
  QCOMPARE(lines.size(), 4);
  QCOMPARE(lines[0], firstLine);
  QCOMPARE(lines[1], QString());
  QVERIFY(!lines[2].isEmpty() && !lines[3].isEmpty());
}

void TestAbout::aboutRunningVersion() {
  QString version;
  QVERIFY(GetAppVersion(version));
  CAboutDialog dialog;
  QVERIFY(AboutText(dialog).startsWith("Orvel " + version + "\n"));
}

void TestAbout::aboutClosesWithEnterAndEscape() {
  // A fresh dialog for each key, so the second key does not go to a dialog the first one already
  // closed.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    CAboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
    QVERIFY(ok && ok->isDefault() && ok->text().remove('&') == QStringLiteral("OK"));
    // The key goes to the focus widget when there is one, otherwise to the dialog itself; Return
    // must accept through the default OK button and Escape must reject.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, key);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), key == Qt::Key_Return ? int(QDialog::Accepted) : int(QDialog::Rejected));
  }
}

void TestAbout::acknowledgmentsShowsTheResource() {
  CAcknowledgmentsDialog dialog;
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Acknowledgments"));
  auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("1009"));
  QVERIFY(edit);
  // The size floor keeps an empty or truncated resource from passing when the edit happens to be
  // empty too.
  const QString resource = Utf8ToWide(LoadHtmlResource(225));
  QVERIFY(resource.size() > 1000);
  QCOMPARE(edit->toPlainText(), resource);
  QVERIFY(edit->isReadOnly());
  QVERIFY(!edit->textCursor().hasSelection());
  // A fixed-pitch font: every character as wide as every other (fontconfig does not mark every
  // monospaced font as such, so the widths are what tells).
  const QFontMetrics metrics(edit->font());
  // Two pairs of narrow and wide characters must have equal advances, which only a fixed-pitch
  // font gives.
  QCOMPARE(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('M')));
  QCOMPARE(metrics.horizontalAdvance(QLatin1Char('.')), metrics.horizontalAdvance(QLatin1Char('W')));
  dialog.close();
  QTRY_VERIFY(!dialog.isVisible());
}

void TestAbout::acknowledgmentsCloses_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Escape in the text") << "escape";
  QTest::newRow("Enter in the text") << "return";
  QTest::newRow("Close button") << "button";
  QTest::newRow("Space on the Close button after Tab") << "tab space";
}

void TestAbout::acknowledgmentsCloses() {
  QFETCH(QString, how);
  CAcknowledgmentsDialog dialog;
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("1009"));
  auto* close = dialog.findChild<QPushButton*>(QStringLiteral("2"));
  QVERIFY(edit && close);
  QCOMPARE(close->text().remove('&'), QStringLiteral("Close"));
  QVERIFY(close->isDefault());
  // The focus must start in the text, so that the Tab row reaches the Close button in one step.
  QTRY_COMPARE(QApplication::focusWidget(), edit);
  if (how == "escape") {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  } else if (how == "return") {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  } else if (how == "button") {
    QTest::mouseClick(close, Qt::LeftButton);
  } else {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), close);
    QTest::keyClick(close, Qt::Key_Space);
  }
  // Every way of closing must emit finished exactly once and end Rejected, even Return in the text
  // with Close as the default button.
  QTRY_COMPARE(finished.count(), 1);
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestAbout::acknowledgmentsNamesEveryBundledPackage() {
  const QString text = Utf8ToWide(LoadHtmlResource(225));
  const QDir web(QStringLiteral(ORVEL_WEB_DIR));
  const QStringList metafiles = web.entryList({QStringLiteral("*.meta.json")}, QDir::Files);
  QCOMPARE(metafiles.size(), 6);  // the page and the five converter scripts
  QSet<QString> folders;
  // Greedy `.*` takes the last node_modules in the path, and a scoped name keeps its scope:
  // "a/node_modules/b/node_modules/@s/c/x.js" captures "a/node_modules/b/node_modules/@s/c".
  const QRegularExpression package(QStringLiteral("^(.*node_modules/(?:@[^/]+/)?[^/]+)/"));
  for (const QString& name : metafiles) {
    QFile file(web.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject inputs = QJsonDocument::fromJson(file.readAll()).object().value("inputs").toObject();
    QVERIFY(!inputs.isEmpty());
    for (const QString& input : inputs.keys()) {
      const QRegularExpressionMatch match = package.match(input);
      if (match.hasMatch())
        folders.insert(match.captured(1));
    }
  }
  // Checking a few known packages catches a pattern or metafile change that would leave the set
  // empty and let the loop below pass vacuously.
  for (const char* expected : {"react", "react-dom", "fbjs", "immutable", "js-yaml", "wcwidth"})
    QVERIFY2(folders.contains("node_modules/" + QString::fromLatin1(expected)), expected);
  for (const QString& folder : folders) {
    QFile manifest(QStringLiteral(ORVEL_SOURCE_DIR) + "/" + folder + "/package.json");
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(manifest.readAll()).object();
    const QString heading = json.value("name").toString() + " " + json.value("version").toString();
    // The heading is "name version" underlined by '=' of the same length: a 12-character heading
    // needs exactly 12 '=' characters, with a newline on either side.
    QVERIFY2(text.contains("\n" + heading + "\n" + QString(heading.size(), '=') + "\n"), qPrintable(heading));
  }
  // The patent grants of the React packages come with their licences.
  QVERIFY(text.count(QStringLiteral("Additional Grant of Patent Rights")) >= 3);
}

void TestAbout::acknowledgmentsNamesTheNativeComponents() {
  const QString text = Utf8ToWide(LoadHtmlResource(225));
  // Only the Qt heading carries a full version, the one the running library reports; the other
  // headings are matched by their prefix.
  for (const QString& heading : {"\nQt " + QString::fromLatin1(qVersion()), QStringLiteral("\nQt WebEngine "),
                                 QStringLiteral("\nDuktape 2."), QStringLiteral("\nJsonCpp "),
                                 QStringLiteral("\nTabler Icons\n")})
    QVERIFY2(text.contains(heading), qPrintable(heading));
  QVERIFY(text.contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
  QVERIFY(text.contains(QStringLiteral("Chromium")));
  // The dictionary entry is required only where the system's en_US dictionary file exists.
  if (QFile::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
    QVERIFY(text.contains(QStringLiteral("\nHunspell dictionary en_US")));
}

void TestAbout::icon() {
  const QIcon icon = AppIcon();
  // Each requested size must come back at exactly that size, and the 16-pixel image must hold
  // colour, not only grey.
  for (const int size : {16, 32, 48, 256})
    QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
  QVERIFY(!icon.pixmap(16, 16).toImage().allGray());
}

QTEST_MAIN(TestAbout)

#include "tst_about.moc"
