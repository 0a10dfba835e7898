// Where each control stands: a container's own arrangement when its feature declares one
// (Form::arrange), else a plain grid of four controls a row, for containers nobody arranged.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "ui/view_parts.h"
#include "ui/views.h"

namespace jc::ui {

namespace {

constexpr int kColumns = 4;
// Narrow groups lay their few controls out in two columns, so several fit in one row.
constexpr int kNarrowColumns = 2;
constexpr int kNarrowMaxControls = 4;
constexpr int kGap = 16;  // an empty column of an arrangement

}  // namespace

bool grows(Kind k) {
  switch (k) {
    case Kind::TabControl:
    case Kind::ListView:
    case Kind::ListBox:
    case Kind::MultiEdit:
    case Kind::Browser:
    case Kind::Chart:
      return true;
    default:
      return false;
  }
}

bool isWide(Kind k) { return k == Kind::Group || grows(k); }

std::pair<std::string, std::string> splitAtGap(const std::string& text) {
  const std::size_t gap = text.find("  ");
  if (gap == std::string::npos) return {text, {}};
  const std::size_t after = text.find_first_not_of(' ', gap);
  return {text.substr(0, gap), after == std::string::npos ? std::string() : text.substr(after)};
}

void FormView::plan(const std::vector<ControlDecl>& decls) {
  std::map<std::string, std::string> parentOf;
  for (const auto& d : decls) {
    parentOf[d.name] = d.parent;
    if (!d.inCaption.empty()) gapCaptions_.insert(d.inCaption);
    if (d.kind == Kind::Page) pages_[d.parent].push_back(d.name);
  }
  // A container takes spare room when anything in it does.
  for (const auto& d : decls) {
    if (!grows(d.kind)) continue;
    for (std::string at = d.name; !at.empty() && growing_.insert(at).second;) at = parentOf[at];
  }
  // Unarranged containers: a group of a few small controls is narrow; narrow groups next to
  // each other (in one parent, in declaration order) share a row.
  std::map<std::string, std::pair<int, bool>> children;  // placed controls, any of them wide
  std::map<std::string, std::vector<std::string>> placed;  // per parent, in order
  for (const auto& d : decls) {
    if (d.kind == Kind::Timer || d.kind == Kind::Tray || d.kind == Kind::StatusBar ||
        d.kind == Kind::Page || !d.inCaption.empty())
      continue;
    auto& c = children[d.parent];
    ++c.first;
    c.second = c.second || isWide(d.kind);
    placed[d.parent].push_back(d.name);
  }
  auto narrow = [&](const std::string& name) {
    auto it = children.find(name);
    return form_.kindOf(name) == Kind::Group && it != children.end() &&
           it->second.first <= kNarrowMaxControls && !it->second.second;
  };
  for (const auto& [parent, names] : placed) {
    if (!form_.arrangement(parent).empty()) continue;
    for (size_t i = 0; i < names.size(); ++i)
      if (narrow(names[i]) && ((i > 0 && narrow(names[i - 1])) ||
                               (i + 1 < names.size() && narrow(names[i + 1])))) {
        sideBySide_.insert(names[i]);
        columns_[names[i]] = kNarrowColumns;
      }
  }
}

void FormView::layOut() {
  for (const auto& [container, cells] : cells_) {
    const auto table = form_.arrangement(container);
    std::set<std::string> arranged;
    if (!table.empty()) {
      arrange(container, table);
      for (const auto& row : table) arranged.insert(row.begin(), row.end());
    }
    for (const Cell& c : cells)
      if (!arranged.count(c.name))
        place(container, c.widget, isWide(c.kind), sideBySide_.count(c.name) != 0, growing_.count(c.name) != 0);
  }
  for (auto& [name, layout] : containers_) {
    // Spare height goes to what grows, or else below everything.
    if (!stretched_.count(name)) layout->setRowStretch(cursor_[name].first + 1, 1);
    if (form_.arrangement(name).empty()) layout->setColumnStretch(columnsOf(name), 1);
  }
}

// Tab goes through each container in reading order: its arrangement row by row, then what it
// left out in declaration order; into a group or a tab control's pages where they stand, a
// caption's boxes after it. Hidden and disabled widgets Qt passes over by itself.
void FormView::orderTabs() {
  std::vector<QWidget*> order;
  std::function<void(const std::string&)> visit = [&](const std::string& container) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& n) {
      if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    };
    for (const auto& row : form_.arrangement(container))
      for (const std::string& n : row) add(n);
    for (const Cell& c : cells_[container]) add(c.name);
    for (const std::string& n : names) {
      QWidget* w = widget(n);
      if (!w) continue;
      const Kind kind = form_.kindOf(n);
      if (kind != Kind::Group) order.push_back(w);
      if (kind == Kind::Group) visit(n);
      for (const std::string& page : pages_[n]) visit(page);
      for (const std::string& box : inGap_[n])
        if (QWidget* b = widget(box)) order.push_back(b);
    }
  };
  visit("");
  QWidget* last = nullptr;
  for (QWidget* w : order) {
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    if (last) QWidget::setTabOrder(last, w);
    last = w;
  }
}

// A declared arrangement: each name over the cells it covers. Rows with something that grows
// take the spare height; columns with something that grows, or with a group, the spare width
// (side-by-side groups share it); otherwise the last column takes it, so captions keep close
// to their boxes.
void FormView::arrange(const std::string& container, const std::vector<std::vector<std::string>>& table) {
  QGridLayout* grid = containers_.at(container);
  std::map<std::string, QWidget*> byName;
  std::map<std::string, Kind> kinds;
  for (const Cell& c : cells_[container]) {
    byName[c.name] = c.widget;
    kinds[c.name] = c.kind;
  }
  std::map<std::string, QRect> spans;  // x = column, y = row
  int columns = 0;
  for (int r = 0; r < int(table.size()); ++r) {
    columns = std::max(columns, int(table[r].size()));
    for (int c = 0; c < int(table[r].size()); ++c)
      if (!table[r][c].empty()) spans[table[r][c]] |= QRect(c, r, 1, 1);
  }
  std::set<int> tallRows, wideColumns;
  for (const auto& [name, at] : spans) {
    auto w = byName.find(name);
    if (w == byName.end()) continue;
    grid->addWidget(w->second, at.top(), at.left(), at.height(), at.width());
    const bool grower = growing_.count(name) != 0;
    for (int r = at.top(); grower && r <= at.bottom(); ++r) tallRows.insert(r);
    // One that spans every column is as wide as the container anyway.
    if ((grower || kinds[name] == Kind::Group) && at.width() < columns)
      for (int c = at.left(); c <= at.right(); ++c) wideColumns.insert(c);
  }
  // A column left empty in every row is a gap between neighbours (name-and-count pairs).
  for (int c = 0; c < columns; ++c)
    if (std::none_of(spans.begin(), spans.end(), [c](const auto& s) { return s.second.left() <= c && c <= s.second.right(); }))
      grid->setColumnMinimumWidth(c, kGap);
  for (int r : tallRows) grid->setRowStretch(r, 1);
  if (!tallRows.empty()) stretched_.insert(container);
  for (int c : wideColumns) grid->setColumnStretch(c, 1);
  if (wideColumns.empty() && columns > 0) grid->setColumnStretch(columns - 1, 1);
  cursor_[container] = {int(table.size()), 0};
}

int FormView::columnsOf(const std::string& container) const {
  auto it = columns_.find(container);
  return it == columns_.end() ? kColumns : it->second;
}

void FormView::place(const std::string& parent, QWidget* w, bool wide, bool beside, bool grows) {
  auto it = containers_.find(parent);
  if (it == containers_.end()) return;
  auto& [row, col] = cursor_[parent];
  const int columns = columnsOf(parent);
  auto strip = strips_.find(parent);
  if (beside) {
    // Into the row of groups being filled, or a new one.
    if (strip == strips_.end() || strip->second.second >= kColumns) {
      auto* holder = new QWidget;
      auto* line = new QHBoxLayout(holder);
      line->setContentsMargins(0, 0, 0, 0);
      if (col > 0) ++row;
      it->second->addWidget(holder, row, 0, 1, columns + 1);
      ++row;
      col = 0;
      strip = strips_.insert_or_assign(parent, std::pair{line, 0}).first;
    }
    strip->second.first->addWidget(w, 1);
    ++strip->second.second;
    return;
  }
  if (strip != strips_.end()) strips_.erase(strip);
  if (wide) {
    if (col > 0) ++row;
    it->second->addWidget(w, row, 0, 1, columns + 1);
    if (grows) {
      it->second->setRowStretch(row, 1);
      stretched_.insert(parent);
    }
    ++row;
    col = 0;
  } else {
    it->second->addWidget(w, row, col);
    if (++col >= columns) {
      col = 0;
      ++row;
    }
  }
}

// The cell of a caption with a gap: the caption's own widget, the box (added later) and
// the text after the gap, in one row.
QWidget* FormView::withGap(const std::string& caption, QWidget* w) {
  auto* cell = new QWidget;
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(w);
  auto* after = new QLabel;
  row->addWidget(after);
  row->addStretch(1);
  gaps_[caption] = {row, after};
  return cell;
}

}  // namespace jc::ui
