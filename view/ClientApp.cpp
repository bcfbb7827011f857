/*
 * Prepares the process for Qt WebEngine and builds the process's one web profile, whose
 * spell-check languages follow the settings and the user's own dictionary. PrepareProcess sets
 * environment variables that must exist before the application object does. Profile creates the
 * profile on first call, applies spell checking at once, and applies it again each time the
 * UserDictionary watcher signals a change. DictionaryName turns language tags into the names that
 * ApplySpellChecking passes to the profile.
 */
#include "view/ClientApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <system_error>

#include "app/Files.h"
#include "app/Settings.h"
#include "view/PageScheme.h"
#include "view/UserDictionary.h"

namespace ClientApp {

void PrepareProcess() {
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", kChromiumFlags);
  PageScheme::RegisterPageScheme();
  // Qt WebEngine reads the dictionaries from QTWEBENGINE_DICTIONARIES_PATH when it is set, else from
  // "qtwebengine_dictionaries" beside the executable; the user's folder links to those and adds the
  // user's own dictionary. Without it spell checking uses the program's dictionaries alone.
  QString programDictionaries = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
  if (programDictionaries.isEmpty()) {
    // If the executable's folder cannot be found, the path stays empty and is still handed to
    // PrepareFolder.
    try {
      programDictionaries = GetModuleFolder() + QStringLiteral("/qtwebengine_dictionaries");
    } catch (const std::system_error&) {
    }
  }
  // The variable is repointed only when the user's folder was prepared; otherwise it keeps its old
  // value or stays unset.
  if (UserDictionary::PrepareFolder(programDictionaries))
    qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(UserDictionary::Folder()));
}

QWebEngineProfile* Profile() {
  // The one profile of the process; the destroyed handler below sets it back to null, so a later
  // call makes a new one.
  static QWebEngineProfile* profile = nullptr;
  if (!profile) {
    profile = new QWebEngineProfile(QCoreApplication::instance());  // no storage name: off the record
    profile->installUrlSchemeHandler(PageScheme::kScheme, new PageSchemeHandler(profile));
    ApplySpellChecking(profile);
    // The profile is the connection's context, so the connection ends with it; the lambda reads
    // the static pointer instead of capturing it.
    QObject::connect(&UserDictionary::Watcher::Instance(), &UserDictionary::Watcher::changed, profile,
                     [] { ApplySpellChecking(profile); });
    QObject::connect(profile, &QObject::destroyed, [] { profile = nullptr; });
  }
  return profile;
}

void ApplySpellChecking(QWebEngineProfile* profile) {
  if (Settings::GetDisableSpellChecking()) {
    profile->setSpellCheckEnabled(false);
    return;
  }
  // Fallback order: a setting of "de_de" gives "de-DE"; an empty or malformed setting falls back
  // to the system locale, such as "fr_FR" giving "fr-FR", and then to "en-US".
  QString language = DictionaryName(Settings::GetSpellCheckLanguage());
  if (language.isEmpty())
    language = DictionaryName(QLocale::system().name());
  if (language.isEmpty())
    language = QStringLiteral("en-US");
  QStringList languages{language};
  const QString user = UserDictionary::Watcher::Instance().Language();
  if (!user.isEmpty())
    languages << user;
  profile->setSpellCheckLanguages(languages);
  profile->setSpellCheckEnabled(true);
}

QString DictionaryName(const QString& languageTag) {
  // Two or three letters, then optionally '-' or '_' and 2 to 8 letters or digits: "EN_us" gives
  // "en-US", "zh-Hant" gives "zh-HANT", and "en-US-x" matches nothing and gives an empty name.
  static const QRegularExpression tag(QStringLiteral("^([A-Za-z]{2,3})(?:[-_]([A-Za-z0-9]{2,8}))?$"));
  const QRegularExpressionMatch match = tag.match(languageTag.trimmed());
  if (!match.hasMatch())
    return QString();
  const QString language = match.captured(1).toLower();
  const QString region = match.captured(2);
  return region.isEmpty() ? language : language + QLatin1Char('-') + region.toUpper();
}

}  // namespace ClientApp
