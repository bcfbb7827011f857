#include "frame/Seams.h"

#include <QDesktopServices>
#include <QProcess>

namespace {
Shell* g_shell = nullptr;
MessageBoxes* g_boxes = nullptr;
}  // namespace

bool Shell::OpenUrl(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

bool Shell::StartProgram(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

Shell& Shell::Instance() {
  static Shell defaultShell;
  return g_shell ? *g_shell : defaultShell;
}

void Shell::SetInstance(Shell* shell) {
  g_shell = shell;
}

QMessageBox::StandardButton MessageBoxes::Show(QWidget* parent, const QString& text, const QString& caption,
                                               QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption.isEmpty() ? QStringLiteral("Orvel") : caption, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);  // paths and program messages are never markup
  if ((icon == QMessageBox::Warning || icon == QMessageBox::Critical) &&
      buttons == (QMessageBox::Ok | QMessageBox::Cancel))
    box.setDefaultButton(QMessageBox::Cancel);
  return QMessageBox::StandardButton(box.exec());
}

MessageBoxes& MessageBoxes::Instance() {
  static MessageBoxes defaultBoxes;
  return g_boxes ? *g_boxes : defaultBoxes;
}

void MessageBoxes::SetInstance(MessageBoxes* boxes) {
  g_boxes = boxes;
}
