#include "view/HeldInput.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <xcb/xcb.h>

// Qt's accelerator check for a key press that did not come from the window system (its test library
// uses it too): sends ShortcutOverride to `o`, then offers the key to the shortcut map. True when an
// accelerator took the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

constexpr int kModalRetryMs = 100;

bool IsKeyInput(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride ||
         type == QEvent::InputMethod;
}

bool IsClick(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick || type == QEvent::Wheel;
}

bool IsButton(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick;
}

bool IsInside(const QWidget* widget, const QWidget* container) {
  return container && widget && (widget == container || container->isAncestorOf(widget));
}

bool IsEscape(const QEvent* event) {
  const QEvent::Type type = event->type();
  return (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) &&
         static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

// The program's widget that fills `window`.
QWidget* WidgetOf(const QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window)
      return widget;
  }
  return nullptr;
}

// A press of the window system gives the keyboard focus to the widget clicked, or to the nearest of its
// parents that takes the focus by click, unless the focus is already there; a press sent by the program
// does not. A set-aside press does it when it is delivered, as it would have when it came.
void GiveFocusAsAClickWould(QWidget* widget, QPoint pos) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    QWidget* proxy = w;
    while (proxy->focusProxy())
      proxy = proxy->focusProxy();
    if (w->isEnabled() && w->rect().contains(pos) && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus &&
        (proxy->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
      w->setFocus(Qt::MouseFocusReason);
      return;
    }
    if (w->isWindow() || proxy->hasFocus())
      return;
    pos += w->pos();
  }
}

}  // namespace

// Qt drops a key of the window system that comes while its own keyboard focus is on a window that a
// modal window blocks: typed into the main window in the moment between the last look at the queue
// before a box appears and the box taking the keyboard, it would be lost. While keys are held, such a
// key, and every key after it, is taken from the window system's stream and kept; once the keyboard is
// on a window that takes keys, they are given back to the program in the order typed (sent to it again
// through the X server), so that they reach the held keys in their place.
class HeldInput::BlockedKeys : public QObject, public QAbstractNativeEventFilter {
public:
  BlockedKeys() {
    m_retry.setInterval(20);
    connect(&m_retry, &QTimer::timeout, this, &BlockedKeys::GiveBack);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &BlockedKeys::GiveBack, Qt::QueuedConnection);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t")
      return false;
    auto* generic = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = generic->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
      return false;
    // One given back: it goes on.
    if ((generic->response_type & 0x80) && m_givenBack > 0) {
      --m_givenBack;
      return false;
    }
    // A key that comes while keys are kept, or on their way back, comes after them.
    if (m_givenBack > 0 && m_sent.hasExpired())
      m_givenBack = 0;  // what was sent back did not come (its window went): no longer waited for
    if (m_kept.empty() && m_givenBack == 0 && !(Instance().m_filtering && FocusBlocked()))
      return false;
    xcb_key_press_event_t kept;
    std::memcpy(&kept, generic, sizeof kept);
    m_kept.push_back(kept);
    m_retry.start();
    return true;
  }

private:
  // True when Qt's keyboard focus is on a window that a modal window blocks.
  static bool FocusBlocked() {
    QWindow* modal = QGuiApplication::modalWindow();
    QWindow* focus = QGuiApplication::focusWindow();
    if (!modal || !focus)
      return false;
    for (const QWindow* w = focus; w; w = w->transientParent() ? w->transientParent() : w->parent()) {
      if (w == modal)
        return false;
    }
    return true;
  }

  void GiveBack() {
    if (m_kept.empty()) {
      m_retry.stop();
      return;
    }
    if (FocusBlocked())
      return;  // the timer looks again
    // The keyboard away from the program (the user in another window): the keys wait for it to come back.
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus)
      return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
      return;
    while (!m_kept.empty()) {
      xcb_key_press_event_t key = m_kept.front();
      m_kept.pop_front();
      key.event = xcb_window_t(focus->winId());
      key.child = XCB_NONE;
      char bytes[32] = {};
      std::memcpy(bytes, &key, sizeof key);
      xcb_send_event(connection, 0, key.event, XCB_EVENT_MASK_NO_EVENT, bytes);
      ++m_givenBack;
    }
    xcb_flush(connection);
    // Long enough for a loaded machine: until they come, later keys are kept behind them.
    m_sent.setRemainingTime(10000);
    m_retry.stop();
  }

  std::deque<xcb_key_press_event_t> m_kept;
  int m_givenBack = 0;
  QDeadlineTimer m_sent;
  QTimer m_retry;
};

HeldInput& HeldInput::Instance() {
  static HeldInput* instance = [] {
    auto* held = new HeldInput;
    if (qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
      held->m_blockedKeys = new BlockedKeys;
      qGuiApp->installNativeEventFilter(held->m_blockedKeys);
    }
    held->m_retry.setSingleShot(true);
    held->m_retry.setInterval(kModalRetryMs);
    connect(&held->m_retry, &QTimer::timeout, held, &HeldInput::DeliverNext);
    return held;
  }();
  return *instance;
}

HeldInput::Hold::Hold() {
  ++Instance().m_holds;
}

HeldInput::Hold::~Hold() {
  HeldInput& held = Instance();
  if (--held.m_holds == 0)
    held.ScheduleDelivery();
}

HeldInput::Wait::Wait() : m_outer(Instance().m_allowed) {
  HeldInput& held = Instance();
  ++held.m_waits;
  held.m_allowed = nullptr;
  held.UpdateFilter(true);
  // The input method composes for whatever has the keyboard now (see eventFilter).
  QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

HeldInput::Wait::~Wait() {
  HeldInput& held = Instance();
  held.m_allowed = m_outer;
  --held.m_waits;
  held.UpdateFilter();
  if (held.m_waits == 0)
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
  held.ScheduleDelivery();
}

HeldInput::Busy::Busy() {
  HeldInput& held = Instance();
  ++held.m_busy;
  held.UpdateFilter(true);  // ahead of the key router, which would fire an accelerator now
}

HeldInput::Busy::~Busy() {
  HeldInput& held = Instance();
  --held.m_busy;
  held.UpdateFilter();
  held.ScheduleDelivery();
}

void HeldInput::SetAsideKey(QEvent* event) {
  Instance().SetAside(event);
}

bool HeldInput::IsTyped(const QEvent* event) {
  if (event->type() == QEvent::InputMethod)
    return !static_cast<const QInputMethodEvent*>(event)->commitString().isEmpty();
  if (event->type() != QEvent::KeyPress)
    return false;
  switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return false;
    default:
      return true;
  }
}

void HeldInput::SetCloseKeys(const QList<QKeySequence>& keys) {
  Instance().m_closeKeys = keys;
}

bool HeldInput::IsCloseKey(const QEvent* event) const {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
    return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  const QKeySequence typed(key->keyCombination());
  for (const QKeySequence& close : m_closeKeys) {
    if (close.matches(typed) == QKeySequence::ExactMatch)
      return true;
  }
  return false;
}

int HeldInput::TypedCount() const {
  int typed = 0;
  for (const Entry& entry : m_events)
    typed += IsTyped(entry.event.get()) ? 1 : 0;
  return typed;
}

int HeldInput::Discard(int from, int to) {
  from = qBound(0, from, int(m_events.size()));
  to = qBound(from, to, int(m_events.size()));
  int typed = 0;
  for (int i = from; i < to; ++i)
    typed += IsTyped(m_events[size_t(i)].event.get()) ? 1 : 0;
  m_events.erase(m_events.begin() + from, m_events.begin() + to);
  UpdateFilter();
  return typed;
}

void HeldInput::Wait::Allow(QWidget* window) {
  Instance().m_allowed = window;
}

void HeldInput::SetAsideQueued() {
  HeldInput& held = Instance();
  if ((held.m_holds == 0 && held.m_busy == 0) || held.m_draining)
    return;
  held.m_draining = true;
  held.UpdateFilter(true);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
  held.m_draining = false;
  held.UpdateFilter();
}

bool HeldInput::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::InputMethodQuery) {
    // The input method composes only for a widget that says it takes composed text, and it asks when the
    // keyboard focus moves (and when a wait starts or ends). While a wait sets keys aside, whatever has
    // the keyboard takes it: a dead key typed into the wait's own window (its Cancel button) is composed
    // with the key after it, and the text is set aside in place of the two keys. A modal window keeps its
    // own answer: its keys are its own.
    auto* query = static_cast<QInputMethodQueryEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if ((m_waits == 0 && !m_draining) || query->queries() != Qt::ImEnabled || !widget ||
        IsInside(widget, QApplication::activeModalWidget()))
      return false;
    query->setValue(Qt::ImEnabled, true);
    query->accept();
    return true;
  }
  const bool key = IsKeyInput(type);
  if (!key && !IsClick(type))
    return false;
  // Only input typed is set aside. A key that the program sends itself passes: one delivered from here,
  // the key mark that follows the typed keys to the page, and a key that the page did not use and the web
  // view hands back to its parents. The input method's text is always typed (it sends it on behalf of
  // the window system's keys), and so are the window system's clicks.
  if (event == m_delivering)
    return false;
  if (key && type != QEvent::ShortcutOverride && type != QEvent::InputMethod && !event->spontaneous())
    return false;
  QWidget* modal = QApplication::activeModalWidget();
  if (IsButton(type) && watched->isWindowType()) {
    // A click behind set-aside keys waits for them (a wait's clicks are the wait's). It is decided where
    // it reaches its window, before the window hands it to a widget and moves the keyboard focus there.
    if (!event->spontaneous() || m_waits > 0 || m_draining || m_events.empty())
      return false;
    auto* window = static_cast<QWindow*>(watched);
    if (IsInside(WidgetOf(window), modal))
      return false;
    return SetAside(event, window);
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (watched->isWindowType()) {
    // The window system's input reaches a window first, which hands it to its widgets: decided there.
    // Except a key press's accelerator check, which the window's filters may settle before its widgets
    // see it (view/KeyRouter.h): decided here for the widget that has the keyboard.
    if (type != QEvent::ShortcutOverride)
      return false;
    widget = QApplication::focusWidget();
  }
  if (!widget)
    return false;
  if (key && m_delivering) {
    // The accelerator check that a delivered key's press goes through first.
    // The check's ShortcutOverride goes from the focus widget up to its window while no one accepts it
    // (view/KeyRouter.h leaves it unaccepted for an accelerator): one event, seen once per widget.
    if (type == QEvent::ShortcutOverride && m_checking) {
      if (!m_deliveringOverride)
        m_deliveringOverride = event;
      if (event == m_deliveringOverride)
        return false;
    }
  }
  if (m_draining) {
    if (!key)
      return true;
    return SetAside(event);
  }
  if (!key)
    return false;
  if (m_waits > 0) {
    if (IsInside(widget, modal) || (IsInside(widget, m_allowed) && IsEscape(event)))
      return false;
    return SetAside(event);
  }
  // While a command works on the document its keys wait for it; a modal window and a popup (a file
  // dialog's completer) take theirs, and a key for a window that has gone (the release of the Return
  // that closed a dialog) goes there as before.
  // The window's close keys are taken up during a command while no key typed waits before them.
  if (m_busy > 0 && IsCloseKey(event) && TypedCount() == 0)
    return false;
  if (m_busy > 0 && widget->isVisible() && !IsInside(widget, modal) &&
      !IsInside(widget, QApplication::activePopupWidget()))
    return SetAside(event);
  if (!m_events.empty() && !IsInside(widget, modal))
    return SetAside(event);
  return false;
}

bool HeldInput::SetAside(QEvent* event, QWindow* clicked) {
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // no accelerator fires now: the press is set aside and delivered later
    return true;
  }
  m_events.push_back({std::unique_ptr<QEvent>(event->clone()), clicked});
  UpdateFilter();
  ScheduleDelivery();
  return true;
}

void HeldInput::UpdateFilter(bool moveToFront) {
  const bool wanted = m_waits > 0 || m_busy > 0 || m_draining || !m_events.empty();
  if (m_filtering && (!wanted || moveToFront)) {
    qApp->removeEventFilter(this);
    m_filtering = false;
  }
  if (wanted && !m_filtering) {
    qApp->installEventFilter(this);  // the filter installed last runs first
    m_filtering = true;
  }
}

bool HeldInput::MayDeliver() const {
  // A key goes where the keyboard is: while none of the program's windows has it (a dialog that had it
  // has just closed, the user is in another program), the keys wait for it to come back.
  return m_holds == 0 && m_waits == 0 && m_busy == 0 && !m_draining && !QApplication::activeModalWidget() &&
         QApplication::activeWindow();
}

void HeldInput::ScheduleDelivery() {
  if (m_events.empty() || m_deliveryPosted)
    return;
  if (!MayDeliver()) {
    // A hold or a wait schedules delivery when it ends; a modal window, or the keyboard away from the
    // program, is looked at again later.
    if (m_holds == 0 && m_waits == 0 && m_busy == 0 && !m_draining && !m_retry.isActive())
      m_retry.start();
    return;
  }
  m_deliveryPosted = true;
  QMetaObject::invokeMethod(this, &HeldInput::DeliverNext, Qt::QueuedConnection);
}

QWidget* HeldInput::KeyTarget() {
  // As the window system's keys go: to a widget that grabs the keyboard, else to the open menu (its
  // focus widget, or the menu itself), else into the modal window, else to the keyboard focus, else to
  // the active window.
  if (QWidget* grabber = QWidget::keyboardGrabber())
    return grabber;
  if (QWidget* popup = QApplication::activePopupWidget())
    return popup->focusWidget() ? popup->focusWidget() : popup;
  QWidget* focus = QApplication::focusWidget();
  if (QWidget* modal = QApplication::activeModalWidget(); modal && !IsInside(focus, modal))
    return modal->focusWidget() ? modal->focusWidget() : modal;
  if (focus)
    return focus;
  return QApplication::activeWindow();
}

void HeldInput::DeliverNext() {
  m_deliveryPosted = false;
  if (m_events.empty() || m_delivering)
    return;
  if (!MayDeliver()) {
    ScheduleDelivery();
    return;
  }
  Entry entry = std::move(m_events.front());
  m_events.pop_front();
  if (IsButton(entry.event->type())) {
    // A click goes to its window, when it is still there, which hands it to the widget under it.
    const QPointer<QWindow> window = entry.clicked;
    QWidget* top = window ? WidgetOf(window) : nullptr;
    if (top && entry.event->type() != QEvent::MouseButtonRelease) {
      const QPoint pos = static_cast<QMouseEvent*>(entry.event.get())->position().toPoint();
      QWidget* child = top->childAt(pos);
      if (!child)
        child = top;
      GiveFocusAsAClickWould(child, child->mapFrom(top, pos));
    }
    if (window) {
      m_delivering = entry.event.get();
      entry.event->setAccepted(false);
      QCoreApplication::sendEvent(window, entry.event.get());
      m_delivering = nullptr;
    }
    UpdateFilter();
    ScheduleDelivery();
    return;
  }
  QWidget* target = KeyTarget();
  if (target) {
    const QPointer<QWidget> guard(target);
    m_delivering = entry.event.get();
    bool taken = false;
    if (entry.event->type() == QEvent::KeyPress) {
      // As the window system's keys do: an accelerator first, then the widget.
      const auto* key = static_cast<const QKeyEvent*>(entry.event.get());
      m_checking = true;
      taken = qt_sendShortcutOverrideEvent(target, key->timestamp(), key->key(), key->modifiers(), key->text(),
                                           key->isAutoRepeat(), ushort(key->count()));
      m_checking = false;
      m_deliveringOverride = nullptr;
    }
    if (!taken && guard) {
      entry.event->setAccepted(false);
      QCoreApplication::sendEvent(target, entry.event.get());
    }
    m_delivering = nullptr;
  }
  UpdateFilter();
  ScheduleDelivery();
}
