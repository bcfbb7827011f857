#include "app/Settings.h"

#include <QSettings>
#include <QVariant>

namespace Settings {
namespace {

constexpr int kMaxStringLength = 1023;

// ~/.config/Orvel/Orvel.conf ($XDG_CONFIG_HOME/Orvel/Orvel.conf when that is set): Qt's native format
// on Linux is this INI file. A new object per call: constructing it re-reads the file when its size or
// time stamp changed on disk.
QSettings OpenStore() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvel"), QStringLiteral("Orvel"));
}

}  // namespace

QString FileName() {
  return OpenStore().fileName();
}

namespace {

// The stored text of `name`, or false when the value is missing or not plain text: an INI value that
// Qt reads as a list (an unquoted comma written by hand) or as a serialised variant is not a value of
// this program's kinds.
bool ReadText(const QString& name, QString& text) {
  QSettings store = OpenStore();
  if (store.status() != QSettings::NoError)
    return false;
  const QVariant value = store.value(name);
  if (value.typeId() != QMetaType::QString)
    return false;
  text = value.toString();
  return true;
}

bool Write(const QString& name, const QString& text) {
  QSettings store = OpenStore();
  if (store.status() != QSettings::NoError || !store.isWritable())
    return false;
  store.setValue(name, text);
  store.sync();
  return store.status() == QSettings::NoError;
}

}  // namespace

bool ReadBool(const QString& name, bool defaultValue) {
  QString text;
  if (!ReadText(name, text))
    return defaultValue;
  bool ok = false;
  const qlonglong number = text.trimmed().toLongLong(&ok, 10);
  if (!ok)
    return defaultValue;
  return number != 0;
}

QString ReadString(const QString& name, const QString& defaultValue) {
  QString text;
  if (!ReadText(name, text))
    return defaultValue;
  if (text.size() > kMaxStringLength)
    return defaultValue;
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0)
    text.truncate(nul);
  return text;
}

bool WriteDword(const QString& name, std::uint32_t value) {
  return Write(name, QString::number(value));
}

bool WriteString(const QString& name, const QString& text) {
  // Qt does not keep null and empty strings apart reliably, so a null text is the empty text.
  return Write(name, text.isNull() ? QStringLiteral("") : text);
}

bool GetAtxHeadings() { return ReadBool(QStringLiteral("AtxHeadings"), false); }
bool GetAutoformatting() { return ReadBool(QStringLiteral("Autoformatting"), true); }
bool GetAutosave() { return ReadBool(QStringLiteral("Autosave"), false); }
QString GetCitationsFormat() { return ReadString(QStringLiteral("CitationsFormat"), QStringLiteral("citeproc")); }
QString GetCodeBlocksStyle() { return ReadString(QStringLiteral("CodeBlocksStyle"), QStringLiteral("tildes")); }
QString GetDefaultExtension() { return ReadString(QStringLiteral("DefaultExtension"), QStringLiteral("md")); }
bool GetDisableSpellChecking() { return ReadBool(QStringLiteral("DisableSpellChecking"), false); }
QString GetInfo() { return ReadString(QStringLiteral("Info"), QString()); }
QString GetInlineMathStyle() { return ReadString(QStringLiteral("InlineMathStyle"), QStringLiteral("double-dollar")); }
QString GetLastRunVersion() { return ReadString(QStringLiteral("LastRunVersion"), QString()); }
QString GetLinksStyle() { return ReadString(QStringLiteral("LinksStyle"), QStringLiteral("inline")); }
QString GetNewlines() { return ReadString(QStringLiteral("Newlines"), QStringLiteral("Unix")); }
bool GetOpenRecentFile() { return ReadBool(QStringLiteral("OpenRecentFile"), false); }
QString GetPandocPath() { return ReadString(QStringLiteral("PandocPath"), QString()); }
bool GetSaveUnwrapped() { return ReadBool(QStringLiteral("SaveUnwrapped"), false); }
bool GetShowToolbar() { return ReadBool(QStringLiteral("ShowToolbar"), false); }
bool GetSmartQuotes() { return ReadBool(QStringLiteral("SmartQuotes"), true); }
QString GetSpellCheckLanguage() { return ReadString(QStringLiteral("SpellCheckLanguage"), QString()); }
QString GetTablesStyle() { return ReadString(QStringLiteral("TablesStyle"), QStringLiteral("pipe")); }
QString GetTheme() { return ReadString(QStringLiteral("Theme"), QStringLiteral("Default")); }
QString GetXelatexPath() { return ReadString(QStringLiteral("XelatexPath"), QString()); }
QString GetZoom() { return ReadString(QStringLiteral("Zoom"), QStringLiteral("1.0")); }

bool SetTheme(const QString& text) { return WriteString(QStringLiteral("Theme"), text); }
bool SetInfo(const QString& text) { return WriteString(QStringLiteral("Info"), text); }
bool SetZoom(const QString& text) { return WriteString(QStringLiteral("Zoom"), text); }
bool SetLastRunVersion(const QString& text) { return WriteString(QStringLiteral("LastRunVersion"), text); }
bool SetShowToolbar(bool show) { return WriteDword(QStringLiteral("ShowToolbar"), show ? 1 : 0); }

}  // namespace Settings
