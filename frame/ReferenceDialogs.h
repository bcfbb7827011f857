#pragma once
// The dialogs of the editing commands that need the user's input: Insert/Edit Citation, Hyperlink
// and Image, and Bibliography. Each is a modal QDialog made as a local object of its command: the
// caller presets its members, calls DoModal and reads the members (or the JSON) only after OK.
//
// Every control carries its numeric id as object name ("1013" ...), so tests find it. Text fields
// take text of any length. OK reads the controls into the members; Cancel, Escape and the close box
// read nothing. File and Select buttons browse through the FileDialogs seam, starting in the
// document's folder, and enter the chosen file relative to that folder (MakeRelativePath).
#include <QDialog>
#include <QString>
#include <json/json.h>

class QLineEdit;
class QPushButton;
class QRadioButton;

// Shared by the dialogs: DoModal runs the initial handler, then the dialog's event loop.
class CReferenceDialog : public QDialog {
  Q_OBJECT
public:
  // Loads the members into the controls and sets the caption; DoModal calls it first. Tests call it
  // to drive the dialog without its event loop.
  virtual void Initialize() = 0;
  // Shows the dialog modally: QDialog::Accepted for OK, QDialog::Rejected otherwise.
  int DoModal();

protected:
  explicit CReferenceDialog(QWidget* parent);
  QLineEdit* AddEdit(int id);
  QPushButton* AddButton(int id, const QString& text);
  // The OK and Cancel buttons, OK the default one.
  void AddOkCancel();
  // The chosen file relative to `folder` with forward slashes, or "" when the user cancelled.
  QString BrowseFile(const QString& folder, const QString& filter);

  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};

// "Insert Citation" / "Edit Citation": citation key, prefix, suffix and one of three modes.
class CCitationDialog : public CReferenceDialog {
  Q_OBJECT
public:
  explicit CCitationDialog(QWidget* parent);

  // Fills the members from citation JSON: "key", "prefix", "suffix" (strings; anything else reads
  // as "") and "mode" ("SuppressAuthor" 1, "AuthorInText" 2, anything else 0). Text that is not a
  // JSON object fills nothing.
  void SetCitationJson(const QByteArray& json);
  // The citation JSON of the members: "key" trimmed, "mode" by name, "prefix" ("" in mode 2) and
  // "suffix", written by DialogJson::Write.
  QByteArray GetCitationJson();

  // Loads the members, enables the controls, and captions the dialog "Edit Citation" when the key
  // is not empty.
  void Initialize() override;
  void accept() override;

  // True for a key that a citation can be read back with: not empty after trimming, no white space
  // inside.
  static bool IsUsableKey(const QString& key);

  int m_mode = 0;
  QString m_prefix;
  QString m_key;
  QString m_suffix;

private:
  void LoadControls();
  void SaveControls();
  // Enables OK for a usable key and the prefix edit unless the mode is Textual.
  void OnUpdate();

  QLineEdit* m_prefixEdit;
  QLineEdit* m_keyEdit;
  QLineEdit* m_suffixEdit;
  QRadioButton* m_modes[3];
  bool m_initializing = false;
};

// "Insert Hyperlink" / "Edit Hyperlink": the link's title and URL.
class CHyperlinkDialog : public CReferenceDialog {
  Q_OBJECT
public:
  // `documentFolder`: the folder the File... button starts in and chosen files are named against;
  // empty for an untitled document.
  CHyperlinkDialog(QWidget* parent, const QString& documentFolder);

  void SetTitle(const QString& title) { m_title = title; }
  void SetUrl(const QString& url) { m_url = url; }

  // Loads the members; the caption becomes "Edit Hyperlink" when the URL is not empty.
  void Initialize() override;
  void accept() override;
  // The File... button: browses for any file and enters it as the URL.
  void OnFile();

  QString m_documentFolder;
  QString m_title;
  QString m_url;

private:
  void LoadControls();
  void SaveControls();

  QLineEdit* m_urlEdit;
  QLineEdit* m_titleEdit;
};

// "Insert Image" / "Edit Image": the image's URL.
class CImageDialog : public CReferenceDialog {
  Q_OBJECT
public:
  CImageDialog(QWidget* parent, const QString& documentFolder);

  // Loads the URL; the caption becomes "Edit Image" when it is not empty.
  void Initialize() override;
  void accept() override;
  // The File... button: browses for an image (or any file) and enters it as the URL.
  void OnFile();

  QString m_documentFolder;
  QString m_url;

private:
  QLineEdit* m_urlEdit;
};

// "Bibliography": the document's bibliography file (BibTeX) and citation style file (CSL), the
// "bibliography" and "csl" members of the document metadata. Every other member passes through.
class CPropertiesDialog : public CReferenceDialog {
  Q_OBJECT
public:
  CPropertiesDialog(QWidget* parent, const QString& documentFolder);

  // Keeps the metadata object and takes the two paths out of it. A member that is not a string (a
  // list of bibliography files) shows its strings joined by "; ". False, keeping an empty object,
  // when the text is not a JSON object.
  bool SetMetadataJson(const QByteArray& json);
  // The metadata with the two members as the fields hold them: an empty field removes its member;
  // a member that was not a string is kept as it was unless its field was changed. Written by
  // DialogJson::Write.
  QByteArray GetMetadataJson();

  void Initialize() override;
  void accept() override;
  // The Select... buttons.
  void OnSelectBibliography();
  void OnSelectCsl();

  QString m_documentFolder;
  Json::Value m_metadata{Json::objectValue};
  QString m_bibliography;
  QString m_csl;

private:
  void LoadControls();
  void SaveControls();
  void Select(QString& member, const QString& filter);

  QString m_shownBibliography;
  QString m_shownCsl;
  QLineEdit* m_bibliographyEdit;
  QLineEdit* m_cslEdit;
};
