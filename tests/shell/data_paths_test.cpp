// Where data files are read and written: beside the program in a build or portable folder,
// the install prefix's share/jcgj and the user's data folder when installed, the INI's folder
// over both.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "shell/data_paths.h"
#include "shell/runtime.h"

namespace jc {
namespace {

namespace fs = std::filesystem;

// Each test gets a clean runtime, a temp root named by process id that holds a fake usr/bin and
// usr/share/jcgj, and XDG_DATA_HOME pointed at root/home-data, so the user's data folder falls
// inside the root.
class DataPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    root = fs::temp_directory_path() / ("jc-data-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/share/jcgj");
    oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "home-data").string()));
  }
  void TearDown() override {
    // A null value means the variable was unset before the test, so it is unset again instead of
    // being set to an empty string.
    if (oldXdg.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", oldXdg);
    fs::remove_all(root);
  }
  // Creates parent folders as needed and writes one byte, enough for the file to exist.
  static void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  fs::path root;
  QByteArray oldXdg;
};

TEST_F(DataPaths, InstalledReadsTheUsersCopyFirstThenThePrefix) {
  runtime().programDir = (root / "usr/bin").string();
  touch(root / "usr/share/jcgj/霁川题库.txt");
  // No data beside the program in bin, so the layout counts as installed and shipped data comes
  // from the prefix's share/jcgj.
  EXPECT_EQ(shippedDataDir(), (root / "usr/share/jcgj").string());
  // Reading creates nothing.
  EXPECT_EQ(dataFilePath("霁川题库.txt"), (root / "usr/share/jcgj/霁川题库.txt").string());
  EXPECT_FALSE(fs::exists(root / "home-data"));
  // Asking for the writable folder creates it, unlike reading.
  EXPECT_EQ(writableDataDir(), (root / "home-data/jcgj").string());
  EXPECT_TRUE(fs::is_directory(root / "home-data/jcgj"));
  touch(root / "home-data/jcgj/任务脚本.ini");
  // Once the user's copy exists it wins over the one in the prefix.
  EXPECT_EQ(dataFilePath("任务脚本.ini"), (root / "home-data/jcgj/任务脚本.ini").string());
}

TEST_F(DataPaths, ABuildFolderKeepsEverythingBesideTheProgram) {
  runtime().programDir = (root / "usr/bin").string();
  // A data file beside the program decides the layout even though usr/share/jcgj also exists.
  touch(root / "usr/bin/霁川题库.txt");
  EXPECT_EQ(shippedDataDir(), runtime().programDir);
  EXPECT_EQ(writableDataDir(), runtime().programDir);
  EXPECT_EQ(dataFilePath("x.txt"), runtime().programDir + "/x.txt");
}

TEST_F(DataPaths, TheIniFolderIsTheOnlyOne) {
  runtime().programDir = (root / "usr/bin").string();
  // An INI data folder overrides both the program's folder and the user's folder, even when the
  // user's copy exists.
  runtime().config.dataDir = (root / "mine").string();
  touch(root / "home-data/jcgj/任务脚本.ini");
  EXPECT_EQ(shippedDataDir(), runtime().config.dataDir);
  EXPECT_EQ(writableDataDir(), runtime().config.dataDir);
  EXPECT_EQ(dataFilePath("任务脚本.ini"), runtime().config.dataDir + "/任务脚本.ini");
}

}  // namespace
}  // namespace jc
