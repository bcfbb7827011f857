#pragma once
// CDocument: the one document of a main window and its lifecycle. It owns the document's path (empty:
// untitled), the welcome flag, the base URL the page resolves relative links and images against, the
// state of failing autosaves and the recent-document list, and runs New, Open, the welcome document,
// the save prompt, Save, Save As, Import, Reload and the autosave tick.
//
// It reaches the page only through CEditorView, whose modified flag is the document's; it asks the
// user through the MessageBoxes and FileDialogs seams, parented to the window it is given. Every
// operation runs under the frame's busy guard. It never touches the window itself: `changed` tells
// the frame to recompose the title, `adopted` that another document took the window's place (the
// stored export goes), `recentChanged` that the recent list's menu must be rebuilt.
//
// An operation that fails changes none of path, welcome flag and modified flag, and tells the user why.
// Pandoc's conversions for opening and importing wait through ChildWait: one that the user cancels
// changes nothing either, and tells nothing.
#include <QByteArray>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include "app/DocumentFile.h"
#include "frame/RecentDocuments.h"

class CBusyGuard;
class CEditorView;
class QWidget;

class CDocument : public QObject {
  Q_OBJECT
public:
  // `view` shows the document; `busy` is the frame's guard; `window` parents the document's dialogs
  // and message boxes (when no other window is active).
  CDocument(CEditorView* view, CBusyGuard& busy, QWidget* window, QObject* parent = nullptr);

  // The document's state.
  const QString& Path() const { return m_path; }
  int Welcome() const { return m_welcome; }
  const QString& BaseUrl() const { return m_baseUrl; }
  // The folder of the document; empty for an untitled one.
  QString Folder() const;
  // The folder that exports run in: the document's folder, or the executable's for an untitled one.
  QString WorkingFolder() const;

  // Makes the page's document the window's document: it takes `path` (empty: untitled) and the
  // welcome flag, is unmodified, reports autosave failures afresh, enters the recent list when it has a
  // path, and `adopted` and `changed` are emitted. The base URL is left to the caller.
  void Adopt(const QString& path, int welcome);

  // Starts the empty untitled document (no base URL for links and images).
  void New();
  // Opens the Markdown file at `path` (made absolute): the file is read and decoded (ReadDocumentFile:
  // a regular text file of bounded size, as UTF-8), Pandoc reads it with "markdown-smart", the page
  // shows it with the file's URL as base URL, and the document adopts the path. When bytes of the file
  // had to be replaced, the user is told how many and the document is marked modified; a file in
  // UTF-16 or UTF-32 is told to be saved as UTF-8 (once, now). When the editor left out content it
  // cannot hold (raw HTML, rules, captions...), the user is told which and how many, and that saving
  // writes the file without it; the document stays unmodified. Nothing beside the file is touched.
  // When the file cannot be read, Pandoc fails or the page does not take the document, the user gets a message and
  // nothing changes. When the user cancels the conversion, the document shown stays as it was: keys typed
  // for the document being opened are dropped, and the user is told so. Needs no save prompt: callers ask first. Virtual, as are the next two, so that the
  // start-up's choice can be observed.
  virtual bool Open(const QString& path);
  // True when the last Open ended because the user cancelled its conversion.
  bool OpenCancelled() const { return m_openCancelled; }
  // Shows the welcome document (resource 206) untitled, unmodified, under the title "Welcome - Orvel";
  // the base URL stays. Always true.
  virtual bool OpenWelcome();
  // Opens the newest recent document when there is one and its file exists; otherwise nothing.
  virtual void OpenMostRecent();
  // File > Open: asks for a file, then (only then) about unsaved changes, and opens it.
  void OpenWithDialog();
  // File > Open Recent, entry `index` (0 the newest): opens it after the save prompt; a file that no
  // longer exists is reported and leaves the list. An index without entry does nothing.
  void OpenRecent(int index);
  // Reloads the titled document from its file (after asking when it is modified), keeping the
  // scrolling; nothing for an untitled document.
  void Reload();

  // `input` read by Pandoc with `reader` into Pandoc JSON; on failure empty, with Pandoc's message in
  // `error`.
  static QByteArray ConvertWithPandoc(const QByteArray& input, const QString& reader, QByteArray& error);
  // Imports the file at `path` with Pandoc's `reader` ("html", "latex" or "docx"; Pandoc reads a DOCX
  // file itself) and shows it, unmodified. On failure the user is told and the page keeps its document.
  // Changes neither the path nor the title: the caller adopts the imported document.
  bool Import(const QString& path, const QString& reader);
  // File > Import: the save prompt, a file of `filter`, Import with `reader`; the imported document is
  // untitled (relative links still resolve as before).
  void ImportWithDialog(const QString& filter, const QString& reader);

  // True when the window may drop its document: it is not modified, or the user chose No, or the
  // chosen save succeeded. False for Cancel and for a failed or cancelled save. While the editor page
  // is lost its document cannot be saved: the user is asked whether to discard the changes instead.
  bool QuerySaveChanges();
  // Writes the document to `path` as Markdown, with the writer options and line ends of the settings
  // read now, replacing the file only once it is complete. True, with the modified flag cleared, when
  // the file was written. On failure the file stays as it was, the modified flag stays, and the reason
  // is kept for the failure message (a formatting error has been shown already). Changes neither the
  // path nor the title.
  // When `path` is the file last read or written here and another program has changed it since (its
  // size, time and content hash tell), the user is asked whether to overwrite it (default No); No
  // writes nothing and is no failure to report.
  bool Save(const QString& path);
  // File > Save: saves to the path, or Save As for an untitled document; a failure is reported.
  void SaveCommand();
  // Asks for a file name and saves there; on success the document takes that path and the page's base
  // URL becomes the file's URL, so that relative images and links resolve from the new folder (the
  // stored export stays). False when the user cancelled or the save failed (which the user is told).
  bool SaveAs();
  // The autosave tick: saves a modified document that has a path when Autosave is set, unless the
  // window is busy or the editor page is lost. A failing autosave is reported once until a save
  // succeeds again. It never overwrites a file that another program changed (see Save): that is
  // reported as its failure.
  void OnAutosaveTick();

  // The filter of the Markdown file dialogs, with the DefaultExtension setting first.
  static QString MarkdownFilter();

  // The recent-document list.
  const CRecentDocumentList& RecentDocuments() const { return m_recent; }
  CRecentDocumentList& RecentDocuments() { return m_recent; }

signals:
  // The path, the welcome flag or the modified flag may have changed.
  void changed();
  // Another document took the window's place.
  void adopted();
  // The recent list changed.
  void recentChanged();

private:
  QMessageBox::StandardButton ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                          QMessageBox::StandardButtons buttons);
  // ShowMessage for a box at the end of opening or importing, which the user may have typed through:
  // the keys typed are kept for the document, none answers the box unread (MessageBoxes::ShowKeepingKeys).
  QMessageBox::StandardButton ShowNotice(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons);
  // After the user cancelled `what` ("Opening", "Importing") of the file at `path`: the keys set aside
  // from position `typedFrom` until the cancel were meant for the document that did not come, and the
  // document shown must stay as it was; they are dropped, and the user is told how many.
  void DropKeysOfCancelled(int typedFrom, const QString& what, const QString& path);
  QWidget* DialogParent() const;
  bool InstallPandocJson(const QByteArray& pandocJson);
  // `autosave`: a file changed elsewhere is left alone without asking.
  bool Write(const QString& path, bool reportFormattingError, bool autosave = false);
  // Whether the file at `path` may be written: true unless it is the file last read or written here
  // and another program changed it since, and the user (never asked by the autosave) keeps it.
  bool MayOverwrite(const QString& path, bool autosave);
  void ReportSaveFailure();
  void AddToRecentList(const QString& path);

  CEditorView* m_view;
  CBusyGuard& m_busy;
  QWidget* m_window;
  QString m_path;
  int m_welcome = 0;
  QString m_baseUrl;
  QString m_saveError;
  bool m_autosaveFailureReported = false;
  bool m_openCancelled = false;
  bool m_overwriteDeclined = false;  // the last save wrote nothing: the user kept a file changed elsewhere
  // The file last read or written here, and what it held then.
  QString m_stampPath;
  FileStamp m_stamp;
  bool m_importReplaced = false;  // the last Import replaced bytes that were no valid text
  CRecentDocumentList m_recent;
};
