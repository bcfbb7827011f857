// The real message boxes of the MessageBoxes seam: their default button and title.
#include <QApplication>
#include <QMessageBox>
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
};

void TestSeams::messageBoxDefaults_data() {
  QTest::addColumn<QMessageBox::Icon>("icon");
  QTest::addColumn<QMessageBox::StandardButtons>("buttons");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
  QTest::addColumn<QString>("title");
  using B = QMessageBox;
  // An error whose OK opens the support page: Enter must not open it.
  QTest::newRow("warning, OK opens a page") << B::Warning << B::StandardButtons(B::Ok | B::Cancel) << "Orvel"
                                            << B::Cancel << "Orvel";
  QTest::newRow("error, OK opens a page") << B::Critical << B::StandardButtons(B::Ok | B::Cancel) << "Error"
                                          << B::Cancel << "Error";
  QTest::newRow("save prompt") << B::Warning << B::StandardButtons(B::Yes | B::No | B::Cancel) << "Orvel" << B::Yes
                               << "Orvel";
  QTest::newRow("plain message") << B::Information << B::StandardButtons(B::Ok) << "Orvel" << B::Ok << "Orvel";
  QTest::newRow("no caption") << B::Warning << B::StandardButtons(B::Ok) << "" << B::Ok << "Orvel";
}

void TestSeams::messageBoxDefaults() {
  QFETCH(QMessageBox::Icon, icon);
  QFETCH(QMessageBox::StandardButtons, buttons);
  QFETCH(QString, caption);
  QFETCH(QMessageBox::StandardButton, defaultButton);
  QFETCH(QString, title);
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
  const QMessageBox::StandardButton answer =
      MessageBoxes::Instance().Show(nullptr, QStringLiteral("Something failed."), caption, icon, buttons);
  QCOMPARE(seenTitle, title);
  QCOMPARE(seenIcon, icon);
  QCOMPARE(answer, defaultButton);
}

QTEST_MAIN(TestSeams)
#include "tst_seams.moc"
