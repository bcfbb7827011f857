#include "frame/DownloadPandocDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Settings.h"
#include "convert/Pandoc.h"
#include "frame/Seams.h"

CDownloadPandocDialog::CDownloadPandocDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("214"));
  setWindowTitle(QStringLiteral("Orvel"));

  auto* text = new QLabel(Message(), this);
  text->setObjectName(QStringLiteral("text"));
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(false);

  auto* download = new QPushButton(QStringLiteral("Download"), this);
  download->setObjectName(QString::number(kIdDownload));
  download->setDefault(true);
  auto* checkAgain = new QPushButton(QStringLiteral("Check Again"), this);
  checkAgain->setObjectName(QString::number(kIdCheckAgain));
  auto* exit = new QPushButton(QStringLiteral("Exit"), this);
  exit->setObjectName(QString::number(kIdExit));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(download);
  buttons->addWidget(checkAgain);
  buttons->addWidget(exit);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 14);
  layout->setSpacing(18);
  layout->addWidget(text);
  layout->addLayout(buttons);

  connect(download, &QPushButton::clicked, this, &CDownloadPandocDialog::OnDownload);
  connect(checkAgain, &QPushButton::clicked, this, &CDownloadPandocDialog::OnCheckAgain);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  download->setFocus();
}

QString CDownloadPandocDialog::Message() {
  const QString required =
      QStringLiteral("Orvel requires Pandoc, version %1 or later and earlier than %2.\n")
          .arg(QLatin1String(kFirstSupportedPandocVersion), QLatin1String(kFirstUnsupportedPandocVersion));
  const QString configured = Settings::GetPandocPath();
  if (configured.isEmpty())
    return required + QStringLiteral("On Debian it comes with the package \u201Cpandoc\u201D. Download now?");
  // The program the setting names is used as it is: the user must know to correct the setting.
  const QFileInfo file(configured);
  QString what;
  if (!file.exists())
    what = QStringLiteral("which does not exist");
  else if (file.isDir() || !file.isExecutable())
    what = QStringLiteral("which is not a program");
  else if (const QByteArray version = GetPandocVersion(); version.isEmpty())
    what = QStringLiteral("which could not be run");
  else
    what = QStringLiteral("which is version %1").arg(QString::fromUtf8(version));
  return required +
         QStringLiteral("The PandocPath setting in %1 names \u201C%2\u201D, %3.\n"
                        "Correct that setting, or remove it to use the Pandoc found on PATH, then choose Check "
                        "Again.\nOn Debian Pandoc comes with the package \u201Cpandoc\u201D. Download now?")
             .arg(Settings::FileName(), configured, what);
}

bool CDownloadPandocDialog::EnsurePandoc() {
  return EnsurePandoc(GetPandocVersion());
}

bool CDownloadPandocDialog::EnsurePandoc(const QByteArray& version) {
  if (IsPandocVersionTextSupported(version))
    return true;
  CDownloadPandocDialog dialog;
  return dialog.exec() == QDialog::Accepted;
}

void CDownloadPandocDialog::OnDownload() {
  Shell::Instance().OpenUrl(QUrl(QString::fromLatin1(WebPages::kPandocDownload)));
}

void CDownloadPandocDialog::OnCheckAgain() {
  if (IsPandocVersionSupported()) {
    accept();
    return;
  }
  // The setting may have changed meanwhile: the text tells what is found now.
  if (auto* text = findChild<QLabel*>(QStringLiteral("text")))
    text->setText(Message());
}
