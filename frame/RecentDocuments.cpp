#include "frame/RecentDocuments.h"

#include <QSettings>
#include <QVariant>
#include <algorithm>

namespace {

// The program's settings file, opened as the settings store opens it.
QSettings OpenStore() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvel"), QStringLiteral("Orvel"));
}

QString DocumentKey(int i) {
  return QStringLiteral("Document%1").arg(i);
}

}  // namespace

QString CRecentDocumentList::GroupName() {
  return QStringLiteral("Recent Document List");
}

void CRecentDocumentList::SetCapacity(int capacity) {
  m_capacity = std::clamp(capacity, kMinCapacity, kMaxCapacity);
  while (m_paths.size() > m_capacity)
    m_paths.removeLast();
}

void CRecentDocumentList::Add(const QString& path) {
  if (path.isEmpty())
    return;
  m_paths.removeAll(path);
  while (m_paths.size() >= m_capacity)
    m_paths.removeLast();
  m_paths.prepend(path);
}

bool CRecentDocumentList::RemoveAt(int index) {
  if (index < 0 || index >= m_paths.size())
    return false;
  m_paths.removeAt(index);
  return true;
}

bool CRecentDocumentList::Read() {
  QSettings store = OpenStore();
  if (store.status() != QSettings::NoError || !store.childGroups().contains(GroupName()))
    return false;
  store.beginGroup(GroupName());
  const QVariant count = store.value(QStringLiteral("DocumentCount"));
  bool ok = false;
  const qlonglong capacity = count.typeId() == QMetaType::QString ? count.toString().trimmed().toLongLong(&ok, 10) : 0;
  if (!ok)
    return false;
  m_capacity = int(std::clamp<qlonglong>(capacity, kMinCapacity, kMaxCapacity));
  m_paths.clear();
  for (int i = m_capacity; i >= 1; --i) {
    const QVariant value = store.value(DocumentKey(i));
    if (value.typeId() != QMetaType::QString)
      continue;  // missing, or not a path (a list or a serialised value written by hand)
    Add(value.toString());
  }
  return true;
}

bool CRecentDocumentList::Write() const {
  QSettings store = OpenStore();
  if (store.status() != QSettings::NoError || !store.isWritable())
    return false;
  store.beginGroup(GroupName());
  store.setValue(QStringLiteral("DocumentCount"), QString::number(m_capacity));
  for (int i = int(m_paths.size()); i >= 1; --i)
    store.setValue(DocumentKey(i), m_paths.at(i - 1));
  for (int i = int(m_paths.size()) + 1; i <= kMaxCapacity; ++i)
    store.remove(DocumentKey(i));
  store.endGroup();
  store.sync();
  return store.status() == QSettings::NoError;
}
