// The dialog-backed editing commands over a recording page and stand-in dialogs: the page calls of
// each command per selection type and per dialog answer, and text reaching the page unchanged.
#include <QtTest>

#include "view/DialogCommands.h"

namespace {

// Answers page functions from a table and records every call as "name(arg|arg)".
class FakePage : public DialogCommandPage {
public:
  // Records each call twice: joined with '|' in calls for readable comparison, and as the separate
  // arguments in args so exact bytes can be checked. It answers from answers; a name with no entry
  // gives an empty QByteArray, which is how the rows model a failed or unanswered page call.
  QByteArray Call(const char* name, const QByteArrayList& arguments) override {
    calls.append(QByteArray(name) + "(" + arguments.join('|') + ")");
    args.append(arguments);
    return answers.value(QByteArray(name));
  }
  // Keyed by page function name, filled from the "name=answer" strings of a test row.
  QHash<QByteArray, QByteArray> answers;
  QByteArrayList calls;
  // One entry per call, in call order, holding the arguments unjoined.
  QList<QByteArrayList> args;
};

// Records what each dialog was preset with and answers as told: OK with the given fields, or Cancel.
class FakeDialogs : public EditingDialogs {
public:
  // Stores the preset title and URL before overwriting them, so the test sees what the command
  // passed in. On OK, fields.value() returns an empty string for a missing index, so OK with fewer
  // fields than the dialog has sets the rest empty.
  bool ShowHyperlinkDialog(QString& title, QString& url) override {
    shown.append(QStringList{"hyperlink", title, url});
    if (ok) {
      title = fields.value(0);
      url = fields.value(1);
    }
    return ok;
  }
  // Same pattern as the hyperlink dialog, with one field for the URL.
  bool ShowImageDialog(QString& url) override {
    shown.append(QStringList{"image", url});
    if (ok)
      url = fields.value(0);
    return ok;
  }
  // The citation JSON arrives and leaves as UTF-8 bytes; the preset is recorded as text.
  bool ShowCitationDialog(QByteArray& citationJson) override {
    shown.append(QStringList{"citation", QString::fromUtf8(citationJson)});
    if (ok)
      citationJson = fields.value(0).toUtf8();
    return ok;
  }
  // Same pattern for the document metadata JSON.
  bool ShowBibliographyDialog(QByteArray& metadataJson) override {
    shown.append(QStringList{"bibliography", QString::fromUtf8(metadataJson)});
    if (ok)
      metadataJson = fields.value(0).toUtf8();
    return ok;
  }
  // Defaults to OK, so tests that only set fields answer OK.
  bool ok = true;
  QStringList fields;
  // One entry per dialog opened: its kind first, then its preset values in order.
  QList<QStringList> shown;
};

using Command = void (*)(DialogCommandPage&, EditingDialogs&);

}  // namespace

// QTest columns need a registered metatype, so the function-pointer type must be declared before
// commands_data uses it.
Q_DECLARE_METATYPE(Command)

class TestDialogCommands : public QObject {
  Q_OBJECT

private slots:
  void commands_data();
  void commands();
  void hostileText();
  void nonBreakingSpace();
  void defaultDialogsCancel();
};

// One row: the command, the page's answers, the dialog's answer and fields; the dialog shown with
// its preset, and the page calls made.
void TestDialogCommands::commands_data() {
  QTest::addColumn<Command>("command");
  // Each entry is split at its first '=', so an answer may itself contain '=' characters.
  QTest::addColumn<QStringList>("answers");  // name=answer, ...
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QStringList>("fields");
  // An empty list means the row expects no dialog at all; otherwise exactly one dialog with these
  // values.
  QTest::addColumn<QStringList>("shown");    // empty: no dialog
  QTest::addColumn<QByteArrayList>("calls");

  // Taking the functions into Command variables gives the data stream the pointer type its column
  // was declared with.
  const Command link = InsertHyperlink;
  const Command image = InsertImage;
  const Command citation = InsertCitation;
  const Command edit = EditSelected;
  const Command bibliography = EditBibliography;
  // The page's answer for a hyperlink selection, shared by several rows.
  const QString linkJson = R"(getSelectedHyperlink={"Title":"Example","Url":"http://old"})";

  // The page's answer presets the dialog, and the dialog's two fields become the two arguments of
  // insertHyperlink.
  QTest::newRow("hyperlink OK") << link << QStringList{linkJson} << true << QStringList{"Ex", "http://new"}
                                << QStringList{"hyperlink", "Example", "http://old"}
                                << QByteArrayList{"getSelectedHyperlink()", "insertHyperlink(Ex|http://new)"};
  // On Cancel only the read is made; nothing is inserted.
  QTest::newRow("hyperlink Cancel") << link << QStringList{linkJson} << false << QStringList{}
                                    << QStringList{"hyperlink", "Example", "http://old"}
                                    << QByteArrayList{"getSelectedHyperlink()"};
  // No answer from the page presets empty fields, and OK with both fields empty still inserts.
  QTest::newRow("hyperlink OK, both empty") << link << QStringList{} << true << QStringList{"", ""}
                                            << QStringList{"hyperlink", "", ""}
                                            << QByteArrayList{"getSelectedHyperlink()", "insertHyperlink(|)"};
  // Members that are not strings are treated as absent: the dialog opens with empty fields.
  QTest::newRow("hyperlink members no strings")
      << link << QStringList{R"(getSelectedHyperlink={"Title":5,"Url":["x"]})"} << false << QStringList{}
      << QStringList{"hyperlink", "", ""} << QByteArrayList{"getSelectedHyperlink()"};
  // An answer that is a JSON list, not an object, also presets empty fields.
  QTest::newRow("hyperlink answer a list") << link << QStringList{R"(getSelectedHyperlink=["a"])"} << false
                                           << QStringList{} << QStringList{"hyperlink", "", ""}
                                           << QByteArrayList{"getSelectedHyperlink()"};
  QTest::newRow("image OK") << image << QStringList{"getSelectedImage=old.png"} << true << QStringList{"pic.png"}
                            << QStringList{"image", "old.png"}
                            << QByteArrayList{"getSelectedImage()", "insertImage(pic.png)"};
  QTest::newRow("image Cancel") << image << QStringList{} << false << QStringList{} << QStringList{"image", ""}
                                << QByteArrayList{"getSelectedImage()"};
  // A URL of only whitespace, even on OK, inserts nothing.
  QTest::newRow("image OK, blank") << image << QStringList{} << true << QStringList{" \t "}
                                   << QStringList{"image", ""} << QByteArrayList{"getSelectedImage()"};
  // InsertCitation does not query the page: the getSelectionType answer goes unused and the dialog
  // starts empty.
  QTest::newRow("citation OK, nothing preset")
      << citation << QStringList{"getSelectionType=Citation"} << true << QStringList{R"({"key":"k"})"}
      << QStringList{"citation", ""} << QByteArrayList{R"(insertCitation({"key":"k"}))"};
  // Cancel leaves the page with no calls at all.
  QTest::newRow("citation Cancel") << citation << QStringList{} << false << QStringList{}
                                   << QStringList{"citation", ""} << QByteArrayList{};
  // EditSelected first asks for the selection type, then reads the citation, presets the dialog
  // with it and writes the result back with setSelectedCitation.
  QTest::newRow("edit citation OK")
      << edit << QStringList{"getSelectionType=Citation", R"(getSelectedCitation={"key":"doe99"})"} << true
      << QStringList{R"({"key":"roe01"})"} << QStringList{"citation", R"({"key":"doe99"})"}
      << QByteArrayList{"getSelectionType()", "getSelectedCitation()", R"(setSelectedCitation({"key":"roe01"}))"};
  QTest::newRow("edit citation Cancel")
      << edit << QStringList{"getSelectionType=Citation", R"(getSelectedCitation={"key":"doe99"})"} << false
      << QStringList{} << QStringList{"citation", R"({"key":"doe99"})"}
      << QByteArrayList{"getSelectionType()", "getSelectedCitation()"};
  // A hyperlink selection takes the same path as Insert Hyperlink after the type query.
  QTest::newRow("edit hyperlink") << edit << QStringList{"getSelectionType=Hyperlink", linkJson} << true
                                  << QStringList{"Example", "http://example.com"}
                                  << QStringList{"hyperlink", "Example", "http://old"}
                                  << QByteArrayList{"getSelectionType()", "getSelectedHyperlink()",
                                                    "insertHyperlink(Example|http://example.com)"};
  QTest::newRow("edit image") << edit << QStringList{"getSelectionType=Image", "getSelectedImage=x.png"} << true
                              << QStringList{"y.png"} << QStringList{"image", "x.png"}
                              << QByteArrayList{"getSelectionType()", "getSelectedImage()", "insertImage(y.png)"};
  // No answer for the selection type opens no dialog; only the type query is made.
  QTest::newRow("edit plain text") << edit << QStringList{} << true << QStringList{} << QStringList{}
                                   << QByteArrayList{"getSelectionType()"};
  // The type must match exactly: "image" in lower case is not taken as Image.
  QTest::newRow("edit other answer") << edit << QStringList{"getSelectionType=image"} << true << QStringList{}
                                     << QStringList{} << QByteArrayList{"getSelectionType()"};
  // The metadata object presets the dialog, and the dialog's object replaces it through
  // setMetadata.
  QTest::newRow("bibliography OK")
      << bibliography << QStringList{R"(getMetadata={"date":"2020"})"} << true
      << QStringList{R"({"bibliography":"refs.bib","date":"2020"})"}
      << QStringList{"bibliography", R"({"date":"2020"})"}
      << QByteArrayList{"getMetadata()", R"(setMetadata({"bibliography":"refs.bib","date":"2020"}))"};
  QTest::newRow("bibliography Cancel") << bibliography << QStringList{"getMetadata={}"} << false << QStringList{}
                                       << QStringList{"bibliography", "{}"} << QByteArrayList{"getMetadata()"};
  // An empty answer to getMetadata opens no dialog even though the dialog would answer OK.
  QTest::newRow("bibliography, failed call") << bibliography << QStringList{} << true << QStringList{"{}"}
                                             << QStringList{} << QByteArrayList{"getMetadata()"};
  // Only a JSON object opens the bibliography dialog: a list does not.
  QTest::newRow("bibliography, a list") << bibliography << QStringList{"getMetadata=[1]"} << true
                                        << QStringList{"{}"} << QStringList{} << QByteArrayList{"getMetadata()"};
  // Nor does text that is not valid JSON.
  QTest::newRow("bibliography, unparsable") << bibliography << QStringList{"getMetadata={\"a\":"} << true
                                            << QStringList{"{}"} << QStringList{} << QByteArrayList{"getMetadata()"};
}

// Builds the fake page and dialogs from the row, runs the command once, then checks the dialogs
// shown and the page calls.
void TestDialogCommands::commands() {
  QFETCH(Command, command);
  QFETCH(QStringList, answers);
  QFETCH(bool, ok);
  QFETCH(QStringList, fields);
  QFETCH(QStringList, shown);
  QFETCH(QByteArrayList, calls);
  FakePage page;
  for (const QString& answer : answers) {
    // Split at the first '=': name on the left, answer on the right.
    const qsizetype equals = answer.indexOf('=');
    page.answers.insert(answer.left(equals).toUtf8(), answer.mid(equals + 1).toUtf8());
  }
  FakeDialogs dialogs;
  dialogs.ok = ok;
  dialogs.fields = fields;
  command(page, dialogs);
  // Expects either no dialog or exactly the one given, so a command that opened a second dialog
  // fails here.
  QCOMPARE(dialogs.shown, shown.isEmpty() ? QList<QStringList>() : QList<QStringList>{shown});
  // Compared in order, so the sequence of page calls matters as well as their content.
  QCOMPARE(page.calls, calls);
}

// Quotes, backslashes, line and paragraph separators, NUL-free control characters and non-BMP
// characters reach the page exactly as the dialog holds them, as UTF-8.
void TestDialogCommands::hostileText() {
  const QString title = QString::fromUtf8("\"q\" \\ ' \xe2\x80\xa8 \xe2\x80\xa9 \n\r\t \xf0\x9f\x98\x80 <b>&amp;");
  const QString url = QString::fromUtf8("file:///a b/\"c\"\\d?e=f&g#h \xc3\xa9");
  FakePage page;
  FakeDialogs dialogs;
  dialogs.fields = {title, url};
  InsertHyperlink(page, dialogs);
  // Checked through args, not calls, so each argument's exact bytes are compared apart from the
  // '|' joining.
  QCOMPARE(page.args.last(), (QByteArrayList{title.toUtf8(), url.toUtf8()}));
  dialogs.fields = {url};
  InsertImage(page, dialogs);
  QCOMPARE(page.args.last(), QByteArrayList{url.toUtf8()});
  // What the page answers reaches the dialog unchanged too.
  FakePage answering;
  answering.answers.insert("getSelectedImage", url.toUtf8());
  // Cancel keeps the command from inserting, and clearing shown makes entry 0 this command's
  // dialog.
  dialogs.ok = false;
  dialogs.shown.clear();
  InsertImage(answering, dialogs);
  // value() gives empty lists and strings when no dialog was shown, so a missing dialog shows up
  // as a mismatch, not a crash.
  QCOMPARE(dialogs.shown.value(0).value(1), url);
}

// The command takes no dialogs; it makes one page call whose single argument is an inline fragment
// holding a U+00A0 character in UTF-8.
void TestDialogCommands::nonBreakingSpace() {
  FakePage page;
  InsertNonBreakingSpace(page);
  QCOMPARE(page.calls.size(), 1);
  QCOMPARE(page.args.first().first(),
           QByteArray("[\"inline\", [\"para\", { \"level\": 0 }, [\"plain\", \"\xc2\xa0\"]]]"));
}

// A host without dialogs shows none and changes nothing.
void TestDialogCommands::defaultDialogsCancel() {
  // The answers let each command get as far as its dialog: a metadata object for EditBibliography
  // and a citation selection for EditSelected.
  FakePage page;
  page.answers.insert("getMetadata", "{}");
  page.answers.insert("getSelectionType", "Citation");
  // The base class is used as it is, so its default Show functions answer for every dialog.
  EditingDialogs none;
  for (Command command : {Command(InsertHyperlink), Command(InsertImage), Command(InsertCitation),
                          Command(EditSelected), Command(EditBibliography)})
    command(page, none);
  // Only reads may reach the page: any insert or set call means a default dialog answered OK.
  for (const QByteArray& call : page.calls)
    QVERIFY2(call.startsWith("get"), call.constData());
}

// Page and dialogs are both fakes, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestDialogCommands)
#include "tst_dialogcommands.moc"
