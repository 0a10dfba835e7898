// The backpack and storage windows and their commands. Every command sends its frames blind
// and then asks for a fresh page; the page handlers in pets.cpp show the outcome.
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "shell/runtime.h"
#include "views/pets.h"

namespace jc {

namespace {

constexpr const char* kOpenBackpack = "按钮_打开背包";
constexpr const char* kOpenStorage = "按钮_打开仓库";
constexpr const char* kSkillList = "超级列表框1";
constexpr const char* kStorageList = "超级列表框1";
constexpr int kNarrow = 700;
constexpr int kWide = 830;

constexpr std::string_view kSerial = "00000000";

Form& backpack() { return runtime().model.form(kBackpackForm); }
Form& storage() { return runtime().model.form(kStorageForm); }

std::string picture(int slot) { return "图片框" + std::to_string(slot + 1); }

// The selected box gets the highlighted border, the other five the plain one.
void highlight(int slot) {
  Form& f = backpack();
  for (int k = 1; k <= kBagSlots; ++k) f.setChecked(picture(k), k == slot);
}

void send(std::string_view head, std::string_view bodyLength, std::string_view body) {
  sendFrame(buildFrame(head, currentUinHex(), kSerial, bodyLength, body));
}

// Opens the window, or shows/hides it when it is open; the page is asked for either way.
void toggle(Form& f, void (*request)(), const char* status) {
  if (f.state().exists) {
    request();
    f.setVisible(!f.state().visible);
  } else {
    f.setExists(true);
    f.setVisible(true);
    request();
  }
  setStatus(status);
}

// One byte: "0k" for k = 1-9.
std::string slotDigits(int k) { return {'0', static_cast<char>('0' + k)}; }

void makeFirst() {
  const int k = petState().selected.get();
  if (k < 2 || k > kBagSlots) return;
  send("95270000000B000C", "00000002", slotDigits(k) + "01");
  highlight(1);
  delayMs(100);
  requestBackpackPage();
}

void moveToStorage() {
  const int k = petState().selected.get();
  if (k < 1 || k > kBagSlots) return;
  send("95270000000B0014", "00000001", slotDigits(k));
  delayMs(300);
  requestStoragePage();
}

void train() {
  const int k = petState().selected.get();
  if (k < 1 || k > kBagSlots) return;
  send("95270000000B0052", "00000001", slotDigits(k));
  delayMs(200);
  requestStoragePage();
  setStatus("锻炼" + std::to_string(k) + "号宠物完成！");
}

void toggleSkillList() {
  bool wide = false;
  backpack().updateForm([&wide](FormState& s) {
    s.width = s.width <= 800 ? kWide : kNarrow;
    wide = s.width == kWide;
  });
  backpack().setVisible(kSkillList, wide);
}

void replaceSkill() {
  Form& f = backpack();
  int slot = 0;
  for (int s = 1; s <= 4 && slot == 0; ++s)
    if (f.checked("单选框" + std::to_string(s))) slot = s;
  if (slot == 0) {
    messageBox("请选择要被替换的技能");
  } else if (const int row = f.currentRow(kSkillList); row < 0) {
    messageBox("请选择要替换的技能");
  } else {
    const int k = petState().selected.get();
    const PetBag bag = petState().bag.get();
    const PetRecord* pet = bag.slot(k);
    const std::string id = f.cell(kSkillList, row, 1);
    const std::string number = pet ? padZeros(convertRadix(pet->number, 10, 16), 4) : "";
    if (isHexField(id, 4) && isHexField(number, 4))
      send("95270000000B000E", "00000008", "0000" + number + slotDigits(k) + slotDigits(slot) + id);
  }
  delayMs(200);
  requestBackpackPage();
}

// A storage row's pet number (4 hex digits) and key (8 hex digits); empty texts when either
// field would not splice into a frame of its stated length.
struct StoredPet {
  std::string number;
  std::string key;
  bool ok() const { return !number.empty(); }
};

StoredPet storedPet(int row) {
  Form& f = storage();
  if (row < 0 || row >= f.rowCount(kStorageList)) return {};
  StoredPet p{padZeros(convertRadix(f.cell(kStorageList, row, 1), 10, 16), 4),
              f.cell(kStorageList, row, 4)};
  if (!isHexField(p.number, 4) || !isHexField(p.key, 8)) return {};
  return p;
}

void viewStored(int row) {
  const StoredPet p = storedPet(row);
  if (!p.ok()) return;
  send("95270000000B0012", "0000000A", "00010000" + p.number + p.key);
}

void takeStored(int row) {
  const StoredPet p = storedPet(row);
  if (!p.ok()) return;
  send("95270000000B000A", "00000004", "00000000");
  delayMs(10);
  send("95270000000B0013", "00000009", "0000" + p.number + p.key + "00");
  storage().removeRow(kStorageList, row);
}

void releaseStored(int row) {
  const StoredPet p = storedPet(row);
  if (!p.ok()) return;
  send("95270000000B0015", "00000008", "0000" + p.number + p.key);
  storage().removeRow(kStorageList, row);
}

void storageMenu(const Event& e) {
  const int row = storage().currentRow(kStorageList);
  if (e.text == "刷新") requestStoragePage();
  else if (e.text == "查看") viewStored(row);
  else if (e.text == "带走") takeStored(row);
  else if (e.text == "放生") releaseStored(row);
}

void declareBackpack(Model& model) {
  Form& f = model.addForm(kBackpackForm, "宠物背包", kNarrow, 420);
  std::vector<ControlDecl> d;
  // One small group per pet, so that its picture, name and level stay together.
  for (int i = 1; i <= kBagSlots; ++i) {
    const std::string n = std::to_string(i);
    const std::string cell = "宠物栏" + n;
    d.push_back({cell, Kind::Group, "", n + "号宠物"});
    d.push_back({picture(i), Kind::Picture, cell});
    d.push_back({"宠物昵称_" + n, Kind::Label, cell});
    d.push_back({"宠物等级_" + n, Kind::Label, cell});
  }
  d.push_back({"图片框", Kind::Picture});
  const std::pair<const char*, const char*> details[] = {
      {"宠物", "宠物_宠物名称"}, {"序号", "宠物_序号"}, {"等级", "宠物_等级"},
      {"性别", "宠物_性别"},     {"Exp", "宠物_经验"}};
  for (const auto& [group, label] : details) {
    d.push_back({group, Kind::Group, "", group});
    d.push_back({label, Kind::Label, group});
  }
  d.push_back({"宠物技能", Kind::Group, "", "宠物技能"});
  // Four to a row: the slots' radios, then their names, then their PP, each slot a column.
  // The radios share one container so that they exclude each other.
  for (const char* prefix : {"单选框", "宠物_技能_名称", "宠物_技能_PP"})
    for (int k = 1; k <= 4; ++k)
      d.push_back({prefix + std::to_string(k), prefix == std::string("单选框") ? Kind::Radio : Kind::Label,
                   "宠物技能"});
  d.push_back({"按钮5", Kind::Button, "", "首选"});
  d.push_back({"按钮6", Kind::Button, "", "入库"});
  d.push_back({"按钮3", Kind::Button, "", "锻炼"});
  d.push_back({"按钮1", Kind::Button, "", "替换技能"});
  d.push_back({"按钮2", Kind::Button, "", "替  换"});
  ControlDecl skills{kSkillList, Kind::ListView, "", "", {}, {"技能", "编号"}};
  skills.rowTicks = false;
  d.push_back(skills);
  f.declare(d);
  // The skill list stands right of everything, so showing it widens the window only.
  f.arrange("", {
      {"宠物栏1", "宠物栏1", "宠物栏2", "宠物栏2", "宠物栏3", "宠物栏3", kSkillList},
      {"宠物栏4", "宠物栏4", "宠物栏5", "宠物栏5", "宠物栏6", "宠物栏6", kSkillList},
      {"图片框", "图片框", "宠物", "宠物", "等级", "等级", kSkillList},
      {"图片框", "图片框", "序号", "序号", "性别", "性别", kSkillList},
      {"Exp", "Exp", "宠物技能", "宠物技能", "宠物技能", "宠物技能", kSkillList},
      {"按钮5", "按钮6", "按钮3", "按钮1", "按钮2", ".", kSkillList},
  });
  f.setVisible(kSkillList, false);  // shown with the wide window
}

void declareStorage(Model& model) {
  Form& f = model.addForm(kStorageForm, "宠物仓库", 600, 400);
  ControlDecl list{kStorageList, Kind::ListView, "", "", {},
                   {"序号", "编号", "名称", "等级", "钥匙", "数值", "性别"}};
  list.menu = {"刷新", "查看", "带走", "放生"};
  list.rowTicks = false;
  std::vector<ControlDecl> d{list, {"图片框1", Kind::Picture}};
  for (int k = 1; k <= 4; ++k) {
    d.push_back({"宠物_技能_名称" + std::to_string(k), Kind::Label});
    d.push_back({"宠物_技能_PP" + std::to_string(k), Kind::Label});
  }
  f.declare(d);
  // Below the list the picture, then each skill's name with its count beside it, a gap
  // between the pairs.
  std::vector<std::string> all{kStorageList}, skills{"图片框1"};
  for (int k = 1; k <= 4; ++k) {
    all.insert(all.end(), 3, kStorageList);
    skills.insert(skills.end(), {".", "宠物_技能_名称" + std::to_string(k), "宠物_技能_PP" + std::to_string(k)});
  }
  f.arrange("", {all, skills});
}

}  // namespace

void installPetWindows(Runtime& rt) {
  declareBackpack(rt.model);
  declareStorage(rt.model);
  rt.model.form(kMainForm).declare({{kOpenBackpack, Kind::Button, "常用操作", "打开宠物背包"},
                                    {kOpenStorage, Kind::Button, "常用操作", "打开宠物仓库"}});
  highlight(1);

  Events& ev = rt.events;
  ev.on(kMainForm, kOpenBackpack, EventKind::Click,
        [](const Event&) { toggle(backpack(), requestBackpackPage, "已打开背包"); });
  ev.on(kMainForm, kOpenStorage, EventKind::Click,
        [](const Event&) { toggle(storage(), requestStoragePage, "打开宠物仓库完成！"); });

  for (int k = 1; k <= kBagSlots; ++k) {
    ev.on(kBackpackForm, picture(k), EventKind::Click, [k](const Event&) {
      selectPet(k);
      highlight(k);
    });
  }
  ev.on(kBackpackForm, "按钮5", EventKind::Click, [](const Event&) { makeFirst(); });
  ev.on(kBackpackForm, "按钮6", EventKind::Click, [](const Event&) { moveToStorage(); });
  ev.on(kBackpackForm, "按钮3", EventKind::Click, [](const Event&) { train(); });
  ev.on(kBackpackForm, "按钮1", EventKind::Click, [](const Event&) { toggleSkillList(); });
  ev.on(kBackpackForm, "按钮2", EventKind::Click, [](const Event&) { replaceSkill(); });
  // Closing only hides it: the backpack parser keeps filling the window.
  ev.on(kBackpackForm, "", EventKind::Close, [](const Event&) { backpack().setVisible(false); });

  ev.on(kStorageForm, kStorageList, EventKind::MenuItem, storageMenu);
  ev.on(kStorageForm, kStorageList, EventKind::DoubleClick,
        [](const Event& e) { viewStored(e.index >= 0 ? e.index : storage().currentRow(kStorageList)); });
  // Closed for real: the storage parser stops until it is opened again.
  ev.on(kStorageForm, "", EventKind::Close, [](const Event&) {
    storage().setVisible(false);
    storage().setExists(false);
  });
}

}  // namespace jc
