// Themes: the View > Themes menu for tables of theme folders, the check marks, the Theme setting, and
// the style sheet that reaches the real editor page (its theme element and the computed style).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "FrameTestSupport.h"
#include "app/Files.h"
#include "app/Settings.h"
#include "convert/Themes.h"
#include "frame/MainFrame.h"

namespace {

// Writes `files` ("name" or "name=content") into `folder`, which is emptied first.
void FillFolder(const QString& folder, const QStringList& files) {
  // Emptying the folder first means each call leaves only the listed files, so one row never sees
  // what an earlier one wrote.
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  for (const QString& entry : files) {
    // Only the first "=" splits the entry, so the content may contain "=" itself; a name without
    // "=" gets a short CSS comment as its content.
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    QFile file(folder + QLatin1Char('/') + (equals < 0 ? entry : entry.left(equals)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(equals < 0 ? QByteArray("/* */") : entry.mid(equals + 1).toUtf8());
  }
}

}  // namespace

class TestThemes : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void menuForFolders_data();
  void menuForFolders();
  void userFolderBeforeExecutableFolder();
  void chosenFileReachesThePageAsText();
  void fileReplacesBuiltInAndIsReadAgain();
  void builtInSheets_data();
  void builtInSheets();
  void moreThanTenThemesAllWork();
  void unknownThemeAppliesNothingAndChecksNothing();

private:
  QStringList MenuCaptions(bool withChecks = false) const;
  QString ThemeElementText();
  QString Probe(const QString& classes, const QString& property);
  QAction* Item(const QString& caption) const;

  // Shared by all the tests and checked only by the last one, so it also covers every box raised
  // before it.
  RecordingBoxes m_boxes;
  // One frame serves all the tests; each test rebuilds the Themes menu when it needs the folder
  // read again.
  std::unique_ptr<CMainFrame> m_frame;
};

void TestThemes::initTestCase() {
  m_frame = std::make_unique<CMainFrame>();
  m_frame->resize(700, 480);
  QVERIFY(m_frame->Create());
  QVERIFY(ActivateWindow(m_frame.get()));
}

void TestThemes::cleanupTestCase() {
  m_frame.reset();
  // This is the user theme folder the frame reads, so it is removed after the run.
  QDir(UserThemeFolder()).removeRecursively();
}

void TestThemes::init() {
  // Each test starts from the Default theme and an empty user folder.
  Settings::SetTheme(QStringLiteral("Default"));
  FillFolder(UserThemeFolder(), {});
}

// With withChecks, " [x]" is appended to checked items, so a single list compares both the
// captions and the check marks.
QStringList TestThemes::MenuCaptions(bool withChecks) const {
  QStringList captions;
  for (const QAction* item : m_frame->ThemesMenu()->actions())
    captions << item->text() + (withChecks && item->isChecked() ? QStringLiteral(" [x]") : QString());
  return captions;
}

QAction* TestThemes::Item(const QString& caption) const {
  for (QAction* item : m_frame->ThemesMenu()->actions()) {
    if (item->text() == caption)
      return item;
  }
  return nullptr;
}

QString TestThemes::ThemeElementText() {
  // The text of the page element with id "theme.css", where the chosen sheet ends up; it is empty
  // when no theme applies.
  return RunJs(m_frame->View()->Page(), QStringLiteral("document.getElementById('theme.css').textContent")).toString();
}

// The computed `property` of a probe element: a div with `classes` in the page's body ("html" and
// "body" probe those elements).
QString TestThemes::Probe(const QString& classes, const QString& property) {
  // Both arguments go inside single quotes through arg, so they must not contain quotes. The div
  // is removed right after reading, so probes do not pile up in the page.
  return RunJs(m_frame->View()->Page(),
               QStringLiteral("(function (classes, property) {"
                              " if (classes === 'html' || classes === 'body')"
                              "   return getComputedStyle(document[classes === 'html' ? 'documentElement' : 'body'])[property];"
                              " var d = document.createElement('div'); d.className = classes; d.textContent = 'x';"
                              " document.body.appendChild(d); var v = getComputedStyle(d)[property]; d.remove(); return v;"
                              "})('%1', '%2')")
                   .arg(classes, property))
      .toString();
}

// The expected menu has Default first, then the built-in and user names in one case-sensitive
// order, capitals before lower case.
void TestThemes::menuForFolders_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("theme");
  QTest::addColumn<QStringList>("menu");
  const QStringList builtIn{"Dark", "Monospaced", "Sepia", "Serif"};
  QTest::newRow("none") << QStringList{} << "Default" << QStringList{"Default [x]"} + builtIn;
  // ".theme" and ".orvel-theme" are matched in any case and give one item per name, and only the
  // last extension is removed. The check mark follows an exact name match, so both Default items
  // are checked.
  QTest::newRow("a.orvel-theme and a.theme are one item")
      << QStringList{"a.orvel-theme", "a.theme"} << "a" << QStringList{"Default"} + builtIn + QStringList{"a [x]"};
  QTest::newRow("an extension in capitals") << QStringList{"X.THEME"} << "X"
                                            << QStringList{"Default", "Dark", "Monospaced", "Sepia", "Serif", "X [x]"};
  QTest::newRow("the last extension goes") << QStringList{"a.b.theme"} << "Default"
                                           << QStringList{"Default [x]"} + builtIn + QStringList{"a.b"};
  QTest::newRow("lower case after capitals, built-in matched exactly")
      << QStringList{"dark.theme", "Night.theme"} << "Dark"
      << QStringList{"Default", "Dark [x]", "Monospaced", "Night", "Sepia", "Serif", "dark"};
  QTest::newRow("a second Default, checked with the first")
      << QStringList{"Default.theme"} << "Default"
      << QStringList{"Default [x]", "Dark", "Default [x]", "Monospaced", "Sepia", "Serif"};
  QTest::newRow("other files are no themes")
      << QStringList{"notes.css", "theme", "readme.txt", "x.themes"} << "Sepia"
      << QStringList{"Default", "Dark", "Monospaced", "Sepia [x]", "Serif"};
  // The "&" is doubled in the caption, so Qt shows it as text rather than taking it as a shortcut
  // marker.
  QTest::newRow("names with an ampersand") << QStringList{"R&D.theme"} << "R&D"
                                           << QStringList{"Default", "Dark", "Monospaced", "R&&D [x]", "Sepia", "Serif"};
}

void TestThemes::menuForFolders() {
  QFETCH(QStringList, files);
  QFETCH(QString, theme);
  QFETCH(QStringList, menu);
  FillFolder(UserThemeFolder(), files);
  Settings::SetTheme(theme);
  // BuildThemesMenu reads the folder at this point, so the files must be written before it;
  // UpdateThemeChecks then marks the items matching the Theme setting.
  m_frame->BuildThemesMenu();
  m_frame->UpdateThemeChecks();
  QCOMPARE(MenuCaptions(true), menu);
}

void TestThemes::userFolderBeforeExecutableFolder() {
  QTemporaryDir user, executable;
  FillFolder(user.path(), {"Night.theme", "Only.theme"});
  FillFolder(executable.path(), {"Night.orvel-theme", "Day.theme", "Morning.THEME", "Morning.theme"});
  const QStringList folders{user.path(), executable.path()};
  // ThemeNames leaves out Default and merges names found in both folders, giving one sorted list.
  QCOMPARE(ThemeNames(folders),
           (QStringList{"Dark", "Day", "Monospaced", "Morning", "Night", "Only", "Sepia", "Serif"}));
  // For the same name the user folder wins. The name must match in case, the lower-case extension
  // is the one found, and a built-in theme has no file.
  QCOMPARE(FindThemeFile(folders, "Night"), user.path() + "/Night.theme");
  QCOMPARE(FindThemeFile(folders, "Day"), executable.path() + "/Day.theme");
  QCOMPARE(FindThemeFile(folders, "Morning"), executable.path() + "/Morning.theme");
  QCOMPARE(FindThemeFile(folders, "day"), QString());
  QCOMPARE(FindThemeFile(folders, "Dark"), QString());
}

void TestThemes::chosenFileReachesThePageAsText() {
  // Markup in a theme file stays text of the style element; the sheet applies.
  const QString css = QStringLiteral("body { background-color: rgb(1, 2, 3); } /* </style><b id=\"x\">\u00FC</b> */\n");
  // Both files are named Night; the check on the element text shows the ".orvel-theme" file is the
  // one applied.
  FillFolder(UserThemeFolder(), {"Night.orvel-theme=" + css, "Night.theme=body { color: red; }"});
  m_frame->BuildThemesMenu();
  QAction* night = Item("Night");
  QVERIFY(night);
  // Triggering stores the setting, moves the check mark and applies the sheet in one step.
  night->trigger();
  QCOMPARE(Settings::GetTheme(), QStringLiteral("Night"));
  QVERIFY(night->isChecked());
  QVERIFY(!Item("Default")->isChecked());
  QCOMPARE(ThemeElementText(), css);
  QCOMPARE(Probe("body", "backgroundColor"), QStringLiteral("rgb(1, 2, 3)"));
  QCOMPARE(RunJs(m_frame->View()->Page(), "document.getElementById('x') === null"), QVariant(true));
  // Back to Default: no theme rule is left.
  Item("Default")->trigger();
  QCOMPARE(ThemeElementText(), QString());
  // A white background shows that Night's rule is gone.
  QCOMPARE(Probe("body", "backgroundColor"), QStringLiteral("rgb(255, 255, 255)"));
}

void TestThemes::fileReplacesBuiltInAndIsReadAgain() {
  FillFolder(UserThemeFolder(), {"Dark.theme=body { color: rgb(9, 9, 9); }"});
  m_frame->BuildThemesMenu();
  // A user file with a built-in theme's name gives one item, and its content replaces the built-in
  // sheet.
  QCOMPARE(MenuCaptions().count("Dark"), 1);
  Item("Dark")->trigger();
  QCOMPARE(ThemeElementText(), QStringLiteral("body { color: rgb(9, 9, 9); }"));
  // An edited file takes effect when its item is chosen again.
  FillFolder(UserThemeFolder(), {"Dark.theme=body { color: rgb(8, 8, 8); }"});
  // Choosing the item again reads the edited file, so the probe sees the new colour.
  Item("Dark")->trigger();
  QCOMPARE(Probe("body", "color"), QStringLiteral("rgb(8, 8, 8)"));
}

void TestThemes::builtInSheets_data() {
  QTest::addColumn<QString>("theme");
  QTest::addColumn<int>("resource");
  QTest::addColumn<QString>("classes");
  QTest::addColumn<QString>("property");
  QTest::addColumn<QString>("value");
  // Each row pairs a built-in theme with the resource whose bytes its sheet must equal, plus one
  // computed style to probe.
  const struct {
    const char* name;
    const char* theme;
    int resource;
    const char* classes;
    const char* property;
    const char* value;
  } rows[] = {
      {"Dark page", "Dark", 214, "body", "backgroundColor", "rgb(0, 0, 0)"},
      {"Dark text", "Dark", 214, "body", "color", "rgb(218, 218, 218)"},
      {"Dark html", "Dark", 214, "html", "backgroundColor", "rgb(0, 0, 0)"},
      {"Dark heading", "Dark", 214, "Heading Indent0", "color", "rgb(222, 142, 48)"},
      {"Dark code block", "Dark", 214, "Code", "backgroundColor", "rgb(34, 34, 34)"},
      {"Monospaced page", "Monospaced", 215, "html", "backgroundColor", "rgb(238, 238, 238)"},
      {"Monospaced text", "Monospaced", 215, "Plain Indent0", "fontSize", "16px"},
      {"Monospaced heading 1", "Monospaced", 215, "Heading Indent0", "lineHeight", "40px"},
      {"Serif heading 3", "Serif", 216, "Heading Indent2", "fontSize", "18px"},
      {"Serif hanging indent", "Serif", 216, "Bulleted Indent3", "textIndent", "-75px"},
      {"Serif headings never indented", "Serif", 216, "Heading Indent3", "marginLeft", "0px"},
      {"Sepia page", "Sepia", 224, "body", "backgroundColor", "rgb(251, 240, 217)"},
      {"Sepia leaves html alone", "Sepia", 224, "html", "backgroundColor", "rgba(0, 0, 0, 0)"},
      {"Sepia math", "Sepia", 224, "Formula", "color", "rgb(161, 161, 36)"},
  };
  for (const auto& row : rows)
    QTest::newRow(row.name) << QString::fromLatin1(row.theme) << row.resource << QString::fromLatin1(row.classes)
                            << QString::fromLatin1(row.property) << QString::fromLatin1(row.value);
}

void TestThemes::builtInSheets() {
  QFETCH(QString, theme);
  QFETCH(int, resource);
  QFETCH(QString, classes);
  QFETCH(QString, property);
  QFETCH(QString, value);
  m_frame->BuildThemesMenu();
  Item(theme)->trigger();
  // The element text must equal the resource bytes exactly.
  QCOMPARE(ThemeElementText().toUtf8(), LoadHtmlResource(resource));
  QCOMPARE(Probe(classes, property), value);
  if (theme == QStringLiteral("Dark")) {
    // The light text cursor: a 16 by 16 PNG in a data URL, hot spot in its middle, the text cursor after it.
    const QString cursor = Probe("body", "cursor");
    QVERIFY2(cursor.startsWith(QStringLiteral("url(\"data:image/png;base64,")) &&
                 cursor.endsWith(QStringLiteral("\") 8 8, text")),
             qPrintable(cursor));
    // Takes what lies between the first comma and the next quote, which is the base64 payload of
    // the data URL.
    const QString base64 = cursor.section(QLatin1Char(','), 1, 1).section(QLatin1Char('"'), 0, 0);
    const QImage image = QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG");
    QCOMPARE(image.size(), QSize(16, 16));
    // A grey level above 200 of 255 at the middle pixel shows that the cursor is light.
    QVERIFY(qGray(image.pixel(8, 8)) > 200);  // light
  }
  if (theme == QStringLiteral("Monospaced") || theme == QStringLiteral("Serif")) {
    // Only the start of the family list is compared, since fallback fonts follow.
    const QString face = theme == QStringLiteral("Serif") ? QStringLiteral("Georgia") : QStringLiteral("\"Courier New\"");
    QVERIFY(Probe("Plain Indent0", "fontFamily").startsWith(face));
  }
}

void TestThemes::moreThanTenThemesAllWork() {
  QStringList files;
  // Names are zero-padded to two digits, t01 to t14, and each sheet carries its number as a
  // z-index; for example, t03 holds "z-index: 3;".
  for (int i = 1; i <= 14; ++i)
    files << QStringLiteral("t%1.theme=body { z-index: %2; }").arg(i, 2, 10, QLatin1Char('0')).arg(i);
  FillFolder(UserThemeFolder(), files);
  m_frame->BuildThemesMenu();
  // One Default item, four built-in themes and fourteen files.
  QCOMPARE(m_frame->ThemesMenu()->actions().size(), 1 + 4 + 14);
  for (const char* name : {"t11", "t14", "t03"}) {
    Item(QString::fromLatin1(name))->trigger();
    QCOMPARE(Settings::GetTheme(), QString::fromLatin1(name));
    // name + 1 skips the "t", so "t03" gives 3 through toInt.
    QVERIFY(ThemeElementText().contains(QStringLiteral("z-index: %1;").arg(QString::fromLatin1(name + 1).toInt())));
    // Exactly one item is checked, the chosen one, including two-digit names.
    QCOMPARE(MenuCaptions(true).filter(QStringLiteral("[x]")), QStringList{QString::fromLatin1(name) + " [x]"});
  }
}

void TestThemes::unknownThemeAppliesNothingAndChecksNothing() {
  m_frame->BuildThemesMenu();
  Item("Sepia")->trigger();
  QVERIFY(!ThemeElementText().isEmpty());
  // The setting now names a theme with neither a file nor a built-in sheet.
  Settings::SetTheme(QStringLiteral("Gone"));
  m_frame->UpdateThemeChecks();
  // Applying the unknown theme empties the theme element rather than keeping Sepia's sheet, and no
  // box is shown.
  m_frame->ApplyTheme();
  QCOMPARE(ThemeElementText(), QString());
  QCOMPARE(MenuCaptions(true).filter(QStringLiteral("[x]")), QStringList{});
  QCOMPARE(m_boxes.shown, QStringList{});
}

ORVEL_FRAME_TEST_MAIN(TestThemes)
#include "tst_themes.moc"
