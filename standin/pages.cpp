#include "standin/pages.h"

#include <cctype>
#include <iterator>

#include "core/text.h"

namespace jc::standin::pages {

std::string announcement(const Scenario& s, bool malformed) {
  std::string page =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
      "<title>霁川挂机助手公告</title></head><body>\r\n";
  // The malformed form swaps the 【】 brackets for colons, so the same version and announcement
  // appear without their usual markers.
  if (malformed) {
    page += "最新版本：" + s.newestVersion + "<br>\r\n公告：" + s.announcement + "\r\n";
  } else {
    page += "最新版本【" + s.newestVersion + "】<br>\r\n公告【" + s.announcement + "】\r\n";
  }
  page += "</body></html>\r\n";
  return jc::utf8ToGbkBytes(page);
}

std::string updateNotes(bool second, bool malformed) {
  // The malformed notes are a short not-found page instead of the notes.
  if (malformed) return jc::utf8ToGbkBytes("<html>404 页面暂时无法访问</html>");
  std::string text = second ? "霁川挂机助手(推荐版)\r\n" : "";
  text +=
      "V1.0.4.0更新\r\n1.同步最新游戏数据[与辅助一致]\r\n2.同步最新游戏活动[与辅助一致]\r\n"
      "3.修复部分错误\r\n";
  return jc::utf8ToGbkBytes(text);
}

namespace {
const char* const kSeparator = "-----------------------";  // 23 hyphens

struct Shared {
  const char* title;
  const char* author;  // nullptr: the record has no author field
  const char* time;
  const char* description;
  const char* path;    // nullptr: the record has no address field
};
// One record per case the sharing window meets: a good list, a file that is gone, a record
// that was never given an address.
const Shared kShared[] = {
    {"大剧院刷级", "霁川", "2024-05-01", "瞬移到大剧院，进入战斗并使用一号技能。", "/fb/1.ini"},
    {"每日签到合集", "小岚", "2024-05-02", "", kLostPacketFile},
    {"迷雾之森瞬移", nullptr, "2024-05-03", "地址还没有填写。", nullptr},
};
}  // namespace

// Records are separated by the hyphen line only between records, so there is none before the first
// or after the last. A field whose pointer is null is left out entirely. The address is siteBase
// joined with the path.
std::string shareIndex(const std::string& siteBase, bool malformed) {
  std::string text;
  for (std::size_t i = 0; i < std::size(kShared); ++i) {
    const Shared& r = kShared[i];
    if (i > 0) text += std::string(kSeparator) + "\r\n";
    text += "标题【" + std::string(r.title) + "】\r\n";
    if (r.author) text += "作者【" + std::string(r.author) + "】\r\n";
    text += "时间【" + std::string(r.time) + "】\r\n";
    text += "说明【" + std::string(r.description) + "】\r\n";
    if (r.path) text += "地址【" + siteBase + r.path + "】\r\n";
  }
  std::string gbk = jc::utf8ToGbkBytes(text);
  // Cut on GBK bytes, which can split a two-byte character. For example, 300 bytes become 100.
  if (malformed) gbk.resize(gbk.size() / 3);
  return gbk;
}

// Packet files as the workbench saves them: a header line, then "packet,interval" lines,
// CR LF between lines and none after the last. Their frames carry another player's uin.
std::string packetFile(int number, bool malformed) {
  static const char* const kFiles[kPacketFiles] = {
      "[霁川WPE封包]=6\r\n"
      "952700000003000400003039000000000000000A00010090000000000001,1500\r\n"
      "95270000000B000100003039000000000000000901000000E100000000,1400\r\n"
      "95270000000B000200003039000000000000000400000000,1400\r\n"
      "95270000000B00030000303900000000000000060101000001B7,700\r\n"
      "95270000000B000600003039000000000000000400000000,600\r\n"
      ",1200",
      "[霁川WPE封包]=3\r\n"
      "网页代码daily_sign?cmd=1,500\r\n"
      "开始循环2,\r\n"
      "结束循环,",
      "[霁川WPE封包]=1\r\n"
      "952700000003000400003039000000000000000A00900058000000000001,1000",
  };
  // Numbers are 1-based. 0 or anything above kPacketFiles gives an empty body, which the header
  // names as "no such file".
  if (number < 1 || number > kPacketFiles) return {};
  std::string gbk = jc::utf8ToGbkBytes(kFiles[number - 1]);
  if (malformed) gbk.resize(gbk.size() / 2);
  return gbk;
}

std::string gamePage() {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>岚朵王国</title></head>"
         "<body><p>岚朵王国（本地测试服务）</p></body></html>\n";
}

std::string qqLoginPage(const Scenario& s, const std::string& submitTarget) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>QQ登录</title></head><body>"
         "<p>账号：" + std::to_string(s.uin) + "</p>"
         "<p><a id=\"login\" href=\"" + submitTarget + "\"><button>登录</button></a></p>"
         "</body></html>\n";
}

std::string qqLoginError() {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>QQ登录</title></head>"
         "<body><p>参数错误</p></body></html>\n";
}

// result goes into the result element. In the malformed form, extra is kept only up to its second
// '<' (the search starts at index 1). For example, "<a>1</a><b/>" keeps "<a>1", then the CDATA
// opens with the first half of the message and nothing is closed. When extra has no later '<',
// npos keeps all of it.
std::string cgiReply(std::string_view message, std::string_view extra, int result, bool malformed) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><result>" +
                    std::to_string(result) + "</result>";
  if (malformed) {
    // Cut inside the message: no end of the CDATA section, no closing tags.
    xml += std::string(extra.substr(0, extra.find('<', 1))) + "<msg><![CDATA[";
    xml += std::string(message.substr(0, message.size() / 2));
    return xml;
  }
  xml += std::string(extra) + "<msg><![CDATA[" + std::string(message) + "]]></msg></root>\n";
  return xml;
}

// Keeps ASCII letters, digits and -_.~. Every other byte becomes %XX with upper-case digits, so
// multi-byte UTF-8 is encoded byte by byte. For example, a space becomes %20 and "a b" becomes
// "a%20b".
std::string urlEncode(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace jc::standin::pages
