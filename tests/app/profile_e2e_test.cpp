// Settings kept per QQ account: set in one run, back in the next run of the same account,
// defaults for another account; broken files, moving a profile, no secrets, two writers.
#include <gtest/gtest.h>

#include <QSettings>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "program_run.h"

namespace jc {
namespace {

// One control of each kind the player sets, and what the next run must show.
struct Setting {
  const char* set;
  const char* check;
  const char* fresh;  // the same control on a fresh profile
};
const Setting kSettings[] = {
    {"tick 自动_连接", "assert 自动_连接 checked", "assert 自动_连接 unchecked"},                // 设置 switch
    {"untick 定时广告", "assert 定时广告 unchecked", "assert 定时广告 checked"},                // on by default
    {"tick 三号技能", "", "assert 三号技能 unchecked"},
    {"tick 二号技能", "assert 二号技能 checked", "assert 二号技能 unchecked"},  // radio: the later pick wins
    {"", "assert 三号技能 unchecked", ""},
    {"select 全局回血 医院回血", "assert 全局回血 selected 1", "assert 全局回血 selected 0"},  // heal policy
    {"select 用户选择 普通用户", "assert 用户选择 selected 1", "assert 用户选择 selected 0"},  // combo
    {"select 勇者boss #3", "assert 勇者boss selected 3", "assert 勇者boss selected 0"},        // list choice
    {"set 挑战次数 7", "assert 挑战次数 text 7", "assert 挑战次数 text 1"},                      // edit box
    {"tickrow 活动_列表 2", "assert 活动_列表 rowticked 2", "assert not 活动_列表 rowticked 2"},  // list-row tick
    {"select 高级选择夹1 宠物区", "assert 高级选择夹1 selected 1", "assert 高级选择夹1 selected 0"},  // tab
};

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProfileE2E : public ProgramRun {
 protected:
  fs::path profile(std::uint32_t qq = 12345678) {
    return dir / "config" / "jcgj" / "profiles" / (std::to_string(qq) + ".ini");
  }
  std::string script(const char* Setting::*which) {
    std::string out = std::string(kLoggedIn) + "wait 300\n";
    for (const Setting& s : kSettings)
      if (*(s.*which)) out += std::string(s.*which) + "\n";
    return out;
  }
  Outcome runAs(std::uint32_t qq, const std::string& body) {
    server->stop();
    standin::Scenario s;
    s.uin = qq;
    s.autoLogin = true;
    server = std::make_unique<standin::StandIn>(s);
    std::string error;
    EXPECT_TRUE(server->start({}, &error)) << error;
    std::ofstream(dir / "deploy.ini") << server->deploymentIni();
    return run(body, {"--time-scale", "0.1"});
  }
};

TEST_F(ProfileE2E, SettingsComeBackForTheSameAccountOnly) {
  start();
  Outcome r = run(script(&Setting::set) + "quit\n", {"--time-scale", "0.1"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_TRUE(fs::exists(profile()));
  struct stat st {};
  ASSERT_EQ(::stat(profile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Nothing secret: none of the keys the stand-in handed out, no cookie, no address.
  const std::string text = readAll(profile());
  for (const std::string& secret : {server->scenario().skey, server->scenario().effectiveAngelKey(),
                                    std::string("127.0.0.1"), std::string("angel")})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;

  r = run(script(&Setting::check), {"--time-scale", "0.1"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;

  r = runAs(87654321, script(&Setting::fresh));
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

// --no-profile neither reads nor writes; --profile-dir puts the files where it says.
TEST_F(ProfileE2E, NoProfileAndAProfileFolderOfItsOwn) {
  start();
  Outcome r = run(std::string(kLoggedIn) + "set 挑战次数 5\nquit\n", {"--time-scale", "0.1", "--no-profile"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(dir / "config" / "jcgj"));
  const fs::path own = dir / "own";
  r = run(std::string(kLoggedIn) + "set 挑战次数 6\nquit\n",
          {"--time-scale", "0.1", "--profile-dir", QString::fromStdString(own.string())});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(own / "profiles" / "12345678.ini"));
  EXPECT_TRUE(fs::exists(own / "jcgj.ini"));
  EXPECT_FALSE(fs::exists(profile()));
  r = run(std::string(kLoggedIn) + "assert 挑战次数 text 1\n", {"--time-scale", "0.1", "--no-profile", "--profile-dir",
                                                                  QString::fromStdString(own.string())});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

// The login window's server number is kept for every account: the next log-in asks for it.
TEST_F(ProfileE2E, TheServerNumberIsRememberedProgramWide) {
  start();
  fs::create_directories(dir / "config" / "jcgj");
  std::ofstream(dir / "config" / "jcgj" / "jcgj.ini") << "[login]\nserver=81\n";
  const Outcome r = run(std::string(kLoggedIn) + "quit\n", {"--time-scale", "0.1"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto f = frames();
  const auto login = std::find_if(f.begin(), f.end(), [](const std::string& x) { return x.rfind("9527000000030001", 0) == 0; });
  ASSERT_NE(login, f.end());
  EXPECT_EQ(login->substr(40, 4), "0051");  // 81
  QSettings kept(QString::fromStdString((dir / "config" / "jcgj" / "jcgj.ini").string()), QSettings::IniFormat);
  EXPECT_EQ(kept.value("login/server").toString(), "81");
}

// Broken files: what can be applied is, the rest keeps its default and is counted; a file
// that is no profile at all is kept aside as .bad.
TEST_F(ProfileE2E, BrokenProfilesFallBackToTheDefaults) {
  struct Case {
    const char* name;
    std::string file;
    std::string status;  // pane 1 once logged in
    bool bad;            // kept as .bad
  };
  const std::string good = "[profile]\nversion=1\n[controls]\n";
  const Case cases[] = {
      {"garbage", std::string("\x01\x02\xff\xfe garbage\n\0\0", 16), "配置文件无法读取,已另存为12345678.ini.bad,已使用默认值", true},
      {"missing version", "[controls]\n%U6311%U6218%U6B21%U6570=7\n", "配置文件无法读取,已另存为12345678.ini.bad,已使用默认值", true},
      {"wrong types, a range and an unknown item",
       good + "%U81EA%U52A8_%U8FDE%U63A5=maybe\n"        // 自动_连接: not 0/1
              "%U6D3B%U52A8_%U5217%U8868=2,999\n"         // 活动_列表: no row 999
              "%U5168%U5C40%U56DE%U8840=%U7EA2%U8840\n"   // 全局回血: no such item
              "%U6311%U6218%U6B21%U6570=7\n"              // 挑战次数: fine
              "%U672A%U77E5%U63A7%U4EF6=1\n",             // an unknown control: ignored
       "配置文件有3项无法读取,已使用默认值", false},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(profile().parent_path());
    fs::remove(profile().string() + ".bad");
    std::ofstream(profile(), std::ios::binary | std::ios::trunc) << c.file;
    std::string body = std::string(kLoggedIn) + "assert 状态条1 paneshowed 1 \"" + c.status + "\"\n" +
                       "assert 自动_连接 unchecked\nassert 全局回血 selected 0\nassert not 活动_列表 rowticked 2\n";
    body += c.bad ? "assert 挑战次数 text 1\n" : "assert 挑战次数 text 7\n";
    const Outcome r = run(body + "quit\n", {"--time-scale", "0.1"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(fs::exists(profile().string() + ".bad"), c.bad);
    if (c.bad) EXPECT_EQ(readAll(profile().string() + ".bad"), c.file);
  }
}

// 导出配置 writes this account's profile anywhere; 导入配置 into another account applies it at
// once and keeps it as that account's.
TEST_F(ProfileE2E, ExportThenImportIntoAnotherAccount) {
  start();
  const fs::path moved = dir / "moved.ini";
  Outcome r = run(std::string(kLoggedIn) + "set 挑战次数 9\ntick 三号技能\nfile " + moved.string() +
                      "\nclick 导出配置\nwaitstatus 1 导出配置完成\n",
                  {"--time-scale", "0.1"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_TRUE(fs::exists(moved));
  r = runAs(87654321, std::string(kLoggedIn) + "assert 挑战次数 text 1\nfile " + moved.string() +
                          "\nclick 导入配置\nwaitstatus 1 导入配置完成\nassert 挑战次数 text 9\nassert 三号技能 checked\n");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  QSettings imported(QString::fromStdString(profile(87654321).string()), QSettings::IniFormat);
  EXPECT_EQ(imported.value(QString::fromUtf8("controls/挑战次数")).toString(), "9");
}

// The same account in two programs at once: each writes whole files, the later wins, and the
// file always reads as a profile.
TEST_F(ProfileE2E, TwoProgramsOfOneAccountLeaveOneWholeFile) {
  start();
  auto writer = [&](const char* count) {
    std::string body = std::string(kLoggedIn);
    for (int i = 0; i < 15; ++i) body += std::string("set 挑战次数 ") + count + std::to_string(i) + "\nwait 1200\n";
    return body;
  };
  QProcess a, b;
  auto launch = [&](QProcess& p, const std::string& body, const char* name) {
    std::ofstream(dir / name) << body;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    p.setProcessEnvironment(env);
    p.start(JC_PROGRAM, {"--config", QString::fromStdString((dir / "deploy.ini").string()), "--drive",
                         QString::fromStdString((dir / name).string()), "--headless", "--quiet", "--time-scale", "0.1"});
  };
  launch(a, writer("1"), "a.txt");
  launch(b, writer("2"), "b.txt");
  int whole = 0;
  while (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) {
    a.waitForFinished(50);
    b.waitForFinished(50);
    if (!fs::exists(profile())) continue;
    const std::string text = readAll(profile());
    EXPECT_NE(text.find("[profile]"), std::string::npos) << "torn: " << text;
    ++whole;
  }
  EXPECT_EQ(a.exitCode(), 0);
  EXPECT_EQ(b.exitCode(), 0);
  EXPECT_GT(whole, 0);
  QSettings last(QString::fromStdString(profile().string()), QSettings::IniFormat);
  const QString v = last.value(QString::fromUtf8("controls/挑战次数")).toString();
  EXPECT_TRUE(v == "114" || v == "214") << v.toStdString();
}

}  // namespace
}  // namespace jc
