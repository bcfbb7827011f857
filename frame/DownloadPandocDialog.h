#pragma once
// CDownloadPandocDialog: shown at start-up when no supported Pandoc is found. Download opens the
// Pandoc download page (the dialog stays), Check Again closes it once a supported Pandoc is there,
// Exit (or Escape) gives up. It has no close box.
#include <QByteArray>
#include <QDialog>

class CDownloadPandocDialog : public QDialog {
  Q_OBJECT
public:
  static constexpr int kIdDownload = 1019;
  static constexpr int kIdCheckAgain = 1020;
  static constexpr int kIdExit = 2;

  explicit CDownloadPandocDialog(QWidget* parent = nullptr);

  // True at once, showing nothing, when a supported Pandoc is installed; otherwise shows the dialog
  // modally and answers true exactly when it ended because Check Again found a supported Pandoc.
  static bool EnsurePandoc();
  // As EnsurePandoc, with `version` the answer of GetPandocVersion already at hand.
  static bool EnsurePandoc(const QByteArray& version);

  // The dialog's text, naming the supported versions and the Debian package; when the PandocPath
  // setting names a program, also the settings file, that program and what is wrong with it.
  static QString Message();

private:
  void OnDownload();
  void OnCheckAgain();
};
