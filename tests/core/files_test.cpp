// Whole-file reads that report instead of throwing, and appends that several writers share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "core/files.h"

namespace jc {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("jc-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(Files, ReadsReportWhatWentWrong) {
  std::ofstream(dir / "ok.txt", std::ios::binary) << std::string("a\0b", 3);
  std::ofstream(dir / "big.txt", std::ios::binary) << std::string(100, 'x');
  fs::create_directories(dir / "folder");
  struct Case {
    std::string path;
    std::size_t max;
    FileFault fault;
    std::string bytes;
  };
  const Case cases[] = {
      {(dir / "ok.txt").string(), 10, FileFault::None, std::string("a\0b", 3)},
      {(dir / "missing.txt").string(), 10, FileFault::Missing, ""},
      {(dir / "folder").string(), 10, FileFault::NotAFile, ""},
      {(dir / "big.txt").string(), 99, FileFault::TooLarge, ""},
      {"/proc/self/mem", 1u << 20, FileFault::Unreadable, ""},  // a read error, not an abort
  };
  for (const Case& c : cases) {
    const FileRead r = readWholeFile(c.path, c.max);
    EXPECT_EQ(r.fault, c.fault) << c.path;
    EXPECT_EQ(r.bytes, c.bytes) << c.path;
    EXPECT_EQ(bool(r), c.fault == FileFault::None) << c.path;
  }
  EXPECT_EQ(fileFaultText(FileFault::NotAFile), "不是普通文件");
}

// A file that holds the player's data is his alone, also when it was there with wider rights;
// it keeps its content unless emptied on purpose.
TEST_F(Files, PrivateFilesAreThePlayersAlone) {
  const fs::path kept = dir / "kept.ini", emptied = dir / "trace.log";
  for (const fs::path& p : {kept, emptied}) {
    std::ofstream(p) << "old";
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read);
  }
  ASSERT_TRUE(makePrivateFile(kept.string()));
  ASSERT_TRUE(makePrivateFile(emptied.string(), true));
  ASSERT_TRUE(makePrivateFile((dir / "new.ini").string()));
  for (const fs::path& p : {kept, emptied, dir / "new.ini"})
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << p;
  EXPECT_EQ(fs::file_size(kept), 3u);
  EXPECT_EQ(fs::file_size(emptied), 0u);
  EXPECT_FALSE(makePrivateFile((dir / "no-such-folder" / "x.ini").string()));
}

// Two writers appending at once (threads here; processes share the same O_APPEND rule):
// every line arrives whole, none interleaved with another.
TEST_F(Files, TwoWritersNeverInterleaveTheirLines) {
  const std::string path = (dir / "shared.txt").string();
  constexpr int kLines = 2000;
  auto writer = [&](char mark) {
    for (int i = 0; i < kLines; ++i) ASSERT_TRUE(appendToFile(path, std::string(300, mark) + std::to_string(i) + "\r\n"));
  };
  std::thread a(writer, 'A'), b(writer, 'B');
  a.join();
  b.join();
  std::ifstream in(path, std::ios::binary);
  std::set<std::string> seen;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_EQ(line.back(), '\r');
    const char mark = line.front();
    ASSERT_TRUE(line.compare(0, 300, std::string(300, mark)) == 0) << "interleaved: " << line.substr(0, 80);
    seen.insert(line);
  }
  EXPECT_EQ(lines, 2 * kLines);
  EXPECT_EQ(seen.size(), std::size_t(2 * kLines));
  EXPECT_FALSE(appendToFile((dir / "no-such-folder" / "x.txt").string(), "x"));
}

}  // namespace
}  // namespace jc
