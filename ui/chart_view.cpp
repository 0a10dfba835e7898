#include "ui/chart_view.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPointer>
#include <QValueAxis>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "shell/controls.h"

namespace jc::ui {

namespace {

// The smallest of 1, 2, 2.5, 5 times a power of ten that is at least `x`, and at least 1.
double niceStep(double x) {
  if (x <= 1) return 1;
  const double p = std::pow(10.0, std::floor(std::log10(x)));
  for (double m : {1.0, 2.0, 2.5, 5.0})
    if (x <= m * p) return m * p;
  return 10 * p;
}

QString qText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

class ChartView : public QChartView {
 public:
  ChartView(Form& form, std::string name) : form_(form), name_(std::move(name)) {
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(420, 260);
    chart()->legend()->setAlignment(Qt::AlignTop);
    QPointer<ChartView> self(this);
    // Any thread writes the points; one redraw is queued to the GUI thread at a time.
    subscription_ = form_.subscribe([self, pending = std::make_shared<std::atomic<bool>>(false),
                                     name = name_](const std::string&, const std::string& control) {
      if (control != name || pending->exchange(true)) return;
      QMetaObject::invokeMethod(
          self.data(), [self, pending] {
            pending->store(false);
            if (self) self->redraw();
          },
          Qt::QueuedConnection);
    });
    redraw();
  }
  ~ChartView() override { form_.unsubscribe(subscription_); }

 private:
  void redraw() {
    const ControlState st = form_.get(name_);
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
      c->removeAxis(axis);
      delete axis;
    }
    const std::size_t series = st.columns.size() > 1 ? st.columns.size() - 1 : 0;
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int n = int(st.rows.size());
    const int step = std::max(1, n / 8);  // about eight labels
    for (int i = 0; i < n; i += step)
      if (!st.rows[std::size_t(i)].cells.empty()) x->append(qText(st.rows[std::size_t(i)].cells[0]), i);
    x->setRange(0, std::max(1, n - 1));
    c->addAxis(x, Qt::AlignBottom);
    for (std::size_t s = 0; s < series; ++s) {
      auto* line = new QLineSeries;
      line->setName(QString::fromStdString(st.columns[s + 1]));
      double top = 1;
      for (int i = 0; i < n; ++i) {
        const CellsView cells = st.rows[std::size_t(i)].cells;
        const double v = cells.size() > s + 1 ? qText(cells[s + 1]).toDouble() : 0;
        top = std::max(top, v);
        line->append(i, v);
      }
      c->addSeries(line);
      if (s > 0) {  // the second axis' line dashed, so lines on the same path stay apart
        QPen pen = line->pen();
        pen.setStyle(Qt::DashLine);
        pen.setWidth(2);
        line->setPen(pen);
      }
      auto* y = new QValueAxis;
      // Four whole, round steps: a small top (two battles an hour) labelled 0 1 1 2 2 misleads.
      const double step = niceStep(top / 4);
      y->setRange(0, step * 4);
      y->setTickCount(5);
      y->setLabelFormat("%.0f");
      c->addAxis(y, s == 0 ? Qt::AlignLeft : Qt::AlignRight);
      line->attachAxis(x);
      line->attachAxis(y);
    }
  }

  Form& form_;
  std::string name_;
  int subscription_ = 0;
};

}  // namespace

QWidget* makeChartView(Form& form, const std::string& name) { return new ChartView(form, name); }

}  // namespace jc::ui
