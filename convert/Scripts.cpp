#include "convert/Scripts.h"

#include <duktape.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Files.h"
#include "app/Utf8.h"

static_assert(DUK_VERSION >= 20700L, "the converter scripts need Duktape 2.7 or later");

namespace {

// ---------------------------------------------------------------------------------------------------
// Text between UTF-8 and the engine's internal form. Duktape keeps a string as CESU-8: a character
// outside the Basic Multilingual Plane is a surrogate pair, each half a three-byte sequence.

// Copies the ASCII run that starts at `p` and returns where it ends.
const unsigned char* CopyAscii(const unsigned char* p, const unsigned char* end, QByteArray& out) {
  const unsigned char* run = p;
  while (p < end && *p < 0x80)
    ++p;
  out.append(reinterpret_cast<const char*>(run), p - run);
  return p;
}

// UTF-8 (possibly invalid) to the engine's form: four-byte sequences become surrogate pairs, invalid
// sequences U+FFFD.
QByteArray Utf8ToEngine(const char* data, std::size_t size) {
  QByteArray out;
  out.reserve(qsizetype(size + size / 16));
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* end = p + size;
  while (p < end) {
    p = CopyAscii(p, end, out);
    if (p == end)
      break;
    const Utf8::Sequence sequence = Utf8::Decode(p, end);
    p += sequence.length;
    if (const char32_t cp = sequence.codePoint; cp >= 0x10000) {
      Utf8::Append(out, 0xD800 + ((cp - 0x10000) >> 10));
      Utf8::Append(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      Utf8::Append(out, cp);
    }
  }
  return out;
}

// The engine's form to valid UTF-8: surrogate pairs become one character, lone surrogates and invalid
// sequences U+FFFD.
QByteArray EngineToUtf8(const char* data, std::size_t size) {
  QByteArray out;
  out.reserve(qsizetype(size));
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* end = p + size;
  while (p < end) {
    p = CopyAscii(p, end, out);
    if (p == end)
      break;
    const Utf8::Sequence sequence = Utf8::Decode(p, end, true);
    p += sequence.length;
    char32_t cp = sequence.codePoint;
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      const Utf8::Sequence low = p < end ? Utf8::Decode(p, end, true) : Utf8::Sequence{0, 0, false};
      if (cp <= 0xDBFF && low.valid && low.codePoint >= 0xDC00 && low.codePoint <= 0xDFFF) {
        p += low.length;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low.codePoint - 0xDC00);
      } else {
        cp = Utf8::kReplacement;
      }
    }
    Utf8::Append(out, cp);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// The engine's memory: ordinary heap blocks, each with a header holding its size, counted against a
// limit. A refused allocation makes the engine collect garbage and then throw a RangeError inside the
// protected call.

struct MemoryBudget {
  std::size_t limit;
  std::size_t used;
};

// One engine: its memory, its heap, and where a fatal error returns to.
struct Engine {
  MemoryBudget budget;
  duk_context* ctx;
  std::jmp_buf escape;
  char fatalMessage[160];
};

constexpr std::size_t kBlockHeader = 16;  // keeps the blocks aligned as malloc's are

std::size_t& BlockSize(void* block) { return *static_cast<std::size_t*>(block); }

void* BudgetAlloc(void* udata, duk_size_t size) {
  auto* budget = &static_cast<Engine*>(udata)->budget;
  if (size == 0 || size > budget->limit - budget->used)
    return nullptr;
  void* block = std::malloc(size + kBlockHeader);
  if (!block)
    return nullptr;
  BlockSize(block) = size;
  budget->used += size;
  return static_cast<char*>(block) + kBlockHeader;
}

void BudgetFree(void* udata, void* ptr) {
  if (!ptr)
    return;
  auto* budget = &static_cast<Engine*>(udata)->budget;
  void* block = static_cast<char*>(ptr) - kBlockHeader;
  budget->used -= BlockSize(block);
  std::free(block);
}

void* BudgetRealloc(void* udata, void* ptr, duk_size_t size) {
  if (!ptr)
    return BudgetAlloc(udata, size);
  if (size == 0) {
    BudgetFree(udata, ptr);
    return nullptr;
  }
  auto* budget = &static_cast<Engine*>(udata)->budget;
  void* block = static_cast<char*>(ptr) - kBlockHeader;
  const std::size_t old = BlockSize(block);
  if (size > old && size - old > budget->limit - budget->used)
    return nullptr;
  void* moved = std::realloc(block, size + kBlockHeader);
  if (!moved)
    return nullptr;
  BlockSize(moved) = size;
  budget->used = budget->used - old + size;
  return static_cast<char*>(moved) + kBlockHeader;
}

// ---------------------------------------------------------------------------------------------------
// One script run. Everything that can throw inside the engine happens in RunInHeap, under one
// duk_safe_call. An error that escapes every protected call (memory running out while the engine
// builds its heap, for instance) reaches the fatal handler, which jumps back to the run instead of
// aborting the process; the engine is then left as it is, never used again. The engine unwinds with
// longjmp, so the frames it may unwind hold only plain data.

struct ScriptCall {
  const char* script;
  std::size_t scriptLength;
  const char* input;
  std::size_t inputLength;
  const char* options;
  std::size_t optionsLength;
  bool failed;          // the evaluation or the call threw; `text` is the error's string form
  const char* text;     // the result or the error, in the engine's form, kept alive on the value stack
  std::size_t textLength;
};

[[noreturn]] void OnFatalError(void* udata, const char* message) {
  auto* engine = static_cast<Engine*>(udata);
  std::snprintf(engine->fatalMessage, sizeof engine->fatalMessage, "%s", message ? message : "");
  std::longjmp(engine->escape, 1);
}

duk_ret_t RunInHeap(duk_context* ctx, void* udata) {
  auto* call = static_cast<ScriptCall*>(udata);
  duk_push_string(ctx, "Scripts.cpp");
  if (duk_eval_raw(ctx, call->script, call->scriptLength,
                   1 /* the file name */ | DUK_COMPILE_EVAL | DUK_COMPILE_SAFE | DUK_COMPILE_NOSOURCE) != 0) {
    call->failed = true;
  } else {
    duk_push_lstring(ctx, call->input, call->inputLength);
    duk_push_lstring(ctx, call->options, call->optionsLength);
    call->failed = duk_pcall(ctx, 2) != DUK_EXEC_SUCCESS;
  }
  call->text = duk_safe_to_lstring(ctx, -1, &call->textLength);
  return 1;
}

// Creates the heap and runs the call in it. False when the heap could not be made or the engine
// failed fatally; `engine.ctx` is then null or unusable.
bool CreateHeapAndRun(Engine& engine, ScriptCall& call) {
  if (setjmp(engine.escape) != 0)
    return false;
  engine.ctx = duk_create_heap(BudgetAlloc, BudgetRealloc, BudgetFree, &engine, OnFatalError);
  if (!engine.ctx)
    return false;
  if (duk_safe_call(engine.ctx, RunInHeap, &call, 0, 1) != DUK_EXEC_SUCCESS) {
    // Thrown before the result was read (for instance memory running out while pushing the input).
    call.failed = true;
    call.text = duk_safe_to_lstring(engine.ctx, -1, &call.textLength);
  }
  return true;
}

void DestroyHeap(Engine& engine) {
  if (setjmp(engine.escape) != 0)
    return;
  duk_destroy_heap(engine.ctx);
}

}  // namespace

QByteArray RunScriptText(const QByteArray& script, const QByteArray& input, const QByteArray& options,
                         QByteArray* error, std::size_t memoryLimit) {
  const QByteArray engineInput = Utf8ToEngine(input.constData(), std::size_t(input.size()));
  const QByteArray engineOptions = Utf8ToEngine(options.constData(), std::size_t(options.size()));

  ScriptCall call{};
  call.script = script.isEmpty() ? "" : script.constData();
  call.scriptLength = std::size_t(script.size());
  call.input = engineInput.constData();
  call.inputLength = std::size_t(engineInput.size());
  call.options = engineOptions.constData();
  call.optionsLength = std::size_t(engineOptions.size());

  auto engine = std::make_unique<Engine>();
  engine->budget = MemoryBudget{memoryLimit, 0};
  if (!CreateHeapAndRun(*engine, call)) {
    if (error) {
      *error = engine->fatalMessage[0] ? QByteArrayLiteral("Error: the script engine failed: ") + engine->fatalMessage
                                       : QByteArrayLiteral("Error: the script engine could not be started");
    }
    return QByteArray();
  }
  const QByteArray text = EngineToUtf8(call.text, call.textLength);
  DestroyHeap(*engine);

  if (call.failed) {
    if (error)
      *error = text;
    return QByteArray();
  }
  return text;
}

QByteArray RunScriptText(const QByteArray& script, const QByteArray& input, QByteArray* error) {
  return RunScriptText(script, input, QByteArrayLiteral("{}"), error);
}

QByteArray RunScript(int resourceId, const QByteArray& input, const QByteArray& options, QByteArray* error) {
  return RunScriptText(LoadHtmlResource(resourceId), input, options, error);
}

QByteArray RunScript(int resourceId, const QByteArray& input, QByteArray* error) {
  return RunScriptText(LoadHtmlResource(resourceId), input, error);
}

QByteArray ConvertPandocToEditor(const QByteArray& pandocJson, QByteArray* error) {
  return RunScript(kPandocToEditorScript, pandocJson, error);
}

QByteArray ConvertTextToEditor(const QByteArray& text, QByteArray* error) {
  return RunScript(kTextToEditorScript, text, error);
}

QByteArray ConvertEditorToPandoc(const QByteArray& editorJson, QByteArray* error) {
  return RunScript(kEditorToPandocScript, editorJson, error);
}

QByteArray ConvertEditorToText(const QByteArray& editorJson, QByteArray* error) {
  return RunScript(kEditorToTextScript, editorJson, error);
}
