#include "view/Clipboard.h"

#include <QGuiApplication>
#include <QMimeData>
#include <future>
#include <json/json.h>

#include "app/ChildWait.h"
#include "convert/Pandoc.h"
#include "convert/Scripts.h"
#include "convert/WriterOptions.h"

namespace {

constexpr char kStartMarker[] = "<!--StartFragment-->";
constexpr char kEndMarker[] = "<!--EndFragment-->";
constexpr int kStartMarkerLength = sizeof(kStartMarker) - 1;

QByteArray UpToNul(const QByteArray& bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.left(nul);
}

// A document of one plain paragraph at level 0 with some text, as the inline fragment of that
// paragraph, which merges into the paragraph at the caret; any other editor JSON unchanged.
QByteArray InlineIfOneParagraph(const QByteArray& editorJson) {
  Json::Value root;
  Json::Reader reader;
  if (!reader.parse(editorJson.constData(), editorJson.constData() + editorJson.size(), root, false) ||
      !root.isArray() || root.size() < 2 || root[0] != "text")
    return editorJson;
  const Json::Value* paragraph = nullptr;
  for (Json::ArrayIndex i = 1; i < root.size(); ++i) {
    if (!root[i].isArray())
      continue;
    if (paragraph)
      return editorJson;
    paragraph = &root[i];
  }
  if (!paragraph || (*paragraph)[0] != "para" || !(*paragraph)[1].isObject())
    return editorJson;
  const Json::Value& level = (*paragraph)[1]["level"];
  if (!level.isNull() && !(level.isNumeric() && level.asDouble() == 0))
    return editorJson;
  bool hasText = false;
  for (Json::ArrayIndex i = 2; i < paragraph->size(); ++i) {
    const Json::Value& text = (*paragraph)[i][1];
    hasText = hasText || (text.isString() && !text.asString().empty());
  }
  if (!hasText)
    return editorJson;
  Json::Value fragment(Json::arrayValue);
  fragment.append("inline");
  fragment.append(*paragraph);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return QByteArray::fromStdString(Json::writeString(writer, fragment));
}

// Pandoc JSON of `input` read with `reader`, converted to editor JSON; empty on any failure. A
// single paragraph is an inline fragment. Pandoc's run waits through ChildWait; when the user cancels
// it, `cancelled` (when given) is set and the result is empty. When Pandoc fails, `pandocError` (when
// given) receives its message, never empty.
QByteArray EditorJsonFromPandoc(const QByteArray& input, const char* reader, bool* cancelled = nullptr,
                                QByteArray* pandocError = nullptr) {
  QByteArray pandocJson;
  bool converted = false;
  if (!ChildWait::Instance().Run(QStringLiteral("Pasting"), [&] {
        converted = PandocToJson(input, QString::fromLatin1(reader), pandocJson);
      })) {
    if (cancelled)
      *cancelled = true;
    return QByteArray();
  }
  if (!converted) {
    if (pandocError)
      *pandocError = pandocJson.trimmed().isEmpty() ? QByteArrayLiteral("Pandoc failed.") : pandocJson;
    return QByteArray();
  }
  return InlineIfOneParagraph(ConvertPandocToEditor(pandocJson));
}

// Replaces the clipboard's content with `data`; a QMimeData without formats empties the clipboard.
void SetClipboard(QMimeData* data) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (data->formats().isEmpty()) {
    delete data;
    clipboard->clear();
    return;
  }
  clipboard->setMimeData(data);
}

void CopyWith(const QByteArray& answer, QMimeData* (*make)(const QByteArray&)) {
  if (answer.isEmpty())
    return;  // nothing to copy: the clipboard keeps its content
  SetClipboard(make(answer));
}

void PasteIfAny(ClipboardPage& page, const QByteArray& editorJson) {
  if (!editorJson.isEmpty())
    page.Paste(editorJson);
}

// Pastes `editorJson` when there is some; otherwise tells of Pandoc's failure, when there was one.
void PasteOrReport(ClipboardPage& page, const QByteArray& editorJson, const QByteArray& pandocError) {
  if (!editorJson.isEmpty())
    page.Paste(editorJson);
  else if (!pandocError.isEmpty())
    page.ReportPasteFailure(PasteFailureText(pandocError));
}

}  // namespace

// --- Commands

// The commands that write HTML start Pandoc's HTML writer before they ask the page, so that its start-up
// overlaps the page's answer and the conversions before Pandoc.

void ClipboardCopy(ClipboardPage& page) {
  StartPandocHtml();
  CopyWith(page.Copy(), MakeCopyMimeData);
}

void ClipboardCut(ClipboardPage& page) {
  StartPandocHtml();
  CopyWith(page.Cut(), MakeCopyMimeData);
}

void ClipboardCopyAsHtml(ClipboardPage& page) {
  StartPandocHtml();
  CopyWith(page.Copy(), MakeHtmlSourceMimeData);
}

void ClipboardPrepareCopy() {
  PreparePandocHtml();
}

void ClipboardCopyAsPlainText(ClipboardPage& page) {
  CopyWith(page.Copy(), MakePlainTextMimeData);
}

void ClipboardPaste(ClipboardPage& page) {
  QByteArray pandocError;
  const QByteArray editorJson =
      PasteSource(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard), &pandocError);
  PasteOrReport(page, editorJson, pandocError);
}

void ClipboardPasteAsMarkdown(ClipboardPage& page) {
  QByteArray pandocError;
  const QByteArray editorJson =
      MarkdownPasteSource(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard), &pandocError);
  PasteOrReport(page, editorJson, pandocError);
}

void ClipboardPasteAsPlainText(ClipboardPage& page, QClipboard::Mode mode) {
  PasteIfAny(page, PlainTextPasteSource(QGuiApplication::clipboard()->mimeData(mode)));
}

void ClipboardPasteAsPlainText(ClipboardPage& page) {
  ClipboardPasteAsPlainText(page, QClipboard::Clipboard);
}

// --- Formats

QMimeData* MakeCopyMimeData(const QByteArray& editorJson) {
  // The Markdown is written on a thread of its own while the HTML (a script, then Pandoc, whose started
  // process belongs to this thread) is made here, so that the two conversions take the time of the
  // longer one, not of both.
  std::future<QByteArray> markdownWritten = std::async(std::launch::async | std::launch::deferred, [editorJson] {
    return WriteMarkdown(editorJson, WriterOptions::ForClipboard());
  });
  const QByteArray pandocJson = ConvertEditorToPandoc(editorJson);
  QByteArray error;
  const QByteArray html = pandocJson.isEmpty() ? QByteArray() : PandocHtmlFromJson(pandocJson, error);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kModelMimeType), editorJson);
  const QByteArray markdown = markdownWritten.get();
  if (!markdown.isEmpty())
    data->setText(QString::fromUtf8(markdown));
  if (!html.isEmpty())
    data->setHtml(QString::fromUtf8(MarkClipboardHtml(html)));
  return data;
}

QMimeData* MakeHtmlSourceMimeData(const QByteArray& editorJson) {
  auto* data = new QMimeData;
  QByteArray error;
  const QByteArray pandocJson = ConvertEditorToPandoc(editorJson, &error);
  if (pandocJson.isEmpty())
    return data;
  const QByteArray html = PandocHtmlFromJson(pandocJson, error);
  if (!html.isEmpty())
    data->setText(QString::fromUtf8(html));
  return data;
}

QMimeData* MakePlainTextMimeData(const QByteArray& editorJson) {
  auto* data = new QMimeData;
  const QByteArray text = ConvertEditorToText(editorJson);
  if (!text.isEmpty())
    data->setText(QString::fromUtf8(text));
  return data;
}

QByteArray PasteSource(const QMimeData* data, QByteArray* pandocError) {
  if (!data)
    return QByteArray();
  const QByteArray model = data->data(QString::fromLatin1(kModelMimeType));
  if (!model.isEmpty())
    return model;
  QByteArray htmlError;
  if (data->hasHtml()) {
    const QByteArray html = data->html().toUtf8();
    if (!html.isEmpty()) {
      bool cancelled = false;
      const QByteArray editorJson = EditorJsonFromPandoc(HtmlPasteFragment(html), "html", &cancelled, &htmlError);
      if (cancelled)
        return QByteArray();  // the user chose to paste nothing
      if (HasEditorBlocks(editorJson))
        return editorJson;
    }
  }
  const QByteArray text = PlainTextPasteSource(data);
  if (text.isEmpty() && pandocError && !htmlError.isEmpty())
    *pandocError = htmlError;
  return text;
}

QByteArray MarkdownPasteSource(const QMimeData* data, QByteArray* pandocError) {
  if (!data || !data->hasText())
    return QByteArray();
  const QByteArray text = data->text().toUtf8();
  if (text.isEmpty())
    return QByteArray();
  const QByteArray editorJson = EditorJsonFromPandoc(text, "markdown-smart", nullptr, pandocError);
  return HasEditorBlocks(editorJson) ? editorJson : QByteArray();
}

QString PasteFailureText(const QByteArray& pandocError) {
  QString message = QString::fromUtf8(pandocError);
  while (!message.isEmpty() && message.back().isSpace())
    message.chop(1);
  return QStringLiteral("Paste failed.\n\nPandoc Error\n%1").arg(message);
}

QByteArray PlainTextPasteSource(const QMimeData* data) {
  if (!data || !data->hasText())
    return QByteArray();
  const QByteArray text = data->text().toUtf8();
  return text.isEmpty() ? QByteArray() : InlineIfOneParagraph(ConvertTextToEditor(text));
}

bool HasEditorBlocks(const QByteArray& editorJson) {
  Json::Value root;
  Json::Reader reader;
  if (editorJson.isEmpty() ||
      !reader.parse(editorJson.constData(), editorJson.constData() + editorJson.size(), root, false) ||
      !root.isArray())
    return false;
  for (Json::ArrayIndex i = 1; i < root.size(); ++i) {
    if (root[i].isArray())
      return true;
  }
  return false;
}

// --- HTML fragments

QByteArray MarkClipboardHtml(const QByteArray& fragment) {
  return QByteArray("<meta charset=\"utf-8\">") + kStartMarker + fragment + kEndMarker;
}

QByteArray MakeClipboardHtml(const QByteArray& fragment) {
  const qsizetype start = 104;  // the five header lines (84 bytes) and the start marker (20)
  const QByteArray header = QByteArray("Version:0.9\nStartHTML:-1\nEndHTML:-1\n") + "StartFragment:" +
                            QByteArray::number(qlonglong(start)).rightJustified(10, '0') + "\n" + "EndFragment:" +
                            QByteArray::number(qlonglong(start + fragment.size())).rightJustified(10, '0') + "\n";
  Q_ASSERT(header.size() + kStartMarkerLength == start);
  return header + kStartMarker + fragment + kEndMarker;
}

QByteArray GetHtmlFragment(const QByteArray& payload) {
  const QByteArray bytes = UpToNul(payload);
  const qsizetype marker = bytes.indexOf(kStartMarker);
  if (marker < 0)
    return QByteArray();
  const qsizetype start = marker + kStartMarkerLength;
  const qsizetype end = bytes.indexOf(kEndMarker, start);
  if (end < 0)
    return QByteArray();
  return bytes.mid(start, end - start);
}

QByteArray HtmlPasteFragment(const QByteArray& payload) {
  const QByteArray bytes = UpToNul(payload);
  const qsizetype marker = bytes.indexOf(kStartMarker);
  if (marker < 0)
    return bytes;
  const qsizetype start = marker + kStartMarkerLength;
  const qsizetype end = bytes.indexOf(kEndMarker, start);
  return end < 0 ? bytes.mid(start) : bytes.mid(start, end - start);
}
