// The pet page parsers on any page, with the built-in name banks: bounded results, and every
// field is either empty or what the page and the banks can give.
#include "core/gamedata.h"
#include "data/datablock.h"
#include "support.h"
#include "views/pets.h"

namespace {

using namespace jc;

// An empty string passes, so a missing field counts as decimal; where a value must be present, the
// caller also checks its length, as with the pet number needing at least three digits.
bool decimal(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Deciphered once, on the first call, and shared by every later input, since the name banks never
// depend on the input.
const GameData& banks() {
  static const GameData data = decipherGameData(data::dataBlock());
  return data;
}

}  // namespace

// The first byte chooses the parser and everything after it is the page, so one corpus reaches all
// four parsers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t which = in.byte();
  const std::string_view page = in.rest();
  const GameData& g = banks();

  // Only the low two bits matter here, so a selector of 5 runs the storage parser just as 1 does.
  switch (which % 4) {
    case 0: {
      const PetBag bag = parseBackpackPage(page, g.petNumberBank, g.skillBank);
      FUZZ_CHECK(bag.count >= 0 && bag.count <= kBagSlots);
      if (!bag.hasSlots) FUZZ_CHECK(bag.count == 0);
      // Slots past the reported count must be left empty, so that a short bag leaves no pets
      // behind in its slots.
      for (int i = bag.count; i < kBagSlots; ++i) FUZZ_CHECK(bag.pets[std::size_t(i)].empty());
      for (int i = 0; i < bag.count; ++i) {
        const PetRecord& p = bag.pets[std::size_t(i)];
        FUZZ_CHECK(decimal(p.number) && p.number.size() >= 3);
        FUZZ_CHECK(decimal(p.level));
        FUZZ_CHECK(p.sex == "雄♂" || p.sex == "雌♀");
        FUZZ_CHECK(fuzz::validUtf8(p.name));
        for (std::size_t k = 0; k < 4; ++k) {
          FUZZ_CHECK(p.skillIds[k].size() <= 4 && decimal(p.skillPp[k]));
          FUZZ_CHECK(fuzz::validUtf8(p.skillNames[k]));
        }
      }
      break;
    }
    case 1: {
      const StorageParse s = parseStoragePage(page, g.petNumberBank);
      // A bad entry discards the whole page, so no rows are kept from before it.
      if (s.badEntry) FUZZ_CHECK(s.rows.empty());
      // Each row takes 28 digits of the page.
      FUZZ_CHECK(s.rows.size() * 28 <= page.size());
      for (const StorageEntry& e : s.rows) {
        FUZZ_CHECK(decimal(e.listNumber) && decimal(e.number) && decimal(e.level));
        FUZZ_CHECK(e.key.size() == 8 && e.second.size() == 8);
        FUZZ_CHECK(e.sex == "公" || e.sex == "母");
        FUZZ_CHECK(fuzz::validUtf8(e.name));
      }
      break;
    }
    case 2: {
      const StoragePetView v = parseStoragePet(page, g.skillBank);
      FUZZ_CHECK(decimal(v.number) && v.number.size() >= 3);
      for (std::size_t k = 0; k < 4; ++k) FUZZ_CHECK(decimal(v.skillPp[k]));
      break;
    }
    case 3: {
      const auto skills = parseSkillList(page, g.skillBank);
      // Each listed skill uses at least 8 bytes of the page, so a 20-byte page can give at most
      // two skills.
      FUZZ_CHECK(skills.size() * 8 <= page.size());
      for (const LearnableSkill& s : skills) FUZZ_CHECK(s.id.size() == 4 && fuzz::validUtf8(s.name));
      break;
    }
  }
  // The lookups, with numbers as the parsers make them (decimal digits) and ids as read.
  std::string number;
  // Maps each of the first six bytes to a digit by its value mod 10, so byte 'A' (65) gives '5'; a
  // shorter page gives fewer digits, and an empty page gives an empty number.
  for (char c : page.substr(0, 6)) number += char('0' + static_cast<unsigned char>(c) % 10);
  FUZZ_CHECK(decimal(experienceForLevel(number.substr(0, 3))));
  // Here the raw bytes go in unchanged, so the level lookup also meets non-digits and up to twelve
  // characters.
  FUZZ_CHECK(decimal(experienceForLevel(page.substr(0, 12))));
  FUZZ_CHECK(fuzz::validUtf8(petNameIn(g.petNumberBank, number)));
  // The first four bytes are used as they are, like an id read off a page, digits or not.
  FUZZ_CHECK(fuzz::validUtf8(skillNameIn(g.skillBank, page.substr(0, 4))));
  return 0;
}
