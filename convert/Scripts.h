#pragma once
// The converter-script runner and four of the converter calls; the fifth, Editor JSON to Markdown, is
// WriteMarkdown (convert/WriterOptions.h), which takes the writer's options.
//
// A converter script is an ECMAScript 5.1 program compiled into the executable as a resource; the
// value of the program is a function (input, optionsText) -> string that reports failure by throwing.
// Every call runs its script in a fresh Duktape heap that is destroyed before the call returns, so no
// state passes from one conversion to the next.
//
// All inputs, results and error messages are UTF-8 byte strings. A character outside the Basic
// Multilingual Plane reaches the script as a surrogate pair (as in the editor page's engine) and comes
// back as one four-byte UTF-8 sequence; a lone surrogate or an invalid byte sequence comes back as
// U+FFFD. NUL bytes pass both ways unchanged.
//
// Calls do not share anything: they may nest, and may run on any thread.
#include <QByteArray>
#include <cstddef>

// Resource numbers of the converter scripts.
constexpr int kPandocToEditorScript = 218;
constexpr int kEditorToMarkdownScript = 219;
constexpr int kEditorToPandocScript = 220;
constexpr int kTextToEditorScript = 223;
constexpr int kEditorToTextScript = 228;

// The most memory one script run may hold at a time. A script that needs more fails with an error
// instead of exhausting the process.
constexpr std::size_t kScriptMemoryLimit = std::size_t(1) << 30;

// Runs the converter script stored as resource `resourceId` on `input` with `options` as its options
// text ("{}" when none is given). Returns the script's result; on failure returns the empty string
// and, when `error` is given, sets it to the string form of what was thrown: the error's name, and
// when its message is not empty ": " and the message ("Error: ERR042", "Error", "SyntaxError: ...",
// "TypeError: ..."). A missing resource is an empty program, whose value is not callable. `error` is
// left unchanged on success.
QByteArray RunScript(int resourceId, const QByteArray& input, QByteArray* error = nullptr);
QByteArray RunScript(int resourceId, const QByteArray& input, const QByteArray& options,
                     QByteArray* error = nullptr);

// RunScript on the program text `script` itself, with at most `memoryLimit` bytes of engine memory.
// When the engine cannot be started, or fails beyond what a script can catch, the call fails with an
// error message of its own ("Error: the script engine ...") and the process goes on.
QByteArray RunScriptText(const QByteArray& script, const QByteArray& input, QByteArray* error = nullptr);
QByteArray RunScriptText(const QByteArray& script, const QByteArray& input, const QByteArray& options,
                         QByteArray* error = nullptr, std::size_t memoryLimit = kScriptMemoryLimit);

// Pandoc JSON (API 1.17) to editor JSON.
QByteArray ConvertPandocToEditor(const QByteArray& pandocJson, QByteArray* error = nullptr);
// Plain text to an editor JSON document, or an inline fragment for a text without line ends.
QByteArray ConvertTextToEditor(const QByteArray& text, QByteArray* error = nullptr);
// Editor JSON to Pandoc JSON (API 1.17).
QByteArray ConvertEditorToPandoc(const QByteArray& editorJson, QByteArray* error = nullptr);
// Editor JSON to plain text.
QByteArray ConvertEditorToText(const QByteArray& editorJson, QByteArray* error = nullptr);
