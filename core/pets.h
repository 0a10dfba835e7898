#pragma once
// Pet records: the backpack (six slots), the storage rows and the selected pet. Written by the
// pet page handlers on the GUI thread, read whole by any thread (battle loops read pet 1).
#include <array>
#include <string>
#include <vector>

#include "core/session.h"

namespace jc {

// One backpack pet; every field is display text as the pages give it.
struct PetRecord {
  std::string number;       // species number, decimal, padded to 3 ("007")
  std::string name;         // from petNumberBank; empty when unknown
  std::string level;        // decimal
  std::string expToNext;    // decimal, or "满级"
  std::string expForLevel;  // decimal, or "满级"
  std::string hp;           // "<value at +112>\<value at +88>"
  std::string sex;          // "雄♂" or "雌♀"
  std::array<std::string, 4> skillIds;    // 4 hex digits as in the frame
  std::array<std::string, 4> skillPp;     // decimal
  std::array<std::string, 4> skillNames;  // from skillBank
  std::string icon;         // picture bytes; empty until fetched

  bool empty() const { return number.empty() && name.empty() && level.empty(); }
};

inline constexpr int kBagSlots = 6;

// The last backpack page. `hasSlots` is false at start-up and after a page whose count was
// outside 0-6; then there is no pet to select and no skill to play.
struct PetBag {
  bool hasSlots = false;
  int count = 0;  // 0-6
  std::array<PetRecord, kBagSlots> pets;  // not "slots": Qt defines that as a macro

  // Slot 1-6, or nullptr without slots or out of range. Slots past `count` are empty records.
  const PetRecord* slot(int index) const;
  PetRecord* slot(int index);
  // The pet in slot 1 when the page carried at least one pet.
  const PetRecord* firstPet() const { return count >= 1 ? slot(1) : nullptr; }
};

// One row of the storage list.
struct StorageEntry {
  std::string listNumber;  // count - k + 1: rows are numbered downward
  std::string number;      // species number, padded to 3
  std::string name;
  std::string level;       // decimal
  std::string key;         // instance key, 8 hex digits as received
  std::string second;      // second 8-hex value, shown only
  std::string sex;         // "公" or "母"
};

struct PetState {
  Guarded<PetBag> bag;
  Guarded<std::vector<StorageEntry>> storage;
  Guarded<int> selected;  // 1-6; 1 at start-up

  PetState() { selected.set(1); }
  // Empty bag without slots, no storage rows, pet 1 selected (tests).
  void reset();
};

// The one instance of the process.
PetState& petState();

}  // namespace jc
