/*
 * Reads, appends to and creates files through POSIX descriptors, and reports failures as return
 * values instead of exceptions. readWholeFile sorts each failure into a FileFault, which
 * fileFaultText turns into status text; the other two functions return only success or failure.
 * Each path closes the descriptor it opened.
 */
#include "core/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jc {

FileRead readWholeFile(const std::string& path, std::size_t maxBytes) {
  FileRead out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOENT or ENOTDIR means nothing is at that path. Every other open error, such as a
    // permission error, counts as unreadable.
    out.fault = errno == ENOENT || errno == ENOTDIR ? FileFault::Missing : FileFault::Unreadable;
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.fault = FileFault::NotAFile;
    ::close(fd);
    return out;
  }
  // This check runs before any read, so an oversized file is refused without reading its contents.
  if (std::size_t(st.st_size) > maxBytes) {
    out.fault = FileFault::TooLarge;
    ::close(fd);
    return out;
  }
  out.bytes.reserve(std::size_t(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // The size is checked again for each chunk because the file can grow after fstat.
      if (out.bytes.size() + std::size_t(n) > maxBytes) {
        out.fault = FileFault::TooLarge;
        break;
      }
      out.bytes.append(buf, std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) out.fault = FileFault::Unreadable;
    break;
  }
  ::close(fd);
  // A failed read never returns partial bytes.
  if (out.fault != FileFault::None) out.bytes.clear();
  return out;
}

bool appendToFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Without this, a write that returns zero bytes would loop forever.
    if (n <= 0) break;
    done += std::size_t(n);
  }
  // A failed close counts as failure, since write errors can surface only there.
  const bool closed = ::close(fd) == 0;
  return done == bytes.size() && closed;
}

bool makePrivateFile(const std::string& path, bool truncate) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0600);
  if (fd < 0) return false;
  // The 0600 given to open applies only when it creates the file, and the umask narrows it. fchmod
  // also narrows the rights of a file that already existed.
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

std::string fileFaultText(FileFault fault) {
  switch (fault) {
    case FileFault::None: return {};
    case FileFault::Missing: return "文件不存在";
    case FileFault::NotAFile: return "不是普通文件";
    case FileFault::Unreadable: return "读取文件出错";
    case FileFault::TooLarge: return "文件过大";
  }
  // Reached only for a value outside the listed enumerators.
  return {};
}

}  // namespace jc
