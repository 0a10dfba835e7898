#pragma once
// Item trade and use on the tab control 高级选择夹5: buying ("购/卖"), selling from the fixed
// list and from a category's listing ("跳跳集市"), and feeding fruits, effort fruits and potions
// to a backpack pet ("使用道具").
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/controls.h"

namespace jc {

struct Runtime;

inline constexpr const char* kBuyList = "购买列表";
inline constexpr const char* kBuyCustom = "自定义购买";
inline constexpr const char* kBuyCount = "购买数量";
inline constexpr const char* kBuyButton = "一键购买";
inline constexpr const char* kSellList = "出售列表";
inline constexpr const char* kSellCount = "出售数量";
inline constexpr const char* kSellButton = "一键出售";
inline constexpr const char* kMarketType = "跳跳_类型";
inline constexpr const char* kMarketList = "跳跳_列表";
inline constexpr const char* kMarketCount = "跳跳_数量";
inline constexpr const char* kMarketPreview = "跳跳_预览";
inline constexpr const char* kMarketSell = "跳跳_出售";
inline constexpr const char* kMarketHelp = "跳跳_说明";
inline constexpr const char* kUsePosition = "经验果位置";
inline constexpr const char* kUseItem = "经验果种类";
inline constexpr const char* kUseCount = "经验数量";
inline constexpr const char* kUseButton = "吃经验";

// The rows of the three lists as shown, headers included.
std::vector<std::string> buyRowTexts();
std::vector<std::string> sellRowTexts();
std::vector<std::string> useRowTexts();

// The request path (from "/cgi-bin/") of buy row `row` with `count` (and the custom id for the
// last row); nullopt for a header row or a row outside the list.
std::optional<std::string> buyPath(int row, const std::string& count, const std::string& customId);
// The same for the fixed sell list.
std::optional<std::string> sellPath(int row, const std::string& count);

// One row of the category's listing: id, price, num, description.
std::vector<ListRow> parseGoodsListing(const std::string& reply);

// The frame of use row `row` for the pet at `position` (row 0-5 of 经验果位置) with a fruit
// count (1-65535; ignored by the rows that send one frame per item); empty for a header row.
std::string useFrame(int row, int position, std::uint32_t count, const std::string& uinHex);

// Fruit counts the frame can carry: 1-65535 written in decimal digits; nullopt otherwise.
std::optional<std::uint32_t> fruitCount(const std::string& text);
// The experience promised by fruit row text `item` for `count` fruits (the number at the start
// of the bracket, 0 when it holds none).
std::uint64_t expectedExperience(const std::string& item, std::uint32_t count);

void buyItem();
void sellItem();
void listCategory();
void previewGoods(int row);
void sellTicked();
void useItems();

// Declares the three pages' controls and binds their handlers.
void installTrade(Runtime& rt);

}  // namespace jc
