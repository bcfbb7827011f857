#include "frame/DownloadPandocDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "convert/Pandoc.h"
#include "frame/Seams.h"

CDownloadPandocDialog::CDownloadPandocDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("214"));
  setWindowTitle(QStringLiteral("Orvel"));

  auto* text = new QLabel(Message(), this);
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
  return QStringLiteral(
             "Orvel requires Pandoc, version %1 or later and earlier than %2.\n"
             "On Debian it comes with the package \u201Cpandoc\u201D. Download now?")
      .arg(QLatin1String(kFirstSupportedPandocVersion), QLatin1String(kFirstUnsupportedPandocVersion));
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
  if (IsPandocVersionSupported())
    accept();
}
