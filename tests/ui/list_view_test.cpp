// List views: long lists filled in chunks, the current row both ways, tick boxes and nested
// popup menus, on the real widgets offscreen.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <thread>

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QtTest/QTest>
#include <QTableView>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/runtime.h"
#include "support/pump.h"
#include "ui/views.h"

namespace jc {
namespace {

constexpr const char* kForm = "lists";

std::vector<ListRow> rows(int from, int count) {
  std::vector<ListRow> out;
  out.reserve(size_t(count));
  for (int i = from; i < from + count; ++i)
    out.push_back({{"95270000000B000200BC614E" + std::to_string(i), "开始战斗", std::to_string(i)}});
  return out;
}

// Appends `total` rows in doubling chunks (1, 2, 4 …), running `flush` after each; the time
// taken in ms.
double fillInChunks(Form& f, const std::string& list, int total, const std::function<void()>& flush) {
  QElapsedTimer t;
  t.start();
  int done = 0;
  for (int size = 1; done < total; size *= 2) {
    const int n = std::min(size, total - done);
    f.appendRows(list, rows(done, n));
    done += n;
    flush();
  }
  return double(t.nsecsElapsed()) / 1e6;
}

ControlDecl listDecl(const char* name, bool ticks, std::vector<std::string> menu = {}) {
  ControlDecl d{name, Kind::ListView, "", "", {}, {"封包", "类型", "间隔"}, {300, 80, 50}};
  d.rowTicks = ticks;
  d.menu = std::move(menu);
  return d;
}

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    runtime().exit = [](int) {};
    Form& f = runtime().model.addForm(kForm, "列表", 600, 400);
    f.declare(listDecl("行", true, {"删除", "插入/甲", "插入/乙/一", "插入/乙/二", "循环/开始"}));
    f.declare(listDecl("无勾", false));
    f.declare({"图", Kind::Picture, ""});
    for (EventKind k : {EventKind::Select, EventKind::RowTick, EventKind::MenuItem, EventKind::DoubleClick})
      runtime().events.on(kForm, "行", k, [this](const Event& e) { events.push_back(e); });
    runtime().events.on(kForm, "图", EventKind::Click, [this](const Event& e) { events.push_back(e); });
    views = std::make_unique<ui::Views>(runtime().model);
    form().setVisible(true);
    settle();
  }
  Form& form() { return runtime().model.form(kForm); }
  QTableView* view(const char* name) {
    return qobject_cast<QTableView*>(views->view(kForm)->widget(name));
  }
  std::vector<std::pair<EventKind, int>> seen() const {
    std::vector<std::pair<EventKind, int>> out;
    for (const Event& e : events) out.emplace_back(e.kind, e.index);
    return out;
  }

  std::unique_ptr<ui::Views> views;
  std::vector<Event> events;
};

// A list loaded in chunks costs the view about what it costs the model: the view reads only
// what it paints and hears of new rows as rows added at the end, so the user's place stays.
TEST_F(ListViewTest, LongListFilledInChunksStaysFastAndKeepsItsPlace) {
  QTableView* v = view("无勾");
  ASSERT_TRUE(v);
  form().appendRows("无勾", rows(0, 1000));
  settle();
  v->scrollTo(v->model()->index(500, 0), QAbstractItemView::PositionAtTop);
  settle();
  const int scrolled = v->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  ASSERT_EQ(v->indexAt(QPoint(5, 5)).row(), 500);

  constexpr int kMore = 100000;
  const double viewMs = fillInChunks(form(), "无勾", kMore, settle);
  Model bare;  // the same rows with no view: the model's own share
  bare.addForm("bare", "", 0, 0).declare(listDecl("无勾", false));
  const double modelMs = fillInChunks(bare.form("bare"), "无勾", kMore, [] {});
  RecordProperty("view_ms", int(viewMs));
  RecordProperty("model_ms", int(modelMs));
  EXPECT_LT(viewMs, 10 * modelMs + 1000) << "view " << viewMs << " ms, model " << modelMs << " ms";

  EXPECT_EQ(v->model()->rowCount(), 1000 + kMore);
  EXPECT_EQ(v->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(v->indexAt(QPoint(5, 5)).row(), 500);
  EXPECT_EQ(v->model()->index(1000 + kMore - 1, 2).data().toString(), QString::number(kMore - 1));

  // A cell written in the model shows; the list emptied empties the view.
  form().setCell("无勾", 500, 1, "已改");
  settle();
  EXPECT_EQ(v->model()->index(500, 1).data().toString(), "已改");
  form().setRows("无勾", {});
  settle();
  EXPECT_EQ(v->model()->rowCount(), 0);
}

// The model's current row is shown and scrolled to without a Select event; a click or an
// arrow key picks a row as the user's choice (model first, then Select).
TEST_F(ListViewTest, CurrentRowFollowsTheModelAndTheUser) {
  QTableView* v = view("行");
  ASSERT_TRUE(v);
  form().appendRows("行", rows(0, 1000));
  form().setCurrentRow("行", 700);
  settle();
  EXPECT_EQ(v->currentIndex().row(), 700);
  EXPECT_TRUE(v->selectionModel()->isRowSelected(700, {}));
  EXPECT_TRUE(v->viewport()->rect().intersects(v->visualRect(v->model()->index(700, 0))));
  EXPECT_TRUE(events.empty());

  v->scrollToTop();
  settle();
  const QPoint at = v->visualRect(v->model()->index(3, 1)).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, v->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, v->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(v->viewport(), &press);
  QApplication::sendEvent(v->viewport(), &release);
  int currentWhenSelected = -2;
  runtime().events.on(kForm, "行", EventKind::Select,
                      [&](const Event&) { currentWhenSelected = form().currentRow("行"); });
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(v, &down);
  settle();
  EXPECT_EQ(form().currentRow("行"), 4);
  EXPECT_EQ(currentWhenSelected, 4);
  EXPECT_EQ(seen(), (std::vector<std::pair<EventKind, int>>{{EventKind::Select, 3},
                                                             {EventKind::Select, 4}}));

  // Rows removed before the current one move it; removing it leaves no row selected.
  form().removeRow("行", 0);
  settle();
  EXPECT_EQ(v->currentIndex().row(), 3);
  form().removeRow("行", 3);
  settle();
  EXPECT_FALSE(v->selectionModel()->hasSelection());
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(ListViewTest, TickBoxesOnlyWhereDeclared) {
  QTableView* ticks = view("行");
  QTableView* plain = view("无勾");
  ASSERT_TRUE(ticks && plain);
  form().appendRows("行", rows(0, 10));
  form().appendRows("无勾", rows(0, 10));
  form().setCurrentRow("行", 2);
  settle();
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(ticks, &space);
  EXPECT_TRUE(form().row("行", 2).checked);
  EXPECT_EQ(seen(), (std::vector<std::pair<EventKind, int>>{{EventKind::RowTick, 2}}));

  form().update("行", [](ControlState& s) { s.rows.setChecked(5, true); });
  settle();
  EXPECT_EQ(ticks->model()->index(5, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(ticks->model()->index(6, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

  const QModelIndex first = plain->model()->index(0, 0);
  EXPECT_FALSE(first.data(Qt::CheckStateRole).isValid());
  EXPECT_FALSE(first.flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(plain->horizontalHeader()->sectionSize(0), 300);
  EXPECT_EQ(plain->horizontalHeader()->sectionSize(1), 80);
}

// The table's rows have one height worked out from the font (the tree measured them): a new
// font works it out again.
TEST_F(ListViewTest, RowsFollowTheFont) {
  QTableView* v = view("无勾");
  ASSERT_TRUE(v);
  form().appendRows("无勾", rows(0, 3));
  settle();
  const int before = v->rowHeight(0);
  QFont big = v->font();
  if (big.pointSizeF() > 0)
    big.setPointSizeF(big.pointSizeF() * 2);
  else
    big.setPixelSize(big.pixelSize() * 2);
  v->setFont(big);
  settle();
  EXPECT_GT(v->rowHeight(0), before);
  // What the row's cells ask (the tree's rows were that tall).
  EXPECT_EQ(v->rowHeight(0), static_cast<QAbstractItemView*>(v)->sizeHintForRow(0));
}

// The list is drawn as the tree it replaced was, over the same rows and given the focus: the
// header, tick boxes, no grid, and the selected current row with its focus frame.
TEST_F(ListViewTest, LooksLikeTheTreeItReplaced) {
  QTableView* v = view("行");
  ASSERT_TRUE(v);
  form().appendRows("行", rows(0, 30));
  form().setCurrentRow("行", 3);
  settle();
  QTreeView tree(v->parentWidget());  // the former list view
  tree.setModel(v->model());
  tree.setRootIsDecorated(false);
  tree.setUniformRowHeights(true);
  tree.setAllColumnsShowFocus(true);
  tree.setGeometry(v->geometry());
  for (int c = 0; c < v->model()->columnCount(); ++c)
    tree.header()->resizeSection(c, v->horizontalHeader()->sectionSize(c));
  tree.show();
  tree.selectionModel()->setCurrentIndex(v->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  auto focused = [](QAbstractItemView* w) {
    w->activateWindow();
    w->setFocus();
    settle();
    EXPECT_TRUE(w->hasFocus());
    return w->grab().toImage();
  };
  const QImage list = focused(v);
  EXPECT_TRUE(list == focused(&tree));
}

QStringList actionTexts(QMenu* m) {
  QStringList out;
  for (QAction* a : m->actions()) out << a->text() + (a->menu() ? "▸" : "");
  return out;
}

QAction* actionNamed(QMenu* m, const QString& text) {
  for (QAction* a : m->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// "a/b" items make sub-menus, once each, in first-appearance order; the chosen item's event
// carries its whole path and its index in the flat list.
TEST_F(ListViewTest, NestedMenuItemsCarryTheirWholePath) {
  QTableView* v = view("行");
  ASSERT_TRUE(v);
  std::vector<QStringList> menus;
  // Walks the open menus like a user with the keyboard: 插入 ▸ 乙 ▸ 二.
  const QStringList path = {"插入", "乙", "二"};
  QElapsedTimer clock;
  clock.start();
  QTimer walker;
  QObject::connect(&walker, &QTimer::timeout, [&] {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (clock.elapsed() > 10000) {  // give up rather than hang in the menu
      if (open) open->close();
      walker.stop();
      return;
    }
    if (!open || menus.size() >= size_t(path.size())) return;
    if (!menus.empty() && actionTexts(open) == menus.back()) return;  // sub-menu not open yet
    menus.push_back(actionTexts(open));
    QAction* step = actionNamed(open, path[qsizetype(menus.size() - 1)]);
    if (!step) {
      open->close();
      return;
    }
    open->setActiveAction(step);
    QKeyEvent key(QEvent::KeyPress, step->menu() ? Qt::Key_Right : Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(open, &key);
  });
  walker.start(10);
  const QPoint at(10, 10);
  QContextMenuEvent right(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
  QApplication::sendEvent(v->viewport(), &right);  // returns when the menu has closed
  walker.stop();

  EXPECT_EQ(menus, (std::vector<QStringList>{{"删除", "插入▸", "循环▸"}, {"甲", "乙▸"}, {"一", "二"}}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, EventKind::MenuItem);
  EXPECT_EQ(events[0].index, 3);
  EXPECT_EQ(events[0].text, "插入/乙/二");
}

// Opens the popup menu with a right-click at `at` (the press Qt selects by, then the menu's
// event, as a real click brings) and chooses `item`; returns when the menu has closed.
void rightClickMenu(QTableView* v, QPoint at, const QString& item) {
  QTimer chooser;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!open) return;
    QAction* a = actionNamed(open, item);
    if (!a || clock.elapsed() > 10000) {
      open->close();
      return;
    }
    open->setActiveAction(a);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(open, &key);
  });
  chooser.start(10);
  QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseRelease(v->viewport(), Qt::RightButton, Qt::NoModifier, at);
  QContextMenuEvent right(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
  QApplication::sendEvent(v->viewport(), &right);
  chooser.stop();
}

// The menu acts on the row right-clicked, not on the one current before: the row is made
// current (its select event first) before the item's event; below the last row there is none.
TEST_F(ListViewTest, RightClickMakesTheRowUnderThePointerCurrent) {
  QTableView* v = view("行");
  ASSERT_TRUE(v);
  form().appendRows("行", rows(0, 8));
  settle();
  int currentAtItem = -2;
  runtime().events.on(kForm, "行", EventKind::MenuItem,
                      [&](const Event&) { currentAtItem = form().currentRow("行"); });
  auto centre = [&](int r) { return v->visualRect(v->model()->index(r, 0)).center(); };

  QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2));
  settle();
  ASSERT_EQ(form().currentRow("行"), 2);
  events.clear();
  rightClickMenu(v, centre(5), "删除");
  settle();
  EXPECT_EQ(currentAtItem, 5);
  EXPECT_EQ(seen(), (std::vector<std::pair<EventKind, int>>{{EventKind::Select, 5}, {EventKind::MenuItem, 0}}));
  EXPECT_EQ(v->currentIndex().row(), 5);

  // Below the last row: the menu opens with no current row and nothing highlighted.
  events.clear();
  const QPoint below(10, v->visualRect(v->model()->index(7, 0)).bottom() + 20);
  ASSERT_FALSE(v->indexAt(below).isValid());
  rightClickMenu(v, below, "删除");
  settle();
  EXPECT_EQ(currentAtItem, -1);
  EXPECT_EQ(seen(), (std::vector<std::pair<EventKind, int>>{{EventKind::MenuItem, 0}}));
  EXPECT_TRUE(v->selectionModel()->selectedRows().isEmpty());
}

// A cell cut off by its column shows its whole text as a tooltip; a whole one shows none.
TEST_F(ListViewTest, CutOffCellsShowTheirWholeTextAsATooltip) {
  QTableView* v = view("行");
  ASSERT_TRUE(v);
  const std::string longText = "95270000000B000200BC614E000000000000000400000000AAAA";
  form().appendRows("行", {{{longText, "开始战斗", "6"}}});
  settle();
  v->horizontalHeader()->resizeSection(0, 60);
  settle();
  auto tipAt = [&](int column) {
    QToolTip::hideText();
    const QRect cell = v->visualRect(v->model()->index(0, column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), v->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(v->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(2), QString());  // "6" fits its column
  EXPECT_EQ(tipAt(0), QString::fromStdString(longText));
}

// A double click makes the row current before its event; a picture box reports a click and
// wears the highlighted border while the model says so.
TEST_F(ListViewTest, DoubleClickedRowsAndClickedPictures) {
  QTableView* v = view("行");
  ASSERT_TRUE(v);
  form().appendRows("行", rows(0, 10));
  settle();
  int currentWhenDoubled = -2;
  runtime().events.on(kForm, "行", EventKind::DoubleClick,
                      [&](const Event&) { currentWhenDoubled = form().currentRow("行"); });
  const QPoint at = v->visualRect(v->model()->index(5, 0)).center();
  // What a double click is made of: press, release, double-click, release.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, v->viewport()->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &e);
  }
  settle();
  EXPECT_EQ(currentWhenDoubled, 5);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, EventKind::DoubleClick);
  EXPECT_EQ(events.back().index, 5);

  auto* pic = qobject_cast<QLabel*>(views->view(kForm)->widget("图"));
  ASSERT_TRUE(pic);
  const QPoint mid = pic->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, mid, pic->mapToGlobal(mid), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, mid, pic->mapToGlobal(mid), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(pic, &press);
  QApplication::sendEvent(pic, &release);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().control, "图");
  EXPECT_EQ(events.back().kind, EventKind::Click);

  const int plain = pic->frameStyle();
  form().setChecked("图", true);
  settle();
  EXPECT_NE(pic->frameStyle(), plain);
  form().setChecked("图", false);
  settle();
  EXPECT_EQ(pic->frameStyle(), plain);
}

// Pictures written from a worker (as the icon loaders do) are decoded there and shown; an
// emptied picture shows nothing.
TEST_F(ListViewTest, PicturesFromAWorkerAreShownAndCleared) {
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "JPG"));
  std::thread worker([&] { form().update("图", [&](ControlState& s) { s.picture = bytes.toStdString(); }); });
  worker.join();
  settle();
  auto* pic = qobject_cast<QLabel*>(views->view(kForm)->widget("图"));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->pixmap().size(), QSize(24, 16));
  EXPECT_GT(pic->pixmap().toImage().pixelColor(12, 8).red(), 150);
  form().setChecked("图", true);  // a new border, the same pixels
  settle();
  EXPECT_EQ(pic->pixmap().size(), QSize(24, 16));
  form().update("图", [](ControlState& s) { s.picture.clear(); });
  settle();
  EXPECT_TRUE(pic->pixmap().isNull());
}

}  // namespace
}  // namespace jc
