// The citation, hyperlink, image and bibliography dialogs: JSON in, fields, JSON out; captions;
// enabling; the File and Select buttons through a fake file dialog; relative paths.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "frame/FileDialogs.h"
#include "frame/ReferenceDialogs.h"

namespace {

// Answers every open-file request with `answer` and records where it started and what it filtered.
class FakeFileDialogs : public FileDialogs {
public:
  // Ignores the parent widget and logs the start folder and filter in call order. Tests can then
  // check each call by position. It returns whatever `answer` holds, and an empty answer acts as a
  // cancelled choice that leaves the field as it was.
  QString GetOpenFileNameIn(QWidget*, const QString& folder, const QString& filter) override {
    folders.append(folder);
    filters.append(filter);
    return answer;
  }
  // Starts empty, so a file button clicked before a test sets it behaves as if the user cancelled.
  QString answer;
  QStringList folders;
  QStringList filters;
};

// Looks up a control by an object name equal to its decimal id, such as "1013". A missing control
// calls qFatal, which stops the whole test run instead of failing one comparison.
template <typename T>
T* Control(QWidget* dialog, int id) {
  T* control = dialog->findChild<T*>(QString::number(id));
  if (!control)
    qFatal("no control %d", id);
  return control;
}

QLineEdit* Edit(QWidget* dialog, int id) {
  return Control<QLineEdit>(dialog, id);
}

QPushButton* Button(QWidget* dialog, int id) {
  return Control<QPushButton>(dialog, id);
}

}  // namespace

class TestReferenceDialogs : public QObject {
  Q_OBJECT

private slots:
  // Installs the fake before every test and every data row, so no file button ever opens a real
  // dialog.
  void init() { FileDialogs::SetInstance(&m_files); }
  // Removes the instance before wiping the recorded lists. Each row therefore starts with no
  // recorded calls, which fileButtons relies on when it expects exactly four folders.
  void cleanup() {
    FileDialogs::SetInstance(nullptr);
    m_files = FakeFileDialogs();
  }

  void citationJson_data();
  void citationJson();
  void citationEnabling_data();
  void citationEnabling();
  void citationTextualKeepsPrefixText();
  void hyperlinkDialog();
  void imageDialog();
  void fileButtons_data();
  void fileButtons();
  void bibliographyJson_data();
  void bibliographyJson();
  void bibliographyNotAnObject();
  void longFields();
  void tabOrder();

private:
  // Lives as long as the test object, so the pointer handed to FileDialogs::SetInstance stays
  // valid while tests run.
  FakeFileDialogs m_files;
};

// JSON in -> fields and caption -> OK -> JSON out.
void TestReferenceDialogs::citationJson_data() {
  // Every expected output has all four members in the same order with a trailing newline. `mode`
  // picks the radio button 1015 + mode that must be checked. Empty, unparsable, non-object and
  // non-string inputs all fall back to the "Insert Citation" defaults.
  QTest::addColumn<QByteArray>("in");
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QByteArray>("out");
  QTest::newRow("empty answer") << QByteArray() << "" << 0 << "Insert Citation"
                                << QByteArray(R"({"key":"","mode":"NormalCitation","prefix":"","suffix":""})" "\n");
  QTest::newRow("unparsable") << QByteArray("{\"key\":") << "" << 0 << "Insert Citation"
                              << QByteArray(R"({"key":"","mode":"NormalCitation","prefix":"","suffix":""})" "\n");
  QTest::newRow("a list") << QByteArray(R"(["key","k"])") << "" << 0 << "Insert Citation"
                          << QByteArray(R"({"key":"","mode":"NormalCitation","prefix":"","suffix":""})" "\n");
  QTest::newRow("full") << QByteArray(R"({"suffix":"p. 3","prefix":"see","mode":"SuppressAuthor","key":"doe99"})")
                        << "doe99" << 1 << "Edit Citation"
                        << QByteArray(R"({"key":"doe99","mode":"SuppressAuthor","prefix":"see","suffix":"p. 3"})" "\n");
  // AuthorInText maps to mode 2, so radio 1017 is checked. The prefix "see" is read in but written
  // out empty.
  QTest::newRow("textual drops the prefix")
      << QByteArray(R"({"key":"k","mode":"AuthorInText","prefix":"see","suffix":""})") << "k" << 2 << "Edit Citation"
      << QByteArray(R"({"key":"k","mode":"AuthorInText","prefix":"","suffix":""})" "\n");
  QTest::newRow("unknown mode") << QByteArray(R"({"key":"k","mode":"Bogus"})") << "k" << 0 << "Edit Citation"
                                << QByteArray(R"({"key":"k","mode":"NormalCitation","prefix":"","suffix":""})" "\n");
  // Members of the wrong type count as absent, so the key field stays empty and the caption is the
  // insert one.
  QTest::newRow("non-string members")
      << QByteArray(R"({"key":7,"mode":null,"prefix":{"a":1},"suffix":["x"]})") << "" << 0 << "Insert Citation"
      << QByteArray(R"({"key":"","mode":"NormalCitation","prefix":"","suffix":""})" "\n");
  QTest::newRow("UTF-8 and escapes")
      << QByteArray("{\"key\":\"m\xc3\xbcller\",\"suffix\":\"\\\"q\\\" \\\\ a/b \xe2\x80\xa8 \xf0\x9f\x98\x80\",\"mode\":\"NormalCitation\"}")
      << QString::fromUtf8("m\xc3\xbcller") << 0 << "Edit Citation"
      << QByteArray("{\"key\":\"m\xc3\xbcller\",\"mode\":\"NormalCitation\",\"prefix\":\"\",\"suffix\":\"\\\"q\\\" \\\\ a/b \xe2\x80\xa8 \xf0\x9f\x98\x80\"}\n");
  // The field shows the key untrimmed, but the JSON written on OK carries the trimmed key.
  QTest::newRow("key trimmed") << QByteArray(R"({"key":"  doe99 "})") << "  doe99 " << 0 << "Edit Citation"
                               << QByteArray(R"({"key":"doe99","mode":"NormalCitation","prefix":"","suffix":""})" "\n");
  // Five thousand unclosed brackets must not crash the parser; the result matches the empty-input
  // row.
  QTest::newRow("deep nesting") << QByteArray(5000, '[') << "" << 0 << "Insert Citation"
                                << QByteArray(R"({"key":"","mode":"NormalCitation","prefix":"","suffix":""})" "\n");
}

void TestReferenceDialogs::citationJson() {
  QFETCH(QByteArray, in);
  QFETCH(QString, key);
  QFETCH(int, mode);
  QFETCH(QString, caption);
  QFETCH(QByteArray, out);
  CCitationDialog dialog(nullptr);
  // The JSON must be set before Initialize, since Initialize fills the fields and the caption from
  // it.
  dialog.SetCitationJson(in);
  dialog.Initialize();
  QCOMPARE(dialog.windowTitle(), caption);
  QCOMPARE(Edit(&dialog, 1013)->text(), key);
  QVERIFY(Control<QRadioButton>(&dialog, 1015 + mode)->isChecked());
  // accept() stores the fields as JSON; GetCitationJson returns that result.
  dialog.accept();
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(dialog.GetCitationJson(), out);
}

void TestReferenceDialogs::citationEnabling_data() {
  // OK (id 1) is enabled only for a key with no whitespace once trimmed. A no-break space inside
  // the key counts as whitespace and disables OK.
  QTest::addColumn<QString>("key");
  QTest::addColumn<bool>("ok");
  QTest::newRow("empty") << "" << false;
  QTest::newRow("blanks") << "  \t" << false;
  QTest::newRow("a key") << "doe99" << true;
  QTest::newRow("blanks around") << " doe99 " << true;
  QTest::newRow("blank inside") << "doe 99" << false;
  QTest::newRow("no-break space inside") << QString::fromUtf8("doe\xc2\xa0" "99") << false;
}

void TestReferenceDialogs::citationEnabling() {
  QFETCH(QString, key);
  QFETCH(bool, ok);
  CCitationDialog dialog(nullptr);
  dialog.Initialize();
  // With no JSON the key is empty, so OK starts disabled.
  QVERIFY(!Button(&dialog, 1)->isEnabled());
  Edit(&dialog, 1013)->setText(key);
  QCOMPARE(Button(&dialog, 1)->isEnabled(), ok);
  // Typing in the prefix or suffix changes no enabling.
  Edit(&dialog, 1012)->setText("x");
  Edit(&dialog, 1014)->setText("y");
  QCOMPARE(Button(&dialog, 1)->isEnabled(), ok);
  // The default mode is NormalCitation, so the prefix field stays editable.
  QVERIFY(Edit(&dialog, 1012)->isEnabled());
}

void TestReferenceDialogs::citationTextualKeepsPrefixText() {
  CCitationDialog dialog(nullptr);
  // The mode member is absent, so the dialog starts in normal mode with prefix "see".
  dialog.SetCitationJson(R"({"key":"k","prefix":"see"})");
  dialog.Initialize();
  // Choosing AuthorInText only disables the prefix edit and keeps its text. Going back to normal
  // restores it unchanged, and only the JSON written in textual mode drops the prefix.
  Control<QRadioButton>(&dialog, 1017)->click();
  QVERIFY(!Edit(&dialog, 1012)->isEnabled());
  QCOMPARE(Edit(&dialog, 1012)->text(), QString("see"));
  Control<QRadioButton>(&dialog, 1015)->click();
  QVERIFY(Edit(&dialog, 1012)->isEnabled());
  QCOMPARE(Edit(&dialog, 1012)->text(), QString("see"));
  Control<QRadioButton>(&dialog, 1017)->click();
  dialog.accept();
  QCOMPARE(dialog.GetCitationJson(), QByteArray(R"({"key":"k","mode":"AuthorInText","prefix":"","suffix":""})" "\n"));
}

void TestReferenceDialogs::hyperlinkDialog() {
  {
    // A selection of plain text: its title, no URL, "Insert Hyperlink"; text typed survives File....
    CHyperlinkDialog dialog(nullptr, "/docs");
    dialog.SetTitle("Example");
    dialog.Initialize();
    QCOMPARE(dialog.windowTitle(), QString("Insert Hyperlink"));
    QCOMPARE(Edit(&dialog, 1005)->text(), QString("Example"));
    QVERIFY(Edit(&dialog, 1007)->text().isEmpty());
    Edit(&dialog, 1005)->setText("Typed");
    m_files.answer = "/docs/sub/a b.pdf";
    Button(&dialog, 1011)->click();
    QCOMPARE(Edit(&dialog, 1005)->text(), QString("Typed"));
    QCOMPARE(Edit(&dialog, 1007)->text(), QString("sub/a b.pdf"));
    // The hyperlink browse offers a single "All Files (*)" filter.
    QCOMPARE(m_files.filters, QStringList{"All Files (*)"});
    dialog.accept();
    // m_title and m_url are public fields filled on accept.
    QCOMPARE(dialog.m_title, QString("Typed"));
    QCOMPARE(dialog.m_url, QString("sub/a b.pdf"));
  }
  {
    // A null folder stands for an untitled document. A preset URL switches the caption to "Edit
    // Hyperlink".
    CHyperlinkDialog dialog(nullptr, QString());
    dialog.SetTitle("T");
    dialog.SetUrl("http://x");
    dialog.Initialize();
    QCOMPARE(dialog.windowTitle(), QString("Edit Hyperlink"));
    // Cancel reads nothing; OK with both fields empty passes two empty texts.
    Edit(&dialog, 1007)->clear();
    // reject() leaves m_url at its preset even though the field was cleared. accept() then copies
    // the empty fields, so this dialog, unlike the citation one, accepts empty input.
    dialog.reject();
    QCOMPARE(dialog.m_url, QString("http://x"));
    Edit(&dialog, 1005)->clear();
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.m_title.isEmpty() && dialog.m_url.isEmpty());
    QVERIFY(Button(&dialog, 1)->isDefault());
  }
}

void TestReferenceDialogs::imageDialog() {
  // With no m_url set the caption is "Insert Image".
  CImageDialog dialog(nullptr, "/docs");
  dialog.Initialize();
  QCOMPARE(dialog.windowTitle(), QString("Insert Image"));
  m_files.answer = QString();
  Edit(&dialog, 1010)->setText("typed.png");
  // The empty answer makes this a cancelled browse, so the typed name survives.
  Button(&dialog, 1011)->click();  // cancelled: nothing changes
  QCOMPARE(Edit(&dialog, 1010)->text(), QString("typed.png"));
  // The filter string joins an image filter and a catch-all with ";;".
  QCOMPARE(m_files.filters, QStringList{"Image Files (*.png *.jpg *.jpeg);;All Files (*)"});
  CImageDialog edit(nullptr, "/docs");
  // Presetting m_url before Initialize gives the edit caption and shows the path.
  edit.m_url = "pic.png";
  edit.Initialize();
  QCOMPARE(edit.windowTitle(), QString("Edit Image"));
  QCOMPARE(Edit(&edit, 1010)->text(), QString("pic.png"));
}

// Where a chosen file lands in the field: relative to the document's folder, or the whole path for
// an untitled document.
void TestReferenceDialogs::fileButtons_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("field");
  // Paths are made relative to the folder. For example, "/srv/p.png" from "/home/u/docs" climbs
  // three levels to "../../../srv/p.png". An empty folder keeps the absolute path.
  QTest::newRow("same folder") << "/home/u/docs" << "/home/u/docs/pic.png" << "pic.png";
  QTest::newRow("sub-folder") << "/home/u/docs" << "/home/u/docs/img/pic.png" << "img/pic.png";
  QTest::newRow("parent") << "/home/u/docs" << "/home/u/pic.png" << "../pic.png";
  QTest::newRow("elsewhere") << "/home/u/docs" << "/srv/p.png" << "../../../srv/p.png";
  QTest::newRow("untitled") << "" << "/home/u/pic.png" << "/home/u/pic.png";
}

void TestReferenceDialogs::fileButtons() {
  QFETCH(QString, folder);
  QFETCH(QString, chosen);
  QFETCH(QString, field);
  // One answer serves all four clicks: the hyperlink, image, bibliography (1021) and CSL (1022)
  // buttons.
  m_files.answer = chosen;
  CHyperlinkDialog link(nullptr, folder);
  link.Initialize();
  Button(&link, 1011)->click();
  QCOMPARE(Edit(&link, 1007)->text(), field);
  CImageDialog image(nullptr, folder);
  image.Initialize();
  Button(&image, 1011)->click();
  QCOMPARE(Edit(&image, 1010)->text(), field);
  CPropertiesDialog properties(nullptr, folder);
  // The bibliography dialog gets an empty object so its fields start blank.
  properties.SetMetadataJson("{}");
  properties.Initialize();
  Button(&properties, 1021)->click();
  QCOMPARE(Edit(&properties, 1018)->text(), field);
  Button(&properties, 1022)->click();
  QCOMPARE(Edit(&properties, 1023)->text(), field);
  // All four browses start in the document's folder, including an empty one. mid(2) skips the
  // hyperlink and image filters, leaving the bibliography filter and then the CSL filter.
  QCOMPARE(m_files.folders, QStringList(4, folder));
  QCOMPARE(m_files.filters.mid(2), (QStringList{"BibTeX Files (*.bib)", "Citation Style Files (*.csl)"}));
}

// Metadata in -> the two fields -> fields as typed -> metadata out.
void TestReferenceDialogs::bibliographyJson_data() {
  // Output is compact JSON with sorted member names and a trailing newline. Large integers and
  // fractions survive unchanged. A list shows as its items joined by "; " and is kept while that
  // text is untouched. Editing it replaces the list with one string. A non-string member shown as
  // an empty field stays, but an empty string member is dropped.
  QTest::addColumn<QByteArray>("in");
  QTest::addColumn<QString>("bibliography");
  QTest::addColumn<QString>("csl");
  QTest::addColumn<QString>("typedBibliography");
  QTest::addColumn<QString>("typedCsl");
  QTest::addColumn<QByteArray>("out");
  QTest::newRow("empty, untouched") << QByteArray("{}") << "" << "" << "" << "" << QByteArray("{}\n");
  QTest::newRow("both typed") << QByteArray("{}") << "" << "" << "refs.bib" << "apa.csl"
                              << QByteArray(R"({"bibliography":"refs.bib","csl":"apa.csl"})" "\n");
  QTest::newRow("emptied field removes its member")
      << QByteArray(R"({"bibliography":"refs.bib","csl":"apa.csl"})") << "refs.bib" << "apa.csl" << "" << "apa.csl"
      << QByteArray(R"({"csl":"apa.csl"})" "\n");
  QTest::newRow("empty string member removed")
      << QByteArray(R"({"bibliography":""})") << "" << "" << "" << "" << QByteArray("{}\n");
  QTest::newRow("other members kept, sorted")
      << QByteArray(R"({"title-meta":"x","date":"2020","keywords":["a","b"],"nested":{"z":1,"a":[true,null]},"n":1.5,"big":12345678901234})")
      << "" << "" << "refs.bib" << ""
      << QByteArray(R"({"bibliography":"refs.bib","big":12345678901234,"date":"2020","keywords":["a","b"],"n":1.5,"nested":{"a":[true,null],"z":1},"title-meta":"x"})" "\n");
  QTest::newRow("list kept while untouched")
      << QByteArray(R"({"bibliography":["a.bib","b.bib"]})") << "a.bib; b.bib" << "" << "a.bib; b.bib" << ""
      << QByteArray(R"({"bibliography":["a.bib","b.bib"]})" "\n");
  QTest::newRow("list replaced when edited")
      << QByteArray(R"({"bibliography":["a.bib","b.bib"]})") << "a.bib; b.bib" << "" << "c.bib" << ""
      << QByteArray(R"({"bibliography":"c.bib"})" "\n");
  QTest::newRow("object kept") << QByteArray(R"({"csl":{"x":1}})") << "" << "" << "" << ""
                               << QByteArray(R"({"csl":{"x":1}})" "\n");
  QTest::newRow("UTF-8") << QByteArray("{\"bibliography\":\"Q\xc3\xbc\\\"e/l\\\\le.bib\"}")
                         << QString::fromUtf8("Q\xc3\xbc\"e/l\\le.bib") << "" << QString::fromUtf8("Q\xc3\xbc\"e/l\\le.bib") << ""
                         << QByteArray("{\"bibliography\":\"Q\xc3\xbc\\\"e/l\\\\le.bib\"}\n");
}

void TestReferenceDialogs::bibliographyJson() {
  QFETCH(QByteArray, in);
  QFETCH(QString, bibliography);
  QFETCH(QString, csl);
  QFETCH(QString, typedBibliography);
  QFETCH(QString, typedCsl);
  QFETCH(QByteArray, out);
  CPropertiesDialog dialog(nullptr, "/docs");
  // An object parses, so SetMetadataJson returns true.
  QVERIFY(dialog.SetMetadataJson(in));
  dialog.Initialize();
  QCOMPARE(dialog.windowTitle(), QString("Bibliography"));
  QCOMPARE(Edit(&dialog, 1018)->text(), bibliography);
  QCOMPARE(Edit(&dialog, 1023)->text(), csl);
  Edit(&dialog, 1018)->setText(typedBibliography);
  Edit(&dialog, 1023)->setText(typedCsl);
  dialog.accept();
  QCOMPARE(dialog.GetMetadataJson(), out);
}

void TestReferenceDialogs::bibliographyNotAnObject() {
  // Empty, array, string, truncated and null inputs each make SetMetadataJson return false.
  // Initialize still runs afterwards and shows empty fields.
  for (const QByteArray& in : {QByteArray(), QByteArray("[1]"), QByteArray("\"x\""), QByteArray("{"), QByteArray("null")}) {
    CPropertiesDialog dialog(nullptr, QString());
    QVERIFY2(!dialog.SetMetadataJson(in), in.constData());
    dialog.Initialize();
    QVERIFY(Edit(&dialog, 1018)->text().isEmpty());
  }
}

// A data: address is longer than a line edit's default limit of 32767 characters.
void TestReferenceDialogs::longFields() {
  // The exact comparisons after accept show that neither a preset path nor typed text of over
  // 100,000 characters is cut short.
  const QString url = "data:image/png;base64," + QString(100000, QLatin1Char('A'));
  CImageDialog image(nullptr, QString());
  image.m_url = url;
  image.Initialize();
  image.accept();
  QCOMPARE(image.m_url, url);
  CHyperlinkDialog link(nullptr, QString());
  link.Initialize();
  Edit(&link, 1007)->setText(url);
  link.accept();
  QCOMPARE(link.m_url, url);
}

void TestReferenceDialogs::tabOrder() {
  CCitationDialog citation(nullptr);
  citation.Initialize();
  // Tab from the key goes straight to the suffix. Tab from each path field goes to its browse
  // button.
  QCOMPARE(Edit(&citation, 1013)->nextInFocusChain(), static_cast<QWidget*>(Edit(&citation, 1014)));
  CHyperlinkDialog link(nullptr, QString());
  link.Initialize();
  QCOMPARE(Edit(&link, 1007)->nextInFocusChain(), static_cast<QWidget*>(Button(&link, 1011)));
  CPropertiesDialog properties(nullptr, QString());
  properties.Initialize();
  QCOMPARE(Edit(&properties, 1018)->nextInFocusChain(), static_cast<QWidget*>(Button(&properties, 1021)));
}

// The generated main creates the application object that the widgets need and runs each private
// slot. The moc include below supplies the meta-object for the Q_OBJECT class declared in this
// .cpp.
QTEST_MAIN(TestReferenceDialogs)
#include "tst_referencedialogs.moc"
