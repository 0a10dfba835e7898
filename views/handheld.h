#pragma once
// The handheld service's idle levelling (group "宠物离线挂机" on 每周 / 掌上岚朵): its state,
// the pets it takes, start, stop and collect, and the daily lucky draw.
#include <cstdint>
#include <string>
#include <vector>

namespace jc {

struct Runtime;

inline constexpr const char* kHandheldRefresh = "掌上_刷新";
inline constexpr const char* kHandheldStart = "掌上_挂机";
inline constexpr const char* kHandheldStop = "掌上_停止";
inline constexpr const char* kHandheldDraw = "掌上_抽奖";
inline constexpr const char* kHandheldTime = "掌上_信息1";
inline constexpr const char* kHandheldInfo = "掌上_信息";
inline constexpr const char* kHandheldPets = "掌上_列表";
inline constexpr const char* kHandheldPicture = "图片框7";

// The value after "\"key\" : " in a reply, up to `end`; empty when the key is missing.
std::string handheldField(const std::string& reply, const std::string& key, const std::string& end);
// The reply's message (ret_msg), up to its closing quote.
std::string handheldMessage(const std::string& reply);
// The leading decimal digits of `startTime` as a local date and time ("2012年7月24日 16:24:11");
// empty when it starts with no digit or the time cannot be shown.
std::string localStartTime(const std::string& startTime);
// The icon name of a pet id: the last four of "0000" + id, and the last three of those when
// they begin with "0" ("7" -> "007", "1234" -> "1234").
std::string handheldIconName(const std::string& spiritId);
// The pets' names in a pets-list reply; empty when the reply holds none.
std::vector<std::string> handheldPetNames(const std::string& reply);

void refreshHandheld();
void startHandheld();
void stopHandheld();
void drawHandheld();

void installHandheld(Runtime& rt);

}  // namespace jc
