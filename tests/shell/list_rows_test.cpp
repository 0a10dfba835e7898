#include "shell/list_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace jc::testing {
namespace {

struct Plain {
  std::vector<std::string> cells;
  bool checked = false;
};

void expectSame(const ListRows& rows, const std::vector<Plain>& want, int step) {
  ASSERT_EQ(rows.size(), want.size()) << "step " << step;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].cells.toVector(), want[i].cells) << "step " << step << " row " << i;
    EXPECT_EQ(rows[i].checked, want[i].checked) << "step " << step << " row " << i;
  }
}

// Texts of every length class the record's numbers have (empty, one byte, two and three bytes
// of length) with bytes that look like its numbers, and short texts that repeat, which a list
// keeps once; the random short ones fill its dictionary, so later ones are written out.
std::string text(std::mt19937& rng) {
  static const char* kRepeated[] = {"开始战斗", "600", "未知封包"};
  if (rng() % 3 == 0) return kRepeated[rng() % 3];
  static const std::size_t kLengths[] = {0, 1, 5, 24, 25, 63, 64, 127, 128, 300, 8191, 8192, 20000};
  std::string s(kLengths[rng() % std::size(kLengths)], 'x');
  for (char& c : s) c = char(rng() % 256);
  return s;
}

// Random appends, inserts, cell writes (also past the row's end), ticks and removals, against a
// plain vector: every change, and the compaction the removed and rewritten records bring, keeps
// each row's texts and tick.
TEST(ListRows, EveryChangeKeepsTheOtherRows) {
  std::mt19937 rng(7);
  ListRows rows;
  std::vector<Plain> want;
  for (int step = 0; step < 3000; ++step) {
    const int op = int(rng() % 6);
    if (op == 0 || want.empty()) {
      Plain p;
      for (std::size_t c = rng() % 4; c > 0; --c) p.cells.push_back(text(rng));
      p.checked = rng() % 2;
      rows.push_back(ListRow{RowCells(p.cells), p.checked});
      want.push_back(p);
    } else if (op == 1) {
      const std::size_t at = rng() % (want.size() + 1);
      Plain p{{text(rng), text(rng)}, false};
      rows.insert(at, ListRow{RowCells(p.cells), false});
      want.insert(want.begin() + std::ptrdiff_t(at), p);
    } else if (op == 2) {
      const std::size_t i = rng() % want.size(), c = rng() % 5;
      const std::string t = text(rng);
      rows.setCell(i, c, t);
      if (want[i].cells.size() <= c) want[i].cells.resize(c + 1);
      want[i].cells[c] = t;
    } else if (op == 3) {
      const std::size_t i = rng() % want.size();
      rows.setChecked(i, !want[i].checked);
      want[i].checked = !want[i].checked;
    } else {
      const std::size_t first = rng() % want.size(), count = rng() % 3;
      rows.erase(first, count);
      want.erase(want.begin() + std::ptrdiff_t(first),
                 want.begin() + std::ptrdiff_t(std::min(first + count, want.size())));
    }
    expectSame(rows, want, step);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ListRows, AppendCopyAndCompareByContent) {
  ListRows a{ListRow{{"a", "1"}, true}, ListRow{{"b"}, false}};
  ListRows b;
  b.push_back(ListRow{{"zz"}, false});
  b.setCell(0, 0, "a");  // leaves a dead record behind: equal rows, different blocks
  b.setCell(0, 1, "1");
  b.setChecked(0, true);
  ListRows tail;
  tail.addRow({"b"});
  b.append(std::move(tail));
  EXPECT_TRUE(tail.empty());
  EXPECT_EQ(a, b);
  const ListRows copy = b;
  b.setCell(1, 0, "c");
  EXPECT_EQ(copy, a);  // the copy owns its texts
  EXPECT_FALSE(copy == b);
  EXPECT_EQ(b.row(1).cells, (std::vector<std::string>{"c"}));
  EXPECT_THROW(b.at(2), std::out_of_range);

  ListRows empty;
  empty.append(ListRows(a));
  EXPECT_EQ(empty, a);
  ListRows none;
  none.push_back(ListRow{});  // a row of no cells is still a row
  EXPECT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].cells.empty());
}

// What a packet list of a million rows holds: its texts and a word per row, nothing per cell,
// and a text that repeats (a type label, an interval) once.
TEST(ListRows, AMillionRowsCostTheirTextsAndAWordEach) {
  ListRows rows;
  std::size_t texts = 0;
  for (int i = 0; i < 1000000; ++i) {
    const std::string interval = std::to_string(i % 1000);
    rows.addRow({"95270000000B000200BC614E0000000000000004", "开始战斗", interval});
    texts += 40 + interval.size();
  }
  EXPECT_EQ(rows[999999].cells[1], "开始战斗");
  EXPECT_EQ(rows[999999].cells[2], "999");
  EXPECT_EQ(rows[256].cells[2], "256");
  // At most four bytes of numbers and the 8-byte word per row beside the texts written out;
  // the label is never written out, and most intervals are not.
  EXPECT_LE(rows.usedBytes(), texts + 12 * rows.size());
  EXPECT_LE(rows.heldBytes(), 2 * rows.usedBytes());
  rows.erase(0, rows.size() - 1);
  EXPECT_LT(rows.heldBytes(), 1u << 20) << "removed rows' texts are given back";
  rows.clear();
  EXPECT_EQ(rows.usedBytes(), 0u);
  EXPECT_LT(rows.heldBytes(), 64u);
}

}  // namespace
}  // namespace jc::testing
