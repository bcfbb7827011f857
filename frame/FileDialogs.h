#pragma once
// The frame's file dialogs behind one seam: the default instance shows Qt's dialogs; tests install
// their own to choose files without a dialog on screen.
//
// Filters are in Qt's syntax: entries "Description (*.a *.b)" separated by ";;". A default suffix (no
// dot) is appended to a name the user typed without one; empty means none.
#include <QString>

class QWidget;

class FileDialogs {
public:
  virtual ~FileDialogs() = default;
  // Asks for an existing file to open, modal over `parent`. The chosen file's absolute path; empty
  // when the user cancelled.
  virtual QString GetOpenFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix);
  // Asks for an existing file to open, modal over `parent`, starting in `folder` (where the dialog
  // likes when `folder` is empty). The chosen file's absolute path; empty when the user cancelled.
  virtual QString GetOpenFileNameIn(QWidget* parent, const QString& folder, const QString& filter);
  // Asks for a file to save to, modal over `parent`, starting with no file name; choosing a file that
  // exists asks before it is overwritten. The chosen path; empty when the user cancelled.
  virtual QString GetSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix);

  // The current instance; the default one until SetInstance installs another.
  static FileDialogs& Instance();
  // Installs `dialogs` (not owned; null restores the default one).
  static void SetInstance(FileDialogs* dialogs);
};
