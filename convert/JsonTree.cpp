/*
 * Parses JSON text into a flat tree of Node values and writes such trees back as JSON. The Tree
 * constructor runs a recursive-descent reader over the text. Each container parses its children
 * into a shared scratch vector and then moves them into nodes_ as one contiguous run, so a
 * container node stores only its first child's index and its child count. String and number nodes
 * point into the source text, and AppendString and AppendJson read those bytes again, relying on
 * the checks that ParseString made.
 */
#include "convert/JsonTree.h"

#include <cstring>

#include "app/Utf8.h"

namespace JsonTree {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The value of the four hex digits at `p` (the reader has checked them).
char32_t Hex4(const char* p) {
  return char32_t((HexValue(p[0]) << 12) | (HexValue(p[1]) << 8) | (HexValue(p[2]) << 4) | HexValue(p[3]));
}

}  // namespace

Tree::Tree(const char* data, std::size_t size) : begin_(data), p_(data), end_(data + size) {
  // Every node but the root owns at least two bytes of the text: its first byte, and the ',' or ':'
  // before it or, for a first element, its container's closing bracket. So no tree has more than
  // size / 2 nodes, and reserving that never moves the nodes while reading. Pages of the reserve that
  // are never written cost no memory.
  nodes_.reserve(size / 2);
  scratch_.reserve(1024);
  // Blanks before and after the root are allowed; anything else left over, such as the second
  // value in "1 2", is an error.
  SkipBlanks();
  root_ = ParseValue(0);
  SkipBlanks();
  if (p_ != end_)
    Error("text after the JSON value");
}

const Node* Tree::Find(const Node& object, std::string_view name) const {
  for (std::uint32_t i = 0; i < object.size; ++i) {
    if (Key(object, i).Text() == name)
      return &Value(object, i);
  }
  return nullptr;
}

void Tree::Error(const char* what) const {
  throw ParseError{std::string("not valid JSON: ") + what + " at byte " + std::to_string(p_ - begin_)};
}

void Tree::SkipBlanks() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
    ++p_;
}

Node Tree::ParseValue(int depth) {
  if (p_ == end_)
    Error("unexpected end");
  switch (*p_) {
    case '{':
      return ParseContainer(depth, true);
    case '[':
      return ParseContainer(depth, false);
    case '"':
      return ParseString();
    case 't':
      return ParseWord("true", Kind::True);
    case 'f':
      return ParseWord("false", Kind::False);
    case 'n':
      return ParseWord("null", Kind::Null);
    default:
      return ParseNumber();
  }
}

Node Tree::ParseWord(const char* word, Kind kind) {
  const std::size_t length = std::strlen(word);
  if (std::size_t(end_ - p_) < length || std::memcmp(p_, word, length) != 0)
    Error("unexpected character");
  p_ += length;
  Node node;
  node.kind = kind;
  return node;
}

Node Tree::ParseNumber() {
  const char* start = p_;
  if (p_ < end_ && *p_ == '-')
    ++p_;
  if (!Digit())
    Error("unexpected character");
  // A leading zero ends the integer part, so in "01" the number is just "0", and the caller then
  // rejects the "1".
  if (*p_ == '0')
    ++p_;
  else
    while (Digit())
      ++p_;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (!Digit())
      Error("malformed number");
    while (Digit())
      ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
      ++p_;
    if (!Digit())
      Error("malformed number");
    while (Digit())
      ++p_;
  }
  Node node;
  node.kind = Kind::Number;
  node.text = start;
  node.size = std::uint32_t(p_ - start);
  return node;
}

Node Tree::ParseString() {
  const char* start = ++p_;
  bool clean = true;
  for (;;) {
    while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x20 && static_cast<unsigned char>(*p_) < 0x80 &&
           *p_ != '"' && *p_ != '\\')
      ++p_;
    if (p_ == end_)
      Error("unterminated string");
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"')
      break;
    if (c < 0x20)
      Error("control character in a string");
    if (c == '\\') {
      if (end_ - p_ < 2)
        Error("unterminated string");
      const char e = p_[1];
      // The four digits are checked before Hex4 reads them. Any surrogate code unit marks the
      // string unclean, paired or not, and AppendString sorts out the pairing later.
      if (e == 'u') {
        if (end_ - p_ < 6 || HexValue(p_[2]) < 0 || HexValue(p_[3]) < 0 || HexValue(p_[4]) < 0 ||
            HexValue(p_[5]) < 0)
          Error("malformed \\u escape");
        const char32_t unit = Hex4(p_ + 2);
        if (unit >= 0xD800 && unit <= 0xDFFF)
          clean = false;
        p_ += 6;
      } else if (e != '\0' && std::strchr("\"\\/bfnrt", e)) {
        p_ += 2;
      } else {
        Error("malformed escape");
      }
      continue;
    }
    const Utf8::Sequence sequence = Utf8::Decode(reinterpret_cast<const unsigned char*>(p_),
                                                 reinterpret_cast<const unsigned char*>(end_));
    // Invalid UTF-8 is accepted one byte at a time; it marks the string so that AppendString
    // replaces it.
    if (!sequence.valid) {
      clean = false;
      ++p_;
    } else {
      p_ += sequence.length;
    }
  }
  Node node;
  node.kind = Kind::String;
  node.clean = clean;
  node.text = start;
  node.size = std::uint32_t(p_ - start);
  ++p_;
  return node;
}

Node Tree::ParseContainer(int depth, bool object) {
  // The root container is at depth 0, so at most kMaxDepth containers can nest before this fails.
  if (depth >= kMaxDepth)
    Error("nested too deeply");
  const char close = object ? '}' : ']';
  ++p_;
  // Nested containers use the scratch vector above this mark and remove their own entries before
  // returning, so after the loop everything from mark onward is this container's direct children.
  const std::size_t mark = scratch_.size();
  SkipBlanks();
  if (p_ < end_ && *p_ == close) {
    ++p_;
  } else {
    for (;;) {
      if (object) {
        if (p_ == end_ || *p_ != '"')
          Error("expected a member name");
        scratch_.push_back(ParseString());
        SkipBlanks();
        if (p_ == end_ || *p_ != ':')
          Error("expected ':'");
        ++p_;
        SkipBlanks();
      }
      // A trailing comma, as in "[1,]", reaches ParseValue at ']' and fails there as an unexpected
      // character; in an object it fails as a missing member name.
      scratch_.push_back(ParseValue(depth + 1));
      SkipBlanks();
      if (p_ == end_)
        Error("unexpected end");
      if (*p_ == ',') {
        ++p_;
        SkipBlanks();
        continue;
      }
      if (*p_ != close)
        Error(object ? "expected ',' or '}'" : "expected ',' or ']'");
      ++p_;
      break;
    }
  }
  Node node;
  node.kind = object ? Kind::Object : Kind::Array;
  // An object's scratch entries alternate key and value, so {"a":1,"b":2} leaves four entries and
  // a size of 2.
  const std::size_t count = scratch_.size() - mark;
  node.size = std::uint32_t(object ? count / 2 : count);
  // Children of inner containers were already appended to nodes_, so this container's run follows
  // them. An empty container gets size 0 and the current end index.
  node.first = std::uint32_t(nodes_.size());
  nodes_.insert(nodes_.end(), scratch_.begin() + std::ptrdiff_t(mark), scratch_.end());
  scratch_.resize(mark);
  return node;
}

void AppendString(std::string& out, const Node& node) {
  out += '"';
  if (node.clean) {
    out.append(node.text, node.size);
    out += '"';
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(node.text);
  const auto* end = p + node.size;
  // The reader has ensured that each backslash starts a complete escape inside the text, so p[1]
  // and the four hex digits are in range.
  while (p < end) {
    if (*p == '\\') {
      if (p[1] != 'u') {
        out.append(reinterpret_cast<const char*>(p), 2);
        p += 2;
        continue;
      }
      const char32_t unit = Hex4(reinterpret_cast<const char*>(p) + 2);
      if (unit < 0xD800 || unit > 0xDFFF) {
        out.append(reinterpret_cast<const char*>(p), 6);
        p += 6;
      } else if (unit <= 0xDBFF && end - p >= 12 && p[6] == '\\' && p[7] == 'u' &&
                 Hex4(reinterpret_cast<const char*>(p) + 8) >= 0xDC00 &&
                 Hex4(reinterpret_cast<const char*>(p) + 8) <= 0xDFFF) {
        const char32_t low = Hex4(reinterpret_cast<const char*>(p) + 8);
        Utf8::Append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        p += 12;
      } else {
        // A lone surrogate, or a high one not followed by an escaped low one, becomes U+FFFD, and
        // only its own six bytes are consumed.
        Utf8::Append(out, Utf8::kReplacement);
        p += 6;
      }
    } else if (*p < 0x80) {
      out += char(*p++);
    } else {
      const Utf8::Sequence sequence = Utf8::Decode(p, end);
      if (sequence.valid)
        out.append(reinterpret_cast<const char*>(p), std::size_t(sequence.length));
      else
        Utf8::Append(out, Utf8::kReplacement);
      p += sequence.length;
    }
  }
  out += '"';
}

void AppendJson(std::string& out, const Tree& tree, const Node& node, const ObjectReplacer& replaceObject) {
  switch (node.kind) {
    case Kind::Null: out += "null"; return;
    case Kind::False: out += "false"; return;
    case Kind::True: out += "true"; return;
    case Kind::Number: out.append(node.Text()); return;
    case Kind::String: AppendString(out, node); return;
    case Kind::Array:
      out += '[';
      for (std::uint32_t i = 0; i < node.size; ++i) {
        if (i > 0)
          out += ',';
        AppendJson(out, tree, tree.Child(node, i), replaceObject);
      }
      out += ']';
      return;
    case Kind::Object:
      // The replacer sees every object, including the root, before its members are written; when
      // it takes an object, nothing inside that object is visited.
      if (replaceObject && replaceObject(out, node))
        return;
      out += '{';
      for (std::uint32_t i = 0; i < node.size; ++i) {
        if (i > 0)
          out += ',';
        // Keys go through AppendString too, so unclean member names are repaired like string
        // values.
        AppendString(out, tree.Key(node, i));
        out += ':';
        AppendJson(out, tree, tree.Value(node, i), replaceObject);
      }
      out += '}';
      return;
  }
}

}  // namespace JsonTree
