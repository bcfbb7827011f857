#pragma once
// A compact, read-only JSON tree for large documents (Pandoc's trees of several megabytes), read in one
// pass over the source text without copying it: strings and numbers keep pointers into the text, and
// the children of an array or an object lie side by side in one vector (an object's as key, value,
// key, value ...). The text must outlive the tree.
//
// The reader accepts exactly RFC 8259 JSON, with two allowances for text that other programs write:
// invalid UTF-8 and lone escaped surrogates in strings are accepted and marked, so that AppendString
// can repair them. Containers nest at most kMaxDepth levels.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace JsonTree {

// Thrown by the reader for text that is not one JSON value: "not valid JSON: <what> at byte <n>".
struct ParseError {
  std::string message;
};

// Deeper trees are refused rather than risking the stack: readers and writers that walk the tree take
// a few recursive calls per level.
constexpr int kMaxDepth = 10000;

enum class Kind : std::uint8_t { Null, False, True, Number, String, Array, Object };

struct Node {
  Kind kind = Kind::Null;
  bool clean = true;       // a string whose source text is valid UTF-8 with no escaped surrogate
  std::uint32_t size = 0;  // string or number: length of the source text; array: elements; object: members
  union {
    const char* text;      // string (without its quotes) or number
    std::uint32_t first;   // index of the first child
  };
  Node() : text(nullptr) {}

  // The source text of a string (between its quotes, escapes as written) or of a number; empty for
  // every other kind.
  std::string_view Text() const {
    return kind == Kind::String || kind == Kind::Number ? std::string_view(text, size) : std::string_view();
  }
};

class Tree {
 public:
  // Reads `data`; throws ParseError when it is not one JSON value (blanks around it allowed).
  Tree(const char* data, std::size_t size);

  const Node& Root() const { return root_; }
  // The i-th element of an array (i < size).
  const Node& Child(const Node& array, std::uint32_t i) const { return nodes_[array.first + i]; }
  // The name and the value of the i-th member of an object (i < size), in source order.
  const Node& Key(const Node& object, std::uint32_t i) const { return nodes_[object.first + 2 * i]; }
  const Node& Value(const Node& object, std::uint32_t i) const { return nodes_[object.first + 2 * i + 1]; }

  // The value of the first member named `name` (compared as written in the source) of `object`, or
  // null when there is none.
  const Node* Find(const Node& object, std::string_view name) const;

  // How many nodes the tree holds besides its root (for the benchmarks).
  std::size_t NodeCount() const { return nodes_.size(); }

 private:
  [[noreturn]] void Error(const char* what) const;
  void SkipBlanks();
  Node ParseValue(int depth);
  Node ParseWord(const char* word, Kind kind);
  Node ParseNumber();
  Node ParseString();
  Node ParseContainer(int depth, bool object);
  bool Digit() const { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; }

  const char* begin_;
  const char* p_;
  const char* end_;
  std::vector<Node> nodes_;
  std::vector<Node> scratch_;
  Node root_;
};

// Appends the string node `node` to `out` as a JSON string with its quotes: its source text unchanged
// when it is clean; otherwise with escaped surrogate pairs written as UTF-8 characters, and lone
// surrogates and invalid UTF-8 as U+FFFD (every other escape kept).
void AppendString(std::string& out, const Node& node);

// Appends `node` of `tree` to `out` as JSON, strings as AppendString writes them. When given,
// `replaceObject` is asked first about every object (this one and those inside it): when it answers
// true it has appended what stands in the object's place itself.
using ObjectReplacer = std::function<bool(std::string& out, const Node& object)>;
void AppendJson(std::string& out, const Tree& tree, const Node& node, const ObjectReplacer& replaceObject = {});

}  // namespace JsonTree
