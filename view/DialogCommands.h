#pragma once
// The editing commands that need the user's input in a dialog, or a fixed piece of content: Insert
// Hyperlink, Insert Image, Insert Citation, Edit Selected, Bibliography and the non-breaking space.
//
// Each asks the page for the current values, shows its dialog through EditingDialogs (the main
// window shows the real ones; tests give stand-ins) and on OK hands the result to the page; on
// Cancel it calls nothing more. Text crosses to the page as UTF-8, exactly as the dialog holds it.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The page calls the commands make. CEditorView implements it over its page calls; tests give a
// recording stand-in.
class DialogCommandPage {
public:
  virtual ~DialogCommandPage() = default;
  // Calls the page function `name` with the arguments (at most two) and answers its answer; "" when
  // the call failed.
  virtual QByteArray Call(const char* name, const QByteArrayList& arguments = {}) = 0;
};

// The dialogs, modal over the main window. Each answers true for OK, with its in-out arguments as the
// user left the fields, and false for Cancel (Escape, the close box), the arguments unchanged. The
// defaults show nothing and answer false.
class EditingDialogs {
public:
  virtual ~EditingDialogs() = default;
  // The hyperlink dialog preset with `title` and `url`.
  virtual bool ShowHyperlinkDialog(QString& title, QString& url);
  // The image dialog preset with `url`.
  virtual bool ShowImageDialog(QString& url);
  // The citation dialog preset from `citationJson` (empty: a new citation); on OK the dialog's
  // citation JSON.
  virtual bool ShowCitationDialog(QByteArray& citationJson);
  // The bibliography dialog over `metadataJson`, a JSON object; on OK the new document metadata.
  virtual bool ShowBibliographyDialog(QByteArray& metadataJson);
};

// The editor JSON fragment of the non-breaking space: one U+00A0 (as its two UTF-8 bytes) in an inline
// paragraph.
inline constexpr char kNonBreakingSpaceFragment[] = "[\"inline\", [\"para\", { \"level\": 0 }, [\"plain\", \"\xc2\xa0\"]]]";

// "getSelectedHyperlink" (which selects the link it reports), the hyperlink dialog with its "Title" and
// "Url" (members that are no strings read as ""), then on OK "insertHyperlink" with title and URL.
void InsertHyperlink(DialogCommandPage& page, EditingDialogs& dialogs);
// "getSelectedImage", the image dialog with that URL, then on OK "insertImage" with the URL; a blank
// URL inserts nothing, so no call is made for it.
void InsertImage(DialogCommandPage& page, EditingDialogs& dialogs);
// A new citation: the empty citation dialog, then on OK "insertCitation" with its citation JSON.
void InsertCitation(DialogCommandPage& page, EditingDialogs& dialogs);
// "getSelectionType", then by its answer: "Citation" edits the citation ("getSelectedCitation", the
// dialog preset with it, "setSelectedCitation" on OK), "Hyperlink" runs InsertHyperlink, "Image"
// InsertImage; any other answer does nothing.
void EditSelected(DialogCommandPage& page, EditingDialogs& dialogs);
// "getMetadata", the bibliography dialog over it, then on OK "setMetadata" with the dialog's metadata.
// When the answer is not a JSON object (a failed call answers "") nothing is shown and nothing changes.
void EditBibliography(DialogCommandPage& page, EditingDialogs& dialogs);
// "paste" with kNonBreakingSpaceFragment.
void InsertNonBreakingSpace(DialogCommandPage& page);
