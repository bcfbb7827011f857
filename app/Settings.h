#pragma once
// The program's configuration: named values in the user's settings file (~/.config/Orvel/Orvel.conf,
// INI format), read through typed accessors with a default for each value.
//
// There is no cache: every call opens the file, reads or writes one value and closes it again (a
// write is on disk when the call returns), so a value changed by another instance of the program or
// by hand takes effect at its next use. Nothing here throws.
//
// Two kinds of value:
//   flags   - decimal integer text; written as 0 or 1; any non-zero integer reads as true; a missing
//             value or text that is not a decimal integer reads as the default.
//   strings - at most 1023 characters (UTF-16 units); a longer value reads as the default, whole, not
//             cut; an empty value reads as the empty string (not as the default); a value that holds a
//             NUL is read up to it. Written by hand, a value holding a comma must be in double quotes
//             (INI reads an unquoted one as a list, which reads as the default); ';' starts a comment.
#include <QString>
#include <cstdint>

namespace Settings {

// Readers of one kind each: the stored value, or `defaultValue` when it is missing or unreadable.
bool ReadBool(const QString& name, bool defaultValue);
QString ReadString(const QString& name, const QString& defaultValue);

// The settings file's path, for messages that tell the user which setting to change.
QString FileName();

// Writers of one kind each: true when the value is on disk. A null QString is written as the empty
// text.
bool WriteDword(const QString& name, std::uint32_t value);
bool WriteString(const QString& name, const QString& text);

// One getter per value, with its default.
bool GetAtxHeadings();            // 0: saving writes ATX headings
bool GetAutoformatting();         // 1: the page's autoformatting switch
bool GetAutosave();               // 0: the autosave timer saves a modified document that has a path
QString GetCitationsFormat();     // "citeproc"; "natbib" makes export use natbib
QString GetCodeBlocksStyle();     // "tildes"; "backticks" fences code blocks with backticks
QString GetDefaultExtension();    // "md": default extension of the open and save dialogs
bool GetDisableSpellChecking();   // 0: spell checking off
QString GetInfo();                // "": "words" or "characters", the count in the window title
QString GetInlineMathStyle();     // "double-dollar"; "single-dollar" writes single dollars
QString GetLastRunVersion();      // "": version of the last start without arguments; empty = first run
QString GetLinksStyle();          // "inline"; "reference" writes reference links
QString GetNewlines();            // "Unix": line ends of saved files; "Windows" means CR LF
bool GetOpenRecentFile();         // 0: a start without arguments reopens the newest recent document
QString GetPandocPath();          // "": full path of pandoc; empty means search PATH
bool GetSaveUnwrapped();          // 0: saving does not wrap lines
bool GetShowToolbar();            // 0: the toolbar is shown
bool GetSmartQuotes();            // 1: the page's smart-quotes switch
QString GetSpellCheckLanguage();  // "": the spell-check language when not empty
QString GetTablesStyle();         // "pipe"; any other value writes grid tables
QString GetTheme();               // "Default": name of the editor theme
QString GetXelatexPath();         // "": path of xelatex, whose folder is used; empty means search PATH
QString GetZoom();                // "1.0": the page's zoom factor as decimal text

// Setters for the values the program writes; each returns its writer's result.
bool SetTheme(const QString& text);
bool SetInfo(const QString& text);
bool SetZoom(const QString& text);
bool SetLastRunVersion(const QString& text);
bool SetShowToolbar(bool show);  // stores exactly 1 or 0

}  // namespace Settings
