/*
 * Parses the server's hex pet pages (backpack, storage list, one stored pet, a pet's skill list)
 * into records and fills the backpack, storage and main windows from them. The parsers read fixed
 * 1-based digit offsets and look names up in the session's pet and skill banks. Each handler
 * parses under a read of the game data and stores the result in the pet state before touching a
 * window. Icons load on a worker, and a page counter stops an older load from overwriting a newer
 * page. Selecting a pet sends a request whose reply comes back through the skill-list handler.
 */
#include "views/pets.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>

#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "shell/runtime.h"
#include "views/icons.h"

namespace jc {

namespace {

// Pet frames the client sends: head, serial, body length; the body is built per request.
struct PetFrame {
  std::string_view head;
  std::string_view serial;
  std::string_view bodyLength;
};
constexpr PetFrame kStorageRequest{"95270000000B0067", "00000000", "00000004"};  // body 00000000
constexpr PetFrame kSkillListRequest{"95270000000B000D", "00000000", "00000005"};  // 0000 num(4) 0 a

// Storage text that has run into the next frame.
constexpr std::string_view kStorageFollower = "95270000000B0512";

// Stands in for both experience labels when the pet's level has no entry in the table.
constexpr std::string_view kFullLevel = "满级";

// "-<level>,<experience>=" lines, levels 1-100, as the game gives them (not monotonic).
const std::string& experienceTable() {
  // Built once on the first call; the initialisation of a function-local static runs only once,
  // even when several threads call it.
  static const std::string table = [] {
    static constexpr int kExp[100] = {
        13,     56,     86,     171,    216,    344,    404,    575,    650,    864,
        954,    1211,   1316,   1616,   1736,   2079,   3006,   3530,   3730,   4323,
        6180,   6912,   7684,   8949,   9820,   10731,  12190,  13200,  14250,  17081,
        18270,  18241,  22110,  28120,  25806,  29748,  31426,  33960,  33136,  35760,
        37556,  39438,  41323,  44235,  46276,  48316,  54600,  53650,  55845,  59254,
        61560,  63910,  66360,  70006,  72511,  81380,  78988,  81648,  84416,  88506,
        91321,  94248,  97152,  101601, 113334, 107675, 119840, 124640, 127986, 133025,
        126960, 130329, 133824, 138936, 154286, 146114, 161774, 167424, 171302, 164496,
        168423, 172302, 176225, 195312, 201400, 221030, 196445, 216370, 204970, 211260,
        215604, 220099, 224532, 231110, 235764, 240352, 247152, 251965, 256708, 0};
    std::string t;
    for (int level = 1; level <= 100; ++level) {
      t += '-';
      t += std::to_string(level);
      t += ',';
      t += std::to_string(kExp[level - 1]);
      t += "=\r\n";
    }
    return t;
  }();
  return table;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case-insensitive find, without copying the haystack.
std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
  // An empty needle matches at `from` itself, as long as `from` is not past the end.
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  // The bound stops the scan once fewer than needle.size() characters remain, so hay[i + j] never
  // reads past the end.
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    std::size_t j = 0;
    while (j < needle.size() && lowerAscii(hay[i + j]) == lowerAscii(needle[j])) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string hexToDecimal(std::string_view hex) { return convertRadix(hex, 16, 10); }

// "A digit as a decimal number": anything else (a letter, nothing) counts as 0.
int decimalDigit(std::string_view one) {
  return !one.empty() && one[0] >= '0' && one[0] <= '9' ? one[0] - '0' : 0;
}

// Takes `len` digits from 1-based position pos1; substr clamps the length, so ("ABCDEF", 5, 4)
// gives "EF", and a position of 0 or past the end gives "".
std::string field(std::string_view hex, std::size_t pos1, std::size_t len) {
  if (pos1 == 0 || pos1 > hex.size()) return {};
  return std::string(hex.substr(pos1 - 1, len));
}

// from_chars reads the longest decimal prefix and leaves v at 0 when there is none: "" gives 0,
// "12ab" gives 12.
long long toNumber(std::string_view decimal) {
  long long v = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), v);
  return v;
}

// Always keeps the last character: "007" gives "7", "000" gives "0" and "" stays "".
std::string withoutLeadingZeros(std::string_view number) {
  std::size_t i = 0;
  while (i + 1 < number.size() && number[i] == '0') ++i;
  return std::string(number.substr(i));
}

// A form can be declared without its window being open, so both checks are needed.
bool formExists(const char* id) {
  Model& model = runtime().model;
  return model.hasForm(id) && model.form(id).state().exists;
}

void setPicture(Form& form, const std::string& name, std::string bytes) {
  form.update(name, [&](ControlState& s) { s.picture = std::move(bytes); });
}

// Clears a busy flag however the parse ends.
class BusyFlag {
 public:
  // Raised on construction and lowered by the destructor, so an early return or an exception out
  // of the scope still clears the flag.
  explicit BusyFlag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// Counts backpack pages, so an icon loader of an older page leaves the newer one alone.
std::atomic<std::uint64_t> g_bagGeneration{0};

// Only one set of skill-chooser names may exist on the main form, so each name is written only
// when the form has that control.
constexpr std::array<const char*, 4> kSkillCaptions{"技能1", "技能2", "技能3", "技能4"};
constexpr std::array<const char*, 4> kSkillCaptionsToo{"一号技能", "二号技能", "三号技能", "四号技能"};

// The first pet's skill names on the skill choosers, where the battle pages declare them.
void writeSkillCaptions(const PetRecord& first) {
  // No main form means there is nothing to caption, and mainForm() is not called.
  if (!runtime().model.hasForm(kMainForm)) return;
  Form& main = mainForm();
  for (std::size_t k = 0; k < 4; ++k) {
    if (main.has(kSkillCaptions[k])) main.setText(kSkillCaptions[k], first.skillNames[k]);
    if (main.has(kSkillCaptionsToo[k])) main.setText(kSkillCaptionsToo[k], first.skillNames[k]);
  }
}

// Worker: fetches the icons of a copy of the page's numbers, stores them in the records when
// the bag is still that page, and shows them.
void startIconLoader(std::vector<std::string> numbers, std::uint64_t generation) {
  // Window pointer and resource path are taken on the calling thread; the worker only reads its
  // own copies.
  Form* backpack = &runtime().model.form(kBackpackForm);
  std::string resources = runtime().config.resources;
  startWorker([numbers = std::move(numbers), generation, backpack, resources = std::move(resources)] {
    std::array<std::string, kBagSlots> icons;
    for (std::size_t i = 0; i < numbers.size() && i < icons.size(); ++i)
      icons[i] = fetchIcon(numbers[i], resources);
    // A newer page arrived while the icons were downloading: its own loader owns the records, so
    // this one stops.
    if (g_bagGeneration != generation) return;
    petState().bag.update([&](PetBag& bag) {
      for (std::size_t i = 0; i < numbers.size() && i < icons.size(); ++i) {
        PetRecord* r = bag.slot(static_cast<int>(i) + 1);
        // The number check keeps an icon from landing on a different pet that now occupies the
        // same slot.
        if (r && r->number == numbers[i]) r->icon = icons[i];
      }
    });
    const int selected = petState().selected.get();
    std::array<std::string, kBagSlots> shown;
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = prepareForDisplay(icons[i]);
    // Checked again because prepareForDisplay takes time, and a newer page may have arrived
    // meanwhile.
    if (g_bagGeneration != generation) return;
    // Clamps to the valid slots, so a selection of 0 shows slot 1's icon in the main picture.
    const std::size_t sel = static_cast<std::size_t>(std::clamp(selected, 1, kBagSlots) - 1);
    setPicture(*backpack, "图片框", shown[sel]);
    for (std::size_t i = 0; i < shown.size(); ++i)
      setPicture(*backpack, "图片框" + std::to_string(i + 2), shown[i]);
  });
}

}  // namespace

// The key carries both the dash and the comma, so "3" matches only the "-3," line and never "-13,"
// or "-30,". Leading zeros miss: "030" gives "".
std::string experienceForLevel(std::string_view level) {
  const std::string& table = experienceTable();
  const std::string key = "-" + std::string(level) + ",";
  const std::size_t at = table.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  const std::size_t end = table.find('=', begin);
  return end == std::string::npos ? std::string() : table.substr(begin, end - begin);
}

// Bank entries: "『7小叶子』". The number must be followed by the name, not by more digits,
// or pet 13 would take the name of pet 1357.
std::string petNameIn(std::string_view petBank, std::string_view number) {
  // Leading zeros are dropped because bank entries carry bare numbers: number "013" searches for
  // "『13".
  const std::string left = "『" + withoutLeadingZeros(number);
  constexpr std::string_view right = "』";
  for (std::size_t at = petBank.find(left); at != std::string_view::npos;
       at = petBank.find(left, at + 1)) {
    const std::size_t begin = at + left.size();
    // A digit after the number means a longer number ("『1357" while searching "『13"), so the
    // search moves on to the next match.
    if (begin < petBank.size() && petBank[begin] >= '0' && petBank[begin] <= '9') continue;
    const std::size_t end = petBank.find(right, begin);
    // An entry with no closing mark gives "" rather than the rest of the bank.
    if (end == std::string_view::npos) return {};
    return std::string(petBank.substr(begin, end - begin));
  }
  return {};
}

// Bank lines: "01B7-<name>" CR LF.
std::string skillNameIn(std::string_view skillBank, std::string_view id) {
  // An id that is not exactly four digits could match part of a longer id, so it is refused.
  if (id.size() != 4) return {};
  const std::string left = std::string(id) + "-";
  // Case-insensitive, so an id read as "01b7" still finds the line "01B7-". Only the first match
  // counts.
  const std::size_t at = findNoCase(skillBank, left, 0);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = at + left.size();
  // A name with no CR LF after it gives "".
  const std::size_t end = skillBank.find("\r\n", begin);
  if (end == std::string_view::npos) return {};
  return std::string(skillBank.substr(begin, end - begin));
}

// Backpack page, 1-based digits: 58 pet count (one decimal digit), records from 59. Record,
// 0-based from its start R: 46 number(4) 50 level(2) 52 exp(8) 63 sex digit 88 HP b(4)
// 112 HP a(4) 143 skill count digit 144 skills of id(4) PP(2) (2 unread); the next record
// starts at R + 168 + 8 * max(0, n - 1).
PetBag parseBackpackPage(std::string_view hex, std::string_view petBank, std::string_view skillBank) {
  PetBag bag;
  // A count digit that is not a decimal digit reads as 0, which gives an empty bag that still has
  // slots.
  const int count = decimalDigit(field(hex, 58, 1));
  // A count above the slot count would overrun `pets`, so the bag is returned without slots and
  // the handler leaves the window as it is.
  if (count > kBagSlots) return bag;
  bag.hasSlots = true;
  bag.count = count;
  // With R = 59, the first pet's number is read at digits 105-108.
  std::size_t r = 59;
  for (int i = 0; i < count; ++i) {
    PetRecord& pet = bag.pets[static_cast<std::size_t>(i)];
    auto at = [&](std::size_t offset, std::size_t len) { return field(hex, r + offset, len); };
    pet.number = padZeros(hexToDecimal(at(46, 4)), 3);
    pet.level = hexToDecimal(at(50, 2));
    const std::string exp = hexToDecimal(at(52, 8));
    pet.sex = hexToDecimal(at(63, 1)) == "1" ? "雄♂" : "雌♀";
    // Shown as the HP at 112, a backslash, then the HP at 88.
    pet.hp = hexToDecimal(at(112, 4)) + "\\" + hexToDecimal(at(88, 4));
    const int skills = decimalDigit(at(143, 1));
    const std::string area = at(144, 32);
    pet.name = petNameIn(petBank, pet.number);
    pet.expForLevel = experienceForLevel(pet.level);
    // Any level missing from the table (none read, or above 100) shows the full-level text in both
    // labels.
    if (pet.expForLevel.empty()) {
      pet.expForLevel = kFullLevel;
      pet.expToNext = kFullLevel;
    } else {
      // Both numbers pass through toNumber, so an empty experience counts as 0.
      pet.expToNext = std::to_string(toNumber(pet.expForLevel) - toNumber(exp));
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(std::min(skills, 4)); ++k) {
      // Each skill takes 8 digits: id(4), PP(2) and 2 unread. The min keeps substr in range when
      // the page is cut short, which leaves the id and PP empty instead of throwing.
      const std::string_view slot = std::string_view(area).substr(std::min(area.size(), 8 * k));
      pet.skillIds[k] = std::string(slot.substr(0, 4));
      pet.skillPp[k] = hexToDecimal(slot.substr(std::min<std::size_t>(slot.size(), 4), 2));
      pet.skillNames[k] = skillNameIn(skillBank, pet.skillIds[k]);
    }
    // Records vary in length with their skill count: three skills put the next record 168 + 16 =
    // 184 digits further on, and zero or one skill gives 168.
    r += 168 + 8 * static_cast<std::size_t>(std::max(0, skills - 1));
  }
  return bag;
}

// Storage page, 1-based digits: 65 entry count(4), entries of 28 from 69: number(8) key(8)
// second value(8) level(2) sex(2, "01" male).
StorageParse parseStoragePage(std::string_view hex, std::string_view petBank) {
  StorageParse out;
  // Four hex digits, so up to 65535 entries are tried, and a non-hex count gives 0 entries.
  const long long count = toNumber(hexToDecimal(field(hex, 65, 4)));
  for (long long k = 1; k <= count; ++k) {
    // Entry k starts at 69 + 28(k-1): 69, 97, 125 and so on.
    const std::string entry = field(hex, 69 + 28 * static_cast<std::size_t>(k - 1), 28);
    // A following frame's head inside an entry means the storage text has ended, so parsing stops
    // there.
    if (entry.find(kStorageFollower) != std::string::npos) break;
    if (entry.size() < 28) break;  // the page ends early: no more pets
    const std::string number = hexToDecimal(entry.substr(0, 8));
    // hexToDecimal gives "" for a number it cannot read. The whole page is then dropped rather
    // than shown in part.
    if (number.empty()) {
      out.rows.clear();
      out.badEntry = true;
      return out;
    }
    StorageEntry e;
    // List numbers count down: with 5 entries the first row is "5" and the last is "1".
    e.listNumber = std::to_string(count - k + 1);
    e.number = padZeros(number, 3);
    e.name = petNameIn(petBank, number);
    e.level = hexToDecimal(entry.substr(24, 2));
    e.key = entry.substr(8, 8);
    e.second = entry.substr(16, 8);
    // Only the second sex digit is checked, so "01" and any "x1" give the first label.
    e.sex = entry[27] == '1' ? "公" : "母";
    out.rows.push_back(std::move(e));
  }
  return out;
}

// Stored pet, 1-based digits: 61 number(4) 158 skill count digit 159 skills of id(4) PP(2)
// (2 unread), 48 digits.
StoragePetView parseStoragePet(std::string_view hex, std::string_view skillBank) {
  StoragePetView v;
  v.number = padZeros(hexToDecimal(field(hex, 61, 4)), 3);
  // Capped at 4 because the view holds four skills, even though the area read spans six 8-digit
  // slots.
  const int n = std::min(decimalDigit(field(hex, 158, 1)), 4);
  const std::string area = field(hex, 159, 48);
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
    const std::string_view slot = std::string_view(area).substr(std::min(area.size(), 8 * k));
    const std::string id(slot.substr(0, 4));
    v.skillPp[k] = hexToDecimal(slot.substr(std::min<std::size_t>(slot.size(), 4), 2));
    v.skillNames[k] = skillNameIn(skillBank, id);
  }
  return v;
}

// Skill list, 1-based digits: 65 count(2), entry k's id(4) at 59 + 8k (4 bytes each).
std::vector<LearnableSkill> parseSkillList(std::string_view hex, std::string_view skillBank) {
  std::vector<LearnableSkill> out;
  // Two hex digits, so at most 255 entries.
  const long long count = toNumber(hexToDecimal(field(hex, 65, 2)));
  for (long long k = 1; k <= count; ++k) {
    // Entry k's id starts at 59 + 8k: 67 for the first, 75 for the second.
    std::string id = field(hex, 59 + 8 * static_cast<std::size_t>(k), 4);
    if (id.size() < 4) break;  // past the end of the page
    out.push_back({skillNameIn(skillBank, id), std::move(id)});
  }
  return out;
}

void requestBackpackPage() { sendFrame(backpackFrame(currentUinHex())); }

void requestStoragePage() {
  const PetFrame& f = kStorageRequest;
  // The body is eight zeros, the four bytes that the frame's body length declares.
  sendFrame(buildFrame(f.head, currentUinHex(), f.serial, f.bodyLength, "00000000"));
}

void selectPet(int index) {
  // Works on a copy of the bag, so `pet` stays valid while the state changes.
  const PetBag bag = petState().bag.get();
  const PetRecord* pet = bag.slot(index);
  if (!pet) return;
  // The selection changes only for a slot that holds a pet; otherwise the request below is not
  // sent either.
  petState().selected.set(index);
  if (runtime().model.hasForm(kBackpackForm)) {
    Form& f = runtime().model.form(kBackpackForm);
    // This button is disabled while the first slot is selected.
    f.setEnabled("按钮5", index != 1);
    f.setText("宠物_宠物名称", pet->name);
    f.setText("宠物_序号", pet->number);
    f.setText("宠物_等级", pet->level);
    f.setText("宠物_性别", pet->sex);
    f.setText("宠物_经验", pet->expToNext + "\\" + pet->expForLevel);
    for (std::size_t k = 0; k < 4; ++k) {
      f.setText("宠物_技能_名称" + std::to_string(k + 1), pet->skillNames[k]);
      f.setText("宠物_技能_PP" + std::to_string(k + 1), pet->skillPp[k]);
    }
    setPicture(f, "图片框", prepareForDisplay(pet->icon));
  }
  const PetFrame& fr = kSkillListRequest;
  // "0000", the species number as 4 hex digits, "0" and the one-digit index (1-6) make 10 digits,
  // the 5 bytes the frame declares.
  const std::string body =
      "0000" + padZeros(convertRadix(pet->number, 10, 16), 4) + "0" + std::to_string(index);
  sendFrame(buildFrame(fr.head, currentUinHex(), fr.serial, fr.bodyLength, body));
}

void handleBackpackPage(const std::string& hex) {
  PetBag bag;
  std::uint64_t generation = 0;
  {
    // The flag stays raised through the parse, the generation bump and the state write, and drops
    // when the block ends, before any window is filled.
    BusyFlag busy(receiveRoutes().backpackParsing);
    bag = sessionState().gameData.read([&](const GameData& g) {
      return parseBackpackPage(hex, g.petNumberBank, g.skillBank);
    });
    // Bumped before the bag is stored, so any loader still running for an older page sees the
    // change and stops.
    generation = ++g_bagGeneration;
    petState().bag.set(bag);
    if (const PetRecord* first = bag.firstPet()) writeSkillCaptions(*first);
  }
  // The bag is already stored even when the window is closed or the page gave no slots.
  if (!bag.hasSlots || !formExists(kBackpackForm)) return;
  Form& f = runtime().model.form(kBackpackForm);
  // Every slot is written, so unused slots' labels are cleared with empty text.
  for (std::size_t i = 0; i < bag.pets.size(); ++i) {
    const PetRecord& p = bag.pets[i];
    const std::string n = std::to_string(i + 1);
    f.setText("宠物昵称_" + n, p.name);
    f.setText("宠物等级_" + n, "LV:" + p.level + "|HP:" + p.hp);
  }
  // Slot 1's experience label is set here; the selectPet call below writes it again for the
  // selected pet.
  f.setText("宠物_经验", bag.pets[0].expForLevel);
  std::vector<std::string> numbers;
  // Only the occupied slots' numbers go to the loader; the rest keep empty icons.
  for (int i = 0; i < bag.count; ++i) numbers.push_back(bag.pets[static_cast<std::size_t>(i)].number);
  startIconLoader(std::move(numbers), generation);
  // Shows the pet that was selected before the page arrived and asks for its skill list. If that
  // slot is now empty, nothing happens.
  selectPet(petState().selected.get());
}

void handleStoragePage(const std::string& hex) {
  // Cleared before the window check, so the pending mark goes even when the window is closed.
  clearPendingStoragePage();
  if (!formExists(kStorageForm)) return;
  {
    BusyFlag busy(receiveRoutes().storageParsing);
    Form& f = runtime().model.form(kStorageForm);
    // The list is emptied before parsing, so a bad page leaves it empty rather than stale.
    f.setRows("超级列表框1", {});
    StorageParse page = sessionState().gameData.read(
        [&](const GameData& g) { return parseStoragePage(hex, g.petNumberBank); });
    // An unreadable entry discards the stored list and asks for the page again; the reply comes
    // back through this handler.
    if (page.badEntry) {
      petState().storage.set({});
      requestStoragePage();
      return;
    }
    std::vector<ListRow> rows;
    for (const StorageEntry& e : page.rows)
      rows.push_back({{e.listNumber, e.number, e.name, e.level, e.key, e.second, e.sex}});
    f.setRows("超级列表框1", std::move(rows));
    petState().storage.set(std::move(page.rows));
  }
  // Both windows show the state after a move between them.
  if (formExists(kBackpackForm)) {
    // Runs after the busy block, so the storage flag is already lowered before the backpack page
    // is requested.
    delayMs(10);
    requestBackpackPage();
  }
}

void handleStoragePet(const std::string& hex) {
  if (!formExists(kStorageForm)) return;
  const StoragePetView v = sessionState().gameData.read(
      [&](const GameData& g) { return parseStoragePet(hex, g.skillBank); });
  Form& f = runtime().model.form(kStorageForm);
  for (std::size_t k = 0; k < 4; ++k) {
    f.setText("宠物_技能_名称" + std::to_string(k + 1), v.skillNames[k]);
    f.setText("宠物_技能_PP" + std::to_string(k + 1), v.skillPp[k]);
  }
  // Fetching may pump events; the labels are already written.
  setPicture(f, "图片框1", prepareForDisplay(fetchIcon(v.number)));
}

void handleSkillList(const std::string& hex) {
  if (!formExists(kBackpackForm)) return;
  const auto skills = sessionState().gameData.read(
      [&](const GameData& g) { return parseSkillList(hex, g.skillBank); });
  std::vector<ListRow> rows;
  // Columns are name, then id.
  for (const LearnableSkill& s : skills) rows.push_back({{s.name, s.id}});
  runtime().model.form(kBackpackForm).setRows("超级列表框1", std::move(rows));
}

void installPets(Runtime& rt) {
  // The windows are declared before the handlers that fill them are registered.
  installPetWindows(rt);
  setReceiveHandler(ReceiveSlot::PetBag, handleBackpackPage);
  setReceiveHandler(ReceiveSlot::StoragePage, handleStoragePage);
  setReceiveHandler(ReceiveSlot::StoragePet, handleStoragePet);
  setReceiveHandler(ReceiveSlot::PetB000D, handleSkillList);
}

}  // namespace jc
