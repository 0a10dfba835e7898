#pragma once
// What the files of the views share: text conversions, the event dispatch of player input,
// and the facts about control kinds that both the widgets and the layout read.
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "shell/controls.h"
#include "shell/events.h"

class QMenu;

namespace jc::ui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline std::string s(const QString& q) { return q.toStdString(); }

// Multi-line edits hold CR LF like the rest of the program; widgets want LF.
inline QString toWidgetText(const std::string& t) { return q(t).replace("\r\n", "\n"); }
inline std::string fromWidgetText(const QString& t) {
  QString copy = t;
  return s(copy.replace("\n", "\r\n"));
}

// An event from a widget; what the player did to a control is noted as his choice.
void dispatch(Form& f, const std::string& control, EventKind kind, int index = -1,
              const std::string& text = {});

// A popup menu from item paths (menus.cpp).
void fillMenu(QMenu& root, const std::vector<std::string>& items);

// Kinds that take a whole row when a container has no arrangement of its own.
bool isWide(Kind k);
// Kinds that take the spare room of their row and column: they show more the larger they are.
bool grows(Kind k);

// A caption's text before and after its gap (the first run of two or more spaces); without
// a gap the box goes after the whole text.
std::pair<std::string, std::string> splitAtGap(const std::string& text);

}  // namespace jc::ui
