#include "standin/quiz.h"

#include "core/codec.h"
#include "core/text.h"
#include "standin/replies.h"

namespace jc::standin::quiz {

namespace {

std::string gbkHexOf(const std::string& utf8) { return jc::bytesToHex(jc::utf8ToGbkBytes(utf8)); }

std::string lengthAndText(const std::string& utf8) {
  const std::string hex = gbkHexOf(utf8);
  // The length is the GBK byte count in four hex digits. For example, "长江" is four GBK bytes, so
  // it becomes "0004" followed by eight hex digits.
  return replies::hexNumber(hex.size() / 2, 4) + hex;
}

// Gives the UTF-8 sequence length from its lead byte: 0x41 gives 1, 0xC3 gives 2, 0xE8 gives 3 and
// 0xF0 gives 4.
std::size_t utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

}  // namespace

std::vector<IslandQuestion> defaultIslandQuestions() {
  // The built-in bank knows all but questions 3, 9 and 16; question 5 is written with the
  // punctuation the client cleans away.
  return {
      {"世界上最大的岛属于哪个国", {"美国", "丹麦", "加拿大", "英国"}, 2},
      {"中国最长的河流是", {"黄河", "珠江", "长江", "淮河"}, 3},
      {"霁川小镇的钟楼有几层", {"三层", "五层", "七层", "九层"}, 2},
      {"熊猫最喜欢吃什么", {"竹子", "苹果", "鱼", "肉"}, 1},
      {"《西游记》的作者是谁?", {"施耐庵", "罗贯中", "曹雪芹", "吴承恩"}, 4},
      {"一个星期有几天", {"五天", "六天", "七天", "八天"}, 3},
      {"中秋节人们通常吃什么", {"粽子", "月饼", "汤圆", "饺子"}, 2},
      {"水的化学式是", {"CO2", "O2", "H2O", "NaCl"}, 3},
      {"岚朵王国最早的一只宠物叫什么", {"小火苗", "小叶子", "雷霆豹", "黄灵"}, 1},
      {"人体最大的器官是", {"心脏", "肝脏", "皮肤", "大脑"}, 3},
      {"李白是哪个朝代的诗人", {"宋朝", "唐朝", "明朝", "清朝"}, 2},
      {"一年有几个季节", {"两个", "三个", "四个", "五个"}, 3},
      {"太阳从哪个方向升起", {"东方", "西方", "南方", "北方"}, 1},
      {"光年是什么单位", {"时间单位", "长度单位", "速度单位", "质量单位"}, 2},
      {"彩虹一般有几种颜色", {"五种", "六种", "七种", "八种"}, 3},
      {"霁川湖里住着哪种鱼", {"金鱼", "鲤鱼", "鲨鱼", "鲸鱼"}, 4},
      {"企鹅主要生活在哪个大洲", {"亚洲", "非洲", "南极洲", "欧洲"}, 3},
      {"一斤等于多少克", {"100克", "250克", "500克", "1000克"}, 3},
      {"红楼梦的作者是谁", {"曹雪芹", "吴承恩", "罗贯中", "施耐庵"}, 1},
      {"迷之岛答题每次共有多少道题", {"10道", "15道", "20道", "25道"}, 3},
  };
}

// Each candidates string starts with its answer word, followed by the other characters on offer.
std::vector<ContestQuestion> defaultContestQuestions() {
  return {
      {"苹果", "苹果香蕉西瓜桃"},
      {"长颈鹿", "长颈鹿城江马牛"},
      {"火锅", "火锅箭山车羊"},
      {"汉堡包", "汉堡包字牛猪"},
      {"霓虹", "霓虹灯光影"},
  };
}

std::string islandSignUpFrame(std::uint32_t uin) {
  const std::string text = gbkHexOf("今晚19:00进行的谜之岛游戏开始报名，请大家前往魔法学院迪兰处报名！");
  // The body is two zero bytes, then the text's byte length and the GBK text.
  return replies::frame("9527000000030024", uin, "0000" + replies::hexNumber(text.size() / 2, 4) + text);
}

std::string islandQuestionFrame(std::uint32_t uin, int number, const IslandQuestion& q) {
  // The question number takes four bytes, and two zero bytes separate the question from its four
  // options.
  std::string body = replies::hexNumber(std::uint64_t(number), 8) + lengthAndText(q.question) + "0000";
  for (const std::string& option : q.options) body += lengthAndText(option);
  return replies::frame("9527000000030041", uin, body);
}

std::string islandResultFrame(std::uint32_t uin, int number, int rightOption, bool answeredRight) {
  // With rightOption 2, uin 0x12345, a right answer and number 3, the body is "00000002"
  // "00012345" "01" "0003".
  const std::string body = replies::hexNumber(std::uint64_t(rightOption), 8) + replies::hexNumber(uin, 8) +
                           (answeredRight ? "01" : "00") + replies::hexNumber(std::uint64_t(number), 4);
  return replies::frame("9527000000030043", uin, body);
}

int islandAnswerOf(const std::string& bodyHex) {
  // Only 16 digits whose first 15 are zeros count. For example, "0000000000000003" gives 3; any
  // other shape, or a last digit outside 1-4, gives 0.
  if (bodyHex.size() != 16 || bodyHex.compare(0, 15, std::string(15, '0')) != 0) return 0;
  const char d = bodyHex[15];
  return d >= '1' && d <= '4' ? d - '0' : 0;
}

std::string contestAnnounceFrame(std::uint32_t uin) { return replies::frame("95270000000320E9", uin, "0801"); }

std::string contestJoinFrame(std::uint32_t uin, std::uint8_t serial, bool refused) {
  return replies::frame("95270000000320EA", uin, refused ? "08FFFFFFFFFFFFFFFF01" : "0800", serial);
}

std::string contestQuestionFrame(std::uint32_t uin, std::uint8_t serial, const ContestQuestion& q,
                                 bool afterSkip) {
  std::string body = "0801";
  const std::string utf8 = q.candidates;
  // Each UTF-8 character of the candidates is written as "2203" followed by its raw bytes in hex.
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = utf8Length(static_cast<unsigned char>(utf8[i]));
    body += "2203" + jc::bytesToHex(utf8.substr(i, n));
    i += n;
  }
  std::size_t chars = 0;
  // Counts characters by skipping continuation bytes (10xxxxxx), so "长颈鹿" counts 3 and the length
  // field becomes "1803".
  for (unsigned char c : q.answer) chars += (c & 0xC0) != 0x80;
  // Only one decimal digit is sent, so a ten-character answer would give "0".
  const std::string n = std::to_string(chars % 10);
  body += afterSkip ? "2000180" + n : "180" + n + "2000";
  return replies::frame(afterSkip ? "95270000000320EC" : "95270000000320EB", uin, body, serial);
}

std::string contestResultFrame(std::uint32_t uin, std::uint8_t serial, bool right) {
  // The last digit is 0 for a right answer and 1 for a wrong one.
  return replies::frame("95270000000320ED", uin, std::string("08000000000") + (right ? "0" : "1"), serial);
}

std::string contestAnswerOf(const std::string& bodyHex) {
  const std::string bytes = jc::hexToBytes(bodyHex);
  std::string word;
  // Reads records of a 0A tag, a length byte and that many bytes, joining their payloads. For
  // example, "0A02xxyy0A01zz" gives xx yy zz. It stops at the first other tag or at a record that
  // runs past the end.
  for (std::size_t i = 0; i + 2 <= bytes.size();) {
    const std::size_t n = static_cast<unsigned char>(bytes[i + 1]);
    if (bytes[i] != '\x0A' || i + 2 + n > bytes.size()) break;
    word += bytes.substr(i + 2, n);
    i += 2 + n;
  }
  return word;
}

}  // namespace jc::standin::quiz
