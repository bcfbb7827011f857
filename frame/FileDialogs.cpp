/*
 * Provides the default file dialogs behind the seam: each method builds a QFileDialog on the
 * stack, sets its accept and file modes, and hands it to Run. Instance returns the object
 * SetInstance installed, or else a function-local default.
 */
#include "frame/FileDialogs.h"

#include <QFileDialog>

namespace {

FileDialogs* g_dialogs = nullptr;

// Filter and suffix are set last and then the dialog runs modally; a cancel or an empty selection
// gives an empty string, and otherwise the first selected file is returned.
QString Run(QFileDialog& dialog, const QString& filter, const QString& defaultSuffix) {
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted)
    return QString();
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString FileDialogs::GetOpenFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Run(dialog, filter, defaultSuffix);
}

QString FileDialogs::GetOpenFileNameIn(QWidget* parent, const QString& folder, const QString& filter) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // An empty folder leaves the dialog in Qt's own starting folder.
  if (!folder.isEmpty())
    dialog.setDirectory(folder);
  return Run(dialog, filter, QString());
}

QString FileDialogs::GetSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  return Run(dialog, filter, defaultSuffix);
}

FileDialogs& FileDialogs::Instance() {
  static FileDialogs defaultDialogs;
  return g_dialogs ? *g_dialogs : defaultDialogs;
}

void FileDialogs::SetInstance(FileDialogs* dialogs) {
  g_dialogs = dialogs;
}
