#pragma once
// Answers of the item listing (reclaim_goods cmd=0) and of the handheld service (mobile_phone).
#include <string>
#include <vector>

#include "standin/standin.h"

namespace jc::standin::tradepages {

// <goods id="…" price="…" num="…" description="…"/> one after another, no gap between them.
std::string goodsListing(const std::vector<Goods>& goods);

// The pretty-printed reply of mobile_phone for `cmd` ("7" state, "2" pets, "8" start with
// `index`, "9" stop, "1" lucky draw); start and stop change `s.handheld`.
std::string handheldReply(Scenario& s, const std::string& cmd, const std::string& index);

}  // namespace jc::standin::tradepages
