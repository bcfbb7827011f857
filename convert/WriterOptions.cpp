/*
 * Gathers the Markdown writer's choices, either from the user's settings or as fixed clipboard
 * values. It renders them as the JSON options text and hands that text, with editor JSON, to the
 * editor-to-Markdown converter script.
 */
#include "convert/WriterOptions.h"

#include "app/Settings.h"
#include "convert/Scripts.h"

WriterOptions WriterOptions::FromSettings() {
  WriterOptions options;
  // Wrapping is the inverse of the "save unwrapped" setting.
  options.wrap = !Settings::GetSaveUnwrapped();
  options.atx = Settings::GetAtxHeadings();
  // Each style flag is true only for an exact string match; any other value, an empty one
  // included, gives false.
  options.referenceLinks = Settings::GetLinksStyle() == QStringLiteral("reference");
  options.pipetables = Settings::GetTablesStyle() == QStringLiteral("pipe");
  options.backticks = Settings::GetCodeBlocksStyle() == QStringLiteral("backticks");
  options.mathSingleDollar = Settings::GetInlineMathStyle() == QStringLiteral("single-dollar");
  return options;
}

WriterOptions WriterOptions::ForClipboard() {
  // Six false values, assigned in the struct's member order.
  return {false, false, false, false, false, false};
}

QByteArray MarkdownWriterOptions(const WriterOptions& options) {
  auto flag = [](bool value) { return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"); };
  // The text is built by concatenation, with bare true/false literals. "escape" is always true and
  // has no member.
  return QByteArrayLiteral("{\"wrap\":") + flag(options.wrap) + QByteArrayLiteral(", \"escape\": true, \"atx\":") +
         flag(options.atx) + QByteArrayLiteral(", \"referenceLinks\":") + flag(options.referenceLinks) +
         QByteArrayLiteral(", \"pipetables\":") + flag(options.pipetables) + QByteArrayLiteral(", \"backticks\":") +
         flag(options.backticks) + QByteArrayLiteral(", \"mathSingleDollar\":") + flag(options.mathSingleDollar) +
         QByteArrayLiteral("}");
}

QByteArray WriteMarkdown(const QByteArray& editorJson, const WriterOptions& options, QByteArray* error) {
  return RunScript(kEditorToMarkdownScript, editorJson, MarkdownWriterOptions(options), error);
}
