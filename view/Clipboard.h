#pragma once
// The clipboard commands of the editor view: Copy, Cut, Copy as HTML, Copy as Plain Text, Paste,
// Paste as Markdown and Paste as Plain Text.
//
// The page cannot reach the system clipboard; these commands take the selection from the page as
// editor JSON (page functions "copy" and "cut"), write it to the clipboard in up to three formats, and
// on paste read the best format there, turn it into editor JSON and hand it to the page ("paste").
//
// Formats, all in one QMimeData, written in this order:
//   application/x-orvel-model  editor JSON (UTF-8), a document or an inline fragment, exactly as the
//                              page answered it; it carries content between the program's windows,
//                              which are separate processes
//   text/plain                 Markdown (Copy, Cut), HTML source (Copy as HTML) or plain text (Copy
//                              as Plain Text), with LF line ends
//   text/html                  the HTML fragment between "<!--StartFragment-->" and
//                              "<!--EndFragment-->" markers (Copy, Cut)
// A format whose conversion fails is left out, silently. A paste that pastes nothing because Pandoc
// could not read the clipboard's content tells the user why (ClipboardPage::ReportPasteFailure).
//
// The commands run on the UI thread; Pandoc runs as a child process that the command waits for. Copy
// and Cut write their Markdown on a worker thread while they make the HTML. The commands that write
// HTML start Pandoc's HTML writer (StartPandocHtml) before they ask the page, and each leaves one
// started for the next; the first is started when the user first selects something
// (ClipboardPrepareCopy).
#include <QByteArray>
#include <QClipboard>
#include <QString>

class QMimeData;

// The MIME type of editor JSON on the clipboard.
inline constexpr char kModelMimeType[] = "application/x-orvel-model";

// The page functions the commands call. CEditorView implements it over its page calls; tests give a
// recording stand-in.
class ClipboardPage {
public:
  virtual ~ClipboardPage() = default;
  // "copy": the selection as editor JSON; empty when there is nothing to copy.
  virtual QByteArray Copy() = 0;
  // "cut": as Copy, and the page has removed what it answered; empty (nothing removed) otherwise.
  virtual QByteArray Cut() = 0;
  // "paste": inserts the editor JSON at the selection.
  virtual void Paste(const QByteArray& editorJson) = 0;
  // Tells the user that a paste pasted nothing because a conversion failed; `text` says why. The
  // default tells nobody.
  virtual void ReportPasteFailure(const QString& text) { (void)text; }
};

// --- The commands. The copy commands replace the clipboard's content only when the page answered
// something to copy; the paste commands never change the clipboard.

// Copy and Cut: the page's answer as the model, its Markdown (written with every style flag off) as
// text/plain, and its HTML (EditorToPandoc, then Pandoc's "html5" writer) as text/html.
void ClipboardCopy(ClipboardPage& page);
void ClipboardCut(ClipboardPage& page);
// Copy as HTML: the HTML source as text/plain, nothing else; the clipboard is left empty when a
// conversion fails.
void ClipboardCopyAsHtml(ClipboardPage& page);
// Copy as Plain Text: the plain text (EditorToText) as text/plain, nothing else; the clipboard is left
// empty when the conversion fails or gives nothing.
void ClipboardCopyAsPlainText(ClipboardPage& page);
// The user selected something, so a copy may follow: starts Pandoc's HTML writer for it now
// (PreparePandocHtml), unless one is waiting already.
void ClipboardPrepareCopy();
// Paste: PasteSource of the clipboard, when it gives something; when it gives nothing because Pandoc
// failed, ReportPasteFailure with PasteFailureText of Pandoc's message.
void ClipboardPaste(ClipboardPage& page);
// Paste as Markdown: MarkdownPasteSource of the clipboard, when it gives something; a failure is
// reported as Paste's.
void ClipboardPasteAsMarkdown(ClipboardPage& page);
// Paste as Plain Text: PlainTextPasteSource of the clipboard in `mode` (the X11 primary selection for a
// middle click; the clipboard without `mode`), when it gives something.
void ClipboardPasteAsPlainText(ClipboardPage& page, QClipboard::Mode mode);
void ClipboardPasteAsPlainText(ClipboardPage& page);

// --- What the commands write and read, without the clipboard. Each returns a new QMimeData that the
// caller owns; one without formats means that nothing could be written.

// Copy's and Cut's formats for `editorJson`: the model, then the Markdown when it is not empty, then
// the HTML when Pandoc gave some.
QMimeData* MakeCopyMimeData(const QByteArray& editorJson);
// Copy as HTML's format: the HTML source as text/plain, or nothing when EditorToPandoc fails or Pandoc
// writes nothing.
QMimeData* MakeHtmlSourceMimeData(const QByteArray& editorJson);
// Copy as Plain Text's format: the plain text as text/plain, or nothing when it is empty.
QMimeData* MakePlainTextMimeData(const QByteArray& editorJson);

// The editor JSON that Paste inserts from `data` (null reads as empty); empty when nothing applies.
// The first source that gives content: the model, unchanged; the HTML (HtmlPasteFragment of it) read
// by Pandoc's "html" reader and converted by PandocToEditor, when Pandoc succeeds and the result holds
// at least one block; the text, as plain text (TextToEditor), when it is not empty.
// What is converted from HTML, Markdown or text and gives one plain paragraph with some text (a
// phrase, a line with or without its line end) is an inline fragment, which merges into the
// paragraph at the caret; several blocks are pasted as blocks.
// Pandoc's runs wait through ChildWait: one that the user cancels gives empty (nothing is pasted).
// When the result is empty because Pandoc failed on the HTML (and no text stood in for it), `pandocError`
// (when given) receives Pandoc's message; it is left alone otherwise.
QByteArray PasteSource(const QMimeData* data, QByteArray* pandocError = nullptr);
// The editor JSON that Paste as Markdown inserts: the text read by Pandoc's "markdown-smart" reader
// and converted by PandocToEditor; empty when there is no text, Pandoc fails or the result holds no
// block. When Pandoc failed, `pandocError` (when given) receives its message.
QByteArray MarkdownPasteSource(const QMimeData* data, QByteArray* pandocError = nullptr);
// The text that tells the user that a paste failed, with Pandoc's message `pandocError` (UTF-8; its
// closing white space dropped).
QString PasteFailureText(const QByteArray& pandocError);
// The editor JSON that Paste as Plain Text inserts: TextToEditor of the text; empty when there is no
// text. The model and the HTML are ignored.
QByteArray PlainTextPasteSource(const QMimeData* data);

// True when `editorJson` is an editor JSON array that holds at least one block.
bool HasEditorBlocks(const QByteArray& editorJson);

// --- HTML fragments.

// The HTML written as text/html by Copy: a UTF-8 declaration, then "<!--StartFragment-->", the
// fragment unchanged and "<!--EndFragment-->".
QByteArray MarkClipboardHtml(const QByteArray& fragment);

// The Windows "HTML Format" payload for an HTML fragment (UTF-8): five lines, each ending in one line
// feed, "Version:0.9", "StartHTML:-1", "EndHTML:-1", "StartFragment:" and "EndFragment:" with the
// fragment's byte offsets in ten digits with leading zeros (always 104, and 104 plus the fragment's
// length in bytes), then "<!--StartFragment-->", the fragment and "<!--EndFragment-->".
QByteArray MakeClipboardHtml(const QByteArray& fragment);

// The fragment of an HTML clipboard payload, by its markers alone (header offsets are not read): the
// bytes after the first "<!--StartFragment-->" up to the first "<!--EndFragment-->" after it. The
// payload counts up to its first NUL byte. Empty when either marker is missing.
QByteArray GetHtmlFragment(const QByteArray& payload);

// The HTML that Paste converts from a text/html payload: the fragment between the markers when the
// payload has the start marker (up to the end marker, or to the end of the payload when there is
// none), else the whole payload (HTML from most programs carries no markers). Up to the first NUL.
QByteArray HtmlPasteFragment(const QByteArray& payload);
