#pragma once
// Process-level setup of the embedded Chromium and the one web profile of the process.
//
// Order in main():
//   ClientApp::PrepareProcess();   // before the QApplication exists
//   QApplication app(argc, argv);
//   std::setlocale(LC_NUMERIC, "C");
//   ... CEditorView::Create() then uses ClientApp::Profile().
#include <QString>
#include <QStringList>

class QWebEngineProfile;

namespace ClientApp {

// The Chromium switches of every Orvel process: a fixed text, never built from settings or from the
// program's arguments. Setting QTWEBENGINE_CHROMIUM_FLAGS also keeps the program's own command line
// from reaching Chromium (Qt WebEngine reads the arguments only when that variable is not set).
inline constexpr char kChromiumFlags[] = "--disable-logging --disable-background-networking";

// Must run before the QApplication is created: sets QTWEBENGINE_CHROMIUM_FLAGS and registers the page
// scheme. The spell-check dictionaries (the folder "qtwebengine_dictionaries" beside the executable,
// where the build puts them, or QTWEBENGINE_DICTIONARIES_PATH when set) are linked into the user's
// dictionary folder, beside the dictionary of the user's own words, and QTWEBENGINE_DICTIONARIES_PATH
// is pointed there (view/UserDictionary.h); when that folder cannot be made, they are read where they are.
void PrepareProcess();

// The process's web profile, made on first use and owned by the application object: off the record
// (the page stores nothing on disk), serving the editor page under orvel://editor/, with spell
// checking set from the settings (see ApplySpellChecking). Needs a QApplication.
QWebEngineProfile* Profile();

// Spell checking from the settings, read afresh: off when `DisableSpellChecking` is set; the
// language is `SpellCheckLanguage` when it is not empty, else the user's locale (as Chromium does),
// followed by the current dictionary of the user's own words when there is one. The process's profile
// applies it anew whenever that dictionary changes.
void ApplySpellChecking(QWebEngineProfile* profile);

// The dictionary name for a language tag: "de-DE", "de_DE" and "de-de" all give "de-DE"; a bare
// language ("fr") stays as it is. Empty for text that is not a language tag (letters, digits, '-' and
// '_' only, first part 2 or 3 letters).
QString DictionaryName(const QString& languageTag);

}  // namespace ClientApp
