#include "shell/list_rows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace jc {

namespace {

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

void appendNumber(std::string& out, std::size_t v) {
  while (v >= 0x80) {
    out += char(0x80 | (v & 0x7f));
    v >>= 7;
  }
  out += char(v);
}

// Where the texts start, and where cell i starts within them and how long it is.
struct Cell {
  const char* texts = nullptr;
  std::size_t offset = 0, length = 0;
};

Cell locate(const char* record, std::size_t i) {
  std::size_t n = 0;
  const char* p = readNumber(record, &n);
  Cell c;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t len = 0;
    p = readNumber(p, &len);
    if (k < i) c.offset += len;
    if (k == i) c.length = len;
  }
  c.texts = p;
  return c;
}

template <class Range>
std::string recordOf(const Range& cells) {
  std::vector<std::string_view> views;
  for (const auto& c : cells) views.emplace_back(c);
  std::string out;
  appendCellsRecord(out, views);
  return out;
}

constexpr std::uint64_t kTicked = 1;

}  // namespace

void appendCellsRecord(std::string& out, const std::vector<std::string_view>& cells) {
  std::size_t chars = 0;
  for (std::string_view c : cells) chars += c.size();
  out.reserve(out.size() + chars + 2 * cells.size() + 2);
  appendNumber(out, cells.size());
  for (std::string_view c : cells) appendNumber(out, c.size());
  for (std::string_view c : cells) out.append(c);
}

std::size_t CellsView::size() const {
  if (!record_) return 0;
  std::size_t n = 0;
  readNumber(record_, &n);
  return n;
}

const std::string_view CellsView::operator[](std::size_t i) const {
  const Cell c = locate(record_, i);
  return {c.texts + c.offset, c.length};
}

std::size_t CellsView::recordBytes() const {
  if (!record_) return 1;
  const Cell last = locate(record_, std::size_t(-1));
  return std::size_t(last.texts - record_) + last.offset;
}

std::vector<std::string> CellsView::toVector() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::string_view c : *this) out.emplace_back(c);
  return out;
}

bool operator==(CellsView a, CellsView b) {
  if (a.size() != b.size()) return false;
  return std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(CellsView a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  return std::equal(a.begin(), a.end(), b.begin());
}

bool operator<(CellsView a, CellsView b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void RowCells::own(const std::string& record) {
  data_ = std::make_unique_for_overwrite<char[]>(record.size());
  std::memcpy(data_.get(), record.data(), record.size());
  record_ = data_.get();
}

RowCells::RowCells(std::initializer_list<std::string_view> cells) { own(recordOf(cells)); }
RowCells::RowCells(const std::vector<std::string>& cells) { own(recordOf(cells)); }

RowCells::RowCells(CellsView cells) {
  if (!cells.record()) return;
  own(std::string(cells.record(), cells.recordBytes()));
}

RowCells& RowCells::operator=(const RowCells& other) {
  if (this != &other) *this = RowCells(other);
  return *this;
}

RowCells::RowCells(RowCells&& other) noexcept : CellsView(other), data_(std::move(other.data_)) {
  other.record_ = nullptr;
}

RowCells& RowCells::operator=(RowCells&& other) noexcept {
  data_ = std::move(other.data_);
  record_ = other.record_;
  other.record_ = nullptr;
  return *this;
}

void RowCells::set(std::size_t i, std::string_view text) {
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
  const std::uint64_t at = index_[i];
  return {CellsView(text_.data() + (at >> 1)), (at & kTicked) != 0};
}

RowView ListRows::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("no list row " + std::to_string(i));
  return (*this)[i];
}

ListRow ListRows::row(std::size_t i) const {
  const RowView r = (*this)[i];
  return ListRow{RowCells(r.cells), r.checked};
}

void ListRows::clear() {
  // Swapped, not assigned: moving a short string into a long one keeps the long one's buffer.
  std::string().swap(text_);
  std::vector<std::uint64_t>().swap(index_);
  dead_ = 0;
}

void ListRows::reserve(std::size_t rows, std::size_t textBytes) {
  index_.reserve(rows);
  text_.reserve(textBytes);
}

std::size_t ListRows::appendRecord(CellsView cells) {
  const std::size_t at = text_.size();
  if (cells.record())
    text_.append(cells.record(), cells.recordBytes());
  else
    text_ += '\0';
  return at;
}

void ListRows::push_back(const ListRow& row) {
  index_.push_back(std::uint64_t(appendRecord(row.cells)) << 1 | (row.checked ? kTicked : 0));
}

void ListRows::addRow(const std::vector<std::string_view>& cells, bool checked) {
  const std::size_t at = text_.size();
  appendCellsRecord(text_, cells);
  index_.push_back(std::uint64_t(at) << 1 | (checked ? kTicked : 0));
}

void ListRows::append(ListRows&& more) {
  if (empty() && dead_ == 0 && text_.capacity() < more.text_.size()) {
    *this = std::move(more);
    return;
  }
  const std::uint64_t base = text_.size();
  text_ += more.text_;
  dead_ += more.dead_;
  const std::size_t from = index_.size();
  index_.insert(index_.end(), more.index_.begin(), more.index_.end());  // grows geometrically
  for (std::size_t i = from; i < index_.size(); ++i) index_[i] += base << 1;
  more.clear();
}

void ListRows::insert(std::size_t i, const ListRow& row) {
  const std::uint64_t at = std::uint64_t(appendRecord(row.cells)) << 1 | (row.checked ? kTicked : 0);
  index_.insert(index_.begin() + std::ptrdiff_t(std::min(i, size())), at);
}

void ListRows::erase(std::size_t first, std::size_t count) {
  if (first >= size()) return;
  count = std::min(count, size() - first);
  for (std::size_t i = first; i < first + count; ++i) dead_ += (*this)[i].cells.recordBytes();
  index_.erase(index_.begin() + std::ptrdiff_t(first), index_.begin() + std::ptrdiff_t(first + count));
  compactIfWasteful();
}

void ListRows::setCell(std::size_t i, std::size_t column, std::string_view text) {
  const CellsView old = (*this)[i].cells;
  std::vector<std::string_view> cells(old.begin(), old.end());
  if (cells.size() <= column) cells.resize(column + 1);
  cells[column] = text;
  // Built aside: the new record's texts are views into the block it is appended to.
  std::string record;
  appendCellsRecord(record, cells);
  dead_ += old.recordBytes();
  const std::uint64_t at = text_.size();
  text_ += record;
  index_[i] = at << 1 | (index_[i] & kTicked);
  compactIfWasteful();
}

void ListRows::setChecked(std::size_t i, bool on) {
  index_[i] = (index_[i] & ~kTicked) | (on ? kTicked : 0);
}

void ListRows::compactIfWasteful() {
  if (empty()) {
    clear();
    return;
  }
  if (dead_ < 4096 || dead_ * 2 < text_.size()) return;
  std::string text;
  text.reserve(text_.size() - dead_);
  for (std::uint64_t& at : index_) {
    const CellsView cells(text_.data() + (at >> 1));
    const std::uint64_t moved = text.size();
    text.append(cells.record(), cells.recordBytes());
    at = moved << 1 | (at & kTicked);
  }
  text_.swap(text);
  dead_ = 0;
  if (index_.capacity() > 4 * index_.size()) index_.shrink_to_fit();
}

bool operator==(const ListRows& a, const ListRows& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const RowView x = a[i], y = b[i];
    if (x.checked != y.checked || !(x.cells == y.cells)) return false;
  }
  return true;
}

}  // namespace jc
