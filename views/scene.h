#pragma once
// Wild pets standing in the player's scene: the list `超级列表框2` in the group "地图怪物检测",
// its preview picture, "打怪一次" and the popup menu "场景编辑".
#include <optional>
#include <string>
#include <vector>

#include "shell/controls.h"

namespace jc {

struct Runtime;

inline constexpr const char* kSceneList = "超级列表框2";
inline constexpr const char* kSceneDetect = "场景宠物检测";
inline constexpr const char* kSceneFight = "场景打怪";
inline constexpr const char* kScenePreview = "场景_预览";
inline constexpr const char* kSceneHelp = "场景使用说明";

// The rows of a scene list chunk (decimal number, the 4 hex digits, name, decimal number
// again); nullopt when the chunk holds no readable list for `uinHex`, so the shown list stays.
// A list frame too short for its count also says so in `tooShort`, for the protocol guard.
std::optional<std::vector<ListRow>> parseSceneRows(const std::string& hex, const std::string& uinHex,
                                                   const std::string& petBank, std::string* tooShort = nullptr);

// "<resources>/res/combat/icons/<3-digit number>-.png?B5011".
std::string scenePreviewUrl(const std::string& resources, const std::string& decimalNumber);

void handleScene(const std::string& hex);
void previewSceneMonster();
void fightSceneOnce();

// Declares the group's controls and binds them; fills the dispatcher's scene slot.
void installScene(Runtime& rt);

}  // namespace jc
