/*
 * Keeps one window's recent-document list together with a log of the changes made to it since it
 * was last read or written. Add, RemoveAt and Clear each log a Change and then run that same
 * Change through Apply, so the list and the log always agree. Read replaces the list from the
 * settings file and empties the log. Write rereads the stored list into a temporary object,
 * replays the log on it, stores the result and adopts it as this list.
 */
#include "frame/RecentDocuments.h"

#include <QSettings>
#include <QVariant>
#include <algorithm>

namespace {

// The program's settings file, opened as the settings store opens it.
QSettings OpenStore() {
  // Read and Write each open a fresh store, so Write merges with the file as it stands at that
  // call.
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
  // For example, 20 becomes 16 and 0 becomes 2; entries are dropped from the end, where the oldest
  // are.
  m_capacity = std::clamp(capacity, kMinCapacity, kMaxCapacity);
  while (m_paths.size() > m_capacity)
    m_paths.removeLast();
}

void CRecentDocumentList::Apply(const Change& change) {
  switch (change.kind) {
    case Change::Kind::Add:
      // Removing the duplicate before trimming means re-adding a listed path never drops another
      // entry: capacity 2, [a, b], Add b gives [a] and then [b, a].
      m_paths.removeAll(change.path);
      while (m_paths.size() >= m_capacity)
        m_paths.removeLast();
      m_paths.prepend(change.path);
      return;
    case Change::Kind::Remove:
      m_paths.removeAll(change.path);
      return;
    case Change::Kind::Clear:
      m_paths.clear();
      return;
  }
}

void CRecentDocumentList::Add(const QString& path) {
  if (path.isEmpty())
    return;
  // The logged copy is the one applied, so Write's replay repeats exactly this change.
  m_changes.append({Change::Kind::Add, path});
  Apply(m_changes.last());
}

bool CRecentDocumentList::RemoveAt(int index) {
  if (index < 0 || index >= m_paths.size())
    return false;
  // The path is logged rather than the index, so the replay removes that document wherever it
  // stands in the stored list.
  m_changes.append({Change::Kind::Remove, m_paths.at(index)});
  Apply(m_changes.last());
  return true;
}

void CRecentDocumentList::Clear() {
  // Replayed in Write, this also empties entries that other windows stored before it.
  m_changes.append({Change::Kind::Clear, QString()});
  Apply(m_changes.last());
}

bool CRecentDocumentList::Read() {
  QSettings store = OpenStore();
  if (store.status() != QSettings::NoError || !store.childGroups().contains(GroupName()))
    return false;
  store.beginGroup(GroupName());
  const QVariant count = store.value(QStringLiteral("DocumentCount"));
  bool ok = false;
  // DocumentCount must be a string holding a decimal number: " 12 " reads as 12, while "abc" or a
  // non-string value leaves ok false and Read fails before the list is touched.
  const qlonglong capacity = count.typeId() == QMetaType::QString ? count.toString().trimmed().toLongLong(&ok, 10) : 0;
  if (!ok)
    return false;
  // Clamped while still 64-bit, so "99999999999" becomes 16 rather than wrapping.
  m_capacity = int(std::clamp<qlonglong>(capacity, kMinCapacity, kMaxCapacity));
  m_paths.clear();
  // Keys above the capacity are never read. Going from oldest to newest through Apply puts
  // Document1 in front, and a duplicate keeps only its lowest-numbered position.
  for (int i = m_capacity; i >= 1; --i) {
    const QVariant value = store.value(DocumentKey(i));
    if (value.typeId() != QMetaType::QString)
      continue;  // missing, or not a path (a list or a serialised value written by hand)
    if (!value.toString().isEmpty())
      Apply({Change::Kind::Add, value.toString()});
  }
  // Apply was called directly, so nothing was logged; the clear also drops changes made before
  // this Read.
  m_changes.clear();
  return true;
}

bool CRecentDocumentList::Write() {
  QSettings store = OpenStore();
  if (store.status() != QSettings::NoError || !store.isWritable())
    return false;
  // What another window wrote since this one read the list stays; this window's changes go on top.
  CRecentDocumentList merged;
  // A stored list that cannot be read counts as empty.
  if (!merged.Read())
    merged.m_paths.clear();
  // This window's capacity wins over the stored DocumentCount and trims the stored entries before
  // the replay.
  merged.SetCapacity(m_capacity);
  for (const Change& change : m_changes)
    merged.Apply(change);
  store.beginGroup(GroupName());
  // Written as a string so that Read's type check accepts it.
  store.setValue(QStringLiteral("DocumentCount"), QString::number(m_capacity));
  for (int i = int(merged.m_paths.size()); i >= 1; --i)
    store.setValue(DocumentKey(i), merged.m_paths.at(i - 1));
  // With 3 entries, Document4 to Document16 are removed, so a later Read with a larger capacity
  // cannot bring back stale paths.
  for (int i = int(merged.m_paths.size()) + 1; i <= kMaxCapacity; ++i)
    store.remove(DocumentKey(i));
  store.endGroup();
  store.sync();
  // On failure, m_paths and m_changes keep their values, so a later Write replays the same changes
  // again.
  if (store.status() != QSettings::NoError)
    return false;
  m_paths = merged.m_paths;
  m_changes.clear();
  return true;
}
