#pragma once
// The recent-document list: the paths of the documents last opened or saved in a window, newest first.
//
// A window reads the list from the settings file when it is created and writes it back when it is
// destroyed; each window keeps its own copy in between, together with the changes it made to it since
// it was read or written (documents added or moved to the front, entries removed). Writing applies
// those changes to the list stored at that moment, so that windows open side by side keep each
// other's documents. The list lives in the group "Recent Document List" of the program's settings file:
//   DocumentCount  the list's capacity (not the number of entries), decimal
//   Document1 ...  one path each; Document1 is the newest
//
// Paths are compared exactly: on this system two paths that differ only in letter case name two files.
// Paths are kept whole, whatever their length.
#include <QString>
#include <QStringList>

class CRecentDocumentList {
public:
  static constexpr int kDefaultCapacity = 9;
  static constexpr int kMinCapacity = 2;
  static constexpr int kMaxCapacity = 16;

  // The capacity, clamped to kMinCapacity..kMaxCapacity. Entries beyond it are dropped, oldest first.
  void SetCapacity(int capacity);
  int Capacity() const { return m_capacity; }

  // The entries, newest first.
  const QStringList& Paths() const { return m_paths; }
  int Count() const { return int(m_paths.size()); }
  bool IsEmpty() const { return m_paths.isEmpty(); }
  // The entry at `index` (0 is the newest); empty when there is none.
  QString At(int index) const { return m_paths.value(index); }

  // Makes `path` the newest entry: an equal entry is removed first, and the oldest entry goes when the
  // list is full. An empty path is not added.
  void Add(const QString& path);
  // Removes the entry at `index`; false when there is none.
  bool RemoveAt(int index);
  void Clear();

  // Reads the list from the settings file. When the group or its DocumentCount (a decimal number) is
  // missing, the list is left as it was and the answer is false. Otherwise the capacity becomes
  // DocumentCount (clamped), the list is emptied and filled from the values Document<capacity> down to
  // Document1, so that Document1 ends newest; a value that is not plain text, or is empty, is skipped.
  bool Read();
  // Writes the list to the settings file, merged with what is stored there now: the changes made here
  // since the last Read or Write (Add, RemoveAt, Clear, in their order) are applied to the stored list
  // (read as Read reads it; an empty list when there is none), which becomes this list too.
  // DocumentCount gets the capacity, Document1 ... DocumentN the entries newest first, and the values
  // DocumentN+1 up to Document<kMaxCapacity> are removed. True when the file was written; otherwise the
  // list and its changes stay as they were.
  bool Write();

  // The settings group of the list.
  static QString GroupName();

private:
  // A change made here: a path added (or moved to the front), a path removed, or everything removed.
  struct Change {
    enum class Kind { Add, Remove, Clear } kind;
    QString path;
  };

  void Apply(const Change& change);

  int m_capacity = kDefaultCapacity;
  QStringList m_paths;
  QList<Change> m_changes;  // since the last Read or Write
};
