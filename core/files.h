#pragma once
// Reading a whole file that outside hands gave us (a chosen packet file, the question bank, the
// quest file). Stream iterators throw on a read error (a directory, /proc files, a failing
// disk) and would end the program; this reports instead.
#include <cstddef>
#include <string>

namespace jc {

enum class FileFault { None, Missing, NotAFile, Unreadable, TooLarge };

struct FileRead {
  std::string bytes;
  FileFault fault = FileFault::None;
  explicit operator bool() const { return fault == FileFault::None; }
};

// The whole of a regular file of at most `maxBytes`.
FileRead readWholeFile(const std::string& path, std::size_t maxBytes = std::size_t(1) << 30);

// Appends `bytes` to the file (made 0644 when missing) in one write, so lines that several
// programs append at once never interleave. False when it could not be written whole.
bool appendToFile(const std::string& path, const std::string& bytes);

// Creates the file when missing (emptied when `truncate`) and makes it readable by the player
// alone (0600), also when it was there before with wider rights. False when it could not.
bool makePrivateFile(const std::string& path, bool truncate = false);

// Why a read failed, for the status line ("文件不存在", "不是文件", ...); empty when it did not.
std::string fileFaultText(FileFault fault);

}  // namespace jc
