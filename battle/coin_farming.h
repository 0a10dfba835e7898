#pragma once
// 岚朵币 farming: five fixed opponents fought over and over, with a watch on the potion the
// battles yield and its sale through the game's buy-back CGI.
#include <optional>
#include <string>

namespace jc {

struct Runtime;

// The potion's goods id in the buy-back CGI.
inline constexpr const char* kPotionId = "16842756";

// The stock in a buy-back answer: between the first two quotes after `16842756"` and before
// " preprice"; empty when a marker is missing.
std::string potionStockIn(const std::string& answer);
// The 岚朵贝 a sale answer's text says were gained ("获得了" N "岚朵贝"); 0 without it.
int potionGain(const std::string& cdata);

// Reads the stock into `当前药水数量` and, with `是否自动卖药` ticked, sells while the stock is
// above zero and at least `药水上限`. A sale after which the stock did not fall ends the
// selling with the server's answer on the status line, so a refusing server costs one sale.
void checkPotions();
// The `卖出药水` button: sells the stock `当前药水数量` shows (nothing when it is not above
// zero), then checks again as checkPotions does.
void sellPotions();

// The opponents of `岚朵贝刷物`, in order.
inline constexpr int kCoinOpponents = 5;

// Declares the page "岚朵币" and binds its handlers; the scripts are parsed here.
void installCoinFarming(Runtime& rt);

}  // namespace jc
