/*
 * Runs each dialog command as read, ask, write over a DialogCommandPage, stopping when the dialog
 * answers false; the base EditingDialogs answers false from every dialog, so with it every command
 * except InsertNonBreakingSpace stops before its final call.
 */
#include "view/DialogCommands.h"

#include "app/DialogJson.h"
#include "app/Files.h"

bool EditingDialogs::ShowHyperlinkDialog(QString&, QString&) {
  return false;
}

bool EditingDialogs::ShowImageDialog(QString&) {
  return false;
}

bool EditingDialogs::ShowCitationDialog(QByteArray&) {
  return false;
}

bool EditingDialogs::ShowBibliographyDialog(QByteArray&) {
  return false;
}

void InsertHyperlink(DialogCommandPage& page, EditingDialogs& dialogs) {
  const Json::Value link = DialogJson::ParseObject(page.Call("getSelectedHyperlink"));
  QString title = DialogJson::GetString(link, "Title");
  QString url = DialogJson::GetString(link, "Url");
  if (!dialogs.ShowHyperlinkDialog(title, url))
    return;
  page.Call("insertHyperlink", {WideToUtf8(title), WideToUtf8(url)});
}

void InsertImage(DialogCommandPage& page, EditingDialogs& dialogs) {
  QString url = Utf8ToWide(page.Call("getSelectedImage"));
  // The blank test runs after the dialog, on the URL as the user left it; trimmed() makes an
  // answer of only spaces, such as "  ", count as blank.
  if (!dialogs.ShowImageDialog(url) || url.trimmed().isEmpty())
    return;
  page.Call("insertImage", {WideToUtf8(url)});
}

void InsertCitation(DialogCommandPage& page, EditingDialogs& dialogs) {
  QByteArray citation;
  if (!dialogs.ShowCitationDialog(citation))
    return;
  page.Call("insertCitation", {citation});
}

void EditSelected(DialogCommandPage& page, EditingDialogs& dialogs) {
  const QByteArray type = page.Call("getSelectionType");
  // The type is compared byte for byte, so only exactly "Citation", "Hyperlink" or "Image" match;
  // the empty answer of a failed call falls through all three.
  if (type == "Citation") {
    QByteArray citation = page.Call("getSelectedCitation");
    if (!dialogs.ShowCitationDialog(citation))
      return;
    page.Call("setSelectedCitation", {citation});
  } else if (type == "Hyperlink") {
    InsertHyperlink(page, dialogs);
  } else if (type == "Image") {
    InsertImage(page, dialogs);
  }
}

void EditBibliography(DialogCommandPage& page, EditingDialogs& dialogs) {
  QByteArray metadata = page.Call("getMetadata");
  bool isObject = false;
  DialogJson::ParseObject(metadata, &isObject);
  if (!isObject || !dialogs.ShowBibliographyDialog(metadata))
    return;
  page.Call("setMetadata", {metadata});
}

void InsertNonBreakingSpace(DialogCommandPage& page) {
  page.Call("paste", {QByteArray(kNonBreakingSpaceFragment)});
}
