#pragma once
// The view of a chart control (Kind::Chart): one line per series, redrawn when its points
// change in the model.
#include <string>

class QWidget;

namespace jc {
class Form;
}

namespace jc::ui {

QWidget* makeChartView(Form& form, const std::string& name);

}  // namespace jc::ui
