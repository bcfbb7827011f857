// The real message boxes of the MessageBoxes seam: their default button and title, and a box that
// appears while the user types.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "frame/Seams.h"

Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

class TestSeams : public QObject {
  Q_OBJECT
private slots:
  void messageBoxDefaults_data();
  void messageBoxDefaults();
  void unaskedBoxIgnoresKeysTypedAsItAppears();
  void questionThatKeepsWaiting_data();
  void questionThatKeepsWaiting();
  void unaskedBoxWaitsUntilTheTypingStops();
};

void TestSeams::messageBoxDefaults_data() {
  QTest::addColumn<QMessageBox::Icon>("icon");
  QTest::addColumn<QMessageBox::StandardButtons>("buttons");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QMessageBox::StandardButton>("asked");  // ShowWithDefault's button; NoButton: Show
  using B = QMessageBox;
  // An error whose OK opens the support page: Enter must not open it.
  QTest::newRow("warning, OK opens a page") << B::Warning << B::StandardButtons(B::Ok | B::Cancel) << "Orvel"
                                            << B::Cancel << "Orvel" << B::NoButton;
  QTest::newRow("error, OK opens a page") << B::Critical << B::StandardButtons(B::Ok | B::Cancel) << "Error"
                                          << B::Cancel << "Error" << B::NoButton;
  QTest::newRow("save prompt") << B::Warning << B::StandardButtons(B::Yes | B::No | B::Cancel) << "Orvel" << B::Yes
                               << "Orvel" << B::NoButton;
  QTest::newRow("plain message") << B::Information << B::StandardButtons(B::Ok) << "Orvel" << B::Ok << "Orvel" << B::NoButton;
  QTest::newRow("no caption") << B::Warning << B::StandardButtons(B::Ok) << "" << B::Ok << "Orvel" << B::NoButton;
  // A question whose Yes destroys something is asked with No as the default.
  QTest::newRow("overwrite question") << B::Warning << B::StandardButtons(B::Yes | B::No) << "Orvel" << B::No
                                      << "Orvel" << B::No;
}

void TestSeams::messageBoxDefaults() {
  QFETCH(QMessageBox::Icon, icon);
  QFETCH(QMessageBox::StandardButtons, buttons);
  QFETCH(QString, caption);
  QFETCH(QMessageBox::StandardButton, defaultButton);
  QFETCH(QString, title);
  QFETCH(QMessageBox::StandardButton, asked);
  QString seenTitle = QStringLiteral("<no box>");
  QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    seenTitle = box->windowTitle();
    seenIcon = box->icon();
    // Enter answers the default button.
    QTest::keyClick(box, Qt::Key_Return);
  });
  const QString text = QStringLiteral("Something failed.");
  const QMessageBox::StandardButton answer =
      asked == QMessageBox::NoButton
          ? MessageBoxes::Instance().Show(nullptr, text, caption, icon, buttons)
          : MessageBoxes::Instance().ShowWithDefault(nullptr, text, caption, icon, buttons, asked);
  QCOMPARE(seenTitle, title);
  QCOMPARE(seenIcon, icon);
  QCOMPARE(answer, defaultButton);
}

void TestSeams::unaskedBoxIgnoresKeysTypedAsItAppears() {
  // Each key a typing user may send next would answer a plain box (Space or Enter its default, a
  // letter its button, Escape No).
  const QList<Qt::Key> keys{Qt::Key_Space, Qt::Key_Y, Qt::Key_N, Qt::Key_Return, Qt::Key_Escape};
  bool disabledWhenShown = false;
  bool openAfterKeys = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    disabledWhenShown = !box->button(QMessageBox::Yes)->isEnabled() && !box->button(QMessageBox::No)->isEnabled();
    for (Qt::Key key : keys) {
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
      QTest::keyClick(target, key);
      QTest::keyClick(box, key);
    }
    QTest::qWait(100);
    openAfterKeys = QApplication::activeModalWidget() == box && box->isVisible();
    // Once the moment has passed the box answers as usual.
    if (!QTest::qWaitFor([box] { return box->button(QMessageBox::No)->isEnabled(); },
                         MessageBoxes::kUnaskedInputDelayMs + 5000))
      return box->reject();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_N);
  });
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().ShowUnasked(
      nullptr, QStringLiteral("The editor stopped working. Reload?"), QStringLiteral("Orvel"), QMessageBox::Critical,
      QMessageBox::Yes | QMessageBox::No);
  QVERIFY(disabledWhenShown);
  QVERIFY(openAfterKeys);
  QCOMPARE(answer, QMessageBox::No);
}

// The question about an editor that does not respond: its buttons named, waiting is what Enter, Escape
// and closing the box choose, and it goes away by itself when closed from outside.
void TestSeams::questionThatKeepsWaiting_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QMessageBox::StandardButton>("expected");
  QTest::newRow("Escape") << "escape" << QMessageBox::Retry;
  QTest::newRow("Enter") << "enter" << QMessageBox::Retry;
  QTest::newRow("window closed") << "close" << QMessageBox::Retry;
  QTest::newRow("closed from outside") << "closer" << QMessageBox::Retry;
  QTest::newRow("restart clicked") << "restart" << QMessageBox::Discard;
}

void TestSeams::questionThatKeepsWaiting() {
  QFETCH(QString, action);
  QFETCH(QMessageBox::StandardButton, expected);
  BoxCloser closer;
  QStringList captions;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    captions = {box->button(QMessageBox::Retry)->text(), box->button(QMessageBox::Discard)->text()};
    if (action == QStringLiteral("closer"))
      return closer.Close();  // at once, while the box still holds its input
    if (!QTest::qWaitFor([box] { return box->button(QMessageBox::Retry)->isEnabled(); },
                         MessageBoxes::kUnaskedInputDelayMs + 5000))
      return box->reject();
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : box;
    if (action == QStringLiteral("escape"))
      QTest::keyClick(focus, Qt::Key_Escape);
    else if (action == QStringLiteral("enter"))
      QTest::keyClick(focus, Qt::Key_Return);
    else if (action == QStringLiteral("close"))
      box->close();
    else
      box->button(QMessageBox::Discard)->click();
  });
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().AskUnasked(
      nullptr, QStringLiteral("The editor is not responding."), QStringLiteral("Orvel"), QMessageBox::Warning,
      QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Retry,
      {{QMessageBox::Retry, QStringLiteral("Keep Waiting")}, {QMessageBox::Discard, QStringLiteral("Restart Editor")}},
      closer);
  QCOMPARE(answer, expected);
  QCOMPARE(captions, (QStringList{QStringLiteral("Keep Waiting"), QStringLiteral("Restart Editor")}));
  QVERIFY(!QApplication::activeModalWidget());
  // Closed before it shows, it does not show.
  BoxCloser early;
  early.Close();
  QCOMPARE(MessageBoxes::Instance().AskUnasked(nullptr, QStringLiteral("x"), QString(), QMessageBox::Warning,
                                               QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Retry, {}, early),
           QMessageBox::Retry);
}

// A user who keeps typing (a key every 100 ms for three seconds, far longer than the quiet time the box
// waits for) never answers the box; the first key after a pause of the quiet time does.
void TestSeams::unaskedBoxWaitsUntilTheTypingStops() {
  const QList<Qt::Key> keys{Qt::Key_Y, Qt::Key_Space, Qt::Key_Return, Qt::Key_N, Qt::Key_Escape, Qt::Key_E};
  int sent = 0;
  int answeredDuringStream = 0;  // ticks that found the box gone or its buttons enabled
  QTimer stream;
  stream.setInterval(100);
  QPointer<QMessageBox> shownBox;
  QObject::connect(&stream, &QTimer::timeout, [&] {
    if (!shownBox || !shownBox->isVisible() || shownBox->button(QMessageBox::No)->isEnabled())
      ++answeredDuringStream;
    if (!shownBox)
      return stream.stop();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shownBox.data();
    QTest::keyClick(target, keys[sent % keys.size()]);
    if (++sent == 30)
      stream.stop();
  });
  bool releasedAfterPause = false;
  QTimer::singleShot(0, [&] {
    shownBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shownBox)
      return;
    stream.start();
    if (!QTest::qWaitFor([&] { return !stream.isActive(); }, 20000))
      return shownBox->reject();
    // The box stays closed to input for the quiet time after the last key, then takes it.
    releasedAfterPause =
        QTest::qWaitFor([&] { return shownBox->button(QMessageBox::No)->isEnabled(); },
                        MessageBoxes::kUnaskedInputDelayMs + 5000);
    if (!releasedAfterPause)
      return shownBox->reject();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shownBox.data(), Qt::Key_N);
  });
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().ShowUnasked(
      nullptr, QStringLiteral("The editor stopped working. Reload?"), QStringLiteral("Orvel"), QMessageBox::Critical,
      QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(sent, 30);
  QCOMPARE(answeredDuringStream, 0);
  QVERIFY(releasedAfterPause);
  QCOMPARE(answer, QMessageBox::No);
}

QTEST_MAIN(TestSeams)
#include "tst_seams.moc"
