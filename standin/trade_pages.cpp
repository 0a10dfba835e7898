/*
 * Builds text answers for two web programs: the XML goods rows of the reclaim_goods listing, and
 * the pretty-printed JSON-like replies of the handheld service. Every handheld reply opens with
 * ret_code 0 and ret_msg, and any further fields are indented three spaces and separated by
 * commas, the last one without a comma. Commands 8 and 9 change the scenario's handheld state, so
 * the caller must pass the live scenario rather than a copy.
 */
#include "standin/trade_pages.h"

#include <algorithm>
#include <cctype>

namespace jc::standin {

// Keyed by listing type; std::map keeps the types in ascending order, which is the order the sale
// code walks them.
std::map<int, std::vector<Goods>> Scenario::defaultGoods() {
  // Ids other than the potion kPotionGoodsId: its stock has its own answer.
  return {
      {2, {{"33620001", 50, 1, "小熊帽子"}, {"33620002", 80, 2, "彩虹披风"}}},
      {6, {{"50331649", 5, 30, "胡萝卜"}, {"50331650", 8, 12, "南瓜"}}},
      {4, {{"67239980", 10, 5, "铁矿石"}, {"67239981", 20, 3, "金矿石"}}},
      {1, {{"17039362", 2, 5, "普通咕噜球"}, {"16842754", 1, 40, "小瓶HP药水"}}},
      {3, {{"67371073", 30, 2, "能源之心"}}},
  };
}

namespace tradepages {

namespace {

std::string field(const std::string& key, const std::string& value, bool last = false) {
  return "   \"" + key + "\" : " + value + (last ? "\n" : ",\n");
}
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// ret_msg is the last field only when nothing follows it, so `rest` must bring its own final field
// without a trailing comma.
std::string reply(const std::string& message, const std::string& rest = {}) {
  return "{\n" + field("ret_code", "0") + field("ret_msg", quoted(message), rest.empty()) + rest + "}\n";
}

// At most three digits, which keeps the later std::stoul in range.
bool allDigits(const std::string& s) {
  return !s.empty() && s.size() <= 3 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::string goodsListing(const std::vector<Goods>& goods) {
  std::string out = "<goodslist>";
  for (const Goods& g : goods)
    out += "<goods id=\"" + g.id + "\" price=\"" + std::to_string(g.price) + "\" num=\"" +
           std::to_string(g.num) + "\" description=\"" + g.description + "\"/>";
  return out + "</goodslist>";
}

std::string handheldReply(Scenario& s, const std::string& cmd, const std::string& index) {
  Handheld& h = s.handheld;
  if (cmd == "7") {
    // The running flag alone is not enough: an index past the end of handheldPets answers as if
    // nothing were running.
    if (!h.running || h.pet >= s.handheldPets.size()) return reply("当前没有宠物在挂机");
    // The start time is followed by a space before its comma, as the service writes it.
    return reply("查询成功", field("start_time", std::to_string(h.startTime) + " ") +
                                  field("expr", std::to_string(h.expr)) +
                                  field("max_expr", std::to_string(h.maxExpr)) +
                                  field("expr_unite", std::to_string(h.rate)) +
                                  field("spirit_id", std::to_string(s.handheldPets[h.pet].spiritId)) +
                                  field("name", quoted(s.handheldPets[h.pet].name), true));
  }
  if (cmd == "2") {
    std::string list = "   \"spirits\" : [\n";
    for (std::size_t i = 0; i < s.handheldPets.size(); ++i) {
      const HandheldPet& p = s.handheldPets[i];
      list += "      {\n         \"spirit_id\" : " + std::to_string(p.spiritId) +
              ",\n         \"max_base_hp\" : 0,\n         \"name\" : " + quoted(p.name) + "\n      }" +
              (i + 1 < s.handheldPets.size() ? ",\n" : "\n");
    }
    // Here the message is empty, and the list closes with a bracket and no comma because it is the
    // last field.
    return reply("", list + "   ]\n");
  }
  if (cmd == "8") {
    if (h.running) return reply("已经有宠物在挂机了");
    // With the three default pets, index "2" starts the third pet, while "3", "-1" or "1234"
    // answer 参数错误 and leave the state unchanged.
    if (!allDigits(index) || std::stoul(index) >= s.handheldPets.size()) return reply("参数错误");
    h.running = true;
    h.pet = std::stoul(index);
    return reply("开始挂机成功");
  }
  if (cmd == "9") {
    if (!h.running) return reply("当前没有宠物在挂机");
    h.running = false;
    return reply("停止挂机成功,经验已发送到邮箱");
  }
  if (cmd == "1") return reply(h.drawMessage);
  return reply("参数错误");
}

}  // namespace tradepages
}  // namespace jc::standin
