/*
 * Resolves the program's data folders. A configured dataDir overrides every other rule; otherwise
 * dataFilePath reads from the writable folder first and falls back to the shipped one.
 */
#include "shell/data_paths.h"

#include <QStandardPaths>
#include <filesystem>

#include "shell/runtime.h"

namespace jc {

namespace {

namespace fs = std::filesystem;

// The file every folder of shipped data holds.
constexpr const char* kShippedMarker = "霁川题库.txt";

bool present(const fs::path& p) {
  std::error_code ec;
  // The error_code overload makes an unreadable path count as absent instead of throwing.
  return fs::exists(p, ec);
}

}  // namespace

std::string shippedDataDir() {
  const Runtime& rt = runtime();
  if (!rt.config.dataDir.empty()) return rt.config.dataDir;
  const fs::path program(rt.programDir);
  // An empty program folder is returned as it is. A program folder that holds the question bank is
  // itself the shipped folder.
  if (rt.programDir.empty() || present(program / kShippedMarker)) return rt.programDir;
  // e.g. program folder /usr/bin gives /usr/share/jcgj.
  return (program.parent_path() / "share" / "jcgj").lexically_normal().string();
}

namespace {

// The writable folder, not created.
std::string ownDataDir() {
  const Runtime& rt = runtime();
  if (!rt.config.dataDir.empty()) return rt.config.dataDir;
  // A build or portable folder keeps everything together.
  if (shippedDataDir() == rt.programDir) return rt.programDir;
  const std::string dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  // Without a standard data location, files go beside the program.
  return dir.empty() ? rt.programDir : dir + "/jcgj";
}

}  // namespace

std::string writableDataDir() {
  const std::string dir = ownDataDir();
  std::error_code ec;
  // A failure to create the folder is ignored, and the path is returned either way.
  fs::create_directories(dir, ec);
  return dir;
}

std::string dataFilePath(const std::string& name) {
  const std::string own = ownDataDir() + "/" + name;
  if (present(own)) return own;
  return shippedDataDir() + "/" + name;
}

}  // namespace jc
