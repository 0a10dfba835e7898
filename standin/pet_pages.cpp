/*
 * Builds the hex reply frames for pet storage pages, a single pet's details, the learnable skills
 * and map scenes from a Scenario. It also applies the pet moves that change the scenario's bag and
 * storage. Request bodies arrive as hex text, and hexValue reads fields at fixed digit offsets;
 * replies::frame wraps each built body with its command and uin. reply serves the read-only
 * requests, applyMove changes the scenario, and isMove names the commands applyMove handles. Pages
 * built after a move therefore show its effect.
 */
#include "standin/pet_pages.h"

#include <algorithm>

#include "standin/replies.h"

namespace jc::standin {

std::vector<Pet> Scenario::defaultStorage() {
  return {
      {1, 12, 300, true, 120, 130, {{0x0001, 30}, {0x0002, 20}}, 0x5A000001},
      {42, 55, 40000, false, 600, 650, {{0x0042, 15}}, 0x5A000002},
      {999, 7, 10, true, 50, 60, {}, 0x5A000003},
  };
}

std::map<std::uint16_t, std::vector<SceneMonster>> Scenario::defaultScene() {
  return {
      {144, {{7, 12, 0x0120, 0x00B0}, {12, 15, 0x0180, 0x00C8}, {242, 20, 0x0200, 0x0090}}},
      {26, {{42, 33, 0x0100, 0x0100}, {101, 45, 0x0140, 0x00A0}}},
  };
}

namespace petpages {

namespace {

using replies::hexNumber;
constexpr std::uint8_t kNewSkillPp = 30;

// Reads len hex digits starting at digit at, stopping early at the end of the text. A non-hex
// character counts as 0, so short or bad input yields a smaller value instead of a failure. For
// example, hexValue("000B", 2, 2) is 0x0B = 11.
std::uint32_t hexValue(std::string_view hex, std::size_t at, std::size_t len) {
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + len && i < hex.size(); ++i) {
    const char c = hex[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : 0;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// id(4) PP(2) max PP(2) per skill, `slots` slots, unused ones zero.
std::string skillSlots(const std::vector<PetSkill>& skills, std::size_t slots) {
  std::string out;
  for (std::size_t k = 0; k < slots; ++k) {
    if (k < skills.size())
      out += hexNumber(skills[k].id, 4) + hexNumber(skills[k].pp, 2) + hexNumber(skills[k].pp, 2);
    else
      out += "00000000";
  }
  return out;
}

}  // namespace

// Body: uin(8) zeros(16) count(4), then per pet number(8) key(8) second value(8) level(2)
// sex(2, 01 male 02 female). Digits 65-68 of the frame hold the count.
std::string storagePage(const Scenario& s, std::uint32_t uin) {
  std::string body = hexNumber(uin, 8) + std::string(16, '0') + hexNumber(s.storage.size(), 4);
  for (const Pet& p : s.storage) {
    body += hexNumber(p.number, 8) + hexNumber(p.key, 8) + hexNumber(p.exp, 8) +
            hexNumber(p.level, 2) + (p.male ? "01" : "02");
  }
  return replies::frame(kStoragePage, uin, body);
}

std::vector<std::string> storagePieces(const Scenario& s, std::uint32_t uin) {
  std::string page = storagePage(s, uin);
  // A page shorter than kLongPage digits goes out whole. Otherwise the cut is the larger of
  // kLongPage and half the page, rounded up to even. For example, 1000 digits with a limit of 400
  // cut at 500.
  if (page.size() < kLongPage) return {page};
  // Cut on a byte boundary with at least kLongPage digits in front.
  std::size_t cut = std::max(kLongPage, page.size() / 2);
  cut += cut % 2;
  // A cut at or past the end would leave an empty second piece, so the page is sent whole.
  if (cut >= page.size()) return {page};
  return {page.substr(0, cut), page.substr(cut)};
}

// Body: uin(8) zeros(12) number(4) key(8) level(2) zeros to digit 156 of the frame, skill
// count byte (its digit 158 is read), six skill slots of 8 (159-206), zeros(16).
std::string storagePet(const Scenario& s, std::uint32_t uin, std::string_view requestBody) {
  const std::uint32_t number = hexValue(requestBody, 8, 4);
  const std::uint32_t key = hexValue(requestBody, 12, 8);
  const Pet* found = nullptr;
  // Storage is searched before the bag, and the first pet with the key wins. An unknown key gets a
  // default Pet carrying the requested number and no skills.
  for (const auto* list : {&s.storage, &s.bag})
    for (const Pet& p : *list)
      if (!found && p.key == key) found = &p;
  Pet pet = found ? *found : Pet{};
  if (!found) pet.number = static_cast<std::uint16_t>(number);
  std::string body = hexNumber(uin, 8) + std::string(12, '0') + hexNumber(pet.number, 4) +
                     hexNumber(pet.key, 8) + hexNumber(pet.level, 2);
  // Pads with zeros to a fixed 116 digits, so the skill count always sits at the same frame
  // position whatever the fields before it hold.
  body.resize(116, '0');
  // Capped at 6 to match the six slots written after it.
  body += hexNumber(std::min<std::size_t>(pet.skills.size(), 6), 2);
  body += skillSlots(pet.skills, 6) + std::string(16, '0');
  return replies::frame(kStoragePet, uin, body);
}

// Body: uin(8) zeros(16) count(2), then per skill id(4) zeros(4): entry k at frame digit
// 59 + 8k.
std::string skillList(const Scenario& s, std::uint32_t uin, std::string_view requestBody) {
  (void)requestBody;  // every pet may learn the same skills here
  // The count is one byte in the body, so at most 255 skills are listed.
  const std::size_t n = std::min<std::size_t>(s.learnableSkills.size(), 255);
  std::string body = hexNumber(uin, 8) + std::string(16, '0') + hexNumber(n, 2);
  for (std::size_t k = 0; k < n; ++k) body += hexNumber(s.learnableSkills[k], 4) + "0000";
  return replies::frame(kSkillList, uin, body);
}

std::vector<std::string> reply(const Scenario& s, std::uint32_t uin, std::uint32_t command,
                               std::string_view bodyHex) {
  switch (command) {
    // An empty vector tells the caller the command is not one of these pages.
    case 0x000B0067: return storagePieces(s, uin);
    case 0x000B0012: return {storagePet(s, uin, bodyHex)};
    case 0x000B000D: return {skillList(s, uin, bodyHex)};
    default: return {};
  }
}

namespace {

// Bag position k (1-6) as the body's byte, or 0 when no pet stands there.
std::size_t bagPosition(const Scenario& s, std::string_view body, std::size_t at) {
  // Positions count from 1. 0 is returned for a position outside 1 to min(bag size, 6), so callers
  // test !k.
  const std::size_t k = hexValue(body, at, 2);
  return k >= 1 && k <= std::min<std::size_t>(s.bag.size(), 6) ? k : 0;
}

std::vector<Pet>::iterator storedPet(Scenario& s, std::string_view body) {
  const auto number = hexValue(body, 4, 4);
  const auto key = hexValue(body, 8, 8);
  // Both the number (digits 4-7) and the key (digits 8-15) have to match.
  return std::find_if(s.storage.begin(), s.storage.end(),
                      [&](const Pet& p) { return p.key == key && p.number == number; });
}

}  // namespace

Move applyMove(Scenario& s, std::uint32_t command, std::string_view body) {
  // Fields are read before the size test; this is harmless because hexValue stops at the end of
  // the body.
  auto sized = [&](std::size_t bytes) { return body.size() == bytes * 2; };
  switch (command) {
    case 0x000B000C: {
      const std::size_t a = bagPosition(s, body, 0), b = bagPosition(s, body, 2);
      if (!sized(2) || !a || !b) return Move::Refused;
      // a may equal b, which swaps a pet with itself and still counts as done.
      std::swap(s.bag[a - 1], s.bag[b - 1]);
      return Move::Done;
    }
    case 0x000B0014: {
      const std::size_t k = bagPosition(s, body, 0);
      if (!sized(1) || !k) return Move::Refused;
      s.storage.push_back(s.bag[k - 1]);
      s.bag.erase(s.bag.begin() + static_cast<std::ptrdiff_t>(k - 1));
      return Move::Done;
    }
    case 0x000B0013: {
      // The bag holds at most 6 pets, so taking into a full bag is refused.
      if (!sized(9) || s.bag.size() >= 6) return Move::Refused;
      auto it = storedPet(s, body);
      if (it == s.storage.end()) return Move::Refused;
      s.bag.push_back(*it);
      s.storage.erase(it);
      return Move::Done;
    }
    case 0x000B0015: {
      if (!sized(8)) return Move::Refused;
      auto it = storedPet(s, body);
      if (it == s.storage.end()) return Move::Refused;
      s.storage.erase(it);
      return Move::Done;
    }
    case 0x000B0052: {
      const std::size_t k = bagPosition(s, body, 0);
      // Training stops at level 100.
      if (!sized(1) || !k || s.bag[k - 1].level >= 100) return Move::Refused;
      ++s.bag[k - 1].level;
      return Move::Done;
    }
    case 0x000B000E: {
      const std::size_t k = bagPosition(s, body, 8);
      const std::size_t slot = hexValue(body, 10, 2);
      const auto id = static_cast<std::uint16_t>(hexValue(body, 12, 4));
      // The position sits at digits 8-9, the slot at 10-11 and the skill id at 12-15. Slots run
      // from 1 to 4, and the pet number at digits 4-7 must match the pet standing at that
      // position.
      if (!sized(8) || !k || slot < 1 || slot > 4) return Move::Refused;
      Pet& pet = s.bag[k - 1];
      if (pet.number != hexValue(body, 4, 4)) return Move::Refused;
      const auto& learnable = s.learnableSkills;
      if (std::find(learnable.begin(), learnable.end(), id) == learnable.end()) return Move::Refused;
      for (std::size_t i = 0; i < pet.skills.size(); ++i)
        if (pet.skills[i].id == id && i != slot - 1) return Move::Refused;
      // A slot past the pet's skills takes the new skill in the first free one.
      if (slot <= pet.skills.size()) pet.skills[slot - 1].id = id;
      else pet.skills.push_back({id, kNewSkillPp});
      return Move::Done;
    }
    default: return Move::NotAMove;
  }
}

bool isMove(std::uint32_t command) {
  // Must list exactly the cases applyMove handles, or a move would be treated as an ordinary
  // request.
  switch (command) {
    case 0x000B000C: case 0x000B0014: case 0x000B0013:
    case 0x000B0015: case 0x000B0052: case 0x000B000E: return true;
    default: return false;
  }
}

std::string sceneFrame(const Scenario& s, std::uint32_t uin, std::uint16_t map) {
  const auto it = s.sceneMonsters.find(map);
  // An unknown map gives a count of 0 followed by the map alone. Longer lists are capped at
  // kMaxSceneMonsters.
  const std::size_t n =
      it == s.sceneMonsters.end() ? 0 : std::min(it->second.size(), kMaxSceneMonsters);
  std::string body = hexNumber(n, 8) + hexNumber(map, 4);
  for (std::size_t i = 0; i < n; ++i) {
    const SceneMonster& m = it->second[i];
    body += hexNumber(m.number, 4) + hexNumber(m.level, 2) + hexNumber(m.x, 4) + hexNumber(m.y, 4);
  }
  return replies::frame(kScene, uin, body);
}

std::string sceneEndFrame(std::uint32_t uin) {
  return replies::frame(kSceneEnd, uin, "9527F0700000");
}

// Builds count pets that cycle through seven numbers. Levels run 1 to 100 and repeat, experience
// is i * 10, sexes alternate, and keys are distinct. For example, i = 8 gives number 2, level 9,
// exp 80, male, key 0x6B000008.
std::vector<Pet> storedPets(int count) {
  static constexpr std::uint16_t kNumbers[] = {1, 2, 7, 12, 42, 114, 1357};
  std::vector<Pet> out;
  for (int i = 0; i < count; ++i) {
    Pet p;
    p.number = kNumbers[i % 7];
    p.level = static_cast<std::uint8_t>(1 + i % 100);
    p.exp = static_cast<std::uint32_t>(i * 10);
    p.male = i % 2 == 0;
    p.key = 0x6B000000u + static_cast<std::uint32_t>(i);
    out.push_back(p);
  }
  return out;
}

}  // namespace petpages
}  // namespace jc::standin
