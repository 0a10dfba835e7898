// The question bank file and the built-in data block, whatever bytes they hold: the bank is
// deciphered and probed, the block cut into its sections, all as valid text.
#include <fstream>

#include "core/gamedata.h"
#include "core/keys.h"
#include "core/rc4.h"
#include "core/text.h"
#include "program.h"
#include "shell/startup.h"
#include "support.h"

namespace {

using namespace jc;

constexpr std::string_view kProbe = "世界上最大的岛属于哪个国";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  runtime().config.dataDir = fuzz::scratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  // Either the built-in key or one from the input.
  runtime().config.questionBankKey = mode & 1 ? std::string(in.take(mode >> 1)) : std::string();
  const std::string_view file = in.rest();

  {
    std::ofstream out(fuzz::scratchDir() + "/霁川题库.txt", std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
  }
  const bool ok = loadQuestionBank();
  const std::string bank = runtime().questionBank();
  FUZZ_CHECK(fuzz::validUtf8(bank));
  FUZZ_CHECK(ok == (bank.find(kProbe) != std::string::npos));
  const std::string status = mainForm().get("状态条1").items.at(1);
  FUZZ_CHECK(status == (ok ? "加载题库成功,可以答题哦！" : "加载题库失败,无法进行迷之岛答题哦"));

  // Enciphering is its own inverse: a GBK text enciphered with the key reads back as itself.
  const std::string key = runtime().config.questionBankKey.empty()
                              ? std::string(kQuestionBankKey)
                              : runtime().config.questionBankKey;
  FUZZ_CHECK(decipherQuestionBank(rc4(key, file), key) == gbkToUtf8(file));

  // The same bytes as the enciphered data block.
  const GameData g = decipherGameData(file);
  for (const std::string* s : {&g.mapList, &g.guessFirstChars, &g.guessBank, &g.skillBank, &g.petNumberBank})
    FUZZ_CHECK(fuzz::validUtf8(*s));
  return 0;
}
