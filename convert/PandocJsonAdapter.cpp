/*
 * Rewrites a Pandoc JSON document from API 1.22 down to API 1.17 (Down) or from 1.17 up to 1.22
 * (Up), and returns the rewritten text or an error message. Rewrite parses the text into a
 * JsonTree::Tree and has a Rewriter walk it from the root through metadata, blocks, inlines and
 * citations, appending the output to one string as it goes. Elements whose content is the same in
 * both APIs are copied as they are. Tables, underlines, citations and the version number are
 * rebuilt. Any malformed part throws a Failure out of the walk, and Rewrite turns that, a parse
 * error or running out of memory into a false result.
 */
#include "convert/PandocJsonAdapter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "convert/JsonTree.h"

namespace PandocJsonAdapter {
namespace {

using std::string_view;

// Thrown inside the adapter for text that is not JSON or a tree that is not Pandoc JSON; caught at the
// entry points.
struct Failure {
  // The text handed to the caller as `error` when the rewrite stops.
  std::string message;
};

// Throws instead of returning, so the walk stops at the first fault. Rewrite drops the partly
// written output, because it assigns `out` only after Document returns.
[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

using JsonTree::Kind;
using JsonTree::Node;
using JsonTree::Tree;

// ---------------------------------------------------------------------------------------------------
// The rewrite. Both directions walk the tree with the types of the Pandoc AST, writing the output as
// they go; they differ only in tables, underlines and the version.

enum class Direction { Down, Up };

// An attribute with an empty id, no classes and no key-value pairs. TableUp writes it wherever the
// 1.22 table layout needs an attribute that 1.17 has no place for.
constexpr string_view kEmptyAttr = "[\"\",[],[]]";

// How much of a version that is not supported its error message quotes.
constexpr std::size_t kMaxVersionText = 40;

// Walks one parsed tree once, appending to the caller's string. It keeps no state between elements
// besides that output.
class Rewriter {
 public:
  // `up_` is true for Direction::Up: the input is then 1.17 and the output 1.22.
  Rewriter(const Tree& tree, Direction direction, std::string& out) : t_(tree), up_(direction == Direction::Up), out_(out) {}

  // Checks that the root is an object with a "blocks" array. It checks the version only when the
  // document has one, then writes the root's members in their own order.
  void Document() {
    const Node& root = t_.Root();
    if (root.kind != Kind::Object)
      Fail("not Pandoc JSON: the document is not an object");
    const Node* blocks = t_.Find(root, "blocks");
    if (!blocks || blocks->kind != Kind::Array)
      Fail("not Pandoc JSON: no \"blocks\" array");
    // The check comes before anything is written, so an unsupported version fails with nothing
    // appended to `out_`.
    if (const Node* version = t_.Find(root, "pandoc-api-version"))
      CheckVersion(*version);

    out_ += '{';
    bool hasMeta = false, hasVersion = false;
    for (std::uint32_t i = 0; i < root.size; ++i) {
      const Node& key = t_.Key(root, i);
      const Node& value = t_.Value(root, i);
      // A comma goes before every member but the first, and the first always exists because
      // "blocks" was found.
      if (i > 0)
        out_ += ',';
      String(key);
      out_ += ':';
      const string_view name = key.Text();
      if (name == "blocks") {
        Blocks(value);
      } else if (name == "meta") {
        hasMeta = true;
        Meta(value);
      } else if (name == "pandoc-api-version") {
        hasVersion = true;
        // Whatever version the input named, the output names the version of the other API.
        out_ += NewVersion();
      } else {
        // Root members the adapter does not know are written back unchanged.
        Copy(value);
      }
    }
    // The leading comma is safe here because at least "blocks" has been written before it.
    if (!hasMeta)
      out_ += ",\"meta\":{}";
    if (!hasVersion) {
      out_ += ",\"pandoc-api-version\":";
      out_ += NewVersion();
    }
    out_ += '}';
  }

 private:
  // Up writes 1.22 and Down writes 1.17.3: the version the output speaks.
  string_view NewVersion() const { return up_ ? "[1,22]" : "[1,17,3]"; }

  // Accepts [1, <expected>, ...] with numbers only. Anything else, whatever its shape, is answered
  // with the "not supported" error naming what was found: its numbers joined by ".", "?" for each
  // part that is not a number, "?" alone for a version that is not a list.
  void CheckVersion(const Node& version) {
    // The expected minor number is the input's: Up reads 1.17, Down reads 1.22.
    const string_view expected = up_ ? "17" : "22";
    // A single-part version such as [1] is rejected even when its part is right.
    bool ok = version.kind == Kind::Array && version.size >= 2;
    std::string found;
    for (std::uint32_t i = 0; version.kind == Kind::Array && i < version.size; ++i) {
      const Node& part = t_.Child(version, i);
      // Parts are compared as the number's text, so [1,22,1] passes for Down, while [1,23] fails
      // as "1.23" and a part written "1.0" fails too.
      ok = ok && part.kind == Kind::Number && (i > 0 || part.Text() == "1") && (i != 1 || part.Text() == expected);
      // Once the quoted text reaches the cap, no more parts are added. Each part is cut to the
      // cap, so `found` can pass the cap by at most one part and its dot.
      if (found.size() < kMaxVersionText) {
        found += i ? "." : "";
        found += part.kind == Kind::Number ? part.Text().substr(0, kMaxVersionText) : "?";
      }
    }
    if (ok)
      return;
    // `found` is empty only for a version that is not a list or is an empty list.
    if (found.empty())
      found = "?";
    else if (found.size() > kMaxVersionText)
      found = found.substr(0, kMaxVersionText) + "...";
    // For example, Down given [1,23] fails with "Pandoc JSON of API 1.23 is not supported (1.22
    // expected)".
    Fail("Pandoc JSON of API " + found + " is not supported (1." + std::string(expected) + " expected)");
  }

  // --- generic values ---

  void String(const Node& node) { JsonTree::AppendString(out_, node); }

  // Writes a value back as JSON. Numbers keep their original text, so no value is reformatted, and
  // strings go through JsonTree::AppendString.
  void Copy(const Node& node) {
    switch (node.kind) {
      case Kind::Null:
        out_ += "null";
        break;
      case Kind::False:
        out_ += "false";
        break;
      case Kind::True:
        out_ += "true";
        break;
      case Kind::Number:
        // The number's own characters, `size` bytes from `text`.
        out_.append(node.text, node.size);
        break;
      case Kind::String:
        String(node);
        break;
      case Kind::Array:
        Array(node, [this](const Node& element) { Copy(element); });
        break;
      case Kind::Object:
        out_ += '{';
        for (std::uint32_t i = 0; i < node.size; ++i) {
          if (i > 0)
            out_ += ',';
          String(t_.Key(node, i));
          out_ += ':';
          Copy(t_.Value(node, i));
        }
        out_ += '}';
        break;
    }
  }

  // A `size` of 0 accepts an array of any length, and any other size must match exactly. So this
  // check cannot demand an empty array.
  const Node& ExpectArray(const Node& node, std::uint32_t size, const char* what) {
    if (node.kind != Kind::Array || (size != 0 && node.size != size))
      Fail(std::string("not Pandoc JSON: malformed ") + what);
    return node;
  }

  // Writes each element through the callback, comma-separated. A value that is not an array fails
  // as a "malformed list".
  template <typename F>
  void Array(const Node& node, F&& element) {
    ExpectArray(node, 0, "list");
    out_ += '[';
    for (std::uint32_t i = 0; i < node.size; ++i) {
      if (i > 0)
        out_ += ',';
      element(t_.Child(node, i));
    }
    out_ += ']';
  }

  // --- elements: {"t": name, "c": content} ---

  struct Element {
    // Points at the "t" member's value, or at the bare string itself.
    const Node* tag = nullptr;
    // Null when the object has no "c" member, as for elements that take no arguments.
    const Node* content = nullptr;
    const Node* object = nullptr;  // null for an element given as a bare string
    // Read never returns an Element without a tag. A default-constructed Element does have a null
    // tag, which is why width.tag is tested before Name is called in TableDown.
    string_view Name() const { return tag->Text(); }
  };

  // Accepts {"t": name, "c": content, ...} or a bare string as the name alone. When "t" or "c"
  // appears twice, the later member wins.
  Element Read(const Node& node) {
    Element e;
    if (node.kind == Kind::String) {
      e.tag = &node;
      return e;
    }
    if (node.kind != Kind::Object)
      Fail("not Pandoc JSON: an element is neither an object nor a name");
    e.object = &node;
    for (std::uint32_t i = 0; i < node.size; ++i) {
      const string_view key = t_.Key(node, i).Text();
      if (key == "t")
        e.tag = &t_.Value(node, i);
      else if (key == "c")
        e.content = &t_.Value(node, i);
    }
    // A missing "t", or one that is not a string, fails here, so every later Name() call has a
    // string to read.
    if (!e.tag || e.tag->kind != Kind::String)
      Fail("not Pandoc JSON: an element has no name");
    return e;
  }

  // Fails with the element's name for an element that needs arguments but has none.
  const Node& Content(const Element& e) {
    if (!e.content)
      Fail("not Pandoc JSON: \"" + std::string(e.Name()) + "\" has no content");
    return *e.content;
  }

  // Writes {"t": name, "c": <write()>, <other members>}.
  template <typename F>
  void Write(const Element& e, string_view name, F&& write) {
    // Writes `name`, which is not always the input's tag: the underline rewrite passes "Span" or
    // "Underline".
    out_ += "{\"t\":\"";
    out_ += name;
    out_ += "\",\"c\":";
    write();
    // Members other than "t" and "c" follow the content, so nothing the element carried is lost.
    Rest(e);
    out_ += '}';
  }

  // Members other than "t" and "c", copied.
  void Rest(const Element& e) {
    // A bare-string element has no other members.
    if (!e.object)
      return;
    for (std::uint32_t i = 0; i < e.object->size; ++i) {
      const Node& key = t_.Key(*e.object, i);
      // Skips every "t" and every "c", including duplicates that Read overrode.
      if (key.Text() == "t" || key.Text() == "c")
        continue;
      out_ += ',';
      String(key);
      out_ += ':';
      Copy(t_.Value(*e.object, i));
    }
  }

  // Writes only the name and drops any content or other members. This is used for constructors
  // without arguments, such as alignments, list styles and math or quote types; a bare string
  // comes out in object form.
  void Nullary(const Node& node) {
    const Element e = Read(node);
    out_ += "{\"t\":";
    String(*e.tag);
    out_ += '}';
  }

  // Copies the tag, any content and the other members unchanged. A bare-string element comes out
  // as {"t": name}.
  void Unknown(const Element& e) {
    out_ += "{\"t\":";
    String(*e.tag);
    if (e.content) {
      out_ += ",\"c\":";
      Copy(*e.content);
    }
    Rest(e);
    out_ += '}';
  }

  // --- metadata ---

  void Meta(const Node& node) {
    // Each member's value goes through MetaValue, which rewrites the inlines and blocks inside it.
    if (node.kind != Kind::Object)
      Fail("not Pandoc JSON: \"meta\" is not an object");
    out_ += '{';
    for (std::uint32_t i = 0; i < node.size; ++i) {
      if (i > 0)
        out_ += ',';
      String(t_.Key(node, i));
      out_ += ':';
      MetaValue(t_.Value(node, i));
    }
    out_ += '}';
  }

  // MetaMap and MetaList recurse, and MetaInlines and MetaBlocks hold content that may need
  // rewriting. All other values, such as MetaString and MetaBool, are copied by Unknown.
  void MetaValue(const Node& node) {
    const Element e = Read(node);
    const string_view name = e.Name();
    if (name == "MetaMap")
      Write(e, name, [&] { Meta(Content(e)); });
    else if (name == "MetaList")
      Write(e, name, [&] { Array(Content(e), [this](const Node& v) { MetaValue(v); }); });
    else if (name == "MetaInlines")
      Write(e, name, [&] { Inlines(Content(e)); });
    else if (name == "MetaBlocks")
      Write(e, name, [&] { Blocks(Content(e)); });
    else
      Unknown(e);
  }

  // --- blocks ---

  void Blocks(const Node& node) {
    Array(node, [this](const Node& block) { Block(block); });
  }

  // A list of block lists, as the items of a bullet or ordered list or the definitions of one
  // term.
  void BlockLists(const Node& node) {
    Array(node, [this](const Node& blocks) { Blocks(blocks); });
  }

  void Block(const Node& node) {
    const Element e = Read(node);
    const string_view name = e.Name();
    if (name == "Para" || name == "Plain") {
      Write(e, name, [&] { Inlines(Content(e)); });
    } else if (name == "Header") {
      Write(e, name, [&] {
        // [level, attr, inlines]: only the inlines can hold elements that change, so the first two
        // are copied.
        const Node& c = ExpectArray(Content(e), 3, "Header");
        out_ += '[';
        Copy(t_.Child(c, 0));
        out_ += ',';
        Copy(t_.Child(c, 1));
        out_ += ',';
        Inlines(t_.Child(c, 2));
        out_ += ']';
      });
    } else if (name == "BulletList" || name == "BlockQuote") {
      // BlockQuote holds a list of blocks, while BulletList holds a list of items, each itself a
      // list of blocks.
      Write(e, name, [&] {
        if (name == "BlockQuote")
          Blocks(Content(e));
        else
          BlockLists(Content(e));
      });
    } else if (name == "OrderedList") {
      Write(e, name, [&] {
        // [[start, style, delimiter], items]: the style and the delimiter are constructors without
        // arguments.
        const Node& c = ExpectArray(Content(e), 2, "OrderedList");
        const Node& attributes = ExpectArray(t_.Child(c, 0), 3, "list attributes");
        out_ += "[[";
        Copy(t_.Child(attributes, 0));
        out_ += ',';
        Nullary(t_.Child(attributes, 1));
        out_ += ',';
        Nullary(t_.Child(attributes, 2));
        out_ += "],";
        BlockLists(t_.Child(c, 1));
        out_ += ']';
      });
    } else if (name == "DefinitionList") {
      Write(e, name, [&] {
        Array(Content(e), [this](const Node& item) {
          // Each item is [term inlines, definitions], where each definition is a list of blocks.
          const Node& pair = ExpectArray(item, 2, "definition");
          out_ += '[';
          Inlines(t_.Child(pair, 0));
          out_ += ',';
          BlockLists(t_.Child(pair, 1));
          out_ += ']';
        });
      });
    } else if (name == "Div") {
      Write(e, name, [&] {
        // [attr, blocks].
        const Node& c = ExpectArray(Content(e), 2, "Div");
        out_ += '[';
        Copy(t_.Child(c, 0));
        out_ += ',';
        Blocks(t_.Child(c, 1));
        out_ += ']';
      });
    } else if (name == "LineBlock") {
      // Each line of a LineBlock is a list of inlines.
      Write(e, name, [&] { Array(Content(e), [this](const Node& line) { Inlines(line); }); });
    } else if (name == "Table") {
      // The two APIs lay out tables differently, so each direction has its own rewrite.
      if (up_)
        Write(e, name, [&] { TableUp(Content(e)); });
      else
        Write(e, name, [&] { TableDown(Content(e)); });
    } else if (name == "HorizontalRule" || name == "Null") {
      // Passes the node rather than `e`, and Nullary reads it again.
      Nullary(node);
    } else {
      Unknown(e);  // CodeBlock, RawBlock and constructors of other APIs
    }
  }

  // --- inlines ---

  void Inlines(const Node& node) {
    Array(node, [this](const Node& inline_) { Inline(inline_); });
  }

  // [first, inlines] with `first` copied, or written by `first` when given.
  template <typename F>
  void PairWithInlines(const Element& e, F&& first) {
    // The content must have exactly two entries. The inlines are always the second.
    const Node& c = ExpectArray(Content(e), 2, "element");
    out_ += '[';
    first(t_.Child(c, 0));
    out_ += ',';
    Inlines(t_.Child(c, 1));
    out_ += ']';
  }

  // The styles whose content is a plain list of inlines.
  static bool IsStyle(string_view name) {
    return name == "Emph" || name == "Strong" || name == "Strikeout" || name == "Superscript" ||
           name == "Subscript" || name == "SmallCaps";
  }

  // True only for exactly ["",["underline"],[]]. A Span with an id, another class or any key-value
  // pair stays a Span.
  bool IsUnderlineAttr(const Node& attr) const {
    if (attr.kind != Kind::Array || attr.size != 3)
      return false;
    const Node& id = t_.Child(attr, 0);
    const Node& classes = t_.Child(attr, 1);
    const Node& pairs = t_.Child(attr, 2);
    return id.kind == Kind::String && id.size == 0 && classes.kind == Kind::Array && classes.size == 1 &&
           t_.Child(classes, 0).kind == Kind::String && t_.Child(classes, 0).Text() == "underline" &&
           pairs.kind == Kind::Array && pairs.size == 0;
  }

  void Inline(const Node& node) {
    const Element e = Read(node);
    const string_view name = e.Name();
    // These carry text only, with no inlines or blocks inside, so they are copied unchanged.
    if (name == "Str" || name == "Code" || name == "RawInline") {
      Unknown(e);
    } else if (name == "Space" || name == "SoftBreak" || name == "LineBreak") {
      Nullary(node);
    } else if (IsStyle(name)) {
      Write(e, name, [&] { Inlines(Content(e)); });
    } else if (name == "Span") {
      // The Span's shape is checked before the direction is considered, so a malformed Span fails
      // both ways.
      const Node& c = ExpectArray(Content(e), 2, "Span");
      // Going up, a Span that carries only the "underline" class becomes an Underline. This undoes
      // what Down does at the Underline branch below.
      if (up_ && IsUnderlineAttr(t_.Child(c, 0)))
        Write(e, "Underline", [&] { Inlines(t_.Child(c, 1)); });
      else
        Write(e, name, [&] { PairWithInlines(e, [this](const Node& attr) { Copy(attr); }); });
    } else if (name == "Underline") {
      if (up_) {
        Write(e, name, [&] { Inlines(Content(e)); });
      } else {
        // Going down, an Underline becomes a Span whose attribute is exactly the one
        // IsUnderlineAttr recognises, so a round trip gives the Underline back.
        Write(e, "Span", [&] {
          out_ += "[[\"\",[\"underline\"],[]],";
          Inlines(Content(e));
          out_ += ']';
        });
      }
    } else if (name == "Link" || name == "Image") {
      Write(e, name, [&] {
        // [attr, inlines, target]: the attribute and the [url, title] target are copied.
        const Node& c = ExpectArray(Content(e), 3, name == "Link" ? "Link" : "Image");
        out_ += '[';
        Copy(t_.Child(c, 0));
        out_ += ',';
        Inlines(t_.Child(c, 1));
        out_ += ',';
        Copy(t_.Child(c, 2));
        out_ += ']';
      });
    } else if (name == "Quoted") {
      // [quote type, inlines].
      Write(e, name, [&] { PairWithInlines(e, [this](const Node& type) { Nullary(type); }); });
    } else if (name == "Math") {
      Write(e, name, [&] {
        // [math type, text].
        const Node& c = ExpectArray(Content(e), 2, "Math");
        out_ += '[';
        Nullary(t_.Child(c, 0));
        out_ += ',';
        Copy(t_.Child(c, 1));
        out_ += ']';
      });
    } else if (name == "Cite") {
      Write(e, name, [&] {
        // [citations, inlines]: each citation is rewritten by Citation.
        PairWithInlines(e, [this](const Node& citations) {
          Array(citations, [this](const Node& citation) { Citation(citation); });
        });
      });
    } else if (name == "Note") {
      Write(e, name, [&] { Blocks(Content(e)); });
    } else {
      Unknown(e);
    }
  }

  // Rewrites the prefix and suffix as inlines and the mode as a constructor without arguments, and
  // copies every other member. Going up, it also supplies citationNoteNum and citationHash when
  // they are missing.
  void Citation(const Node& node) {
    if (node.kind != Kind::Object)
      Fail("not Pandoc JSON: a citation is not an object");
    out_ += '{';
    bool hasNoteNum = false, hasHash = false;
    for (std::uint32_t i = 0; i < node.size; ++i) {
      const Node& key = t_.Key(node, i);
      const Node& value = t_.Value(node, i);
      const string_view name = key.Text();
      if (i > 0)
        out_ += ',';
      String(key);
      out_ += ':';
      if (name == "citationPrefix" || name == "citationSuffix") {
        Inlines(value);
      } else if (name == "citationMode") {
        Nullary(value);
      } else {
        hasNoteNum = hasNoteNum || name == "citationNoteNum";
        hasHash = hasHash || name == "citationHash";
        Copy(value);
      }
    }
    // `empty` tracks whether anything has been written inside the braces yet, so the first added
    // member gets no comma.
    bool empty = node.size == 0;
    for (const auto& [present, member] : {std::pair{hasNoteNum, "\"citationNoteNum\":0"},
                                          std::pair{hasHash, "\"citationHash\":0"}}) {
      // Down adds nothing. Up adds only what is missing: a citation that lacks citationHash gains
      // ,"citationHash":0 at its end.
      if (!up_ || present)
        continue;
      if (!empty)
        out_ += ',';
      out_ += member;
      empty = false;
    }
    out_ += '}';
  }

  // --- tables ---

  // 1.22: [attr, [short caption, caption blocks], [[alignment, width]...], head, [body...], foot]
  // head = [attr, [row...]]; body = [attr, row head columns, [row...], [row...]]; foot = [attr, [row...]]
  // row = [attr, [cell...]]; cell = [attr, alignment, row span, column span, [block...]]
  void TableDown(const Node& c) {
    // Flattens the 1.22 table into one grid of cells, one per column. Attributes, the short
    // caption, row-head columns and cell alignments are dropped.
    ExpectArray(c, 6, "Table");
    const Node& caption = ExpectArray(t_.Child(c, 1), 2, "table caption");
    const Node& colSpecs = ExpectArray(t_.Child(c, 2), 0, "column alignments and widths");
    const Node& head = ExpectArray(t_.Child(c, 3), 2, "table head");
    const Node& bodies = ExpectArray(t_.Child(c, 4), 0, "table bodies");
    const Node& foot = ExpectArray(t_.Child(c, 5), 2, "table foot");

    // Row groups, each laid out on its own: a span never reaches out of its group.
    std::vector<const Node*> groups;
    // Grid rows follow this order: head rows, then each body's head rows and body rows, then foot
    // rows.
    groups.push_back(&t_.Child(head, 1));
    for (std::uint32_t i = 0; i < bodies.size; ++i) {
      // A body must have four entries. Only its two row lists are read.
      const Node& body = ExpectArray(t_.Child(bodies, i), 4, "table body");
      groups.push_back(&t_.Child(body, 2));
      groups.push_back(&t_.Child(body, 3));
    }
    groups.push_back(&t_.Child(foot, 1));

    // Starts from the number of column specs, so spans are bounded by it. Rows that reach further
    // widen the table afterwards.
    std::size_t columns = colSpecs.size;
    // Rows of the grid may differ in length. GridRow pads each one to `columns`.
    std::vector<std::vector<const Node*>> grid;  // each cell's blocks; null for an empty cell
    // Each group is laid out with its own coverage, so a row span ends at the edge of its group.
    for (const Node* group : groups)
      LayOut(ExpectArray(*group, 0, "table rows"), columns, grid);
    for (const auto& row : grid)
      columns = std::max(columns, row.size());

    // Only the first head row becomes the 1.17 header. Any further head rows are written as
    // ordinary rows after it.
    const bool hasHeader = t_.Child(head, 1).size > 0;
    out_ += '[';
    // Child 1 holds the caption's blocks. The short caption, child 0, is not used.
    CaptionInlines(t_.Child(caption, 1));
    out_ += ",[";
    // Writes one alignment per column. Columns beyond the specs get AlignDefault.
    for (std::size_t i = 0; i < columns; ++i) {
      if (i > 0)
        out_ += ',';
      // Each spec must be [alignment, width]. The check here also covers the width loop below,
      // which reads the same specs.
      if (i < colSpecs.size)
        Nullary(t_.Child(ExpectArray(t_.Child(colSpecs, std::uint32_t(i)), 2, "column alignment and width"), 0));
      else
        out_ += "{\"t\":\"AlignDefault\"}";
    }
    out_ += "],[";
    for (std::size_t i = 0; i < columns; ++i) {
      if (i > 0)
        out_ += ',';
      // A ColWidth with a number keeps that number. ColWidthDefault, any other shape, and columns
      // beyond the specs give 0.
      const Element width = i < colSpecs.size ? Read(t_.Child(t_.Child(colSpecs, std::uint32_t(i)), 1)) : Element();
      if (width.tag && width.Name() == "ColWidth" && width.content && width.content->kind == Kind::Number)
        Copy(*width.content);
      else
        out_ += '0';
    }
    out_ += "],";
    // With no head rows, GridRow writes `columns` empty header cells from this empty row.
    static const std::vector<const Node*> kNoRow;
    GridRow(hasHeader ? grid.front() : kNoRow, columns);
    out_ += ",[";
    // The grid's remaining rows, starting after the header row when there is one.
    for (std::size_t r = hasHeader ? 1 : 0; r < grid.size(); ++r) {
      if (r > (hasHeader ? 1u : 0u))
        out_ += ',';
      GridRow(grid[r], columns);
    }
    out_ += "]]";
  }

  // Reads a row or column span. Anything that is not a positive number of at most nine characters
  // counts as 1, so "0", "-2" and a string all give 1. Text such as "2.5" is read by strtol as 2.
  static std::size_t SpanValue(const Node& node) {
    if (node.kind != Kind::Number || node.size == 0 || node.size > 9 || node.text[0] == '-')
      return 1;
    const long value = std::strtol(std::string(node.Text()).c_str(), nullptr, 10);
    return value > 0 ? std::size_t(value) : 1;
  }

  // Places the rows of one group on the grid: a cell at the first column that no span from above
  // covers, then empty cells for the rest of its column span; its row span covers the same columns
  // in the rows below (within the group). `columns` bounds how far a span reaches.
  void LayOut(const Node& rows, std::size_t columns, std::vector<std::vector<const Node*>>& grid) {
    // For each column, how many more rows below the current one a span still covers.
    std::vector<std::size_t> pending;  // rows still covered, per column
    for (std::uint32_t r = 0; r < rows.size; ++r) {
      const Node& row = ExpectArray(t_.Child(rows, r), 2, "table row");
      const Node& cells = ExpectArray(t_.Child(row, 1), 0, "table row");
      // The current row counts, so in a group of 3 rows the second row can span at most 2.
      const std::size_t rowsLeft = rows.size - r;
      // Taken before the countdown, so `covered` says which columns a span from an earlier row
      // fills in this row.
      std::vector<bool> covered(pending.size());
      for (std::size_t k = 0; k < pending.size(); ++k) {
        covered[k] = pending[k] > 0;
        if (pending[k] > 0)
          --pending[k];
      }
      // Columns covered from above stay null, meaning empty cells.
      std::vector<const Node*> line(pending.size(), nullptr);
      std::size_t column = 0;
      for (std::uint32_t i = 0; i < cells.size; ++i) {
        const Node& cell = ExpectArray(t_.Child(cells, i), 5, "table cell");
        // Only columns marked in `covered` are skipped. Columns past its end are free.
        while (column < covered.size() && covered[column])
          ++column;
        // The column span is cut to the columns left from `column`. With 3 columns, a cell at
        // column 0 spanning 2 keeps 2, and one at column 2 spanning 3 gets 1. A cell beyond the
        // last column gets width 1.
        const std::size_t width = std::max<std::size_t>(1, std::min(SpanValue(t_.Child(cell, 3)),
                                                                    columns > column ? columns - column : 1));
        // For example, with r = 1 in a 3-row group and a span of 5, `rowsLeft` is 2 and the height
        // is 2, so the same columns are covered for one more row.
        const std::size_t height = std::min(SpanValue(t_.Child(cell, 2)), rowsLeft);
        if (line.size() < column + width)
          line.resize(column + width, nullptr);
        // The cell's blocks go at its first column; the other columns of its span stay empty. The
        // cell's attribute and alignment are not kept.
        line[column] = &ExpectArray(t_.Child(cell, 4), 0, "table cell");
        if (height > 1) {
          if (pending.size() < column + width)
            pending.resize(column + width, 0);
          for (std::size_t k = column; k < column + width; ++k)
            pending[k] = std::max(pending[k], height - 1);
        }
        column += width;
      }
      // A row ends after its last placed cell, so it may be shorter than `columns`.
      grid.push_back(std::move(line));
    }
  }

  // Writes exactly `columns` cells. A null cell, or one past the end of `row`, is written as an
  // empty list of blocks.
  void GridRow(const std::vector<const Node*>& row, std::size_t columns) {
    out_ += '[';
    for (std::size_t i = 0; i < columns; ++i) {
      if (i > 0)
        out_ += ',';
      if (i < row.size() && row[i])
        Blocks(*row[i]);
      else
        out_ += "[]";
    }
    out_ += ']';
  }

  // The inlines of the caption's plain blocks, a space between two blocks.
  void CaptionInlines(const Node& blocks) {
    // Only Plain and Para blocks whose content is a list give inlines; any other caption block is
    // dropped. For example, Plain [a], Para [] and Plain [b] give [a, Space, b].
    ExpectArray(blocks, 0, "table caption");
    out_ += '[';
    bool first = true;
    for (std::uint32_t i = 0; i < blocks.size; ++i) {
      const Element e = Read(t_.Child(blocks, i));
      if (!(e.Name() == "Plain" || e.Name() == "Para") || !e.content || e.content->kind != Kind::Array)
        continue;
      // A Space goes in only between two non-empty blocks, so an empty block adds nothing.
      if (!first && e.content->size > 0)
        out_ += ",{\"t\":\"Space\"}";
      for (std::uint32_t k = 0; k < e.content->size; ++k) {
        if (!first)
          out_ += ',';
        first = false;
        Inline(t_.Child(*e.content, k));
      }
    }
    out_ += ']';
  }

  // 1.17: [caption inlines, [alignment...], [width...], [header cell...], [[cell...]...]], a cell
  // being a list of blocks.
  void TableUp(const Node& c) {
    // Builds the 1.22 table from the 1.17 one with every column, row and cell given defaults. The
    // width is the largest of the alignment, width and header counts and the row lengths.
    ExpectArray(c, 5, "Table");
    const Node& caption = ExpectArray(t_.Child(c, 0), 0, "table caption");
    const Node& aligns = ExpectArray(t_.Child(c, 1), 0, "table alignments");
    const Node& widths = ExpectArray(t_.Child(c, 2), 0, "table widths");
    const Node& header = ExpectArray(t_.Child(c, 3), 0, "table header");
    const Node& rows = ExpectArray(t_.Child(c, 4), 0, "table rows");
    std::size_t columns = std::max({aligns.size, widths.size, header.size});
    // True when the header has no cells, or none of its cells has any blocks. The head then gets
    // no rows.
    bool headerEmpty = true;
    for (std::uint32_t i = 0; i < header.size; ++i)
      headerEmpty = headerEmpty && ExpectArray(t_.Child(header, i), 0, "table cell").size == 0;
    for (std::uint32_t r = 0; r < rows.size; ++r)
      columns = std::max<std::size_t>(columns, ExpectArray(t_.Child(rows, r), 0, "table row").size);

    out_ += '[';
    out_ += kEmptyAttr;
    // No short caption. The caption's inlines become one Plain block, and an empty caption gives
    // no block at all.
    out_ += ",[null,[";
    if (caption.size > 0) {
      out_ += "{\"t\":\"Plain\",\"c\":";
      Inlines(caption);
      out_ += '}';
    }
    out_ += "]],[";
    // One spec per column. A missing alignment becomes AlignDefault.
    for (std::size_t i = 0; i < columns; ++i) {
      if (i > 0)
        out_ += ',';
      out_ += '[';
      if (i < aligns.size)
        Nullary(t_.Child(aligns, std::uint32_t(i)));
      else
        out_ += "{\"t\":\"AlignDefault\"}";
      out_ += ',';
      const Node* width = i < widths.size ? &t_.Child(widths, std::uint32_t(i)) : nullptr;
      // A width that is not a number fails. Columns beyond the width list get ColWidthDefault.
      if (width && width->kind != Kind::Number)
        Fail("not Pandoc JSON: a table width is not a number");
      // Only a positive width becomes a ColWidth: 0.25 gives ColWidth 0.25, while 0 gives
      // ColWidthDefault.
      if (width && std::strtod(std::string(width->Text()).c_str(), nullptr) > 0) {
        out_ += "{\"t\":\"ColWidth\",\"c\":";
        Copy(*width);
        out_ += '}';
      } else {
        out_ += "{\"t\":\"ColWidthDefault\"}";
      }
      out_ += ']';
    }
    out_ += "],[";
    out_ += kEmptyAttr;
    out_ += ",[";
    // The head holds the header as its only row, or no row at all when the header is empty.
    if (!headerEmpty)
      RowUp(header, columns);
    // One body with zero row-head columns and no head rows of its own. Every 1.17 row becomes a
    // body row.
    out_ += "]],[[";
    out_ += kEmptyAttr;
    out_ += ",0,[],[";
    for (std::uint32_t r = 0; r < rows.size; ++r) {
      if (r > 0)
        out_ += ',';
      RowUp(t_.Child(rows, r), columns);
    }
    // An empty foot.
    out_ += "]]],[";
    out_ += kEmptyAttr;
    out_ += ",[]]]";
  }

  // Every cell gets an empty attribute, AlignDefault and a 1 by 1 span. Rows shorter than
  // `columns` are padded with empty cells; none is cut, because `columns` is at least every row's
  // length.
  void RowUp(const Node& cells, std::size_t columns) {
    out_ += '[';
    out_ += kEmptyAttr;
    out_ += ",[";
    for (std::size_t i = 0; i < columns; ++i) {
      if (i > 0)
        out_ += ',';
      out_ += '[';
      out_ += kEmptyAttr;
      out_ += ",{\"t\":\"AlignDefault\"},1,1,";
      if (i < cells.size)
        Blocks(t_.Child(cells, std::uint32_t(i)));
      else
        out_ += "[]";
      out_ += ']';
    }
    out_ += "]]";
  }

  // The tree and the output string belong to the caller and must outlive the Rewriter.
  const Tree& t_;
  const bool up_;
  std::string& out_;
};

// Converts the whole text or nothing. `out` changes only on success and `error` only on failure.
bool Rewrite(const QByteArray& json, Direction direction, QByteArray& out, QByteArray& error) {
  try {
    // The Tree throws JsonTree::ParseError for text that is not JSON, and that error is caught
    // below.
    const Tree tree(json.constData(), std::size_t(json.size()));
    std::string text;
    // Reserves a little more than the input, since the output is usually slightly larger. For 1600
    // bytes of input it reserves 1600 + 100 + 64 = 1764.
    text.reserve(std::size_t(json.size()) + std::size_t(json.size()) / 16 + 64);
    Rewriter(tree, direction, text).Document();
    out = QByteArray(text.data(), qsizetype(text.size()));
    return true;
  } catch (const JsonTree::ParseError& failure) {
    error = QByteArray::fromStdString(failure.message);
    return false;
  } catch (const Failure& failure) {
    error = QByteArray::fromStdString(failure.message);
    return false;
  } catch (const std::bad_alloc&) {
    error = QByteArrayLiteral("out of memory while converting Pandoc JSON");
    return false;
  }
}

}  // namespace

// From API 1.22 to 1.17: for the JSON Pandoc writes with "--to json".
bool Down(const QByteArray& json, QByteArray& out, QByteArray& error) {
  return Rewrite(json, Direction::Down, out, error);
}

// From API 1.17 to 1.22: for JSON handed to Pandoc with "--from json".
bool Up(const QByteArray& json, QByteArray& out, QByteArray& error) {
  return Rewrite(json, Direction::Up, out, error);
}

}  // namespace PandocJsonAdapter
