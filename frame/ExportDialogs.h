#pragma once
// The export commands' dialogs: the save dialog with its "Template:" box, the modeless progress
// dialog shown while an export runs, and the seam through which the frame asks for the export file
// (tests install their own to choose a file without a dialog on screen).
#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// A save dialog for an export. When the caller's template list is not empty the dialog has one more
// row: "Template:" and a drop-down list (object name "1008") holding "Default" and then the listed
// names in their order, "Default" selected. The chosen template follows the selection; it is
// "Default" when no box is shown. The file name typed or picked never changes the template.
class CExportFileDialog : public QFileDialog {
  Q_OBJECT
public:
  // `defaultExtension` with its dot (".pdf"), appended to a typed name without an extension;
  // `fileName` the proposed file (a full path, or empty); `filter` in Qt's syntax; `templates` the
  // caller's list of template names besides "Default" (not owned, may be null: no box). The dialog
  // asks before it overwrites an existing file.
  CExportFileDialog(QWidget* parent, const QString& defaultExtension, const QString& fileName, const QString& filter,
                    const QStringList* templates);
  ~CExportFileDialog() override;

  // The template box; null when the dialog has none.
  QComboBox* TemplateBox() const { return m_box; }

  // The chosen template name.
  QString m_template;
  // The caller's template names (not owned).
  const QStringList* m_templates = nullptr;

private:
  void OnTemplateChanged(int index);

  QComboBox* m_box = nullptr;
};

// "Exporting" (or another title) / "Please wait...": shown modeless over the disabled frame while
// child processes run for the user, centred on its parent. It has no close button and a close request
// does not end it. A moment after it is shown its Cancel button (object name "2") appears; from then
// on that button and Escape ask to cancel: `cancelRequested` is emitted once, the label reads
// "Cancelling..." and the button is disabled. Before that Escape does nothing, so a key typed as the
// dialog appears cancels nothing. Its owner destroys it.
class CExportProgressDialog : public QDialog {
  Q_OBJECT
public:
  explicit CExportProgressDialog(QWidget* parent, const QString& title = QStringLiteral("Exporting"));

  QLabel* Label() const { return m_label; }
  QPushButton* CancelButton() const { return m_cancel; }
  // True once the Cancel button has appeared.
  bool CanCancel() const { return m_canCancel; }

  void reject() override;

  // How long after it is shown the dialog offers Cancel.
  static constexpr int kCancelAfterMs = 1000;

signals:
  void cancelRequested();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void OfferCancel();
  void RequestCancel();

  QLabel* m_label = nullptr;
  QPushButton* m_cancel = nullptr;
  bool m_canCancel = false;
  bool m_cancelRequested = false;
};

class ExportFileDialogs {
public:
  virtual ~ExportFileDialogs() = default;
  // Shows CExportFileDialog modal over `parent` with these arguments (`templates` empty: no template
  // box). True when the user chose a file: its absolute path in `path` and the chosen template in
  // `templateName`. False, both unchanged, when the user cancelled.
  virtual bool GetExportFileName(QWidget* parent, const QString& defaultExtension, const QString& fileName,
                                 const QString& filter, const QStringList& templates, QString& path,
                                 QString& templateName);

  // The current instance; the default one until SetInstance installs another.
  static ExportFileDialogs& Instance();
  // Installs `dialogs` (not owned; null restores the default one).
  static void SetInstance(ExportFileDialogs* dialogs);
};
