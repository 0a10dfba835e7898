#pragma once
// Shared packet lists: an index of records on the maker's site, listed in the "封包共享"
// window; the chosen record's packet file goes through the packet list loader.
#include <string>
#include <vector>

namespace jc {

struct SharedRecord {
  std::string title;
  std::string author;
  std::string time;
  std::string description;
  std::string address;  // the packet file; may be empty
  bool operator==(const SharedRecord&) const = default;
};

// The records of an index's text (UTF-8), in file order: split at the 23-hyphen separator,
// each field the text after its first marker up to the next "】" (empty when missing).
// A piece with none of the five markers (the white space after a closing separator, an error
// page) is no record.
std::vector<SharedRecord> parseShareIndex(const std::string& text);

// The records of the last index read, kept for the whole run.
std::vector<SharedRecord> sharedRecords();

}  // namespace jc
