#pragma once
// Where the program's data files live. With `[files] dataDir` in the INI, there alone.
// Otherwise the files shipped with the program are read from beside it (a build or a portable
// folder, which is then also where files are written) or, when installed, from
// <prefix>/share/jcgj; what the player adds or the program writes goes to the user's data
// folder ($XDG_DATA_HOME/jcgj, ~/.local/share/jcgj), which is read first.
#include <string>

namespace jc {

// The shipped files' folder: the program's own when it holds the question bank, else
// <program>/../share/jcgj.
std::string shippedDataDir();
// Where files are written (created on first use).
std::string writableDataDir();
// The path to read `name` from: the writable folder's copy when there is one, else the
// shipped one (which may not exist either).
std::string dataFilePath(const std::string& name);

}  // namespace jc
