/*
 * Builds the four modal dialogs on one base class that supplies the id-named edits and buttons,
 * the OK/Cancel pair and file browsing. Each dialog keeps its values in plain members: Initialize
 * copies them into the controls, and accept copies the controls back before closing, so Cancel
 * leaves the members as they were last saved. The File and Select buttons save the controls,
 * browse, and reload, so text typed before browsing survives. Citation and metadata JSON pass
 * through the DialogJson helpers; metadata members other than the two paths are carried through
 * unchanged.
 */
#include "frame/ReferenceDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <limits>

#include "app/DialogJson.h"
#include "app/Files.h"
#include "frame/FileDialogs.h"

namespace {

// Indexed by m_mode, in the same order as the three radio buttons.
const char* const kModeNames[3] = {"NormalCitation", "SuppressAuthor", "AuthorInText"};

// The fields' width in characters, about that of the original dialog units.
constexpr int kFieldChars = 46;

QLabel* AddLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  return label;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CReferenceDialog

CReferenceDialog::CReferenceDialog(QWidget* parent) : QDialog(parent) {
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

int CReferenceDialog::DoModal() {
  // Initialize runs before exec, so the controls already show the preset members when the dialog
  // appears.
  Initialize();
  return exec();
}

QLineEdit* CReferenceDialog::AddEdit(int id) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::number(id));
  // Without this, QLineEdit would cut text at its default limit of 32767 characters.
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * kFieldChars / 2);
  return edit;
}

QPushButton* CReferenceDialog::AddButton(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  // With auto-default off, a focused Cancel or File button does not take Enter; Enter stays with
  // the default OK button.
  button->setAutoDefault(false);
  return button;
}

void CReferenceDialog::AddOkCancel() {
  m_ok = AddButton(1, tr("OK"));
  m_cancel = AddButton(2, tr("Cancel"));
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CReferenceDialog::BrowseFile(const QString& folder, const QString& filter) {
  const QString path = FileDialogs::Instance().GetOpenFileNameIn(this, folder, filter);
  if (path.isEmpty())
    return QString();
  // Separators are made forward slashes whatever the platform, for example "images\\a.png" becomes
  // "images/a.png".
  QString name = MakeRelativePath(path, folder);
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name;
}

static QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  // The stretch pushes OK and Cancel to the right edge.
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// ---------------------------------------------------------------------------------------------
// CCitationDialog

CCitationDialog::CCitationDialog(QWidget* parent) : CReferenceDialog(parent) {
  setWindowTitle(tr("Insert Citation"));
  // Template order, which is the tab order.
  m_keyEdit = AddEdit(1013);
  m_suffixEdit = AddEdit(1014);
  AddOkCancel();
  m_prefixEdit = AddEdit(1012);
  auto* group = new QGroupBox(tr("Citation Mode"), this);
  const QString captions[3] = {tr("Parenthetical"), tr("Suppress Author"), tr("Textual")};
  auto* modes = new QHBoxLayout(group);
  for (int i = 0; i < 3; ++i) {
    m_modes[i] = new QRadioButton(captions[i], group);
    m_modes[i]->setObjectName(QString::number(1015 + i));
    modes->addWidget(m_modes[i]);
    // Every toggle, including the one on the button being unchecked, reaches OnUpdate, which is
    // ignored while controls are loading.
    connect(m_modes[i], &QRadioButton::toggled, this, [this](bool) { OnUpdate(); });
  }
  // Checking this fires OnUpdate straight away, and OnUpdate reads all three edits and OK, which
  // is why they are created before the radio buttons. With the key still empty, OK starts
  // disabled.
  m_modes[0]->setChecked(true);

  auto* grid = new QGridLayout;
  grid->addWidget(AddLabel(this, tr("Prefix")), 0, 0);
  grid->addWidget(AddLabel(this, tr("Citation Key")), 0, 1);
  grid->addWidget(AddLabel(this, tr("Suffix")), 0, 2);
  grid->addWidget(m_prefixEdit, 1, 0);
  grid->addWidget(m_keyEdit, 1, 1);
  grid->addWidget(m_suffixEdit, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(grid);
  layout->addLayout(ButtonRow(m_ok, m_cancel));

  // Tab order: key, suffix, OK, Cancel, prefix, then the mode group.
  setTabOrder(m_keyEdit, m_suffixEdit);
  setTabOrder(m_suffixEdit, m_ok);
  setTabOrder(m_ok, m_cancel);
  setTabOrder(m_cancel, m_prefixEdit);
  setTabOrder(m_prefixEdit, m_modes[0]);
  connect(m_keyEdit, &QLineEdit::textChanged, this, [this](const QString&) { OnUpdate(); });
}

void CCitationDialog::SetCitationJson(const QByteArray& json) {
  const Json::Value citation = DialogJson::ParseObject(json);
  m_prefix = DialogJson::GetString(citation, "prefix");
  m_key = DialogJson::GetString(citation, "key");
  m_suffix = DialogJson::GetString(citation, "suffix");
  const QString mode = DialogJson::GetString(citation, "mode");
  // An unknown or missing mode reads as 0, Parenthetical.
  m_mode = mode == QLatin1String("SuppressAuthor") ? 1 : mode == QLatin1String("AuthorInText") ? 2 : 0;
}

QByteArray CCitationDialog::GetCitationJson() {
  // Any out-of-range mode, for example 5, is written as NormalCitation, so kModeNames is never
  // indexed past its end.
  const int mode = m_mode == 1 || m_mode == 2 ? m_mode : 0;
  // This clears the member itself, so m_prefix stays empty after the call.
  if (mode == 2)
    m_prefix.clear();
  Json::Value citation(Json::objectValue);
  citation["mode"] = kModeNames[mode];
  citation["prefix"] = DialogJson::MakeString(m_prefix);
  // Only the key is trimmed; the prefix and suffix keep their spaces.
  citation["key"] = DialogJson::MakeString(m_key.trimmed());
  citation["suffix"] = DialogJson::MakeString(m_suffix);
  return DialogJson::Write(citation);
}

bool CCitationDialog::IsUsableKey(const QString& key) {
  const QString trimmed = key.trimmed();
  if (trimmed.isEmpty())
    return false;
  for (const QChar c : trimmed) {
    // Inner white space rejects the key, so "smith 2020" is unusable while " smith2020 " is
    // accepted.
    if (c.isSpace())
      return false;
  }
  return true;
}

void CCitationDialog::Initialize() {
  // Without the flag, the first setChecked would fire OnUpdate, whose SaveControls would copy the
  // still-unloaded edits over m_prefix, m_key and m_suffix.
  m_initializing = true;
  LoadControls();
  m_initializing = false;
  // One pass after loading sets OK and the prefix edit from the loaded values.
  OnUpdate();
  setWindowTitle(m_key.isEmpty() ? tr("Insert Citation") : tr("Edit Citation"));
  m_keyEdit->setFocus();
}

void CCitationDialog::accept() {
  SaveControls();
  QDialog::accept();
}

void CCitationDialog::LoadControls() {
  // An out-of-range m_mode falls back to 0 so that m_modes is never indexed outside its three
  // buttons.
  const int mode = m_mode >= 0 && m_mode < 3 ? m_mode : 0;
  m_modes[mode]->setChecked(true);
  m_prefixEdit->setText(m_prefix);
  m_keyEdit->setText(m_key);
  m_suffixEdit->setText(m_suffix);
}

void CCitationDialog::SaveControls() {
  for (int i = 0; i < 3; ++i) {
    // If no button is checked, m_mode keeps its value.
    if (m_modes[i]->isChecked())
      m_mode = i;
  }
  m_prefix = m_prefixEdit->text();
  m_key = m_keyEdit->text();
  m_suffix = m_suffixEdit->text();
}

void CCitationDialog::OnUpdate() {
  if (m_initializing)
    return;
  SaveControls();
  m_ok->setEnabled(IsUsableKey(m_key));
  // The prefix is disabled in Textual mode, matching GetCitationJson, which drops it there.
  m_prefixEdit->setEnabled(m_mode != 2);
}

// ---------------------------------------------------------------------------------------------
// CHyperlinkDialog

CHyperlinkDialog::CHyperlinkDialog(QWidget* parent, const QString& documentFolder)
    : CReferenceDialog(parent), m_documentFolder(documentFolder) {
  setWindowTitle(tr("Insert Hyperlink"));
  m_urlEdit = AddEdit(1007);
  // The creation order differs from the layout; the tab order below is set explicitly.
  QPushButton* file = AddButton(1011, tr("&File..."));
  AddOkCancel();
  m_titleEdit = AddEdit(1005);

  auto* grid = new QGridLayout(this);
  grid->addWidget(AddLabel(this, tr("Hyperlink Title")), 0, 0, 1, 2);
  grid->addWidget(m_titleEdit, 1, 0, 1, 2);
  grid->addWidget(AddLabel(this, tr("Hyperlink URL")), 2, 0, 1, 2);
  grid->addWidget(m_urlEdit, 3, 0);
  grid->addWidget(file, 3, 1);
  grid->addLayout(ButtonRow(m_ok, m_cancel), 4, 0, 1, 2);

  setTabOrder(m_urlEdit, file);
  setTabOrder(file, m_ok);
  setTabOrder(m_ok, m_cancel);
  setTabOrder(m_cancel, m_titleEdit);
  connect(file, &QPushButton::clicked, this, &CHyperlinkDialog::OnFile);
}

void CHyperlinkDialog::Initialize() {
  LoadControls();
  setWindowTitle(m_url.isEmpty() ? tr("Insert Hyperlink") : tr("Edit Hyperlink"));
  m_urlEdit->setFocus();
}

void CHyperlinkDialog::accept() {
  SaveControls();
  QDialog::accept();
}

void CHyperlinkDialog::OnFile() {
  // The title is saved first, so LoadControls puts back what the user typed rather than the old
  // member.
  SaveControls();
  const QString name = BrowseFile(m_documentFolder, tr("All Files (*)"));
  // A cancelled browse leaves both edits exactly as typed.
  if (name.isEmpty())
    return;
  m_url = name;
  LoadControls();
}

void CHyperlinkDialog::LoadControls() {
  m_titleEdit->setText(m_title);
  m_urlEdit->setText(m_url);
}

void CHyperlinkDialog::SaveControls() {
  m_title = m_titleEdit->text();
  m_url = m_urlEdit->text();
}

// ---------------------------------------------------------------------------------------------
// CImageDialog

CImageDialog::CImageDialog(QWidget* parent, const QString& documentFolder)
    : CReferenceDialog(parent), m_documentFolder(documentFolder) {
  setWindowTitle(tr("Insert Image"));
  m_urlEdit = AddEdit(1010);
  AddOkCancel();
  QPushButton* file = AddButton(1011, tr("&File..."));

  auto* grid = new QGridLayout(this);
  grid->addWidget(AddLabel(this, tr("Image URL")), 0, 0, 1, 2);
  grid->addWidget(m_urlEdit, 1, 0);
  grid->addWidget(file, 1, 1);
  grid->addLayout(ButtonRow(m_ok, m_cancel), 2, 0, 1, 2);

  setTabOrder(m_urlEdit, m_ok);
  setTabOrder(m_ok, m_cancel);
  setTabOrder(m_cancel, file);
  connect(file, &QPushButton::clicked, this, &CImageDialog::OnFile);
}

void CImageDialog::Initialize() {
  // This dialog has no LoadControls; the single edit is set directly.
  m_urlEdit->setText(m_url);
  setWindowTitle(m_url.isEmpty() ? tr("Insert Image") : tr("Edit Image"));
  m_urlEdit->setFocus();
}

void CImageDialog::accept() {
  m_url = m_urlEdit->text();
  QDialog::accept();
}

void CImageDialog::OnFile() {
  // The typed URL is kept in the member even if the browse is cancelled.
  m_url = m_urlEdit->text();
  // ";;" separates the two filter entries of the file dialog.
  const QString name = BrowseFile(m_documentFolder, tr("Image Files (*.png *.jpg *.jpeg);;All Files (*)"));
  if (name.isEmpty())
    return;
  m_url = name;
  m_urlEdit->setText(m_url);
}

// ---------------------------------------------------------------------------------------------
// CPropertiesDialog

namespace {

// How a metadata member shows in its field: a string as it is, a list by its strings joined by
// "; ", anything else as "".
QString FieldText(const Json::Value& metadata, const char* name) {
  // find takes the name's end pointer and gives null when the member is absent.
  const Json::Value* member = metadata.find(name, name + std::char_traits<char>::length(name));
  if (!member)
    return QString();
  if (member->isString())
    return DialogJson::GetString(metadata, name);
  QStringList parts;
  // Non-string items are skipped: ["a.bib", 3, "b.bib"] shows as "a.bib; b.bib". Objects, numbers
  // and other types show as "".
  if (member->isArray()) {
    for (const Json::Value& item : *member) {
      if (item.isString()) {
        const std::string& text = item.asString();
        parts.append(Utf8ToWide(QByteArray(text.data(), qsizetype(text.size()))));
      }
    }
  }
  return parts.join(QLatin1String("; "));
}

// Writes a field back into the metadata: an empty field removes the member; a member that was not
// a string stays as it was while its field shows what it showed.
void StoreField(Json::Value& metadata, const char* name, const QString& text, const QString& shown) {
  const Json::Value* member = metadata.find(name, name + std::char_traits<char>::length(name));
  // An unedited list stays a list. A non-string member whose field showed "" and was left empty is
  // kept rather than removed. Once edited, the member becomes a plain string.
  if (member && !member->isString() && text == shown)
    return;
  if (text.isEmpty()) {
    metadata.removeMember(name);
    return;
  }
  metadata[name] = DialogJson::MakeString(text);
}

}  // namespace

CPropertiesDialog::CPropertiesDialog(QWidget* parent, const QString& documentFolder)
    : CReferenceDialog(parent), m_documentFolder(documentFolder) {
  setWindowTitle(tr("Bibliography"));
  // Creation order does not follow the grid; the tab order is set explicitly below.
  QLabel* bibliographyLabel = AddLabel(this, tr("Bibliography File (BibTeX)"));
  m_bibliographyEdit = AddEdit(1018);
  QPushButton* selectBibliography = AddButton(1021, tr("&Select..."));
  m_cslEdit = AddEdit(1023);
  QLabel* cslLabel = AddLabel(this, tr("Citation Style File (CSL)"));
  QPushButton* selectCsl = AddButton(1022, tr("Select..."));
  AddOkCancel();

  auto* grid = new QGridLayout(this);
  grid->addWidget(bibliographyLabel, 0, 0, 1, 2);
  grid->addWidget(m_bibliographyEdit, 1, 0);
  grid->addWidget(selectBibliography, 1, 1);
  grid->addWidget(cslLabel, 2, 0, 1, 2);
  grid->addWidget(m_cslEdit, 3, 0);
  grid->addWidget(selectCsl, 3, 1);
  grid->addLayout(ButtonRow(m_ok, m_cancel), 4, 0, 1, 2);

  setTabOrder(m_bibliographyEdit, selectBibliography);
  setTabOrder(selectBibliography, m_cslEdit);
  setTabOrder(m_cslEdit, selectCsl);
  setTabOrder(selectCsl, m_ok);
  setTabOrder(m_ok, m_cancel);
  connect(selectBibliography, &QPushButton::clicked, this, &CPropertiesDialog::OnSelectBibliography);
  connect(selectCsl, &QPushButton::clicked, this, &CPropertiesDialog::OnSelectCsl);
}

bool CPropertiesDialog::SetMetadataJson(const QByteArray& json) {
  bool isObject = false;
  m_metadata = DialogJson::ParseObject(json, &isObject);
  // The shown copies record what FieldText produced, for StoreField to compare against on output.
  m_bibliography = m_shownBibliography = FieldText(m_metadata, "bibliography");
  m_csl = m_shownCsl = FieldText(m_metadata, "csl");
  return isObject;
}

QByteArray CPropertiesDialog::GetMetadataJson() {
  // The member values are used as they stand, so before OK they are still the ones SetMetadataJson
  // filled in.
  StoreField(m_metadata, "bibliography", m_bibliography, m_shownBibliography);
  StoreField(m_metadata, "csl", m_csl, m_shownCsl);
  return DialogJson::Write(m_metadata);
}

void CPropertiesDialog::Initialize() {
  LoadControls();
  m_bibliographyEdit->setFocus();
}

void CPropertiesDialog::accept() {
  SaveControls();
  QDialog::accept();
}

void CPropertiesDialog::OnSelectBibliography() {
  Select(m_bibliography, tr("BibTeX Files (*.bib)"));
}

void CPropertiesDialog::OnSelectCsl() {
  Select(m_csl, tr("Citation Style Files (*.csl)"));
}

// Taking the member by reference lets both Select buttons share this path; SaveControls keeps the
// other field's typed text before both are reloaded.
void CPropertiesDialog::Select(QString& member, const QString& filter) {
  SaveControls();
  const QString name = BrowseFile(m_documentFolder, filter);
  if (name.isEmpty())
    return;
  member = name;
  LoadControls();
}

void CPropertiesDialog::LoadControls() {
  m_bibliographyEdit->setText(m_bibliography);
  m_cslEdit->setText(m_csl);
}

void CPropertiesDialog::SaveControls() {
  m_bibliography = m_bibliographyEdit->text();
  m_csl = m_cslEdit->text();
}
