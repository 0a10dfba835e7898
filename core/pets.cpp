/*
 * Provides slot lookup for the six-slot backpack and the process-wide pet state.
 */
#include "core/pets.h"

namespace jc {

const PetRecord* PetBag::slot(int index) const {
  if (!hasSlots || index < 1 || index > kBagSlots) return nullptr;
  // Slots are 1-based, so slot 1 is pets[0].
  return &pets[static_cast<std::size_t>(index - 1)];
}

PetRecord* PetBag::slot(int index) {
  if (!hasSlots || index < 1 || index > kBagSlots) return nullptr;
  return &pets[static_cast<std::size_t>(index - 1)];
}

void PetState::reset() {
  bag.set(PetBag{});
  storage.set({});
  selected.set(1);
}

PetState& petState() {
  // Created on the first call.
  static PetState state;
  return state;
}

}  // namespace jc
