// The main window's side of the editing commands' dialogs: each dialog is a local object, modal over
// the main window, shown as one operation of the frame.
#include "frame/MainFrame.h"
#include "frame/ReferenceDialogs.h"

bool CMainFrame::ShowHyperlinkDialog(QString& title, QString& url) {
  Operation operation(m_busy);
  CHyperlinkDialog dialog(this, GetDocumentFolder());
  dialog.SetTitle(title);
  dialog.SetUrl(url);
  if (dialog.DoModal() != QDialog::Accepted)
    return false;
  title = dialog.m_title;
  url = dialog.m_url;
  return true;
}

bool CMainFrame::ShowImageDialog(QString& url) {
  Operation operation(m_busy);
  CImageDialog dialog(this, GetDocumentFolder());
  dialog.m_url = url;
  if (dialog.DoModal() != QDialog::Accepted)
    return false;
  url = dialog.m_url;
  return true;
}

bool CMainFrame::ShowCitationDialog(QByteArray& citationJson) {
  Operation operation(m_busy);
  CCitationDialog dialog(this);
  if (!citationJson.isEmpty())
    dialog.SetCitationJson(citationJson);
  if (dialog.DoModal() != QDialog::Accepted)
    return false;
  citationJson = dialog.GetCitationJson();
  return true;
}

bool CMainFrame::ShowBibliographyDialog(QByteArray& metadataJson) {
  Operation operation(m_busy);
  CPropertiesDialog dialog(this, GetDocumentFolder());
  dialog.SetMetadataJson(metadataJson);
  if (dialog.DoModal() != QDialog::Accepted)
    return false;
  metadataJson = dialog.GetMetadataJson();
  return true;
}
