#include "convert/WriterOptions.h"

#include "app/Settings.h"
#include "convert/Scripts.h"

WriterOptions WriterOptions::FromSettings() {
  WriterOptions options;
  options.wrap = !Settings::GetSaveUnwrapped();
  options.atx = Settings::GetAtxHeadings();
  options.referenceLinks = Settings::GetLinksStyle() == QStringLiteral("reference");
  options.pipetables = Settings::GetTablesStyle() == QStringLiteral("pipe");
  options.backticks = Settings::GetCodeBlocksStyle() == QStringLiteral("backticks");
  options.mathSingleDollar = Settings::GetInlineMathStyle() == QStringLiteral("single-dollar");
  return options;
}

WriterOptions WriterOptions::ForClipboard() {
  return {false, false, false, false, false, false};
}

QByteArray WriteMarkdown(const QByteArray& editorJson, const WriterOptions& options, QByteArray* error) {
  return ConvertEditorToMarkdown(editorJson, options.wrap, options.atx, options.referenceLinks, options.pipetables,
                                 options.backticks, options.mathSingleDollar, error);
}
