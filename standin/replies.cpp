#include "standin/replies.h"

#include <algorithm>
#include <cstdio>

#include "core/codec.h"
#include "core/text.h"

namespace jc::standin::replies {

namespace {

std::string zeros(std::size_t digits) { return std::string(digits, '0'); }

// Pads a body with zeros to a fixed number of bytes.
std::string fill(std::string body, std::size_t bytes) {
  if (body.size() < bytes * 2) body += zeros(bytes * 2 - body.size());
  return body;
}

}  // namespace

std::string hexNumber(std::uint64_t value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
  std::string s = buf;
  return s.size() > static_cast<std::size_t>(digits) ? s.substr(s.size() - digits) : s;
}

std::string gbkField(std::string_view utf8, std::size_t bytes) {
  std::string gbk = jc::utf8ToGbkBytes(utf8);
  std::size_t cut = 0;
  while (cut < gbk.size()) {
    std::size_t step = static_cast<unsigned char>(gbk[cut]) >= 0x81 ? 2 : 1;
    if (cut + step > bytes) break;
    cut += step;
  }
  gbk.resize(cut);
  gbk.append(bytes - cut, '\0');
  return jc::bytesToHex(gbk);
}

std::string frame(std::string_view head, std::uint32_t uin, std::string_view bodyHex,
                  std::uint32_t serial) {
  std::string out(head);
  out += hexNumber(uin, 8);
  out += hexNumber(serial, 8);
  out += hexNumber(bodyHex.size() / 2, 8);
  out += bodyHex;
  return out;
}

// Log-in reply body, 120 bytes (digits counted from the frame start):
//   41 uin(8) 49 result(4) 53 server(4) 57 map(4) 61 x(4) 65 y(4) 69 dir(4)
//   73 name GBK(28) 101 coins(8) 109 bei(8) ... 243 VIP byte(2)
std::string login(const Scenario& s, std::uint32_t uin, std::uint16_t server, std::uint16_t map) {
  std::string body = hexNumber(uin, 8) + "0000" + hexNumber(server, 4) + hexNumber(map, 4) +
                     hexNumber(0x0140, 4) + hexNumber(0x00C8, 4) + "0001" +
                     gbkField(s.name, 14) + hexNumber(s.coins, 8) + hexNumber(s.bei, 8);
  body = fill(body, 101);
  body += s.vip ? "01" : "00";
  return frame(kLogin, uin, fill(body, 120));
}

// 0x00010002 carries 8 bytes (the inner command, 0) and then the whole inner frame.
std::string wrap(std::uint32_t uin, const std::string& innerHex) {
  return frame(kWrapper, uin, "00030001" + zeros(8) + innerHex);
}

std::string refusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::Full: return "该服务器人数已满，请选择其他服务器";
    case Refusal::TooFrequent: return "你的登录次数太过频繁，请稍后再试";
    case Refusal::NoServer: return "服务器不存在";
    case Refusal::None: break;
  }
  return {};
}

// uin(8) result(4) text length(2) GBK text, zero-padded to 64 bytes.
std::string loginRefusal(std::uint32_t uin, Refusal refusal) {
  std::string gbk = jc::utf8ToGbkBytes(refusalText(refusal));
  std::string body = hexNumber(uin, 8) + hexNumber(static_cast<int>(refusal), 4) +
                     hexNumber(gbk.size(), 2) + jc::bytesToHex(gbk);
  return frame(kLogin, uin, fill(body, 64));
}

// Character information body, 112 bytes (digits counted from the frame start):
//   41 uin(8) 49 level(2) sex(2) zeros 61 name GBK(28) 89 coins(8) ... 153 bei(8)
//   161 zeros(4) 165 nine avatar ids of 8 digits each (the client reads the last 7) ...
std::string character(const Scenario& s, std::uint32_t uin) {
  std::string body = hexNumber(uin, 8) + hexNumber(s.level, 2) + "01";
  body = fill(body, 10) + gbkField(s.name, 14) + hexNumber(s.coins, 8);
  body = fill(body, 56) + hexNumber(s.bei, 8) + "0000";
  for (std::uint32_t id : s.avatarIds) body += hexNumber(id, 8);
  return frame(kCharacter, uin, fill(body, 112));
}

// Serial 0, body length 10: eight zero bytes and the seconds online.
std::string onlineTime(std::uint32_t uin, std::uint16_t seconds) {
  return frame(kOnlineTime, uin, zeros(16) + hexNumber(seconds, 4));
}

// Echoes the enter request's kind and id.
std::string battleEnter(std::uint32_t uin, std::string_view enterBodyHex) {
  return frame(kBattleEnter, uin, fill(std::string(enterBodyHex.substr(0, 10)) + "01", 16));
}

std::string battleStart(std::uint32_t uin) {
  return frame(kBattleStart, uin, fill("0000000101", 16));
}

// turn(8) action as sent(12) damage(8)
std::string battleTurn(std::uint32_t uin, int turn, std::string_view actionHex) {
  std::string action = fill(std::string(actionHex.substr(0, 12)), 6);
  return frame(kBattleTurn, uin, hexNumber(turn, 8) + action + "00000064");
}

// Battle result body, 40 bytes (digits counted from the body start; +40 from the frame start):
//   1 battle id(8) 9 zeros(16) 25 outcome word(8) 33 escape word(8) 41 zeros(4)
//   45 experience gained(8) 53 zeros(2) 55 level(2) 57 experience still needed(8) 65 zeros
std::string battleResult(const Scenario& s, std::uint32_t uin, bool escaped) {
  std::string body = "00000001" + zeros(16);
  if (escaped) {
    body += zeros(8) + kEscapeWord + zeros(4) + zeros(8) + "00" + hexNumber(s.level, 2) +
            zeros(8);
  } else {
    body += s.outcome == BattleOutcome::Victory ? kVictoryWord : kDefeatWord;
    bool won = s.outcome == BattleOutcome::Victory;
    if (won && s.shortVictory) return frame(kBattleResult, uin, body);
    body += zeros(8) + zeros(4) + hexNumber(won ? s.expGained : 0, 8) + "00" +
            hexNumber(s.level, 2) + hexNumber(s.expNeeded, 8);
  }
  return frame(kBattleResult, uin, fill(body, 40));
}

// Map change body, 48 bytes: 41 uin(8) 49 result(4) 53 map or FFFF(4) 57 previous map(4)
// 61 x(4) 65 y(4) 69 name GBK(28) zeros.
std::string mapChange(const Scenario& s, std::uint32_t uin, std::uint16_t target,
                      std::uint16_t previous, bool refused) {
  std::string body = hexNumber(uin, 8) + (refused ? "0001" : "0000") +
                     (refused ? std::string("FFFF") : hexNumber(target, 4)) +
                     hexNumber(previous, 4) + hexNumber(0x0140, 4) + hexNumber(0x00C8, 4) +
                     gbkField(s.name, 14);
  return frame(kMapChange, uin, fill(body, 48));
}

// Backpack page: uin(8) page(8) count byte, then per pet a record (offsets in digits from
// the record start): 0 key(8) 46 number(4) 50 level(2) 52 exp(8) 62 sex byte(2) 88 second
// HP(4) 112 first HP(4) 142 skill count byte(2) 144 skills of id(4) PP(2) max PP(2), at
// least one slot, then 16 zero digits. A record is 168 digits with 0 or 1 skill, +8 per
// further skill.
std::string backpack(const Scenario& s, std::uint32_t uin) {
  if (s.bagFailure) {
    return frame(kBackpack, uin,
                 hexNumber(uin, 8) + "0001" + "1C" + jc::bytesToHex(jc::utf8ToGbkBytes("请求失败！")));
  }
  std::size_t count = std::min<std::size_t>(s.bag.size(), 6);
  std::string body = hexNumber(uin, 8) + zeros(8) + hexNumber(count, 2);
  for (std::size_t i = 0; i < count; ++i) {
    const Pet& p = s.bag[i];
    std::string r = hexNumber(p.key, 8) + zeros(38) + hexNumber(p.number, 4) +
                    hexNumber(p.level, 2) + hexNumber(p.exp, 8) + "00" + (p.male ? "01" : "02") +
                    zeros(24) + hexNumber(p.hpMax, 4) + zeros(20) + hexNumber(p.hp, 4) + zeros(26);
    std::size_t n = std::min<std::size_t>(p.skills.size(), 4);
    r += hexNumber(n, 2);
    for (std::size_t k = 0; k < n; ++k)
      r += hexNumber(p.skills[k].id, 4) + hexNumber(p.skills[k].pp, 2) + hexNumber(p.skills[k].pp, 2);
    if (n == 0) r += zeros(8);
    r += zeros(16);
    body += r;
  }
  return frame(kBackpack, uin, body);
}

}  // namespace jc::standin::replies
