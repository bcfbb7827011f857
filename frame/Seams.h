#pragma once
// The frame's ways out of the process: the desktop (opening web pages, starting another instance of the
// program) and message boxes. Each is a small class with one current instance; tests install their
// own to drive the real code without real browsers, processes or modal boxes.
#include <QKeySequence>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPair>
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

// Closes a box that MessageBoxes shows (Options::closer) from outside, as its escape button would:
// a question that is answered by events goes away by itself.
class BoxCloser : public QObject {
  Q_OBJECT
public:
  // Closes the box; one shown later closes at once.
  void Close() {
    m_closed = true;
    emit closeRequested();
  }
  bool IsClosed() const { return m_closed; }

signals:
  void closeRequested();

private:
  bool m_closed = false;
};

// A button that the keys of a typist never choose (arrows, Tab, Return, Space, letters): it never
// takes the focus, so Tab and the arrow keys pass it by and Return and Space cannot press it, and no
// letter of its caption presses it. A click chooses it, and so does its own accelerator, after the
// confirmation (when there is one) was answered with it.
struct DeliberateChoice {
  QMessageBox::StandardButton button = QMessageBox::NoButton;
  // The accelerator (Alt and a letter); empty: a click only.
  QKeySequence shortcut;
  // Asked after the accelerator when not empty, with the same buttons and captions; its default (and
  // Escape) is the box's default. Only its own deliberate button goes on.
  QString confirmation;
};

class MessageBoxes {
public:
  // How long a box that appears unasked must go without keys, after it shows, before it takes input.
  static constexpr int kUnaskedInputDelayMs = 1000;

  using Deliberate = DeliberateChoice;

  // What the box being shown asks for beyond Show's arguments.
  struct Options {
    // The button that Enter presses; NoButton leaves the choice to the rules of Show.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The box appears without the user asking for it (the editor stopped): the user may be typing.
    bool unasked = false;
    // The button that Escape and closing the box choose; NoButton leaves it to the rules of Show.
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    // Captions that replace those of standard buttons.
    QList<QPair<QMessageBox::StandardButton, QString>> buttonTexts;
    // When set, the box goes away by itself once it is closed, answering escapeButton.
    BoxCloser* closer = nullptr;
    // A button that only a deliberate act chooses; Escape and closing the box then choose the
    // default button unless escapeButton says otherwise.
    Deliberate deliberate;
    // The box ends work that the user may have typed through (ShowKeepingKeys).
    bool keepKeys = false;
  };

  virtual ~MessageBoxes() = default;
  // Shows `text` under `caption` with `icon` and `buttons`, modal over `parent` (may be null), and
  // returns the button chosen (QMessageBox::Escape's button or NoButton when the box was closed).
  // A warning or error that offers OK and Cancel (OK goes on to a web page) has Cancel as its default
  // button, so that Enter never opens a page. An empty `caption` shows as the program's name.
  // CurrentOptions() tells what ShowWithDefault and ShowUnasked asked for. Keys held while a command
  // runs never reach the box: they were typed before it appeared (HeldInput::SetAsideQueued).
  virtual QMessageBox::StandardButton Show(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);

  // Show with `defaultButton` as the button that Enter (and a click of the box's default) chooses.
  QMessageBox::StandardButton ShowWithDefault(QWidget* parent, const QString& text, const QString& caption,
                                              QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton);
  // Show for a box that appears while the user may be typing: no key answers it, and its buttons are
  // disabled, until no key has come for kUnaskedInputDelayMs after it shows, so that neither a key
  // typed in the moment it appears nor one of a user who keeps typing is taken as the answer.
  // `defaultButton` (when given) is what Enter, Escape and closing the box choose; `deliberate` names
  // a button that no typed key chooses.
  QMessageBox::StandardButton ShowUnasked(QWidget* parent, const QString& text, const QString& caption,
                                          QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                          const Deliberate& deliberate = Deliberate());
  // Show for a box at the end of work that the user may have typed through (opening a document): no
  // key typed is lost and none answers it unread. As with ShowUnasked, it takes no key until none has
  // come for kUnaskedInputDelayMs after it shows; the keys typed meanwhile are set aside and reach the
  // window behind it after it, in order (HeldInput). Once the user typed through it (keys were waiting
  // when it appeared, or came while it was up), only Escape and a click answer it and every other key is
  // kept so; otherwise it takes keys as usual, but a key that types text is kept, not taken.
  QMessageBox::StandardButton ShowKeepingKeys(QWidget* parent, const QString& text, const QString& caption,
                                              QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);
  // A question that appears unasked (as ShowUnasked) and goes away by itself, answering
  // `defaultButton`, when `closer` closes it. `defaultButton` is also what Enter, Escape and closing
  // the box choose; `buttonTexts` name the buttons; `deliberate` names a button that no typed key
  // chooses.
  QMessageBox::StandardButton AskUnasked(QWidget* parent, const QString& text, const QString& caption,
                                         QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton,
                                         const QList<QPair<QMessageBox::StandardButton, QString>>& buttonTexts,
                                         BoxCloser& closer, const Deliberate& deliberate = Deliberate());
  // Inside Show: what the caller asked for (default options for a plain Show).
  const Options& CurrentOptions() const { return m_options; }

  // Keeps `box` from taking input until, after it shows, `delayMs` have passed without a key: its
  // buttons are disabled and every key sent to it is dropped until then (each key starts the time
  // again); then the buttons are enabled and its default button has the focus. Call before the box is
  // shown.
  static void HoldInputAfterShowing(QMessageBox& box, int delayMs);
  // HoldInputAfterShowing for ShowKeepingKeys: the keys are set aside instead of dropped.
  static void KeepKeysAfterShowing(QMessageBox& box, int delayMs);

  static MessageBoxes& Instance();
  static void SetInstance(MessageBoxes* boxes);

private:
  QMessageBox::StandardButton ShowWith(const Options& options, QWidget* parent, const QString& text,
                                       const QString& caption, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons);
  Options m_options;
};

// The web pages that the program opens. Their addresses are the program's own choice.
namespace WebPages {
inline constexpr char kSupport[] = "https://orvel.app/support";
inline constexpr char kDownload[] = "https://orvel.app/download";
inline constexpr char kPandocDownload[] = "https://orvel.app/pandoc";
}  // namespace WebPages
