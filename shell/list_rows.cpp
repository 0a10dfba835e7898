/*
 * Stores a list's rows as variable-length records in one byte string, with a 64-bit index word per
 * row giving the record's offset and its tick bit. A record starts with LEB128 numbers (the cell
 * count, then per cell twice its literal length, or twice a dictionary number plus one) followed
 * by the literal texts; `locate` walks those numbers to find one cell. `CellsView` reads a record
 * in place, `RowCells` owns a record whose texts are all literal, and `ListRows` appends a new
 * record for each added or changed row, counts the bytes left behind in `dead_`, and rewrites the
 * block once they dominate it. Views into the block last until it is next written.
 */
#include "shell/list_rows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace jc {

namespace {

// Decodes one LEB128 number, low seven bits first, and returns the byte after it: bytes 0xAC 0x02
// give 0x2C | 2 << 7 = 300. The record must be well formed, as the loop stops only at a byte below
// 0x80.
const char* readNumber(const char* p, std::size_t* value) {
  std::size_t v = 0;
  int shift = 0;
  unsigned char b = 0;
  do {
    b = static_cast<unsigned char>(*p++);
    v |= std::size_t(b & 0x7f) << shift;
    shift += 7;
  } while (b & 0x80);
  *value = v;
  return p;
}

// Encodes v as LEB128: 300 becomes 0xAC (low bits 0x2C with the continue bit) and then 0x02.
void appendNumber(std::string& out, std::size_t v) {
  while (v >= 0x80) {
    out += char(0x80 | (v & 0x7f));
    v >>= 7;
  }
  out += char(v);
}

// Cell i of a record: its text, and where the record's texts end (one past cell -1 asks only
// for the end).
struct Cell {
  std::string_view text;
  const char* end = nullptr;
};

// Reads every cell number once: literal lengths before cell i add up to its offset within the
// texts, and all literal lengths add up to where the texts end, while dictionary cells add no text
// bytes. Example: numbers 4, 7, 6 then "abxyz" are "ab", entry 3 and "xyz"; i = 2 gives offset 2
// and length 3, and the end lies 5 bytes past the numbers.
Cell locate(const char* record, const CellDictionary* dict, std::size_t i) {
  std::size_t n = 0;
  const char* p = readNumber(record, &n);
  std::size_t offset = 0, length = 0, literal = 0;
  const std::string* entry = nullptr;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t v = 0;
    p = readNumber(p, &v);
    // An odd number is a dictionary cell, so `dict` must be non-null for any record that has one.
    if (v & 1) {
      if (k == i) entry = &(*dict)[v >> 1];
      continue;
    }
    if (k < i) offset += v >> 1;
    if (k == i) length = v >> 1;
    literal += v >> 1;
  }
  Cell c;
  c.text = entry ? std::string_view(*entry) : std::string_view(p + offset, length);
  c.end = p + literal;
  return c;
}

// The record of `cells`, every text written out.
template <class Range>
std::string recordOf(const Range& cells) {
  // No dictionary numbers are written, so the result needs no dictionary to be read.
  std::string out;
  appendNumber(out, std::size(cells));
  for (const auto& c : cells) appendNumber(out, std::string_view(c).size() * 2);
  for (const auto& c : cells) out.append(std::string_view(c));
  return out;
}

// Texts this short may go into a list's dictionary, while it has room.
constexpr std::size_t kDictTextMax = 24;
// At most this many dictionary entries per list; once it is full, new short texts are stored as
// literals.
constexpr std::size_t kDictEntries = 256;

// Low bit of an index word; the record offset sits in the bits above it.
constexpr std::uint64_t kTicked = 1;

}  // namespace

std::size_t CellsView::size() const {
  // A null record reads as a row of no cells.
  if (!record_) return 0;
  std::size_t n = 0;
  readNumber(record_, &n);
  return n;
}

// Each call parses the record's numbers from the start, so reading every cell of a row costs cells
// × cells number reads.
const std::string_view CellsView::operator[](std::size_t i) const { return locate(record_, dict_, i).text; }

std::size_t CellsView::recordBytes() const {
  if (!record_) return 1;
  // Asks for cell -1, which matches no cell, so only the end is found; the size covers the numbers
  // and the literal texts.
  return std::size_t(locate(record_, dict_, std::size_t(-1)).end - record_);
}

std::vector<std::string> CellsView::toVector() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::string_view c : *this) out.emplace_back(c);
  return out;
}

std::vector<std::string_view> CellsView::views() const {
  std::vector<std::string_view> out;
  out.reserve(size());
  for (std::string_view c : *this) out.push_back(c);
  return out;
}

bool operator==(CellsView a, CellsView b) {
  if (a.size() != b.size()) return false;
  // Texts are compared, so a dictionary cell equals the same text stored as a literal.
  return std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(CellsView a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  return std::equal(a.begin(), a.end(), b.begin());
}

bool operator<(CellsView a, CellsView b) {
  // Cell by cell; a row that is a prefix of another sorts first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void RowCells::own(const std::string& record) {
  // An exact-size buffer, left uninitialised and then filled; `record_` points into it, so the
  // view moves along with the buffer.
  data_ = std::make_unique_for_overwrite<char[]>(record.size());
  std::memcpy(data_.get(), record.data(), record.size());
  record_ = data_.get();
}

RowCells::RowCells(std::initializer_list<std::string_view> cells) { own(recordOf(cells)); }
RowCells::RowCells(const std::vector<std::string>& cells) { own(recordOf(cells)); }

RowCells::RowCells(CellsView cells) {
  // A view of no record leaves this row empty, with a null record like a default RowCells.
  if (!cells.record()) return;
  own(recordOf(cells));  // written out: the view may name a list's dictionary
}

RowCells& RowCells::operator=(const RowCells& other) {
  // Copy, then move into place; the move frees the old buffer.
  if (this != &other) *this = RowCells(other);
  return *this;
}

RowCells::RowCells(RowCells&& other) noexcept : CellsView(other), data_(std::move(other.data_)) {
  // The source keeps no record, so it reads as empty instead of as a view of a moved buffer.
  other.record_ = nullptr;
}

RowCells& RowCells::operator=(RowCells&& other) noexcept {
  data_ = std::move(other.data_);
  record_ = other.record_;
  other.record_ = nullptr;
  return *this;
}

void RowCells::set(std::size_t i, std::string_view text) {
  // Rebuilds the whole record, and the cells are copied out first because the new record replaces
  // the buffer they are read from. Example: set(3, "x") on "a", "b" gives "a", "b", "", "x".
  std::vector<std::string> cells = toVector();
  if (cells.size() <= i) cells.resize(i + 1);
  cells[i] = std::string(text);
  own(recordOf(cells));
}

ListRows::ListRows(const std::vector<ListRow>& rows) {
  index_.reserve(rows.size());
  for (const ListRow& r : rows) push_back(r);
}

ListRows::ListRows(std::initializer_list<ListRow> rows) {
  index_.reserve(rows.size());
  for (const ListRow& r : rows) push_back(r);
}

RowView ListRows::operator[](std::size_t i) const {
  // The offset is the index word shifted right once; views point into `text_`, so they move
  // whenever it reallocates.
  const std::uint64_t at = index_[i];
  return {CellsView(text_.data() + (at >> 1), &dict_), (at & kTicked) != 0};
}

RowView ListRows::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("no list row " + std::to_string(i));
  return (*this)[i];
}

ListRow ListRows::row(std::size_t i) const {
  const RowView r = (*this)[i];
  // RowCells writes every text out, so the copy no longer depends on this list's dictionary.
  return ListRow{RowCells(r.cells), r.checked};
}

std::size_t ListRows::heldBytes() const {
  std::size_t dict = 0;
  for (const std::string& t : dict_) dict += sizeof t + t.capacity();
  return text_.capacity() + index_.capacity() * sizeof(std::uint64_t) + dict;
}

std::size_t ListRows::usedBytes() const {
  std::size_t dict = 0;
  for (const std::string& t : dict_) dict += t.size();
  // `dead_` bytes are still in `text_` but belong to no row, so they are subtracted.
  return text_.size() - dead_ + index_.size() * sizeof(std::uint64_t) + dict;
}

void ListRows::clear() {
  // Swapped, not assigned: moving a short string into a long one keeps the long one's buffer.
  std::string().swap(text_);
  std::vector<std::uint64_t>().swap(index_);
  // The dictionary restarts as well, since no record refers to its entries any more.
  dict_.clear();
  dictIndex_.clear();
  dead_ = 0;
}

void ListRows::reserve(std::size_t rows, std::size_t textBytes) {
  index_.reserve(rows);
  text_.reserve(textBytes);
}

std::uint64_t ListRows::appendRecord(const std::vector<std::string_view>& cells) {
  // A cell may be a view into this block (a row written again): texts go in unchanged only when
  // the block has the room, so it does not move under them. Dictionary entries never move.
  std::string head;
  appendNumber(head, cells.size());
  std::size_t literal = 0;
  std::uint64_t inDict = 0;  // by cell, for the first 64
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const std::string_view c = cells[k];
    // Only the first 64 cells may use the dictionary, as `inDict` has one bit per cell; empty and
    // longer texts are always literal.
    if (k < 64 && !c.empty() && c.size() <= kDictTextMax) {
      auto it = dictIndex_.find(c);
      // A text not yet known is added while there is room; past 256 entries it stays literal.
      if (it == dictIndex_.end() && dict_.size() < kDictEntries) {
        dict_.emplace_back(c);
        // The map key is its own copy of the text, mapped to the entry's position in the deque.
        it = dictIndex_.emplace(dict_.back(), std::uint32_t(dict_.size() - 1)).first;
      }
      if (it != dictIndex_.end()) {
        // Dictionary number n is written as 2n + 1.
        appendNumber(head, std::size_t(it->second) * 2 + 1);
        inDict |= std::uint64_t(1) << k;
        continue;
      }
    }
    appendNumber(head, c.size() * 2);
    literal += c.size();
  }
  auto writeTexts = [&](std::string& out) {
    for (std::size_t k = 0; k < cells.size(); ++k)
      if (k >= 64 || !(inDict >> k & 1)) out.append(cells[k]);
  };
  const std::uint64_t at = text_.size();
  // With enough spare capacity the appends cannot reallocate, so cells viewing `text_` stay
  // readable while they are copied.
  if (text_.capacity() - text_.size() >= head.size() + literal) {
    text_ += head;
    writeTexts(text_);
  } else {
    // Otherwise the record is built aside first, reading every cell before `text_` grows and
    // moves.
    std::string record = std::move(head);
    record.reserve(record.size() + literal);
    writeTexts(record);
    text_ += record;
  }
  // Offset of the record's first byte; callers shift it left once and add the tick bit.
  return at;
}

void ListRows::push_back(const ListRow& row) {
  // The row's texts are encoded again, so its short texts may go into this list's dictionary.
  index_.push_back(appendRecord(row.cells.views()) << 1 | (row.checked ? kTicked : 0));
}

void ListRows::addRow(const std::vector<std::string_view>& cells, bool checked) {
  index_.push_back(appendRecord(cells) << 1 | (checked ? kTicked : 0));
}

void ListRows::append(ListRows&& more) {
  // Takes `more` whole when this list has no rows and no dead bytes and its block could not hold
  // more's texts anyway; the dictionary and index come along with it.
  if (empty() && dead_ == 0 && text_.capacity() < more.text_.size()) {
    *this = std::move(more);
    return;
  }
  // Written again: the two lists' dictionaries differ.
  for (std::size_t i = 0; i < more.size(); ++i) {
    const RowView r = more[i];
    addRow(r.cells.views(), r.checked);
  }
  // Cleared here, with its memory given back.
  more.clear();
}

void ListRows::insert(std::size_t i, const ListRow& row) {
  const std::uint64_t at = appendRecord(row.cells.views()) << 1 | (row.checked ? kTicked : 0);
  // The record goes at the block's end whatever i is; only the index word is placed at i, clamped
  // to size().
  index_.insert(index_.begin() + std::ptrdiff_t(std::min(i, size())), at);
}

void ListRows::erase(std::size_t first, std::size_t count) {
  if (first >= size()) return;
  count = std::min(count, size() - first);
  // Removed records stay in `text_`; their bytes count as dead until compaction.
  for (std::size_t i = first; i < first + count; ++i) dead_ += (*this)[i].cells.recordBytes();
  index_.erase(index_.begin() + std::ptrdiff_t(first), index_.begin() + std::ptrdiff_t(first + count));
  compactIfWasteful();
}

void ListRows::setCell(std::size_t i, std::size_t column, std::string_view text) {
  const CellsView old = (*this)[i].cells;
  // These views may point into `text_`; appendRecord keeps them readable while it writes.
  std::vector<std::string_view> cells = old.views();
  if (cells.size() <= column) cells.resize(column + 1);
  cells[column] = text;
  // The old record turns dead once the new one is appended; the tick bit carries over.
  dead_ += old.recordBytes();
  index_[i] = appendRecord(cells) << 1 | (index_[i] & kTicked);
  compactIfWasteful();
}

void ListRows::setChecked(std::size_t i, bool on) {
  // Only the index word changes, so views into `text_` stay valid.
  index_[i] = (index_[i] & ~kTicked) | (on ? kTicked : 0);
}

void ListRows::compactIfWasteful() {
  // No rows left: everything is freed, dictionary included.
  if (empty()) {
    clear();
    return;
  }
  // Compacts only when at least 4096 bytes and at least half of the block are dead: 5000 dead of
  // 10000 compacts, 3000 of 10000 does not.
  if (dead_ < 4096 || dead_ * 2 < text_.size()) return;
  std::string text;
  text.reserve(text_.size() - dead_);
  // Live records are copied in row order, leaving no gaps; dictionary numbers are kept, so entries
  // no row uses any more remain.
  for (std::uint64_t& at : index_) {
    const CellsView cells(text_.data() + (at >> 1), &dict_);
    const std::uint64_t moved = text.size();
    text.append(cells.record(), cells.recordBytes());
    at = moved << 1 | (at & kTicked);
  }
  text_.swap(text);
  dead_ = 0;
  // The index gives memory back only when its capacity exceeds four times its row count.
  if (index_.capacity() > 4 * index_.size()) index_.shrink_to_fit();
}

bool operator==(const ListRows& a, const ListRows& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const RowView x = a[i], y = b[i];
    // Cells are compared by text, so two lists with different dictionaries can be equal.
    if (x.checked != y.checked || !(x.cells == y.cells)) return false;
  }
  return true;
}

}  // namespace jc
