/*
 * Builds the program's icon from its sized resources and the Help menu's About and Acknowledgments
 * dialogs. The About dialog asks the given version source, or GetAppVersion when none is given,
 * and shows kUnknownVersion when that fails; it then fixes its size to fit its contents. The
 * Acknowledgments dialog loads resource kResource as UTF-8 into a read-only, fixed-pitch text box
 * about 102 characters wide.
 */
#include "frame/AboutDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Files.h"

QIcon AppIcon() {
  QIcon icon;
  // Each file is registered at its own size, so Qt picks the matching one when the icon is drawn;
  // pixmap(48, 48) takes icon-48.
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/res/icon-%1").arg(size), QSize(size, size));
  return icon;
}

CAboutDialog::CAboutDialog(QWidget* parent, VersionSource version)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("100"));
  setWindowTitle(QStringLiteral("About"));

  QString versionText = QString::fromLatin1(kUnknownVersion);
  QString read;
  // An empty std::function tests false, so the default VersionSource falls back to GetAppVersion;
  // `read` is used only when the source returns true.
  if (version ? version(read) : GetAppVersion(read))
    versionText = read;

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(48, 48));
  icon->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(Text(versionText), this);
  text->setObjectName(QString::number(kIdText));
  // Plain text, so a version text holding "<" is never taken for rich text.
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignCenter);

  auto* group = new QGroupBox(this);
  auto* inGroup = new QVBoxLayout(group);
  inGroup->setContentsMargins(24, 18, 24, 18);
  inGroup->setSpacing(12);
  inGroup->addWidget(icon);
  inGroup->addWidget(text);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  buttons->setCenterButtons(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(group);
  layout->addWidget(buttons);
  // This comes after every widget is in the layout, so the size hint covers them all; the dialog
  // then cannot be resized.
  setFixedSize(sizeHint());
  ok->setFocus();
}

QString CAboutDialog::Text(const QString& version) {
  return QStringLiteral("Orvel %1\n\nA writing application for plain Markdown documents.\n"
                        "Open-source components: Help > Acknowledgments.")
      .arg(version);
}

CAcknowledgmentsDialog::CAcknowledgmentsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("210"));
  setWindowTitle(QStringLiteral("Acknowledgments"));

  auto* text = new QPlainTextEdit(this);
  text->setObjectName(QString::number(kIdText));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text->setPlainText(Utf8ToWide(LoadHtmlResource(kResource)));
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(9);
  text->setFont(font);
  // Read-only text keeps the look of an ordinary text box, not the dialog's colour.
  text->setBackgroundRole(QPalette::Base);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* close = buttons->button(QDialogButtonBox::Close);
  close->setObjectName(QStringLiteral("2"));
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(11, 11, 11, 11);
  layout->addWidget(text);
  layout->addWidget(buttons);
  // The width is 102 widths of "x" in the 9-point font plus 40 for margins and the scroll bar: at
  // 7 pixels per "x", 754 by 420.
  resize(text->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 102 + 40, 420);
  text->setFocus();
}
