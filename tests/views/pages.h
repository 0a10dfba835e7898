#pragma once
// Pet pages as the stand-in writes them, for feeding the parsers and handlers.
#include <cstdint>
#include <string>
#include <vector>

#include "standin/pet_pages.h"
#include "standin/replies.h"
#include "standin/standin.h"

namespace jc::testing {

constexpr std::uint32_t kUinValue = 12345678;

inline std::string bagPage(std::vector<standin::Pet> pets) {
  standin::Scenario s;
  s.bag = std::move(pets);
  return standin::replies::backpack(s, kUinValue);
}

inline std::string storagePage(std::vector<standin::Pet> pets) {
  standin::Scenario s;
  s.storage = std::move(pets);
  return standin::petpages::storagePage(s, kUinValue);
}

}  // namespace jc::testing
