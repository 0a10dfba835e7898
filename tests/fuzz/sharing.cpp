// The shared packet lists as the 封包共享 window reads them: any index text answered to
// 读取共享封包 (the old records kept when it holds none), a row's description on selection,
// and the chosen record's file through 载入选中封包 into the packet list loader.
#include <algorithm>

#include "app/features.h"
#include "core/packet_text.h"
#include "core/text.h"
#include "program.h"
#include "support.h"
#include "workbench/packet_list.h"
#include "workbench/sharing.h"
#include "workbench/workbench.h"

namespace {

using namespace jc;

// The super list box on the share form that lists the shared records.
constexpr const char* kList = "超级列表框1";

Form& share() { return runtime().model.form(kShareForm); }

void click(const char* form, const char* control) { runtime().events.dispatch({form, control, EventKind::Click}); }

// A record holds only if none of its five fields contains 】 and each is valid UTF-8.
bool wellFormed(const SharedRecord& r) {
  for (const std::string* f : {&r.title, &r.author, &r.time, &r.description, &r.address})
    if (f->find("】") != std::string::npos || !fuzz::validUtf8(*f)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  declareFeatures(runtime(), true);
  // Requests to this index address are answered by fuzz::webReplies.
  runtime().config.shareIndex = std::string(fuzz::kNowhere) + "/fb/k.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // Input layout: one byte picks the row, the text up to the first NUL is the index reply, and all
  // the rest is the packet file reply.
  const std::uint8_t pick = in.byte();
  const std::string index(in.until('\0'));
  const std::string file(in.rest());

  fuzz::logIn();
  fuzz::freshDesktop();
  packets::clear();
  // The replies are served in order: the index to the first request, the file to the second, as
  // asked[1] checks further down.
  fuzz::webReplies().serve({index, file});
  // Kept so that a failed read can be checked to leave the earlier records unchanged.
  const std::vector<SharedRecord> before = sharedRecords();

  // Opened anew: an empty list over the records kept from before.
  runtime().events.dispatch({kShareForm, "", EventKind::Close});
  click(kMainForm, "共享");
  FUZZ_CHECK(share().rowCount(kList) == 0);

  click(kShareForm, "按钮1");
  // The expected records, parsed the same way the form should parse them; an empty index gives
  // none.
  const std::vector<SharedRecord> parsed = index.empty() ? std::vector<SharedRecord>{} : parseShareIndex(gbkToUtf8(index));
  // Counts the 23-dash separators, stepping past each match; records are split by them, so two
  // separators allow at most three records.
  std::size_t separators = 0;
  for (std::size_t at = index.find("-----------------------"); at != std::string::npos;
       at = index.find("-----------------------", at + 23))
    ++separators;
  FUZZ_CHECK(parsed.size() <= separators + 1);
  FUZZ_CHECK(std::all_of(parsed.begin(), parsed.end(), wellFormed));
  FUZZ_CHECK(share().enabled("按钮1"));
  if (parsed.empty()) {
    FUZZ_CHECK(fuzz::status() == "读取共享封包失败,请稍后再试");
    FUZZ_CHECK(sharedRecords() == before && share().rowCount(kList) == 0);
  } else {
    FUZZ_CHECK(sharedRecords() == parsed);
    FUZZ_CHECK(share().rowCount(kList) == int(parsed.size()) && share().currentRow(kList) == -1);
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      const ListRow row = share().row(kList, int(i));
      FUZZ_CHECK(row.cells.size() == 4 && row.cells[0] == parsed[i].title && row.cells[1] == parsed[i].author &&
                 row.cells[2] == parsed[i].time);
      FUZZ_CHECK(row.cells[3] == (parsed[i].description.empty() ? "无说明" : "有说明"));
    }
  }

  // A shown row is selected (or none), then its file is loaded.
  const int rows = share().rowCount(kList);
  // Maps pick into -1..rows-1, where -1 means no selection; with rows=3, pick=5 gives 5%4-1 = 0
  // and pick=3 gives -1.
  const int row = rows == 0 ? -1 : int(pick % (rows + 1)) - 1;
  share().setCurrentRow(kList, row);
  runtime().events.dispatch({kShareForm, kList, EventKind::Select, row});
  const std::vector<SharedRecord> records = sharedRecords();
  if (row >= 0) FUZZ_CHECK(share().text("编辑框1") == records[std::size_t(row)].description);

  click(kShareForm, "按钮2");
  FUZZ_CHECK(share().enabled("按钮2"));
  // The index fetch is always the first request, so one request means no download was tried.
  const std::vector<std::string> asked = fuzz::webReplies().asked();
  if (row < 0) {
    FUZZ_CHECK(fuzz::status() == "请先在列表中选中一个共享封包" && asked.size() == 1);
  } else if (records[std::size_t(row)].address.empty()) {
    FUZZ_CHECK(fuzz::status() == "这个共享封包没有下载地址,无法载入" && asked.size() == 1);
  } else if (records[std::size_t(row)].address.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    FUZZ_CHECK(asked.size() == 1 && packets::count() == 0);  // an address that would add header lines: refused
  } else {
    FUZZ_CHECK(asked.size() == 2 && asked[1] == records[std::size_t(row)].address);
    if (file.empty()) {
      FUZZ_CHECK(fuzz::status() == "下载共享封包失败,请稍后再试" && packets::count() == 0);
    } else {
      FUZZ_CHECK(fuzz::status() == "恭喜你！成功载入封包");
      // The loader should add exactly as many packets as parsePacketFile finds in the GBK-decoded
      // file.
      FUZZ_CHECK(packets::count() == int(parsePacketFile(gbkToUtf8(file), fuzz::kUinHex, nullptr).size()));
    }
  }
  return 0;
}
