#pragma once
// A list view's rows without an allocation per row or per cell: a packet list of a million rows
// costs about the size of its file.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jc {

// Short texts a list repeats (a type label, an interval), kept once; a record names them by
// number. Entries never move, so views of them last as long as the dictionary.
using CellDictionary = std::deque<std::string>;

// One row's cells as a record: the cell count and one number per cell (LEB128), then the
// texts back to back. A cell's number is twice its length, or twice its dictionary entry plus
// one. A view does not own its record; it lasts as long as what holds the record is left
// unchanged.
class CellsView {
 public:
  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const char* record, const CellDictionary* dict, std::size_t i)
        : record_(record), dict_(dict), i_(i) {}
    std::string_view operator*() const { return CellsView(record_, dict_)[i_]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { auto old = *this; ++i_; return old; }
    bool operator==(const const_iterator&) const = default;
   private:
    const char* record_ = nullptr;
    const CellDictionary* dict_ = nullptr;
    std::size_t i_ = 0;
  };

  CellsView() = default;
  explicit CellsView(const char* record, const CellDictionary* dict = nullptr) : record_(record), dict_(dict) {}

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // i < size(). Const, so that `cells[i] = text` does not compile.
  const std::string_view operator[](std::size_t i) const;
  const_iterator begin() const { return {record_, dict_, 0}; }
  const_iterator end() const { return {record_, dict_, size()}; }
  std::vector<std::string> toVector() const;
  std::vector<std::string_view> views() const;
  operator std::vector<std::string>() const { return toVector(); }  // NOLINT

  const char* record() const { return record_; }
  std::size_t recordBytes() const;  // 1 for a view of no record (its count)

  friend bool operator==(CellsView a, CellsView b);
  friend bool operator==(CellsView a, const std::vector<std::string>& b);
  friend bool operator<(CellsView a, CellsView b);  // text by text

 protected:
  const char* record_ = nullptr;  // null: no cells
  const CellDictionary* dict_ = nullptr;
};

// One row's cells, owning their record.
class RowCells : public CellsView {
 public:
  RowCells() = default;
  RowCells(std::initializer_list<std::string_view> cells);
  RowCells(const std::vector<std::string>& cells);  // NOLINT(google-explicit-constructor)
  explicit RowCells(CellsView cells);
  RowCells(const RowCells& other) : RowCells(static_cast<CellsView>(other)) {}
  RowCells& operator=(const RowCells& other);
  RowCells(RowCells&& other) noexcept;
  RowCells& operator=(RowCells&& other) noexcept;

  // Sets cell i, adding empty cells before it when the row is shorter.
  void set(std::size_t i, std::string_view text);

 private:
  void own(const std::string& record);
  std::unique_ptr<char[]> data_;
};

struct ListRow {
  RowCells cells;
  bool checked = false;
  bool operator==(const ListRow&) const = default;
};

// A row read from ListRows; its cells last until the rows next change.
struct RowView {
  CellsView cells;
  bool checked = false;
};

// Rows as one block of records with one index word per row (where its record starts, and its
// tick). Changed and removed rows leave their old records behind until they are half the block.
class ListRows {
 public:
  class const_iterator {
   public:
    using value_type = RowView;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const ListRows* rows, std::size_t i) : rows_(rows), i_(i) {}
    RowView operator*() const { return (*rows_)[i_]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { auto old = *this; ++i_; return old; }
    bool operator==(const const_iterator&) const = default;
   private:
    const ListRows* rows_ = nullptr;
    std::size_t i_ = 0;
  };

  ListRows() = default;
  ListRows(const std::vector<ListRow>& rows);  // NOLINT(google-explicit-constructor)
  ListRows(std::initializer_list<ListRow> rows);

  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  RowView operator[](std::size_t i) const;  // i < size()
  RowView at(std::size_t i) const;          // std::out_of_range past the end
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  ListRow row(std::size_t i) const;  // an owned copy

  void clear();  // and gives the memory back
  void reserve(std::size_t rows, std::size_t textBytes);
  void push_back(const ListRow& row);
  void addRow(const std::vector<std::string_view>& cells, bool checked = false);
  void append(ListRows&& more);
  void insert(std::size_t i, const ListRow& row);  // i <= size()
  void erase(std::size_t first, std::size_t count);  // clamped to the rows there are
  // Sets cell `column` of row i, adding empty cells before it when the row is shorter.
  void setCell(std::size_t i, std::size_t column, std::string_view text);
  void setChecked(std::size_t i, bool on);

  // Bytes allocated for records, index and dictionary (room reserved and not yet used too).
  std::size_t heldBytes() const;
  // Bytes the rows use: their records, index words and dictionary entries.
  std::size_t usedBytes() const;

  friend bool operator==(const ListRows& a, const ListRows& b);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Appends the record of `cells` (views that may point into this list) to the block.
  std::uint64_t appendRecord(const std::vector<std::string_view>& cells);  // its offset
  void compactIfWasteful();

  CellDictionary dict_;
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> dictIndex_;
  std::string text_;
  std::vector<std::uint64_t> index_;  // record offset << 1 | ticked
  std::size_t dead_ = 0;              // bytes of records no row uses
};

}  // namespace jc
