#pragma once
// A POSIX file descriptor closed on every path out of the scope that owns it; -1 owns nothing.
#include <QByteArray>
#include <QtGlobal>
#include <cerrno>
#include <limits>
#include <unistd.h>

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }

  // Appends to `bytes` what is left to read of the file, up to its end or until `bytes` holds more
  // than `limit` bytes; a read an interrupt broke off is tried again. Returns 0, or the errno of the
  // read that failed (what was read before it stays in `bytes`).
  int ReadToEnd(QByteArray& bytes, qint64 limit = std::numeric_limits<qint64>::max()) const {
    char piece[65536];
    while (bytes.size() <= limit) {
      const ssize_t count = ::read(m_fd, piece, sizeof piece);
      if (count < 0) {
        if (errno == EINTR)
          continue;
        return errno;
      }
      if (count == 0)
        break;
      bytes.append(piece, qsizetype(count));
    }
    return 0;
  }

private:
  int m_fd;
};
