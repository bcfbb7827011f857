#pragma once
// The user's own word list (the context menu's "Add to Dictionary") and the spell-check dictionary made
// from it.
//
// Chromium's spell checker in Qt WebEngine reads compiled dictionaries (.bdic) from one folder, chosen
// once per process, and has no call to add a word. So the program keeps its own folder of dictionaries
// in the user's data folder: links to the program's dictionaries plus one compiled from the word list,
// which is loaded as one more spell-check language (Chromium accepts a word that any loaded dictionary
// accepts). The compiled dictionary alternates between two file names, "generations": each change of
// the word list writes the generation that is not in use, so the language list changes and Chromium
// loads the new file. Every process watches the folder and switches to the newest generation.
#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QWebEngineProfile;

namespace UserDictionary {

// The language names of the two generations ("<name>.bdic" in Folder()).
inline constexpr char kGeneration1[] = "orvel-user-1";
inline constexpr char kGeneration2[] = "orvel-user-2";

// The word list: "dictionary.txt" in the user's data folder, one UTF-8 word a line. Empty when the
// data folder is unknown.
QString WordListPath();
// The folder of dictionaries that Qt WebEngine reads: "dictionaries" in the user's data folder. Empty
// when the data folder is unknown.
QString Folder();

// Makes Folder() hold a link to each dictionary (*.bdic) of `programDictionaries` (links to files that
// are gone are removed, the generations are kept) and compiles the word list when no generation is
// newer than it (under the same lock as AddWord). True when the folder is ready; the caller then points Qt WebEngine at it. False, with
// nothing else changed, when the folder cannot be made.
bool PrepareFolder(const QString& programDictionaries);

// True for a word that can go into the list: not empty, at most 100 bytes of UTF-8, no white space or
// control characters, and none of the characters that the dictionary format reads as markup ('/',
// '\\', '#' ...).
bool IsAcceptableWord(const QString& word);

// The words of the list, in their order, without duplicates; empty when there is no list.
QStringList ReadWords();

// Adds `word` to the list (nothing when it is there already) and compiles the whole list into the
// generation that is not current, which then becomes current. Processes take turns: the change is made
// under a lock file in the user's data folder ("dictionary.lock"), so that words added at the same
// moment in several windows each get a generation of their own, the last holding them all. A lock
// older than ten seconds is taken over, whoever wrote it (a window that crashed, another machine that
// shares the folder); the list is replaced whole, so a holder that loses the lock cannot spoil it. The
// change runs through ChildWait: a window stays responsive while it waits, and the user may cancel.
// False with the reason in `error` when the word is not acceptable, the lock stays taken by fresh
// holders for twenty seconds, the list cannot be written or the dictionary not compiled; false with
// `error` empty when the user cancelled the wait.
bool AddWord(const QString& word, QString& error);

// Compiles `words` with `converter` (the program that turns a hunspell dictionary into a .bdic) into
// `bdicPath`, written under a temporary name and renamed into place. An empty list writes nothing and
// removes `bdicPath`. False with the reason in `error`.
bool Compile(const QStringList& words, const QString& converter, const QString& bdicPath, QString& error);

// The converter found when the program was built; empty when none was.
QString Converter();

// The language name of the current generation: of the newest generation file in Folder(); empty when
// there is none.
QString CurrentLanguage();

// Watches Folder() and tells when the current generation changed (this process's own Add included).
// One for the process, made on first use; the profile's spell checking follows it.
class Watcher : public QObject {
  Q_OBJECT
public:
  static Watcher& Instance();
  // The language of the generation last seen (CurrentLanguage() when it was made or last changed).
  QString Language() const { return m_language; }
  // Looks at the folder now (and watches it from now on, if it was made after the watcher): emits
  // changed() when the current generation is another one.
  void Check();

signals:
  // The current generation changed: the spell checking is applied anew and each page re-checks.
  void changed();

private:
  Watcher();
  QFileSystemWatcher* m_watcher;
  QString m_language;
};

}  // namespace UserDictionary
