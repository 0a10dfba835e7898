// Writes the starting corpora of the fuzz targets from the stand-in's own frames, pages and
// pictures, so the corpora follow the stand-in instead of being binary files in the tree.
//   fuzz_seeds <out-dir> [question-bank-file]
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "battle/smart_levelling.h"
#include "core/codec.h"
#include "core/text.h"
#include "data/datablock.h"
#include "standin/pages.h"
#include "standin/pet_pages.h"
#include "standin/quiz.h"
#include "standin/replies.h"
#include "standin/standin.h"
#include "standin/trade_pages.h"

namespace {

namespace fs = std::filesystem;
using namespace jc::standin;

// The output root, set from the first argument before any seed is written; every corpus is a
// folder under it named after its fuzz target.
fs::path g_out;

// Writes one seed file as <out>/<target>/<name> in binary mode so no byte is translated, replacing
// any earlier file of that name; seed names within a target therefore have to be distinct.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// A leading choice byte (which may be zero) before the rest.
std::string after(char first, const std::string& rest) { return std::string(1, first) + rest; }

// Joins the decoded frames in order, giving the bytes a socket would deliver for a whole session.
std::string bytesOf(const std::vector<std::string>& hexFrames) {
  std::string out;
  for (const std::string& h : hexFrames) out += jc::hexToBytes(h);
  return out;
}

}  // namespace

// Exits with status 2 when no output folder is given; the question bank file is optional.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fuzz_seeds <out-dir> [question-bank-file]\n";
    return 2;
  }
  g_out = argv[1];
  // The same player as fuzz::kUin in program.h, whose hex form 00BC614E is the uin field the
  // packet file target checks.
  const std::uint32_t uin = 12345678;

  // The plain and lost scenarios are copies of the default, each changing a single field, so their
  // frames differ only in what that field affects.
  Scenario s;
  Scenario plain = s;
  plain.vip = false;
  Scenario lost = s;
  lost.outcome = BattleOutcome::Defeat;
  const std::string enterBody = "0200236CC00000000";
  // Each named hex frame is seeded below into three targets: the hex codec, the frame stream and
  // dispatch.
  const std::vector<std::pair<std::string, std::string>> frames{
      {"login", replies::login(s, uin, 79, 144)},
      {"login_plain", replies::login(plain, uin, 79, 144)},
      {"login_wrapped", replies::wrap(uin, replies::login(s, uin, 79, 144))},
      {"login_full", replies::loginRefusal(uin, Refusal::Full)},
      {"login_often", replies::loginRefusal(uin, Refusal::TooFrequent)},
      {"login_noserver", replies::loginRefusal(uin, Refusal::NoServer)},
      {"character", replies::character(s, uin)},
      {"online", replies::onlineTime(uin, 3725)},
      {"enter", replies::battleEnter(uin, enterBody)},
      {"start", replies::battleStart(uin)},
      {"turn", replies::battleTurn(uin, 1, "0101000001B7")},
      {"won", replies::battleResult(s, uin, false)},
      {"lost", replies::battleResult(lost, uin, false)},
      {"escaped", replies::battleResult(s, uin, true)},
      {"map", replies::mapChange(s, uin, 26, 144, false)},
      {"island", replies::mapChange(s, uin, 5000, 144, false)},
      {"map_refused", replies::mapChange(s, uin, 26, 144, true)},
      {"backpack", replies::backpack(s, uin)},
      {"storage", petpages::storagePage(s, uin)},
      {"storage_pet", petpages::storagePet(s, uin, "00010000000700000001")},
      {"skills", petpages::skillList(s, uin, "0000000701")},
  };
  // The quizzes and the scene list, each with its route switched on (island 0x02 with its
  // map, contest 0x01 and automatic 0x80, scene 0x04).
  const auto island = quiz::defaultIslandQuestions();
  const auto contest = quiz::defaultContestQuestions();
  // Each frame is paired with the first byte its dispatch seed starts with, as given in the
  // comment above.
  const std::vector<std::pair<std::string, std::pair<char, std::string>>> routed{
      {"island_signup", {'\x00', quiz::islandSignUpFrame(uin)}},
      {"island_question", {'\x12', quiz::islandQuestionFrame(uin, 1, island.at(0))}},
      {"island_unknown", {'\x12', quiz::islandQuestionFrame(uin, 20, {"霁川没有的题目", {"甲", "乙", "丙", "丁"}, 3})}},
      {"island_right", {'\x12', quiz::islandResultFrame(uin, 1, 2, true)}},
      {"island_wrong", {'\x12', quiz::islandResultFrame(uin, 20, 3, false)}},
      {"contest_announce", {'\x80', quiz::contestAnnounceFrame(uin)}},
      {"contest_join", {'\x01', quiz::contestJoinFrame(uin, 0x10, false)}},
      {"contest_question", {'\x01', quiz::contestQuestionFrame(uin, 0x11, contest.at(0), false)}},
      {"contest_auto", {'\x81', quiz::contestQuestionFrame(uin, 0x12, contest.at(0), true)}},
      {"contest_result", {'\x01', quiz::contestResultFrame(uin, 0x13, true)}},
      {"scene", {'\x04', petpages::sceneFrame(s, uin, 26)}},
  };
  // These names never match the ones made from the frames list, so no seed in the dispatch folder
  // is overwritten.
  for (const auto& [name, routedFrame] : routed)
    seed("dispatch", name, std::string(1, routedFrame.first) + '\x7F' + jc::hexToBytes(routedFrame.second));

  // Gives a storage page with 110 pets, long enough to be seeded into both dispatch and the pets
  // target.
  Scenario many = s;
  many.storage = petpages::storedPets(110);
  const std::string longStorage = petpages::storagePage(many, uin);

  // Collects the hex frames in list order for the whole-session seeds built after the loop.
  std::vector<std::string> all;
  for (const auto& [name, hex] : frames) {
    all.push_back(hex);
    // Hex text as the table sees it, and bytes as the socket gives them in one read.
    seed("hex_codec", name, std::string("\x10\x0A", 2) + hex);
    // The same frame goes in as bytes here, and under a _hex name as text further on, so both
    // forms sit side by side in dispatch.
    seed("frame_stream", name, std::string("\x00\x40", 2) + jc::hexToBytes(hex));
    seed("dispatch", name + "_hex", std::string("\x40\x00", 2) + hex);
    seed("dispatch", name, std::string("\x18\x7F", 2) + jc::hexToBytes(hex));
  }
  // A whole session arriving merged, split and byte by byte, with each window shown.
  const std::string session = bytesOf(all);
  // The split seed has four leading bytes instead of two, so the stream target reads a different
  // choice for each part.
  seed("frame_stream", "session_merged", std::string("\x00\x3F", 2) + session);
  seed("frame_stream", "session_split", std::string("\x02\x06\x1F\x3F", 4) + session);
  seed("dispatch", "session_merged", std::string("\x18\x7F", 2) + session);
  seed("dispatch", "session_bytes", std::string("\x18\x00", 2) + session);
  seed("dispatch", "session_autoheal", std::string("\x20\x7F", 2) + session);
  seed("dispatch", "storage_long", std::string("\x08\x7F", 2) + jc::hexToBytes(longStorage));
  seed("dispatch", "storage_long_hex", std::string("\x48", 1) + longStorage);

  // The leading byte matches the pets target's selector taken mod 4: 0 for the backpack, 1 for
  // storage, 2 for a stored pet and 3 for the skill list.
  seed("pets", "backpack", after(0, replies::backpack(s, uin)));
  seed("pets", "storage", "\x01" + petpages::storagePage(s, uin));
  seed("pets", "storage_long", "\x01" + longStorage);
  seed("pets", "storage_pet", "\x02" + petpages::storagePet(s, uin, "00010000000700000001"));
  seed("pets", "skills", "\x03" + petpages::skillList(s, uin, "0000000701"));

  // The script's index becomes its leading byte, so script0 starts with a zero byte and script5
  // with 5.
  const std::vector<std::string> scripts{
      jc::kSmartScript, jc::kSmartProxyScript, "R·300",
      "E(02,0001ACE8)/ S/ W1>2/ C/ [C/ K2:01B7/]≤8*",
      "E(02,{id})/ K1:{skill}/ [C/]×{n} [R·100]? \"回血中\"",
      "F(95270000000B0003,000000000000000601010000{skill})·{ms} [[C·1]×2 K3:0042]×3"};
  for (std::size_t i = 0; i < scripts.size(); ++i)
    seed("battle_script", "script" + std::to_string(i), std::string(1, char(i)) + scripts[i]);

  // One line for each driver command, with a comment line and quoted arguments to exercise the
  // script reader.
  seed("driver_script", "basic",
       "# a comment\nform main\nclick 开始刷级\nwaitstatus 1 \"登录成功\" 5000\n"
       "set 单个技能 \"5\"\nassert text 人物名称 \"霁川测试\"\nwait 30000\n");

  // This reply is reused as the body of the CGI web seed below.
  const std::string cdata = pages::cgiReply("领取成功：岚朵币×100", "<balance>520</balance>", 0, false);
  // The length is given because the literal begins with a zero byte, which would end the string if
  // it were read as plain C text; the 15 bytes run to the final \x01.
  seed("text", "cdata", std::string("\x00<![CDATA[\x01]]>\x01", 15) + cdata);
  // The 17 counts the two Chinese characters at three UTF-8 bytes each, twice, plus the five
  // single bytes.
  seed("text", "gbk_names", std::string("\x31#引号\x01#引号\x01", 17) +
                                jc::utf8ToGbkBytes("\"霁川测试\" 岚朵王国 登录成功-VIP用户"));
  seed("text", "refusal", "\x22\x01\x01" + jc::hexToBytes(replies::loginRefusal(uin, Refusal::Full)));

  // Uses the same skey as the inspector's key line further down, so both targets see one session's
  // credentials.
  const std::string login2 = "ret=0&angel_uin=12345678&angel_key=" + s.effectiveAngelKey() +
                             "&skey=@StdIn001&platform=2&expire=7200";
  seed("web_replies", "login2", after(0, "http://127.0.0.1:8080/fcgi-bin/login2?platfrom_src=2\n" + login2));
  seed("web_replies", "cgi", "\x01/cgi-bin/get_gift?cmd=1&uin=1\n" + cdata);
  // An upper-case scheme, a port above 65535 and a space in the path push the address parser off
  // its usual path.
  seed("web_replies", "cgi_malformed", "\x01HTTP://Host.Example:99999/x y\n" +
                                           pages::cgiReply("失败", "", -1, true));
  seed("web_replies", "announcement", "\x02\n" + pages::announcement(s, false));
  seed("web_replies", "notes", "\x02http://127.0.0.1\n" + pages::updateNotes(false, false));

  // Mode byte 0 keeps the question bank target on its built-in key, and that target also deciphers
  // the same bytes as a data block.
  seed("question_bank", "datablock", after(0, std::string(jc::data::dataBlock())));
  // The bank is read only when a path is given; if the file cannot be opened the stream yields
  // nothing, and an empty bank seed is written.
  if (argc > 2) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bank{std::istreambuf_iterator<char>(in), {}};
    seed("question_bank", "bank", after(0, bank));
  }

  // Packet files as the workbench saves them (GBK), with a row of each kind.
  const std::string packetFile = jc::utf8ToGbkBytes(
      "[霁川WPE封包]=9\r\n95270000000B0001012D687F0000000000000009010000025ABC00000000,600\r\n"
      "95270000000B0003012D687F000000000000000601010000017B,\r\n网页代码zc_web?cmd=1&unkown=1,50\r\n"
      "开始循环5,\r\n95270000000300040000000000000000,1200\r\n结束循环,\r\n"
      "等待回复 95270000000B0069 3000,\r\n,1200\r\n952700000003008D012D687F00000000000000020801");
  // Mode 3 logs in, loads the file and then saves it again; mode 0 leaves the session empty, so
  // the load is refused.
  seed("packet_file", "saved", "\x03" + packetFile);
  seed("packet_file", "logged_out", "\x00" + packetFile);

  // The share index as the maker's site serves it, each row picked, with a file to load.
  for (const bool malformed : {false, true})
    for (char row : {'\x00', '\x01', '\x02', '\x03'})
      seed("sharing", std::string(malformed ? "malformed_" : "index_") + char('0' + row),
           std::string(1, row) + pages::shareIndex("http://127.0.0.1", malformed) + '\0' + pages::packetFile(1, false));

  // Quest files with fitting and broken sections: catalogue, entry + 1, then the file (GBK).
  const std::string questFile = jc::utf8ToGbkBytes(
      "[支线列表:1]\r\n[霁川WPE封包]=2\r\n"
      "95270000000E000200ABCDEF00000011000000025DC1,500\r\n95270000000E000300ABCDEF00000022000000025DC1,500\r\n"
      "[支线列表:2]\r\n[霁川WPE封包]=4\r\n"
      "95270000000E000200ABCDEF0000001100000002526D,500\r\n95270000000C000200ABCDEF000000000000000400000001,500\r\n"
      "95270000000C000200ABCDEF000000000000000400000002,500\r\n95270000000E000300ABCDEF0000002200000002526D,500\r\n"
      "[每周任务列表:3]\r\n95270000000E000200ABCDEF000000110000000021022,200\r\n"
      "95270000000C000200ABCDEF00000000000000040005E4FC,200\r\n95270000000E000300ABCDEF000000220000000021022,200\r\n"
      "[日志列表:1]\r\n95270000000E000200ABCDEF0000001100000002:4E2A,500\r\n");
  // The first byte picks the catalogue (mod 3) and the second is the entry plus one, so 0x02
  // chooses entry 1 wherever the catalogue has at least two entries.
  seed("quest_file", "side_fits", std::string("\x01\x02", 2) + questFile);
  seed("quest_file", "side_broken", std::string("\x01\x03", 2) + questFile);
  seed("quest_file", "weekly", std::string("\x00\x04", 2) + questFile);
  seed("quest_file", "weekly_builtin", std::string("\x00\x01", 2) + questFile);
  seed("quest_file", "log", std::string("\x02\x02", 2) + questFile);

  // Wrong-question files as the quiz appends them (GBK), and one with a stray quote.
  const std::string wrong = jc::utf8ToGbkBytes(
      "\"霁川小镇的钟楼有几层\"→\"五层\"\r\n\"霁川湖里住着哪种鱼\"→\"鲸鱼\"\r\n\"旧题\"→\"旧答案\"\r\n");
  // Each pick byte is written twice, once after each of two different leading bytes, so every pick
  // is tried both ways.
  for (char pick : {'\x00', '\x02', '\x04'}) {
    seed("wrong_questions", std::string("file_") + char('0' + pick), std::string(1, '\x07') + pick + wrong);
    seed("wrong_questions", std::string("bank_") + char('0' + pick), std::string(1, '\x04') + pick + wrong);
  }
  seed("wrong_questions", "stray_quote", std::string("\x05\x01", 2) + jc::utf8ToGbkBytes("\"半行\r\n\"题\"→\"答\"\r\n"));

  // Activity replies as the stand-in's CGI gives them: selector, two settings, then the
  // replies in the order the feature asks (fresh keys and pictures are answered apart).
  auto cgi = [](std::string_view message, std::string_view extra) { return pages::cgiReply(message, extra, 0, false); };
  // These three replies are shared by several activities below.
  const std::string dig = cgi("", "<angel><![CDATA[今日可挖]]><gamestr>11111111,22222222,33333333,44444444</gamestr></angel>");
  const std::string task = cgi("", "<task id=\"9\" double=\"1\"/>");
  const std::string stock = cgi("查询成功", "<goods><item id=\"16842756\" num=\"30\" preprice=\"2\"/></goods>");
  Scenario hand = s;
  // Each entry is the three-byte header described above, followed by the replies in the order the
  // feature asks for them.
  const std::vector<std::pair<std::string, std::vector<std::string>>> activities{
      {std::string("\x00\x01\x00", 3), {dig, dig, cgi("挖到了宝贝", "")}},
      {std::string("\x01\x00\x00", 3), {task}},
      {std::string("\x02\x00\x00", 3), {cgi("岚朵币不足", ""), task}},
      {std::string("\x03\x01\x02", 3), {task, cgi("", "<task id=\"9\" double=\"3\"/>"), cgi("接受成功", ""), cgi("开始", ""),
                                        cgi("完成", ""), task}},
      {std::string("\x04\x00\x00", 3), {cgi("", "<xml><money>5</money><exp>2</exp></xml>"),
                                        cgi("", "<xml><power>1</power><charm>3</charm><intellect>4</intellect></xml>")}},
      {std::string("\x05\x00\x00", 3), {cgi("矿洞", ""), cgi("", "<item id=\"67239981\"/>"), cgi("矿洞", ""),
                                        cgi("", "<item id=\"67239982\"/>"), cgi("矿洞", ""), cgi("", "")}},
      {std::string("\x06\x02\x01", 3), {cgi("恭喜获得物品", "<item id=\"16842756\"/>"), cgi("", "<pet>123</pet>"),
                                        cgi("恭喜获得物品", "id=\"17039364\"")}},
      {std::string("\x07\x09\x41", 3), {cgi("领取成功", ""), cgi("打工成功", "")}},
      {std::string("\x08\x0A\x01", 3), {stock, cgi("出售成功,你获得了60岚朵贝", ""),
                                        cgi("查询成功", "<goods><item id=\"16842756\" num=\"0\" preprice=\"2\"/></goods>")}},
      {std::string("\x08\x0A\x3B", 3), {cgi("出售成功,你获得了52岚朵贝", ""), stock, cgi("出售失败,物品数量不足", ""), stock}},
      {std::string("\x09\x02\x05", 3), {cgi("查询成功", tradepages::goodsListing({{"67239980", 5, 3, "铁矿石"},
                                                                                  {"67239981", 9, 1, "金矿石"},
                                                                                  {"67239982", 12, 2, "水晶矿石"}})),
                                        cgi("出售成功,你获得了15岚朵贝", ""), cgi("出售成功,你获得了24岚朵贝", "")}},
      {std::string("\x0A\x02\x05", 3), {cgi("购买成功,你获得了1个物品17039363", ""), cgi("出售成功,你获得了3岚朵贝", "")}},
      {std::string("\x0B\x00\x00", 3), {tradepages::handheldReply(hand, "7", ""), tradepages::handheldReply(hand, "2", "")}},
      {std::string("\x0B\x01\x00", 3), {tradepages::handheldReply(hand, "8", "0"), tradepages::handheldReply(hand, "7", ""),
                                        tradepages::handheldReply(hand, "2", "")}},
      {std::string("\x0B\x03\x00", 3), {tradepages::handheldReply(hand, "1", "")}},
  };
  // Replies are joined by a zero byte with none before the first, so {dig, dig, x} becomes header
  // + dig + \0 + dig + \0 + x.
  for (std::size_t i = 0; i < activities.size(); ++i) {
    std::string bytes = activities[i].first;
    for (std::size_t k = 0; k < activities[i].second.size(); ++k) bytes += (k ? std::string(1, '\0') : std::string()) + activities[i].second[k];
    seed("activity_replies", "activity" + std::to_string(i), bytes);
  }

  // Traffic as the record holds it: directions two bits an entry (sent, received, web,
  // note), the window's filter, ticks, the session's skey and angel key, then one entry a line.
  const std::string keys = "@StdIn001\n" + s.effectiveAngelKey() + "\n";
  // After the two key lines there are eight entry lines, the most the inspector target reads; it
  // cuts each line to 1300 bytes.
  const std::string traffic =
      keys + replies::login(s, uin, 79, 144) + "\n" + jc::hexToBytes(replies::character(s, uin)) +
      "\n/cgi-bin/get_gift?cmd=1&skey=@StdIn001&angel_key=" + s.effectiveAngelKey() + "&p_skey=x\n" +
      "长度字段与数据不符: 95270000000B0069 长度20 实际10\n" + "95270000000300150BC614E000000000000000400BC614E\n" +
      jc::hexToBytes(replies::backpack(s, uin)) + "\n网页代码zc_web?cmd=1\n" + jc::hexToBytes(petpages::storagePage(s, uin));
  // The inspector target reads two direction bits per entry, so 0x24 gives sent, received, web,
  // sent, repeating; 0x00 lists every row, and 0xFF ticks every row.
  seed("inspector", "all", std::string("\x24\x00\xFF", 3) + traffic);
  // 0x55 makes every entry received, and 0x0F ticks only the first four of every eight rows.
  seed("inspector", "received", std::string("\x55\x02\x0F", 3) + traffic);
  // Filter 0x80 switches on the command filter, taken from the rest of the input, and 0x80 mod 5
  // is 3, which also sets the direction choice.
  seed("inspector", "command", std::string("\x24\x80\xFF", 3) + traffic);

  // Avatar layers: mode (1: through the loader, higher bits ids that are no number), the cut,
  // the quality, then each layer as a two-byte length and its PNG.
  auto layered = [](std::string head, const std::vector<std::string>& pngs) {
    // Each layer is prefixed with its length as two bytes, high byte first, so a 300-byte PNG gets
    // 0x01 0x2C.
    for (const std::string& png : pngs) head += std::string{char(png.size() >> 8), char(png.size() & 0xFF)} + png;
    return head;
  };
  std::vector<std::string> avatar;
  // One PNG for each of the nine layers, in layer order.
  for (int layer = 1; layer <= 9; ++layer) avatar.push_back(avatarLayerPng(layer));
  seed("avatar", "layers", layered(std::string("\x00\x1E\x4B", 3), avatar));
  seed("avatar", "loader", layered(std::string("\x01\x1E\x4B", 3), avatar));
  // Bit 0 sends the layers through the loader, and the higher bits ask for ids that are not
  // numbers.
  seed("avatar", "loader_odd_ids", layered(std::string("\x0B\x00\x4B", 3), avatar));
  // Three layers of different pixel sizes, given out of order.
  seed("avatar", "sizes", layered(std::string("\x00\x05\x64", 3), {makePng("a", 1), makePng("b", 32), makePng("c", 8)}));

  // Lines of the login window's pipe, as either side writes them.
  seed("login_pipe", "both_sides",
       "form\t岚朵王国霁川挂机助手\t446\t217\t1\t1\t0\n"
       "control\t服务器编号\t79\t1\t1\t0\t-1\n"
       "control\t标签2\t最新版本\\t1.0.4.0\t1\t1\t0\t-1\tA\tB\n"
       "event\t服务器编号\t1\t-1\t80\n"
       "event\t超文本浏览框1\t9\t-1\thttp://127.0.0.1/iframe.html\n"
       "event\t\t10\t-1\t\n"
       "cookie\t.qq.com\tskey\t@StdIn001\t/\t0\t1\t0\n"
       "cookie\tqq.com\tuin\to0012345678\t/cgi-bin\t1\t0\t1999999999\n"
       "shot\t/tmp/login.png\nshot\t1\nquit\n");

  // PNGs of 1, 8 and 32 pixels, which the picture target turns into JPEGs of the same size.
  for (int size : {1, 8, 32})
    seed("picture", "icon" + std::to_string(size), makePng("seed" + std::to_string(size), size));
  return 0;
}
