/*
 * Shows the monsters of the current map in the main window's list and can fight them one after
 * another. Scene frames are handled only while detection is on. handleScene cuts the hex at an end
 * mark, parses the monster list into rows of decimal number, hex battle number, name and count,
 * then previews the selected row's picture. The fight loop turns detection off and locks the
 * controls, sends battle frames for each row until the battle-over flag rises, and heals after
 * each battle. At the end it restores detection from the checkbox. The list's context menu copies
 * numbers, deletes rows or passes a number to the levelling page.
 */
#include "views/scene.h"

#include "battle/heals.h"
#include "battle/loop.h"
#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/protocol_guard.h"
#include "session/flags.h"
#include "session/web.h"
#include "shell/clock.h"
#include "shell/runtime.h"
#include "views/icons.h"
#include "views/pets.h"

#include <cctype>

namespace jc {

namespace {

// Marks where a scene frame's useful text ends; parseSceneRows drops it and the two digits before
// it.
constexpr const char* kSceneEndMark = "9527F07";
constexpr const char* kMenuPreview = "查看当前小怪[图片预览]";
constexpr const char* kMenuDelete = "删除当前宠物数据";
constexpr const char* kMenuCopyHex = "复制当前对战编号";
constexpr const char* kMenuCopyNumber = "复制当前宠物编号";
constexpr const char* kMenuToLevelling = "自动输入单刷编号";
constexpr const char* kMenuHint = "单击后,自动输入↑";
// The most turns one battle gets; the turn loop stops earlier when the battle ends.
constexpr int kTurnsPerBattle = 5;

constexpr const char* kHelpText =
    "选中开启检测,进入有场景怪物的地图,就可以查看了\r\n"
    "如果需要战斗,请使用战斗一次[使用时请设置好技能以及全局回血],如果需要长时间战斗,"
    "请将宠物的编号在普通刷级界面输入自定义编号即可长时间挂机哦\r\n"
    "要想使用更多的功能,在列表中单击鼠标右键,快捷操作哦！\r\n"
    "本功能可以应用于打神殿功能哦,如果刷神殿以及不能瞬移的怪物请勿使用医院回血[快捷功能设置回血]";

// Returns a copy, taken under a read of the game data.
std::string petBank() {
  return sessionState().gameData.read([](const GameData& g) { return g.petNumberBank; });
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The selected row, or -1.
int selectedRow() {
  const Form& main = mainForm();
  // A current row past the row count is treated as no selection.
  const int row = main.currentRow(kSceneList);
  return row >= 0 && row < main.rowCount(kSceneList) ? row : -1;
}

void restoreDetection() {
  Form& main = mainForm();
  main.setEnabled(kSceneDetect, true);
  main.setEnabled(kSceneList, true);
  // Detection goes back to whatever the checkbox shows, not simply on.
  receiveRoutes().sceneDetection = main.checked(kSceneDetect);
  main.setEnabled(kSceneFight, true);
}

void onMenu(const Event& e) {
  // Previewing needs no selected row; previewSceneMonster picks the first row itself.
  if (e.text == kMenuPreview) return previewSceneMonster();
  const int row = selectedRow();
  // Every other entry needs a row. The hint entry matches no branch below, so clicking it does
  // nothing.
  if (row < 0) return;
  Form& main = mainForm();
  // Column 1 holds the hex battle number and column 0 the decimal number.
  if (e.text == kMenuCopyHex) {
    desktop().setClipboard(main.cell(kSceneList, row, 1));
    setStatus("复制当前宠物对战编号完成");
  } else if (e.text == kMenuCopyNumber) {
    desktop().setClipboard(main.cell(kSceneList, row, 0));
    setStatus("复制当前宠物编号完成");
  } else if (e.text == kMenuToLevelling) {
    main.setSelected("高级选择夹1", 1);
    main.setSelected("高级选择夹2", 0);  // the smart-levelling page
    main.setText("对战编号", main.cell(kSceneList, row, 0));
    setStatus("自动输入单刷编号完成！");
  } else if (e.text == kMenuDelete) {
    main.removeRow(kSceneList, row);
    setStatus("删除当前宠物信息完成！");
  }
}

}  // namespace

std::optional<std::vector<ListRow>> parseSceneRows(const std::string& hex, const std::string& uin,
                                                   const std::string& bank, std::string* tooShort) {
  std::string text = hex;
  if (const std::size_t end = text.find(kSceneEndMark); end != std::string::npos) {
    // Keep what stands before the two digits in front of the mark; a mark too near the start
    // leaves nothing to read.
    if (end < 2) return std::nullopt;
    // A mark at 10 keeps digits 0-7.
    text.resize(end - 2);
  }
  const std::size_t q = text.find(headWithUin(rx::kSceneMonsters, uin));
  if (q == std::string::npos) return std::nullopt;
  // S starts six digits before the body: the count is body digit 8, entries from digit 13.
  const std::string s = text.substr(q + 34, 999);
  // The count sits at s[13], so s must hold at least 14 digits. The message names the digits
  // available and the q + 48 needed.
  if (s.size() < 14) {
    if (tooShort) *tooShort = "场景怪物列表只有" + std::to_string(q + 34 + s.size()) + "位,读取需要" + std::to_string(q + 48) + "位";
    return std::nullopt;
  }
  // The count is a single hex digit: 'A' means 10 entries.
  if (!isHexDigit(s[13])) return std::nullopt;
  const int n = std::stoi(std::string(1, s[13]), nullptr, 16);
  std::vector<ListRow> rows;
  for (int i = 0; i < n; ++i) {
    // Entry i's number sits at 18 + 14i in s: 18, 32, 46.
    const std::size_t at = 18 + 14 * std::size_t(i);
    if (at + 4 > s.size()) break;  // a list cut short keeps the entries that are whole
    const std::string number = s.substr(at, 4);
    const std::string decimal = convertRadix(number, 16, 10);
    if (decimal.empty()) break;
    // Columns: decimal number, hex battle number, bank name, and the decimal number again in the
    // count column.
    rows.push_back({{decimal, number, petNameIn(bank, decimal), decimal}});
  }
  return rows;
}

std::string scenePreviewUrl(const std::string& resources, const std::string& decimalNumber) {
  return resources + "/res/combat/icons/" + padZeros(decimalNumber, 3) + "-.png?B5011";
}

void handleScene(const std::string& hex) {
  std::string tooShort;
  std::optional<std::vector<ListRow>> rows = parseSceneRows(hex, currentUinHex(), petBank(), &tooShort);
  // Only a list too short to read is reported as a mismatch; a missing head or a bad count digit
  // is silently ignored.
  if (!tooShort.empty()) protocolMismatch(tooShort);
  if (!rows) return;
  const bool any = !rows->empty();
  // An empty list still replaces the old rows, so leaving the map clears them; only a non-empty
  // list is previewed.
  mainForm().setRows(kSceneList, std::move(*rows));
  if (any) previewSceneMonster();
}

void previewSceneMonster() {
  Form& main = mainForm();
  if (main.rowCount(kSceneList) == 0) return;
  // Selects the first row when none is selected, so the next selectedRow() is at least 0.
  if (selectedRow() < 0) main.setCurrentRow(kSceneList, 0);
  const std::string number = main.cell(kSceneList, selectedRow(), 0);
  // Converted in memory: a failed download shows an empty picture.
  std::string jpeg = prepareForDisplay(webRequest(scenePreviewUrl(runtime().config.resources, number)));
  main.update(kScenePreview, [&](ControlState& s) { s.picture = std::move(jpeg); });
}

void fightSceneOnce() {
  // A skill that skillRefusal rejects stops the run before any control or detection changes.
  const std::string skill = chosenSkillCode();
  if (auto refused = skillRefusal(skill)) {
    setStatus(refused->status);
    return;
  }
  Form& main = mainForm();
  main.setEnabled(kSceneDetect, false);
  main.setEnabled(kSceneFight, false);
  main.setEnabled(kSceneList, false);
  // Scene frames arriving mid-fight would rebuild the list while the loop reads it, so detection
  // is off until restoreDetection.
  receiveRoutes().sceneDetection = false;

  const std::string uin = currentUinHex();
  // Rounds are fixed at the starting row count, so a battle that does not end costs a round and
  // the same row is tried again in the next one.
  const int rounds = main.rowCount(kSceneList);
  int j = 0;
  // One battle per round; the row moves on only when its battle has ended.
  for (int round = 0; round < rounds && j < main.rowCount(kSceneList); ++round) {
    const std::string number = main.cell(kSceneList, j, 1);
    // Opens the battle with the row's hex battle number from column 1.
    sendFrame("95270000000B0001" + uin + "0000000000000009010000" + number + "00000000");
    delayMs(1400);
    sendFrame("95270000000B0002" + uin + "000000000000000400000000");
    delayMs(1400);
    // battleOver is checked before each turn, so an ended battle sends no further skills.
    for (int turn = 0; turn < kTurnsPerBattle && !battleOver; ++turn) {
      sendFrame("95270000000B0003" + uin + "000000000000000601010000" + skill);
      delayMs(700);
      sendFrame("95270000000B0006" + uin + "000000000000000400000000");
      delayMs(600);
    }
    healByPolicy(HealChoice{.goThere = true, .comeBack = true, .coinPets = 1});
    // The row advances only when the battle has ended; deleting rows meanwhile also ends the loop
    // through the row-count check.
    if (battleOver) ++j;
  }
  setStatus("打怪一次完成！");
  restoreDetection();
}

void installScene(Runtime& rt) {
  Form& main = rt.model.form(kMainForm);
  ControlDecl list{kSceneList, Kind::ListView, "地图怪物检测", "", {}, {"编号", "对战编号", "名称", "次数"}};
  list.menu = {kMenuPreview, kMenuDelete, kMenuCopyHex, kMenuCopyNumber, kMenuToLevelling, kMenuHint};
  // Row tick boxes are turned off, so the list shows no check box per row.
  list.rowTicks = false;
  main.declare({
      {kSceneDetect, Kind::CheckBox, "地图怪物检测", "开启检测"},
      list,
      {kScenePreview, Kind::Picture, "地图怪物检测"},
      {kSceneFight, Kind::Button, "地图怪物检测", "打怪一次"},
      {kSceneHelp, Kind::Button, "地图怪物检测", "使用必看"},
  });
  rt.events.on(kMainForm, kSceneDetect, EventKind::Click, [](const Event&) {
    const bool on = mainForm().checked(kSceneDetect);
    // Switching on takes effect for the next scene frame; nothing is requested here.
    receiveRoutes().sceneDetection = on;
    setStatus(on ? "开启场景宠物检测成功！" : "关闭场景宠物检测成功！");
  });
  rt.events.on(kMainForm, kSceneFight, EventKind::Click, [](const Event&) { fightSceneOnce(); });
  rt.events.on(kMainForm, kSceneHelp, EventKind::Click, [](const Event&) { messageBox(kHelpText, "场景说明"); });
  rt.events.on(kMainForm, kSceneList, EventKind::MenuItem, onMenu);
  // Registers the handler that scene frames reach while detection is on.
  setReceiveHandler(ReceiveSlot::Scene, handleScene);
}

}  // namespace jc
