#include "view/ClientApp.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QWebEngineProfile>

#include "app/Settings.h"
#include "view/PageScheme.h"

namespace ClientApp {

void PrepareProcess() {
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", kChromiumFlags);
  PageScheme::RegisterPageScheme();
}

QWebEngineProfile* Profile() {
  static QWebEngineProfile* profile = nullptr;
  if (!profile) {
    profile = new QWebEngineProfile(QCoreApplication::instance());  // no storage name: off the record
    profile->installUrlSchemeHandler(PageScheme::kScheme, new PageSchemeHandler(profile));
    ApplySpellChecking(profile);
    QObject::connect(profile, &QObject::destroyed, [] { profile = nullptr; });
  }
  return profile;
}

void ApplySpellChecking(QWebEngineProfile* profile) {
  if (Settings::GetDisableSpellChecking()) {
    profile->setSpellCheckEnabled(false);
    return;
  }
  QString language = DictionaryName(Settings::GetSpellCheckLanguage());
  if (language.isEmpty())
    language = DictionaryName(QLocale::system().name());
  if (language.isEmpty())
    language = QStringLiteral("en-US");
  profile->setSpellCheckLanguages({language});
  profile->setSpellCheckEnabled(true);
}

QString DictionaryName(const QString& languageTag) {
  static const QRegularExpression tag(QStringLiteral("^([A-Za-z]{2,3})(?:[-_]([A-Za-z0-9]{2,8}))?$"));
  const QRegularExpressionMatch match = tag.match(languageTag.trimmed());
  if (!match.hasMatch())
    return QString();
  const QString language = match.captured(1).toLower();
  const QString region = match.captured(2);
  return region.isEmpty() ? language : language + QLatin1Char('-') + region.toUpper();
}

}  // namespace ClientApp
