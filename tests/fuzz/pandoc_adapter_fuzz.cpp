// libFuzzer target for the Pandoc JSON adapter: any input, whole (not only trees below a valid
// version), is given to both directions. Whatever the input, the adapter must return; when it
// succeeds, its output must be valid UTF-8 JSON that the other direction accepts, and a failure must
// come with a message and leave the output alone.
//
// Built and run by tests/fuzz/run-pandoc-adapter-fuzz.sh (clang, ASan and UBSan); not part of CTest.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "app/Utf8.h"
#include "convert/JsonTree.h"
#include "convert/PandocJsonAdapter.h"

namespace {

[[noreturn]] void Broken(const char* what, const QByteArray& detail) {
  std::fprintf(stderr, "adapter fault: %s\n%.*s\n", what, int(std::min<qsizetype>(detail.size(), 2000)),
               detail.constData());
  std::abort();
}

void CheckOutput(const QByteArray& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(out.constData());
  const auto* end = p + out.size();
  while (p < end) {
    const Utf8::Sequence sequence = Utf8::Decode(p, end);
    if (!sequence.valid)
      Broken("output is not valid UTF-8", out);
    p += sequence.length;
  }
  try {
    JsonTree::Tree tree(out.constData(), std::size_t(out.size()));
  } catch (const JsonTree::ParseError& error) {
    Broken(error.message.c_str(), out);
  }
}

using Rewrite = bool (*)(const QByteArray&, QByteArray&, QByteArray&);

void Run(const QByteArray& input, Rewrite rewrite, Rewrite back) {
  QByteArray out = "unchanged", error;
  if (!rewrite(input, out, error)) {
    if (error.isEmpty())
      Broken("a failure without a message", input);
    if (out != "unchanged")
      Broken("a failure changed the output", input);
    return;
  }
  CheckOutput(out);
  QByteArray again, backError;
  if (!back(out, again, backError))
    Broken(("the other direction refuses the output: " + backError).constData(), out);
  CheckOutput(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  Run(input, PandocJsonAdapter::Down, PandocJsonAdapter::Up);
  Run(input, PandocJsonAdapter::Up, PandocJsonAdapter::Down);
  return 0;
}
