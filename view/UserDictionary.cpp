#include "view/UserDictionary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include "app/ChildWait.h"
#include "app/Files.h"
#include "app/Process.h"

namespace UserDictionary {

namespace {

// The affix file of the compiled word list: no affixes, only the encoding and the letters that
// suggestions try (the converter needs a TRY line).
constexpr char kAffix[] = "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ'\n";
// The converter refuses a dictionary of one word; a number, which the spell checker takes as correct
// anyway, keeps every list at two words or more.
constexpr char kFillerWord[] = "0";

QString GenerationPath(const char* language) {
  return Folder() + QLatin1Char('/') + QLatin1String(language) + QStringLiteral(".bdic");
}

bool IsGenerationFile(const QString& name) {
  return name == QLatin1String(kGeneration1) + QStringLiteral(".bdic") ||
         name == QLatin1String(kGeneration2) + QStringLiteral(".bdic");
}

// The newest generation file's modification time, invalid when there is none.
QDateTime NewestGenerationTime() {
  QDateTime newest;
  for (const char* language : {kGeneration1, kGeneration2}) {
    const QFileInfo info(GenerationPath(language));
    if (info.isFile() && (!newest.isValid() || info.lastModified() > newest))
      newest = info.lastModified();
  }
  return newest;
}

// How old the lock may grow before another process takes it over, whoever wrote it. Changing and
// compiling the word list takes well under a second, so a lock this old was left behind: by a window
// that crashed, or on another machine sharing the home folder (whose processes cannot be asked whether
// they still run), or its holder has stopped making progress. A holder that is merely slow and loses
// the lock spoils nothing: the list and the dictionaries are each replaced whole, never written in place.
constexpr int kLockStaleMs = 10000;
// How long a change waits for the lock at most. An old lock is taken over before then; only a row of
// fresh holders can keep it waiting this long, and the change is then reported as failed.
constexpr int kLockWaitMs = 2 * kLockStaleMs;
// How often a waiting change tries the lock (and looks whether the user cancelled the wait).
constexpr int kLockTryMs = 100;

// Held while a process changes the word list and compiles it, so that the processes' changes follow
// one another: each compiles the whole list as it is then, into the generation after the one the
// previous change wrote. A lock whose process is gone is taken over at once, any lock older than
// kLockStaleMs as well.
class ListLock {
public:
  ListLock() : m_lock(GetUserDataFolder() + QStringLiteral("/dictionary.lock")) {
    m_lock.setStaleLockTime(kLockStaleMs);
  }
  // False with the reason in `error`; with `error` empty when the wait was cancelled (CancelScope).
  bool Lock(QString& error) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      if (m_lock.tryLock(kLockTryMs))
        return true;
      if (m_lock.error() != QLockFile::LockFailedError) {
        error = QStringLiteral("The dictionary's lock file %1 cannot be made.")
                    .arg(GetUserDataFolder() + QStringLiteral("/dictionary.lock"));
        return false;
      }
      if (CancelScope::Cancelled()) {
        error.clear();
        return false;
      }
      if (waited.elapsed() >= kLockWaitMs) {
        error = QStringLiteral("The dictionary is being changed by another Orvel window. Try again in a moment.");
        return false;
      }
    }
  }

private:
  QLockFile m_lock;
};

// The word list with `word` added as a line of its own, everything else in it kept as it was; the list
// is replaced whole (written beside it and renamed into place), so that no reader, and no other writer,
// ever sees a part of it. True when `word` was there already or has been added.
bool AppendWord(const QString& path, const QString& word, QString& error) {
  if (ReadWords().contains(word))
    return true;
  QByteArray list;
  QFile current(path);
  if (current.exists()) {
    if (current.open(QIODevice::ReadOnly))
      list = current.readAll();
    if (!current.isOpen() || current.error() != QFileDevice::NoError) {
      error = QStringLiteral("The word list %1 could not be read.").arg(path);
      return false;
    }
  }
  if (!list.isEmpty() && !list.endsWith('\n'))
    list += '\n';
  list += word.toUtf8() + '\n';
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size() || !file.commit()) {
    error = QStringLiteral("The word list %1 could not be written.").arg(path);
    return false;
  }
  return true;
}

// Compiles the whole word list into the generation that is not current and makes it the newest, also
// where file times are coarse (two changes within one tick of the clock). Called under ListLock.
bool CompileNextGeneration(QString& error) {
  const char* next = CurrentLanguage() == QLatin1String(kGeneration1) ? kGeneration2 : kGeneration1;
  const char* other = next == kGeneration1 ? kGeneration2 : kGeneration1;
  if (!Compile(ReadWords(), Converter(), GenerationPath(next), error))
    return false;
  const QFileInfo written(GenerationPath(next));
  const QFileInfo previous(GenerationPath(other));
  if (written.isFile() && previous.isFile() && written.lastModified() <= previous.lastModified()) {
    QFile file(GenerationPath(next));
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(previous.lastModified().addSecs(1), QFileDevice::FileModificationTime)) {
      error = QStringLiteral("The dictionary %1 could not be marked as the newest.").arg(GenerationPath(next));
      return false;
    }
  }
  return true;
}

}  // namespace

QString WordListPath() {
  const QString data = GetUserDataFolder();
  return data.isEmpty() ? QString() : data + QStringLiteral("/dictionary.txt");
}

QString Folder() {
  const QString data = GetUserDataFolder();
  return data.isEmpty() ? QString() : data + QStringLiteral("/dictionaries");
}

QString Converter() {
#ifdef ORVEL_CONVERT_DICT
  return QStringLiteral(ORVEL_CONVERT_DICT);
#else
  return QString();
#endif
}

bool PrepareFolder(const QString& programDictionaries) {
  const QString folder = Folder();
  if (folder.isEmpty() || !QDir().mkpath(folder))
    return false;
  QDir target(folder);
  // Links to dictionaries that are gone go; the generations stay.
  for (const QFileInfo& entry : target.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    if (IsGenerationFile(entry.fileName()))
      continue;
    if (entry.isSymLink() && !QFileInfo::exists(entry.symLinkTarget()))
      QFile::remove(entry.filePath());
  }
  const QDir source(programDictionaries);
  if (!programDictionaries.isEmpty() && QFileInfo(programDictionaries).canonicalFilePath() != QFileInfo(folder).canonicalFilePath()) {
    for (const QFileInfo& dictionary : source.entryInfoList({QStringLiteral("*.bdic")}, QDir::Files)) {
      if (IsGenerationFile(dictionary.fileName()))
        continue;
      const QString link = target.filePath(dictionary.fileName());
      const QFileInfo existing(link);
      if (existing.isSymLink() && existing.symLinkTarget() == dictionary.absoluteFilePath())
        continue;
      QFile::remove(link);
      QFile::link(dictionary.absoluteFilePath(), link);
    }
  }
  // A word list newer than every generation (written by an older run that could not compile it, or
  // copied in) is compiled now.
  auto listIsNewer = [] {
    const QFileInfo list(WordListPath());
    const QDateTime newest = NewestGenerationTime();
    return list.isFile() && (!newest.isValid() || list.lastModified() > newest);
  };
  if (listIsNewer()) {
    ListLock lock;
    QString error;
    if (lock.Lock(error) && listIsNewer())
      CompileNextGeneration(error);
  }
  return true;
}

bool IsAcceptableWord(const QString& word) {
  if (word.isEmpty() || word.toUtf8().size() > 100)
    return false;
  for (const QChar c : word) {
    if (c.isSpace() || c.isNull() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('#'))
      return false;
  }
  return true;
}

QStringList ReadWords() {
  QFile file(WordListPath());
  if (WordListPath().isEmpty() || !file.open(QIODevice::ReadOnly))
    return {};
  QStringList words;
  QSet<QString> seen;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QString word = QString::fromUtf8(line).trimmed();
    if (IsAcceptableWord(word) && !seen.contains(word)) {
      seen.insert(word);
      words << word;
    }
  }
  return words;
}

bool Compile(const QStringList& words, const QString& converter, const QString& bdicPath, QString& error) {
  if (words.isEmpty()) {
    QFile::remove(bdicPath);
    return true;
  }
  if (converter.isEmpty() || !QFileInfo(converter).isExecutable()) {
    error = QStringLiteral("The spell-check dictionary converter (qwebengine_convert_dict, Debian package "
                           "qt6-webengine-dev-tools) is not installed.");
    return false;
  }
  QTemporaryDir work;
  if (!work.isValid()) {
    error = QStringLiteral("No temporary folder could be made for the dictionary.");
    return false;
  }
  QByteArray dic = QByteArray::number(words.size() + 1) + '\n' + kFillerWord + '\n';
  for (const QString& word : words) {
    if (IsAcceptableWord(word) && word != QLatin1String(kFillerWord))
      dic += word.toUtf8() + '\n';
  }
  const QString aff = work.filePath(QStringLiteral("user.aff"));
  const QString dicPath = work.filePath(QStringLiteral("user.dic"));
  const QString out = work.filePath(QStringLiteral("user.bdic"));
  if (!WriteFileText(aff, kAffix) || !WriteFileText(dicPath, dic)) {
    error = QStringLiteral("The dictionary could not be written in the temporary folder.");
    return false;
  }
  ProcessOutput output;
  if (!RunProcess(converter, {dicPath, out}, work.path(), QString(), QByteArray(), output)) {
    error = QStringLiteral("The dictionary could not be compiled: %1").arg(QString::fromUtf8(output.FailureText()).trimmed());
    return false;
  }
  QFile compiled(out);
  QSaveFile target(bdicPath);
  if (!compiled.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly) ||
      target.write(compiled.readAll()) < 0 || !target.commit()) {
    error = QStringLiteral("The dictionary could not be saved as %1.").arg(bdicPath);
    return false;
  }
  return true;
}

bool AddWord(const QString& word, QString& error) {
  if (!IsAcceptableWord(word)) {
    error = QStringLiteral("\"%1\" cannot be added to the dictionary.").arg(word);
    return false;
  }
  const QString path = WordListPath();
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
    error = QStringLiteral("The user's data folder is unknown or cannot be made.");
    return false;
  }
  // Another window may hold the lock for a moment: the window waits with its events handled, and the
  // user can cancel a wait that lasts.
  bool changed = false;
  const bool waited = ChildWait::Instance().Run(QStringLiteral("Adding to Dictionary"), [&] {
    ListLock lock;
    if (!lock.Lock(error) || !AppendWord(path, word, error))
      return;
    if (!QDir().mkpath(Folder())) {
      error = QStringLiteral("The dictionary folder %1 cannot be made.").arg(Folder());
      return;
    }
    changed = CompileNextGeneration(error);
  });
  if (!waited)
    error.clear();  // the user's own cancel: nothing to report
  if (!changed)
    return false;
  Watcher::Instance().Check();
  return true;
}

QString CurrentLanguage() {
  if (Folder().isEmpty())
    return QString();
  QString language;
  QDateTime newest;
  for (const char* generation : {kGeneration1, kGeneration2}) {
    const QFileInfo info(GenerationPath(generation));
    if (info.isFile() && (!newest.isValid() || info.lastModified() > newest)) {
      newest = info.lastModified();
      language = QLatin1String(generation);
    }
  }
  return language;
}

// --- Watcher ---

Watcher& Watcher::Instance() {
  static Watcher* watcher = new Watcher();
  return *watcher;
}

Watcher::Watcher() : m_watcher(new QFileSystemWatcher(this)), m_language(CurrentLanguage()) {
  const QString folder = Folder();
  if (!folder.isEmpty() && QFileInfo(folder).isDir())
    m_watcher->addPath(folder);
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &Watcher::Check);
}

void Watcher::Check() {
  const QString folder = Folder();
  if (!folder.isEmpty() && m_watcher->directories().isEmpty() && QFileInfo(folder).isDir())
    m_watcher->addPath(folder);
  const QString language = CurrentLanguage();
  if (language == m_language)
    return;
  m_language = language;
  emit changed();
}

}  // namespace UserDictionary
