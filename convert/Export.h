#pragma once
// The export engine: turns a document, given as Pandoc JSON (API 1.17, as the editor page's
// "getPandocJson" answers), into a PDF, LaTeX, HTML page, HTML presentation, DOCX, RTF or EPUB file
// with Pandoc and, for PDF, XeLaTeX; optionally through a template.
//
// Templates are chosen by name: the file name without its extension, the extension being the kind's
// (PDF and LaTeX share ".xelatex"; a ".docx" template is a reference document). Themes of the editor
// page are looked up the same way (convert/Themes.h). "Default" names the
// kind's default template. A template file is looked up in the user's template folder, then in the
// executable's folder, then among the five built-in templates ("Default.html5", "Bootstrap.html5",
// "Default.xelatex", "Table of Contents.xelatex", "Default.slides"); a kind without a template file
// uses Pandoc's own default.
//
// All calls run on the calling thread and wait for Pandoc and XeLaTeX to end. Nothing here touches
// the user interface, so an export may run on a worker thread.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

enum class ExportKind {
  None = 0,
  Pdf = 1,
  Latex = 2,
  HtmlPage = 3,
  HtmlSlides = 4,
  Docx = 5,
  Rtf = 6,
  Epub = 7,
};

// What an export kind is made of; kExportKinds has one row per kind, in the order of ExportKind.
struct ExportKindInfo {
  ExportKind kind;
  const char* writer;             // Pandoc's writer
  const char* templateExtension;  // the extension of the kind's template files
  const char* filter;             // the save dialog's entry for the kind ("All Files" follows it)
  const char* outputExtension;    // the extension of the file an export writes
  bool listsTemplates;            // the save dialog offers the kind's templates
};

inline constexpr ExportKindInfo kExportKinds[] = {
    {ExportKind::Pdf, "latex", ".xelatex", "PDF Files (*.pdf)", ".pdf", true},
    {ExportKind::Latex, "latex", ".xelatex", "TeX Files (*.tex)", ".tex", true},
    {ExportKind::HtmlPage, "html5", ".html5", "HTML Files (*.html *.htm)", ".html", true},
    {ExportKind::HtmlSlides, "revealjs", ".slides", "HTML Files (*.html *.htm)", ".html", true},
    {ExportKind::Docx, "docx", ".docx", "Microsoft Word (DOCX) Files (*.docx)", ".docx", false},
    {ExportKind::Rtf, "rtf", ".rtf", "Rich Text Format (RTF) Files (*.rtf)", ".rtf", false},
    {ExportKind::Epub, "epub", ".epub", "EPUB Files (*.epub)", ".epub", false},
};

// The row of `kind`; null for None and any other value.
const ExportKindInfo* FindExportKind(ExportKind kind);

// The template extension of `kind` (".xelatex", ".html5", ".slides", ".docx", ".rtf", ".epub"); "" for
// None and any other value.
QString GetTemplateExtension(ExportKind kind);

// The Pandoc writer of `kind` ("latex" for PDF and LaTeX, "html5", "revealjs", "docx", "rtf", "epub");
// "" for None and any other value.
QString GetExportWriter(ExportKind kind);

// The folders that hold the user's templates, searched in this order: the user's template folder
// (GetUserDataFolder() + "/templates"), then the executable's folder. Folders that cannot be named are
// left out.
QStringList TemplateFolders();

// The template file `fileName` (a name plus its extension): the complete bytes of the first such
// regular file in TemplateFolders(), else the built-in template of exactly that name, else "".
// A name holding "/" or NUL, or naming "." or "..", is never looked up and gives "". Throws
// std::system_error when the file exists but cannot be read.
QByteArray LoadTemplateText(const QString& fileName);

// Appends to `names` the template names that the export dialog offers for `kind` besides "Default":
// the names of the regular files in TemplateFolders() that end in the kind's extension (exact case),
// without that extension, "Default" and empty names left out; plus "Table of Contents" for
// ".xelatex" and "Bootstrap" for ".html5". Sorted by UTF-16 code units, each name once. Nothing for
// None.
void ListTemplates(ExportKind kind, QStringList& names);

// True when `templateName` may be used with `kind`: "Default", or one of ListTemplates(kind).
bool IsTemplateAvailable(ExportKind kind, const QString& templateName);

// True for the kinds whose file carries the bytes of the local images the document names (DOCX, EPUB,
// RTF); the others refer to them by address (HTML) or typeset them (PDF).
bool EmbedsImageFiles(ExportKind kind);

// `pandocJson` (Pandoc JSON, API 1.17) with every image whose address names a local file that is not an
// image by content (IsImageContent), or no regular file at all, replaced by its description; the
// addresses of those go to `leftOut`, each once. A local file is named as Pandoc reads it: a file URL,
// or any address without a scheme, cut at "?" or "#" and percent-decoded, relative to
// `workingFolder` unless absolute. Web addresses, data URLs and files that do not exist pass
// unchanged (Pandoc fetches or reports them). Returns `pandocJson` itself when it holds no image to
// leave out, and an empty array when it is no JSON.
QByteArray LeaveOutNonImageFiles(const QByteArray& pandocJson, const QString& workingFolder, QStringList& leftOut);

// Why an export left out an image that the document names.
enum class LeftOutReason {
  NotImage,    // a local file that is no image by content (IsImageContent), or no regular file
  Missing,     // a local file that does not exist (PDF, DOCX, RTF, EPUB)
  NotFetched,  // a web image that could not be fetched, or an address of another scheme (PDF, DOCX, RTF, EPUB)
  NotTypeset,  // an image of a format that XeLaTeX cannot put into a PDF: GIF, SVG, TIFF, ... (PDF only)
  Unreadable,  // an image that does not read whole: cut short, or noise after its signature (PDF only)
  NotStyleSheet,  // a style sheet that the front matter names which is no text file named ".css" (EPUB only)
};

struct LeftOutFile {
  QString address;  // as the document names it
  LeftOutReason reason;
  bool operator==(const LeftOutFile& other) const { return address == other.address && reason == other.reason; }
};
using LeftOutFiles = QList<LeftOutFile>;

// What to tell the user about the images an export left out: for each reason that occurs, a sentence
// ("These files are not images and were left out of the export:", "These image files are missing ...",
// "These web images could not be fetched ...", "These images are in a format ...", "These images could not
// be read ...") and the addresses, one a line; the reasons in the order of LeftOutReason, apart by a
// blank line. "" when none.
QString LeftOutFilesMessage(const LeftOutFiles& files);

// The formats that XeLaTeX (its driver xdvipdfmx) puts into a PDF, by ImageContentExtension: ".png",
// ".jpg", ".bmp", ".pdf".
bool IsTypesetImageExtension(const QString& extension);

// For a PDF export: `pandocJson` (Pandoc JSON, API 1.17) with every image that XeLaTeX could not
// include replaced by its description, so that one such image cannot break the PDF. A local file (named
// as LeaveOutNonImageFiles reads it) is kept when it is an image of a format that XeLaTeX typesets
// (IsTypesetImageExtension by its content); a web image (http, https) is fetched (FetchWebFiles) and,
// when it is such an image, written into `imageFolder` (made when needed) under a name of its own, which
// the image then names; a data URL likewise. Every other image is left out and goes to `leftOut` with
// its reason, each address once. Returns `pandocJson` itself when nothing changed, an empty array when
// it is no JSON, and an empty string when the calling thread's CancelScope was cancelled while
// fetching. A picture must also read whole (decoded to its last row), and a PDF must open in a PDF
// reader: else it is left out as Unreadable, since one such file would stop XeLaTeX.
QByteArray PrepareImagesForXeLaTeX(const QByteArray& pandocJson, const QString& workingFolder,
                                   const QString& imageFolder, LeftOutFiles& leftOut);

// For a kind that EmbedsImageFiles: `pandocJson` with every image that the exported file cannot hold
// replaced by its description, so that the file names no image outside it (an EPUB would refer to
// "../nothere.png" or "../https://..."). A local file (named as LeaveOutNonImageFiles reads it) is kept
// as the document names it when it is an image by content (IsImageContent); one that does not exist is
// left out as Missing, any other as NotImage. Web images (http, https) are fetched (FetchWebFiles, all
// of them within its limits) and data URLs decoded; such an image is written into `imageFolder` (made
// when needed), which the image then names, when it is an image by content (else NotImage); a web image
// that could not be fetched, or an address of another scheme, is left out as NotFetched. Each address
// goes to `leftOut` once. Returns as PrepareImagesForXeLaTeX does.
QByteArray PrepareImagesForEmbedding(const QByteArray& pandocJson, const QString& workingFolder,
                                     const QString& imageFolder, LeftOutFiles& leftOut);

// Exports `pandocJson` to `outputPath` as `kind` with the template `templateName`. Pandoc (and XeLaTeX)
// run in `workingFolder`, where relative image and bibliography paths resolve. The template's bytes go
// byte for byte into "template" plus the kind's extension in a new temporary folder, which Pandoc gets
// as its template (or reference document); without template bytes Pandoc uses its own default. PDF:
// Pandoc writes "output.tex" there, which ExportPdfViaXeLaTeX typesets into `outputPath`. The other
// kinds: Pandoc writes "output" plus the kind's extension there, which then replaces `outputPath`
// (WriteFileText: through a temporary file beside it). Pandoc's (and XeLaTeX's) own temporary files go
// into the temporary folder as well. So `outputPath` changes only when the export succeeds: a failed or
// cancelled export leaves a file there as it was, and nothing beside it. A cancel that comes once the
// complete file exists no longer stops the export, which then succeeds.
// Returns true on success (`error` may then hold Pandoc's warnings). On failure `error` holds Pandoc's
// message, XeLaTeX's failure message, or why the template could not be used or the temporary folder
// not be made. A template name that IsTemplateAvailable refuses fails the export without running
// anything. The temporary folder is removed on every path.
// For a kind that EmbedsImageFiles, only the images that the file can hold are embedded
// (PrepareImagesForEmbedding: its web images are fetched into the temporary folder, in the time of the
// export, which a cancel ends), and an EPUB takes in only the cover image and style sheets that
// LeaveOutUnfitEpubFiles keeps; a PDF takes in only the images that XeLaTeX can include
// (PrepareImagesForXeLaTeX, likewise). The files left out go to `leftOut` with their reasons, for a
// warning (LeftOutFilesMessage). The HTML kinds and LaTeX refer to every image by its address, as the
// document names it, and leave none out. `warning`, when given, gets what the user is to be told about
// a PDF that was made (XeLaTeXWarning), else "".
bool ExportDocument(const QString& outputPath, ExportKind kind, const QByteArray& pandocJson,
                    const QString& workingFolder, const QString& templateName, QString& error,
                    LeftOutFiles& leftOut, QString* warning = nullptr);

// ExportDocument with only the addresses of the files left out, when given, each once.
bool ExportDocument(const QString& outputPath, ExportKind kind, const QByteArray& pandocJson,
                    const QString& workingFolder, const QString& templateName, QString& error,
                    QStringList* leftOut = nullptr, QString* warning = nullptr);
