// A chart control on the real widget offscreen: one line per series with the model's points,
// redrawn when a worker writes new ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <thread>

#include "shell/runtime.h"
#include "support/pump.h"
#include "ui/views.h"

namespace jc {
namespace {

// Gathers each line series' points in the chart's series order; series of any other type are
// skipped.
std::vector<std::vector<QPointF>> lines(QChartView* v) {
  std::vector<std::vector<QPointF>> out;
  for (QAbstractSeries* s : v->chart()->series())
    if (auto* line = qobject_cast<QLineSeries*>(s)) {
      const QList<QPointF> points = line->points();
      out.emplace_back(points.begin(), points.end());
    }
  return out;
}

TEST(ChartViewTest, DrawsTheModelsPointsAndFollowsThem) {
  resetRuntime();
  runtime().exit = [](int) {};
  Form& f = runtime().model.addForm("chart", "图表", 700, 400);
  // The first column gives each row's label, and each later column becomes one series, so three
  // columns draw two lines.
  f.declare({"图表", Kind::Chart, "", "", {}, {"时间", "经验/小时", "战斗/小时"}});
  f.setRows("图表", {{{"08:00", "100", "2"}}, {{"09:00", "300", "5"}}});
  auto views = std::make_unique<ui::Views>(runtime().model);
  f.setVisible(true);
  settle();
  auto* v = qobject_cast<QChartView*>(views->view("chart")->widget("图表"));
  ASSERT_TRUE(v);
  auto drawn = lines(v);
  ASSERT_EQ(drawn.size(), 2u);
  // Rows are placed by index, not by label: "08:00" is x 0 and "09:00" is x 1, with y read from
  // the "经验/小时" cells, 100 and 300.
  EXPECT_EQ(drawn[0], (std::vector<QPointF>{{0, 100}, {1, 300}}));
  EXPECT_EQ(drawn[1], (std::vector<QPointF>{{0, 2}, {1, 5}}));
  EXPECT_EQ(v->chart()->series()[1]->name(), "战斗/小时");

  // The rows are written from another thread and joined; settle() then runs the queued update so
  // the chart redraws with a single point per line.
  std::thread([&f] { f.setRows("图表", {{{"10:00", "40", "1"}}}); }).join();
  settle();
  drawn = lines(v);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], (std::vector<QPointF>{{0, 40}}));
  views.reset();
}

}  // namespace
}  // namespace jc
