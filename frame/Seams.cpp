#include "frame/Seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <utility>

#include "view/HeldInput.h"

namespace {
Shell* g_shell = nullptr;
MessageBoxes* g_boxes = nullptr;
}  // namespace

bool Shell::OpenUrl(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

bool Shell::StartProgram(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

Shell& Shell::Instance() {
  static Shell defaultShell;
  return g_shell ? *g_shell : defaultShell;
}

void Shell::SetInstance(Shell* shell) {
  g_shell = shell;
}

QMessageBox::StandardButton MessageBoxes::Show(QWidget* parent, const QString& text, const QString& caption,
                                               QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  const Options options = std::exchange(m_options, Options());
  // Keys held while a command runs were typed before the box appeared: they go where they were typed.
  HeldInput::SetAsideQueued();
  QMessageBox box(icon, caption.isEmpty() ? QStringLiteral("Orvel") : caption, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);  // paths and program messages are never markup
  if (options.defaultButton != QMessageBox::NoButton && buttons.testFlag(options.defaultButton))
    box.setDefaultButton(options.defaultButton);
  else if ((icon == QMessageBox::Warning || icon == QMessageBox::Critical) &&
           buttons == (QMessageBox::Ok | QMessageBox::Cancel))
    box.setDefaultButton(QMessageBox::Cancel);
  for (const auto& [button, caption] : options.buttonTexts) {
    if (QAbstractButton* shown = box.button(button))
      shown->setText(caption);
  }
  QMessageBox::StandardButton escapeButton = options.escapeButton;
  const Deliberate& deliberate = options.deliberate;
  QAbstractButton* deliberateButton =
      deliberate.button != QMessageBox::NoButton && buttons.testFlag(deliberate.button) ? box.button(deliberate.button)
                                                                                       : nullptr;
  if (deliberateButton) {
    if (escapeButton == QMessageBox::NoButton || escapeButton == deliberate.button)
      escapeButton = options.defaultButton != deliberate.button ? options.defaultButton : QMessageBox::NoButton;
    // Out of reach of the keys: no focus (Tab, arrows, Return, Space), no letter of its caption, not
    // the default.
    deliberateButton->setFocusPolicy(Qt::NoFocus);
    deliberateButton->setShortcut(QKeySequence());
    if (auto* push = qobject_cast<QPushButton*>(deliberateButton))
      push->setAutoDefault(false);
    if (!deliberate.shortcut.isEmpty()) {
      auto* accelerator = new QShortcut(deliberate.shortcut, &box);
      QObject::connect(accelerator, &QShortcut::activated, &box, [&, this] {
        if (!deliberateButton->isEnabled())
          return;  // the box does not take input yet
        if (!deliberate.confirmation.isEmpty()) {
          Options confirm;
          confirm.defaultButton = escapeButton;
          confirm.escapeButton = escapeButton;
          confirm.buttonTexts = options.buttonTexts;
          confirm.closer = options.closer;
          confirm.deliberate = Deliberate{deliberate.button, deliberate.shortcut, QString()};
          const QPointer<QMessageBox> asking(&box);
          const QMessageBox::StandardButton answer =
              ShowWith(confirm, &box, deliberate.confirmation, caption, QMessageBox::Warning, buttons);
          if (!asking || !box.isVisible() || answer != deliberate.button ||
              (options.closer && options.closer->IsClosed()))
            return;
        }
        box.done(deliberate.button);
      });
    }
  }
  if (escapeButton != QMessageBox::NoButton && buttons.testFlag(escapeButton))
    box.setEscapeButton(escapeButton);
  if (options.closer) {
    if (options.closer->IsClosed())
      return escapeButton;
    QObject::connect(options.closer, &BoxCloser::closeRequested, &box, [&box, escapeButton] { box.done(escapeButton); });
  }
  if (options.keepKeys)
    KeepKeysAfterShowing(box, kUnaskedInputDelayMs);
  else if (options.unasked)
    HoldInputAfterShowing(box, kUnaskedInputDelayMs);
  const int answer = box.exec();
  // The box had the keyboard: the window it stood over takes it back (where a window manager does so, a
  // moment later), and keys held meanwhile go there.
  if (parent && parent->isVisible() && !QApplication::activeWindow())
    parent->window()->activateWindow();
  // A box closed by its window's close button answers its escape button.
  if (escapeButton != QMessageBox::NoButton && !buttons.testFlag(QMessageBox::StandardButton(answer)))
    return escapeButton;
  return QMessageBox::StandardButton(answer);
}

QMessageBox::StandardButton MessageBoxes::ShowWith(const Options& options, QWidget* parent, const QString& text,
                                                   const QString& caption, QMessageBox::Icon icon,
                                                   QMessageBox::StandardButtons buttons) {
  const Options outer = std::exchange(m_options, options);
  const QMessageBox::StandardButton answer = Show(parent, text, caption, icon, buttons);
  m_options = outer;
  return answer;
}

QMessageBox::StandardButton MessageBoxes::ShowWithDefault(QWidget* parent, const QString& text, const QString& caption,
                                                          QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton) {
  Options options;
  options.defaultButton = defaultButton;
  return ShowWith(options, parent, text, caption, icon, buttons);
}

QMessageBox::StandardButton MessageBoxes::ShowUnasked(QWidget* parent, const QString& text, const QString& caption,
                                                      QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton,
                                                      const Deliberate& deliberate) {
  Options options;
  options.unasked = true;
  options.defaultButton = defaultButton;
  options.escapeButton = defaultButton;
  options.deliberate = deliberate;
  return ShowWith(options, parent, text, caption, icon, buttons);
}

QMessageBox::StandardButton MessageBoxes::ShowKeepingKeys(QWidget* parent, const QString& text,
                                                          const QString& caption, QMessageBox::Icon icon,
                                                          QMessageBox::StandardButtons buttons) {
  Options options;
  options.keepKeys = true;
  return ShowWith(options, parent, text, caption, icon, buttons);
}

QMessageBox::StandardButton MessageBoxes::AskUnasked(
    QWidget* parent, const QString& text, const QString& caption, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
    const QList<QPair<QMessageBox::StandardButton, QString>>& buttonTexts, BoxCloser& closer,
    const Deliberate& deliberate) {
  Options options;
  options.unasked = true;
  options.defaultButton = defaultButton;
  options.escapeButton = defaultButton;
  options.buttonTexts = buttonTexts;
  options.closer = &closer;
  options.deliberate = deliberate;
  return ShowWith(options, parent, text, caption, icon, buttons);
}

namespace {

// Drops the keys sent to a box and its buttons until the box takes input, then enables its buttons.
// The box takes input once `delayMs` have passed after it showed without any key coming: every key
// that comes before starts the quiet time again, so that a user who keeps typing never answers it.
// With `keep`, the keys are set aside for the window behind the box instead of dropped, and so are,
// once the box takes input, the keys that type text and, once the user typed through the box, every
// key but Escape.
class InputHold : public QObject {
public:
  InputHold(QMessageBox& box, int delayMs, bool keep = false)
      : QObject(&box), m_box(box), m_delayMs(delayMs), m_keep(keep),
        m_typedThrough(keep && HeldInput::Instance().TypedCount() > 0) {
    m_release.setSingleShot(true);
    QObject::connect(&m_release, &QTimer::timeout, this, &InputHold::Release);
    for (QAbstractButton* button : box.buttons())
      button->setEnabled(false);
    QCoreApplication::instance()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &m_box && event->type() == QEvent::Show && !m_release.isActive() && m_holding)
      m_release.start(m_delayMs);
    if (!m_holding)
      return m_keep && KeepAfterRelease(watched, event);
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
        if (m_release.isActive())
          m_release.start(m_delayMs);
        if (!IsInBox(watched))
          return false;
        if (m_keep)
          Keep(event);
        return true;
      default:
        return false;
    }
  }

private:
  bool IsInBox(QObject* object) const {
    for (; object; object = object->parent()) {
      if (object == &m_box)
        return true;
    }
    return false;
  }
  // Sets a typed key aside for the window behind the box (a Shortcut event is what a set-aside
  // ShortcutOverride never lets come).
  void Keep(QEvent* event) {
    if (event->type() == QEvent::Shortcut)
      return;
    if (event->spontaneous() || event->type() == QEvent::ShortcutOverride)
      HeldInput::SetAsideKey(event);
    event->accept();  // taken: it goes no further up the box
    if (HeldInput::IsTyped(event))
      m_typedThrough = true;
  }

  // Once the box takes input: keeps what is not for it. True when the event was kept.
  bool KeepAfterRelease(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethod) {
      if (!IsInBox(watched))
        return false;
      Keep(event);
      return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
      return false;
    if (!IsInBox(watched))
      return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (type != QEvent::ShortcutOverride && !event->spontaneous())
      return false;  // a key the box's own widgets hand on
    bool kept = false;
    if (m_typedThrough) {
      kept = key->key() != Qt::Key_Escape;
    } else {
      // A key that types text (not a space: it presses the focused button) is the user typing on.
      const QString text = key->text();
      kept = !text.isEmpty() && text.at(0).isPrint() && text != QStringLiteral(" ") &&
             !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }
    if (!kept)
      return false;
    Keep(event);
    return true;
  }

  void Release() {
    m_holding = false;
    if (!m_keep)
      QCoreApplication::instance()->removeEventFilter(this);
    for (QAbstractButton* button : m_box.buttons())
      button->setEnabled(true);
    QAbstractButton* focus = m_box.defaultButton();
    if (!focus && !m_box.buttons().isEmpty())
      focus = m_box.buttons().first();
    if (focus)
      focus->setFocus(Qt::OtherFocusReason);
  }

  QMessageBox& m_box;
  int m_delayMs;
  bool m_keep;
  bool m_typedThrough;
  bool m_holding = true;
  QTimer m_release;
};

}  // namespace

void MessageBoxes::HoldInputAfterShowing(QMessageBox& box, int delayMs) {
  new InputHold(box, delayMs);
}

void MessageBoxes::KeepKeysAfterShowing(QMessageBox& box, int delayMs) {
  new InputHold(box, delayMs, true);
}

MessageBoxes& MessageBoxes::Instance() {
  static MessageBoxes defaultBoxes;
  return g_boxes ? *g_boxes : defaultBoxes;
}

void MessageBoxes::SetInstance(MessageBoxes* boxes) {
  g_boxes = boxes;
}
