#pragma once
// The frame's ways out of the process: the desktop (opening web pages, starting another instance of the
// program) and message boxes. Each is a small class with one current instance; tests install their
// own to drive the real code without real browsers, processes or modal boxes.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

class Shell {
public:
  virtual ~Shell() = default;
  // Opens `url` with the desktop's handler for its scheme. True when the desktop took it.
  virtual bool OpenUrl(const QUrl& url);
  // Starts `program` with `arguments` as a process of its own that outlives this one. True when it
  // started.
  virtual bool StartProgram(const QString& program, const QStringList& arguments);

  // The current instance; the default one until SetInstance installs another.
  static Shell& Instance();
  // Installs `shell` (not owned; null restores the default one).
  static void SetInstance(Shell* shell);
};

class MessageBoxes {
public:
  virtual ~MessageBoxes() = default;
  // Shows `text` under `caption` with `icon` and `buttons`, modal over `parent` (may be null), and
  // returns the button chosen (QMessageBox::Escape's button or NoButton when the box was closed).
  // A warning or error that offers OK and Cancel (OK goes on to a web page) has Cancel as its default
  // button, so that Enter never opens a page. An empty `caption` shows as the program's name.
  virtual QMessageBox::StandardButton Show(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);

  static MessageBoxes& Instance();
  static void SetInstance(MessageBoxes* boxes);
};

// The web pages that the program opens. Their addresses are the program's own choice.
namespace WebPages {
inline constexpr char kSupport[] = "https://orvel.app/support";
inline constexpr char kDownload[] = "https://orvel.app/download";
inline constexpr char kPandocDownload[] = "https://orvel.app/pandoc";
}  // namespace WebPages
