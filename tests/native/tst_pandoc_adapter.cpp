// The Pandoc JSON API adapter, without Pandoc: tables of trees rewritten down (1.22 -> 1.17) and up
// (1.17 -> 1.22), string repair, and what is refused.
//
// Fixture notation for tables: rows are separated by "|", cells by blanks; a cell is its text, "-" for
// a cell without blocks, and in 1.22 tables "text:R,C" for a row span R and a column span C. Table
// bodies are separated by "/", and "I;B" is a body with intermediate head rows I and rows B.
#include <QtTest>

#include "convert/PandocJsonAdapter.h"

namespace {

// An empty Pandoc attribute: identifier, classes and key-value pairs.
const QByteArray kAttr = "[\"\",[],[]]";

// Single quotes stand for double quotes, so that fixtures read as JSON.
QByteArray Q(QByteArray text) { return text.replace('\'', '"'); }

// The text is inserted without escaping, so fixture words must not hold quotes or backslashes.
QByteArray Plain(const QByteArray& text) { return "{\"t\":\"Plain\",\"c\":[{\"t\":\"Str\",\"c\":\"" + text + "\"}]}"; }

// Empty text gives no parts, whereas QByteArray::split would give one empty part; this is how ""
// means zero rows or no head.
QList<QByteArray> Split(const QByteArray& text, char separator) {
  return text.isEmpty() ? QList<QByteArray>() : text.split(separator);
}

QByteArray Join(const QList<QByteArray>& parts) { return parts.join(','); }

// --- 1.22 ---

QByteArray Cell22(const QByteArray& notation) {
  // Both spans default to 1. "b:2,1" gives the text b, a row span of 2 and a column span of 1, and
  // the part after the colon must hold both numbers.
  QByteArray text = notation, rowSpan = "1", columnSpan = "1";
  if (const qsizetype colon = notation.indexOf(':'); colon >= 0) {
    text = notation.left(colon);
    const QList<QByteArray> spans = notation.mid(colon + 1).split(',');
    rowSpan = spans[0];
    columnSpan = spans[1];
  }
  // "-" gives an empty block list rather than an empty Plain.
  const QByteArray blocks = text == "-" ? QByteArray("[]") : "[" + Plain(text) + "]";
  // A 1.22 cell is attribute, alignment, row span, column span and blocks.
  return "[" + kAttr + ",{\"t\":\"AlignDefault\"}," + rowSpan + "," + columnSpan + "," + blocks + "]";
}

QByteArray Rows22(const QByteArray& rows) {
  QList<QByteArray> out;
  // Rows go through Split, so no text means no rows, but cells use plain split.
  for (const QByteArray& row : Split(rows, '|')) {
    QList<QByteArray> cells;
    for (const QByteArray& cell : row.split(' '))
      cells << Cell22(cell);
    out << "[" + kAttr + ",[" + Join(cells) + "]]";
  }
  return "[" + Join(out) + "]";
}

// Every column gets a default alignment and width, and the caption is a null short caption with no
// blocks.
QByteArray Table22(int columns, const QByteArray& head, const QByteArray& bodies, const QByteArray& foot) {
  QList<QByteArray> colSpecs;
  for (int i = 0; i < columns; ++i)
    colSpecs << "[{\"t\":\"AlignDefault\"},{\"t\":\"ColWidthDefault\"}]";
  QList<QByteArray> bodyList;
  for (const QByteArray& body : Split(bodies, '/')) {
    // A body without ";" has no intermediate head rows, and ";" alone is a body with no rows of
    // either kind, as tablesUp's "no rows" uses.
    const qsizetype semicolon = body.indexOf(';');
    const QByteArray intermediate = semicolon >= 0 ? body.left(semicolon) : QByteArray();
    const QByteArray rows = semicolon >= 0 ? body.mid(semicolon + 1) : body;
    // The 0 is the body's count of row-head columns.
    bodyList << "[" + kAttr + ",0," + Rows22(intermediate) + "," + Rows22(rows) + "]";
  }
  return "{\"t\":\"Table\",\"c\":[" + kAttr + ",[null,[]],[" + Join(colSpecs) + "],[" + kAttr + "," + Rows22(head) +
         "],[" + Join(bodyList) + "],[" + kAttr + "," + Rows22(foot) + "]]}";
}

// --- 1.17 ---

QByteArray Row17(const QByteArray& row) {
  QList<QByteArray> cells;
  for (const QByteArray& cell : Split(row, ' '))
    cells << (cell == "-" ? QByteArray("[]") : "[" + Plain(cell) + "]");
  return "[" + Join(cells) + "]";
}

// 1.17 table: caption inlines, alignments, widths, header row and rows. Every width is 0 here.
QByteArray Table17(int columns, const QByteArray& header, const QByteArray& rows) {
  QList<QByteArray> aligns, widths, rowList;
  for (int i = 0; i < columns; ++i) {
    aligns << "{\"t\":\"AlignDefault\"}";
    widths << "0";
  }
  for (const QByteArray& row : Split(rows, '|'))
    rowList << Row17(row);
  return "{\"t\":\"Table\",\"c\":[[],[" + Join(aligns) + "],[" + Join(widths) + "]," + Row17(header) + ",[" +
         Join(rowList) + "]]}";
}

QByteArray Doc(const QByteArray& version, const QByteArray& blocks) {
  // The version text is inserted as it stands, so malformedVersions can pass any JSON value.
  return "{\"pandoc-api-version\":" + version + ",\"meta\":{},\"blocks\":[" + blocks + "]}";
}
QByteArray Doc22(const QByteArray& blocks) { return Doc("[1,22,2,1]", blocks); }
QByteArray Doc17(const QByteArray& blocks) { return Doc("[1,17,3]", blocks); }
QByteArray Para(const QByteArray& inlines) { return "{\"t\":\"Para\",\"c\":[" + inlines + "]}"; }
QByteArray Str(const QByteArray& text) { return "{\"t\":\"Str\",\"c\":\"" + text + "\"}"; }

QByteArray Down(const QByteArray& json) {
  QByteArray out, error;
  // Failure is turned into text so that QCOMPARE shows the adapter's message in the difference.
  if (!PandocJsonAdapter::Down(json, out, error))
    return "failed: " + error;
  return out;
}

QByteArray Up(const QByteArray& json) {
  QByteArray out, error;
  if (!PandocJsonAdapter::Up(json, out, error))
    return "failed: " + error;
  return out;
}

}  // namespace

class TestPandocAdapter : public QObject {
  Q_OBJECT

 private slots:
  void tablesDown_data();
  void tablesDown();
  void elementsDown_data();
  void elementsDown();
  void tablesUp_data();
  void tablesUp();
  void elementsUp_data();
  void elementsUp();
  void walksMetadata();
  void documentMembers();
  void repairsStrings_data();
  void repairsStrings();
  void refuses_data();
  void refuses();
  void malformedVersions_data();
  void malformedVersions();
  void deepTrees();
};

void TestPandocAdapter::tablesDown_data() {
  QTest::addColumn<int>("columns");
  QTest::addColumn<QByteArray>("head");
  QTest::addColumn<QByteArray>("bodies");
  QTest::addColumn<QByteArray>("foot");
  QTest::addColumn<QByteArray>("header");  // the 1.17 header row
  QTest::addColumn<QByteArray>("rows");    // the 1.17 body rows

  // A one-row head becomes the header, and the body rows stay as they are.
  QTest::newRow("plain") << 2 << QByteArray("a b") << QByteArray("1 2|3 4") << QByteArray() << QByteArray("a b")
                         << QByteArray("1 2|3 4");
  // Without a head, the 1.17 header is a row of empty cells as wide as the table.
  QTest::newRow("no head") << 2 << QByteArray() << QByteArray("1 2") << QByteArray() << QByteArray("- -")
                           << QByteArray("1 2");
  // A covers columns 0 and 1, so an empty cell fills column 1. B spans two rows in column 2, so
  // the second row gets an empty cell there after c and d.
  QTest::newRow("column and row span") << 3 << QByteArray() << QByteArray("A:1,2 B:2,1|c d") << QByteArray()
                                       << QByteArray("- - -") << QByteArray("A - B|c d -");
  // b holds column 1 in the second row, so d goes to column 0 and e moves past b's column to
  // column 2.
  QTest::newRow("row span in the middle") << 3 << QByteArray() << QByteArray("a b:2,1 c|d e") << QByteArray()
                                          << QByteArray("- - -") << QByteArray("a b c|d - e");
  // A holds two rows and two columns, so the second row is "- - c", with c moved past both columns
  // A still occupies.
  QTest::newRow("block of spans") << 3 << QByteArray() << QByteArray("A:2,2 b|c|d e f") << QByteArray()
                                  << QByteArray("- - -") << QByteArray("A - b|- - c|d e f");
  QTest::newRow("ragged rows padded") << 3 << QByteArray("h") << QByteArray("1|2 3") << QByteArray()
                                      << QByteArray("h - -") << QByteArray("1 - -|2 3 -");
  // A row span in the head ends at the head's last row and never reaches the body row x y.
  QTest::newRow("row span stops at its group") << 2 << QByteArray("h:3,1 i") << QByteArray("x y") << QByteArray()
                                               << QByteArray("h i") << QByteArray("x y");
  // A column span of 5 is cut at the table's second and last column.
  QTest::newRow("column span stops at the last column") << 2 << QByteArray() << QByteArray("a:1,5|b c")
                                                        << QByteArray() << QByteArray("- -") << QByteArray("a -|b c");
  QTest::newRow("head rows, bodies, intermediate heads, foot")
      << 2 << QByteArray("h1 h2|h3 h4") << QByteArray("i1 i2;b1 b2/b3 b4") << QByteArray("f1 f2")
      << QByteArray("h1 h2") << QByteArray("h3 h4|i1 i2|b1 b2|b3 b4|f1 f2");
  // A row with more cells than columns widens the 1.17 table to 2 columns.
  QTest::newRow("more cells than columns widen the table") << 1 << QByteArray() << QByteArray("a b") << QByteArray()
                                                           << QByteArray("- -") << QByteArray("a b");
  QTest::newRow("no rows at all") << 2 << QByteArray() << QByteArray() << QByteArray() << QByteArray("- -")
                                  << QByteArray();
}

void TestPandocAdapter::tablesDown() {
  QFETCH(int, columns);
  QFETCH(QByteArray, head);
  QFETCH(QByteArray, bodies);
  QFETCH(QByteArray, foot);
  QFETCH(QByteArray, header);
  QFETCH(QByteArray, rows);
  // The width comes from the expected header, so the expected alignments and widths match a table
  // that was widened.
  const int width = int(Split(header, ' ').size());
  QCOMPARE(Down(Doc22(Table22(columns, head, bodies, foot))), Doc17(Table17(width, header, rows)));
}

void TestPandocAdapter::elementsDown_data() {
  QTest::addColumn<QByteArray>("blocks");    // 1.22
  QTest::addColumn<QByteArray>("expected");  // 1.17

  const QByteArray text = Para(Q("{'t':'Str','c':'a \\\"q\\\" \\u00e9\\n'},{'t':'Space'},{'t':'Math','c':[{'t':'InlineMath'},'x']}"));
  QTest::newRow("unchanged") << text << text;
  QTest::newRow("underline") << Para(Q("{'t':'Underline','c':[{'t':'Str','c':'u'}]}"))
                             << Para(Q("{'t':'Span','c':[['',['underline'],[]],[{'t':'Str','c':'u'}]]}"));
  // Underline is found inside a note inside a list item, so the rewrite walks every level.
  QTest::newRow("underline inside a note inside a list")
      << Q("{'t':'BulletList','c':[[{'t':'Plain','c':[{'t':'Note','c':[{'t':'Para','c':[{'t':'Underline','c':[]}]}]}]}]]}")
      << Q("{'t':'BulletList','c':[[{'t':'Plain','c':[{'t':'Note','c':[{'t':'Para','c':[{'t':'Span','c':[['',['underline'],[]],[]]}]}]}]}]]}");
  // Caption blocks become inlines joined by one Space, ColWidth 0.25 stays 0.25, ColWidthDefault
  // becomes 0, and the table's identifier t is dropped. An empty head and no bodies give a header
  // of two empty cells and no rows.
  QTest::newRow("alignments, widths and caption")
      << Q("{'t':'Table','c':[['t',[],[]],[null,[{'t':'Plain','c':[{'t':'Str','c':'a'}]},{'t':'Para','c':[{'t':'Str','c':'b'}]}]],"
           "[[{'t':'AlignLeft'},{'t':'ColWidth','c':0.25}],[{'t':'AlignRight'},{'t':'ColWidthDefault'}]],"
           "[['',[],[]],[]],[],[['',[],[]],[]]]}")
      << Q("{'t':'Table','c':[[{'t':'Str','c':'a'},{'t':'Space'},{'t':'Str','c':'b'}],[{'t':'AlignLeft'},{'t':'AlignRight'}],"
           "[0.25,0],[[],[]],[]]}");
  QTest::newRow("table in a cell")
      << Table22(1, "", "x", "").replace(Plain("x"), Table22(1, "h", "", ""))
      << Table17(1, "-", "x").replace(Plain("x"), Table17(1, "h", ""));
  QTest::newRow("citation, list attributes, quotes")
      << Q("{'t':'Para','c':[{'t':'Cite','c':[[{'citationId':'k','citationPrefix':[],'citationSuffix':[{'t':'Str','c':'p'}],"
           "'citationMode':{'t':'AuthorInText'},'citationNoteNum':1,'citationHash':0}],[{'t':'Str','c':'@k'}]]},"
           "{'t':'Quoted','c':[{'t':'SingleQuote'},[{'t':'Str','c':'q'}]]}]},"
           "{'t':'OrderedList','c':[[3,{'t':'LowerRoman'},{'t':'OneParen'}],[[{'t':'Plain','c':[]}]]]}")
      << Q("{'t':'Para','c':[{'t':'Cite','c':[[{'citationId':'k','citationPrefix':[],'citationSuffix':[{'t':'Str','c':'p'}],"
           "'citationMode':{'t':'AuthorInText'},'citationNoteNum':1,'citationHash':0}],[{'t':'Str','c':'@k'}]]},"
           "{'t':'Quoted','c':[{'t':'SingleQuote'},[{'t':'Str','c':'q'}]]}]},"
           "{'t':'OrderedList','c':[[3,{'t':'LowerRoman'},{'t':'OneParen'}],[[{'t':'Plain','c':[]}]]]}");
}

void TestPandocAdapter::elementsDown() {
  QFETCH(QByteArray, blocks);
  QFETCH(QByteArray, expected);
  QCOMPARE(Down(Doc22(blocks)), Doc17(expected));
}

void TestPandocAdapter::tablesUp_data() {
  QTest::addColumn<QByteArray>("table");     // 1.17
  QTest::addColumn<QByteArray>("expected");  // 1.22

  // A header whose cells are all empty gives no head row at all.
  QTest::newRow("empty header gives no head row") << Table17(2, "- -", "1 2|3 4") << Table22(2, "", "1 2|3 4", "");
  // A header with one filled cell is kept whole, empty cells included.
  QTest::newRow("header row") << Table17(2, "a -", "1 2") << Table22(2, "a -", "1 2", "");
  QTest::newRow("ragged rows padded") << Table17(3, "- - -", "1|2 3") << Table22(3, "", "1 - -|2 3 -", "");
  // A row wider than the alignment list widens the 1.22 table to 2 column specs.
  QTest::newRow("rows wider than the alignments") << Table17(1, "-", "1 2") << Table22(2, "", "1 2", "");
  // No rows still give one body, with no intermediate rows and no rows.
  QTest::newRow("no rows") << Table17(2, "a b", "") << Table22(2, "a b", ";", "");
  // Alignments given as bare names or as objects with an empty "c" are both read. Width 0.5
  // becomes ColWidth 0.5, and 0 becomes ColWidthDefault. The caption inlines go into one Plain.
  QTest::newRow("widths, alignments as names, caption")
      << Q("{'t':'Table','c':[[{'t':'Str','c':'c'}],['AlignLeft',{'t':'AlignRight','c':[]}],[0.5,0],[[],[]],[]]}")
      << Q("{'t':'Table','c':[['',[],[]],[null,[{'t':'Plain','c':[{'t':'Str','c':'c'}]}]],"
           "[[{'t':'AlignLeft'},{'t':'ColWidth','c':0.5}],[{'t':'AlignRight'},{'t':'ColWidthDefault'}]],"
           "[['',[],[]],[]],[[['',[],[]],0,[],[]]],[['',[],[]],[]]]}");
}

void TestPandocAdapter::tablesUp() {
  QFETCH(QByteArray, table);
  QFETCH(QByteArray, expected);
  QCOMPARE(Up(Doc17(table)), Doc("[1,22]", expected));
}

void TestPandocAdapter::elementsUp_data() {
  QTest::addColumn<QByteArray>("blocks");    // 1.17
  QTest::addColumn<QByteArray>("expected");  // 1.22

  // Only a span with an empty identifier, the single class underline and no key-value pairs
  // becomes Underline.
  QTest::newRow("underline span") << Para(Q("{'t':'Span','c':[['',['underline'],[]],[{'t':'Str','c':'u'}]]}"))
                                  << Para(Q("{'t':'Underline','c':[{'t':'Str','c':'u'}]}"));
  // An extra class, an identifier or another class name keeps the Span unchanged.
  const QByteArray otherSpans = Para(Q("{'t':'Span','c':[['',['underline','x'],[]],[]]},{'t':'Span','c':[['id',['underline'],[]],[]]},"
                                       "{'t':'Span','c':[['',['ul'],[]],[]]}"));
  QTest::newRow("other spans") << otherSpans << otherSpans;
  // Constructors written as bare strings or with an empty "c" become objects that hold only "t".
  QTest::newRow("constructors without content")
      << Para(Q("'Space',{'t':'SoftBreak','c':[]},{'t':'LineBreak'},{'t':'Math','c':['DisplayMath','x']},"
                "{'t':'Quoted','c':[{'t':'DoubleQuote','c':[]},[]]}")) +
             Q(",'HorizontalRule',{'t':'OrderedList','c':[[1,'Decimal','Period'],[]]}")
      << Para(Q("{'t':'Space'},{'t':'SoftBreak'},{'t':'LineBreak'},{'t':'Math','c':[{'t':'DisplayMath'},'x']},"
                "{'t':'Quoted','c':[{'t':'DoubleQuote'},[]]}")) +
             Q(",{'t':'HorizontalRule'},{'t':'OrderedList','c':[[1,{'t':'Decimal'},{'t':'Period'}],[]]}");
  QTest::newRow("citation fields completed")
      << Para(Q("{'t':'Cite','c':[[{'citationId':'k','citationPrefix':[],'citationSuffix':['Space'],'citationMode':'NormalCitation'},"
                "{'citationId':'j','citationPrefix':[],'citationSuffix':[],'citationMode':{'t':'SuppressAuthor'},'citationNoteNum':2,"
                "'citationHash':7}],[]]}"))
      << Para(Q("{'t':'Cite','c':[[{'citationId':'k','citationPrefix':[],'citationSuffix':[{'t':'Space'}],'citationMode':{'t':'NormalCitation'},"
                "'citationNoteNum':0,'citationHash':0},"
                "{'citationId':'j','citationPrefix':[],'citationSuffix':[],'citationMode':{'t':'SuppressAuthor'},'citationNoteNum':2,"
                "'citationHash':7}],[]]}"));
}

void TestPandocAdapter::elementsUp() {
  QFETCH(QByteArray, blocks);
  QFETCH(QByteArray, expected);
  QCOMPARE(Up(Doc17(blocks)), Doc("[1,22]", expected));
}

void TestPandocAdapter::walksMetadata() {
  const QByteArray meta =
      Q("{'m':{'t':'MetaMap','c':{'l':{'t':'MetaList','c':[{'t':'MetaInlines','c':[{'t':'Underline','c':[]}]},"
        "{'t':'MetaBlocks','c':[{'t':'Para','c':[{'t':'Underline','c':[]}]}]},"
        "{'t':'MetaBool','c':true},{'t':'MetaString','c':'s'}]}}}}");
  const QByteArray legacy =
      Q("{'m':{'t':'MetaMap','c':{'l':{'t':'MetaList','c':[{'t':'MetaInlines','c':[{'t':'Span','c':[['',['underline'],[]],[]]}]},"
        "{'t':'MetaBlocks','c':[{'t':'Para','c':[{'t':'Span','c':[['',['underline'],[]],[]]}]}]},"
        "{'t':'MetaBool','c':true},{'t':'MetaString','c':'s'}]}}}}");
  // Underline nested in MetaMap, MetaList, MetaInlines and MetaBlocks is rewritten in both
  // directions, while MetaBool and MetaString stay as they are. The version is rewritten where it
  // stands, with the members kept in their order.
  QCOMPARE(Down("{\"meta\":" + meta + ",\"blocks\":[],\"pandoc-api-version\":[1,22]}"),
           "{\"meta\":" + legacy + ",\"blocks\":[],\"pandoc-api-version\":[1,17,3]}");
  QCOMPARE(Up("{\"meta\":" + legacy + ",\"blocks\":[],\"pandoc-api-version\":[1,17,3]}"),
           "{\"meta\":" + meta + ",\"blocks\":[],\"pandoc-api-version\":[1,22]}");
}

void TestPandocAdapter::documentMembers() {
  // Missing members are added; unknown ones are kept; the version is rewritten in place.
  QCOMPARE(Up("{\"blocks\":[]}"), QByteArray("{\"blocks\":[],\"meta\":{},\"pandoc-api-version\":[1,22]}"));
  // Numbers keep their source text, so 2.50e3 is not normalised; only the whitespace goes. Missing
  // meta and version are appended in that order.
  QCOMPARE(Down("{\"blocks\":[],\"x\":[1, 2.50e3 ,null,true,false,{\"a\":\"b\"}]}"),
           QByteArray("{\"blocks\":[],\"x\":[1,2.50e3,null,true,false,{\"a\":\"b\"}],\"meta\":{},\"pandoc-api-version\":[1,17,3]}"));
  // Whitespace around and inside the document is dropped, and the output is compact.
  QCOMPARE(Down(" {\"pandoc-api-version\" : [1,22,0] , \"blocks\" : [ ] , \"meta\" : { } }\n"),
           QByteArray("{\"pandoc-api-version\":[1,17,3],\"blocks\":[],\"meta\":{}}"));
}

void TestPandocAdapter::repairsStrings_data() {
  QTest::addColumn<QByteArray>("source");    // the text between the quotes of a JSON string
  QTest::addColumn<QByteArray>("expected");  // what is written between the quotes

  // An escaped surrogate pair becomes the raw four-byte UTF-8 form of the character it encodes.
  QTest::newRow("escaped pair") << QByteArray("a\\ud83d\\ude00b") << QByteArray("a\xF0\x9F\x98\x80" "b");
  QTest::newRow("escaped pair, capitals") << QByteArray("\\uD835\\uDD38") << QByteArray("\xF0\x9D\x94\xB8");
  // An unpaired surrogate becomes the UTF-8 bytes of U+FFFD, the replacement character.
  QTest::newRow("lone high surrogate") << QByteArray("\\ud800x") << QByteArray("\xEF\xBF\xBDx");
  QTest::newRow("lone low surrogate") << QByteArray("\\udc00") << QByteArray("\xEF\xBF\xBD");
  QTest::newRow("high surrogate before a BMP escape") << QByteArray("\\ud800\\u00e9") << QByteArray("\xEF\xBF\xBD\\u00e9");
  QTest::newRow("other escapes kept") << QByteArray("\\u00e9\\n\\\"\\\\\\/\\t") << QByteArray("\\u00e9\\n\\\"\\\\\\/\\t");
  QTest::newRow("UTF-8 kept") << QByteArray("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80") << QByteArray("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // Each byte that cannot start UTF-8 becomes U+FFFD.
  QTest::newRow("invalid byte") << QByteArray("a\xFF" "b") << QByteArray("a\xEF\xBF\xBD" "b");
  // A cut-off sequence becomes one U+FFFD, and the ASCII byte after it is kept.
  QTest::newRow("truncated sequence") << QByteArray("\xE2\x82" "x") << QByteArray("\xEF\xBF\xBDx");
  // A surrogate encoded directly in UTF-8 is invalid, and each of its three bytes is replaced on
  // its own.
  QTest::newRow("CESU-8 surrogate") << QByteArray("\xED\xA0\x80") << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

void TestPandocAdapter::repairsStrings() {
  QFETCH(QByteArray, source);
  QFETCH(QByteArray, expected);
  // In text, in a member name and in an unknown member alike.
  const QByteArray in = "{\"blocks\":[" + Para(Str(source)) + "],\"" + source + "\":\"" + source + "\"}";
  const QByteArray out = "{\"blocks\":[" + Para(Str(expected)) + "],\"" + expected + "\":\"" + expected +
                         "\",\"meta\":{},\"pandoc-api-version\":[1,17,3]}";
  QCOMPARE(Down(in), out);
}

void TestPandocAdapter::refuses_data() {
  QTest::addColumn<bool>("up");
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<QByteArray>("error");  // a part of the message

  QTest::newRow("empty") << false << QByteArray() << QByteArray("not valid JSON");
  QTest::newRow("unterminated") << false << QByteArray("{\"blocks\":[") << QByteArray("not valid JSON");
  QTest::newRow("text after the value") << false << QByteArray("{\"blocks\":[]} x") << QByteArray("not valid JSON");
  QTest::newRow("bad escape") << false << QByteArray("{\"blocks\":[],\"a\":\"\\x\"}") << QByteArray("not valid JSON");
  QTest::newRow("short \\u escape") << false << QByteArray("{\"blocks\":[],\"a\":\"\\u12\"}") << QByteArray("not valid JSON");
  QTest::newRow("control character") << false << QByteArray("{\"blocks\":[],\"a\":\"\n\"}") << QByteArray("not valid JSON");
  QTest::newRow("bad number") << false << QByteArray("{\"blocks\":[],\"a\":01}") << QByteArray("not valid JSON");
  // An array at the top level is refused as not an object.
  QTest::newRow("array document") << false << QByteArray("[{\"unMeta\":{}},[]]") << QByteArray("not an object");
  QTest::newRow("no blocks") << false << QByteArray("{\"meta\":{}}") << QByteArray("\"blocks\"");
  QTest::newRow("element a number") << false << QByteArray("{\"blocks\":[3]}") << QByteArray("element");
  QTest::newRow("element without name") << false << QByteArray("{\"blocks\":[{\"c\":[]}]}") << QByteArray("no name");
  // Five empty lists fit neither table shape for the rewrite down.
  QTest::newRow("malformed table") << false << QByteArray("{\"blocks\":[{\"t\":\"Table\",\"c\":[[],[],[],[],[]]}]}")
                                   << QByteArray("Table");
  // Down only takes 1.22, so 1.23 and 1.17 are both refused.
  QTest::newRow("down, API 1.23") << false << Doc("[1,23,1]", "") << QByteArray("1.23.1 is not supported");
  QTest::newRow("down, API 1.17") << false << Doc17("") << QByteArray("1.17.3 is not supported");
  // Up only takes 1.17.
  QTest::newRow("up, API 1.22") << true << Doc22("") << QByteArray("1.22.2.1 is not supported");
  // A 1.17 version over a 1.22-shaped table is refused by the table rewrite.
  QTest::newRow("up, 1.22 table") << true << Doc17(Table22(1, "", "x", "")) << QByteArray("Table");
}

void TestPandocAdapter::refuses() {
  QFETCH(bool, up);
  QFETCH(QByteArray, json);
  QFETCH(QByteArray, error);
  // Seeded so that the check at the end shows that a refusal leaves the output untouched.
  QByteArray out = "unchanged", message;
  QVERIFY(!(up ? PandocJsonAdapter::Up(json, out, message) : PandocJsonAdapter::Down(json, out, message)));
  QVERIFY2(message.contains(error), message.constData());
  QCOMPARE(out, QByteArray("unchanged"));
}

void TestPandocAdapter::malformedVersions_data() {
  QTest::addColumn<QByteArray>("version");
  QTest::addColumn<QByteArray>("found");  // how the message names it

  // The message names number parts as written and joins them with ".". Any part that is not a
  // number is "?", and so is a whole value that is not a list or a list that is empty. A long part
  // is cut to 38 characters followed by "...".
  const QByteArray longNumber(200, '7');
  QTest::newRow("a list in the list") << QByteArray("[1,[17]]") << QByteArray("1.?");
  QTest::newRow("a list first") << QByteArray("[[1],22]") << QByteArray("?.22");
  QTest::newRow("an object") << QByteArray("{\"a\":1}") << QByteArray("?");
  QTest::newRow("an object in the list") << QByteArray("[1,{\"t\":22}]") << QByteArray("1.?");
  QTest::newRow("a string") << QByteArray("\"1.22\"") << QByteArray("?");
  QTest::newRow("strings in the list") << QByteArray("[\"1\",\"22\"]") << QByteArray("?.?");
  QTest::newRow("a number") << QByteArray("122") << QByteArray("?");
  QTest::newRow("null") << QByteArray("null") << QByteArray("?");
  QTest::newRow("booleans") << QByteArray("[true,false]") << QByteArray("?.?");
  QTest::newRow("empty list") << QByteArray("[]") << QByteArray("?");
  QTest::newRow("one part") << QByteArray("[1]") << QByteArray("1");
  QTest::newRow("fractions") << QByteArray("[1.0,22.0]") << QByteArray("1.0.22.0");
  QTest::newRow("negative") << QByteArray("[-1,-22]") << QByteArray("-1.-22");
  QTest::newRow("a long number") << "[1," + longNumber + "]" << "1." + longNumber.left(38) + "...";
}

void TestPandocAdapter::malformedVersions() {
  QFETCH(QByteArray, version);
  QFETCH(QByteArray, found);
  // Both directions must give the same message apart from the version they expect.
  for (const bool up : {false, true}) {
    const QByteArray json = Doc(version, Para(Str("x")));
    QByteArray out = "unchanged", message;
    QVERIFY(!(up ? PandocJsonAdapter::Up(json, out, message) : PandocJsonAdapter::Down(json, out, message)));
    QCOMPARE(message, "Pandoc JSON of API " + found + " is not supported (" + (up ? "1.17" : "1.22") + " expected)");
    QCOMPARE(out, QByteArray("unchanged"));
  }
  // The version's place among the members does not matter.
  QByteArray out, message;
  // Here the version comes after the blocks instead of first, and it is refused all the same.
  QVERIFY(!PandocJsonAdapter::Down("{\"blocks\":[],\"pandoc-api-version\":" + version + "}", out, message));
  QVERIFY2(message.contains("is not supported"), message.constData());
}

void TestPandocAdapter::deepTrees() {
  // Nested block quotes: two levels of JSON each.
  auto quotes = [](int depth) {
    // Each quote adds an object and its "c" array, so depth 4000 means 8000 nested JSON levels
    // below the document.
    QByteArray json = "{\"blocks\":[";
    for (int i = 0; i < depth; ++i)
      json += "{\"t\":\"BlockQuote\",\"c\":[";
    for (int i = 0; i < depth; ++i)
      json += "]}";
    return json + "]}";
  };
  QByteArray out, error;
  // 4000 quotes must pass and 6000 must be refused below, so the nesting limit lies between the
  // two.
  QVERIFY2(PandocJsonAdapter::Down(quotes(4000), out, error), error.constData());
  QCOMPARE(out.count("BlockQuote"), 4000);
  // The same buffer is passed as input and output, and the call must still succeed.
  QVERIFY(PandocJsonAdapter::Up(out, out, error));
  QVERIFY(!PandocJsonAdapter::Down(quotes(6000), out, error));
  QVERIFY2(error.contains("nested too deeply"), error.constData());
  // A member of 100000 open brackets must be refused.
  QVERIFY(!PandocJsonAdapter::Up("{\"blocks\":[]," + QByteArray(100000, '[') + "}", out, error));
}

QTEST_GUILESS_MAIN(TestPandocAdapter)

#include "tst_pandoc_adapter.moc"
