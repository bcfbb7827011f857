#pragma once
// The Help menu's two small dialogs and the program's icon.
//
// CAboutDialog ("About"): the program's icon above "Orvel <version>", an empty line and a two-line
// notice, with an OK button that is the default (Enter and Escape close it).
//
// CAcknowledgmentsDialog ("Acknowledgments"): the acknowledgments resource (":/res/225", the notices of
// every component the program ships) in a read-only, fixed-pitch text box with the caret at its start
// and nothing selected, and a Close button that is the default: Close, Enter, Escape, the close box
// and the window menu's Close all close it.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>

// The program's icon in every size it is drawn in (":/res/icon-<size>"), for every window.
QIcon AppIcon();

class CAboutDialog : public QDialog {
  Q_OBJECT
public:
  static constexpr int kIdText = 1000;

  // How the dialog learns the running version: true with the version text, or false when it cannot
  // be read. GetAppVersion unless a test gives another.
  using VersionSource = std::function<bool(QString&)>;

  explicit CAboutDialog(QWidget* parent = nullptr, VersionSource version = {});

  // The text of the dialog's static 1000 for `version`: "Orvel <version>", an empty line, the notice.
  static QString Text(const QString& version);
  // The version text shown when the running version cannot be read.
  static constexpr const char* kUnknownVersion = "0.x";
};

class CAcknowledgmentsDialog : public QDialog {
  Q_OBJECT
public:
  static constexpr int kIdText = 1009;
  static constexpr int kResource = 225;

  explicit CAcknowledgmentsDialog(QWidget* parent = nullptr);
};
