// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/services/temp_folder.h"
#include "toolkit/profile_lock.h"

namespace pelmora::testing {
namespace {

// A complete entry's data; its day of change is the digit of its id ("e3": 3 January).
std::string entry(const std::string& id, const std::string& section, const std::string& title,
                  const std::string& body = "", bool done = false, const std::string& tags = "[]") {
  return R"({"id":")" + id + R"(","section":")" + section + R"(","title":")" + title +
         R"(","body":")" + body + R"(","done":)" + (done ? "true" : "false") + R"(,"tags":)" +
         tags + R"(,"createdUtc":"2024-01-01T10:00:00.000Z","modifiedUtc":"2024-01-0)" +
         id.substr(1) + R"(T10:00:00.000Z"})";
}

std::string revision(const std::string& id, const std::string& data) {
  return R"({"revision":"r-)" + id + R"(","key":"item:)" + id +
         R"(","parents":[],"modifiedUtc":"2024-01-0)" + id.substr(1) +
         R"(T10:00:00.000Z","data":)" + data + "}";
}

// The diary entry of the worked example in doc/formats.md: sealed, with only its envelope.
const char* const kDiary =
    R"({"body":"","createdUtc":"2024-03-07T21:04:05.000Z","done":false,)"
    R"("id":"0123456789abcdef0123456789abcdef","modifiedUtc":"2024-03-07T21:04:05.000Z",)"
    R"("protectedDiary":{"algorithm":"AES-256-GCM","ciphertext":"EijykWw2Dgne+cgyStbJ7aaTDx1aZVC8)"
    R"(RppN2SRwsFR7y7jKiZ/Yfhs4/v0BPlPiIUtyijFPvIrxRDZ9NAi9ytrbg1L09uRFwF4HIUqMW07lCQeR5FQMC+LC)"
    R"(1Ucjvd4/MUyUl5Va3YeGzmm3KoDqEp2Ef1F9A7qpO2wObqp1Pk0=",)"
    R"("entryId":"0123456789abcdef0123456789abcdef","iterations":600000,)"
    R"("kdf":"PBKDF2-HMAC-SHA256","mac":"82va6ez5DlLEkXkk7ZFXug==","nonce":"MUb1HHeca2YirQPE",)"
    R"("salt":"Kq6810WvebKEaIu14Dbwug==","version":1},"section":"diary","tags":[],"title":""})";

class ReadCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string entries[] = {
        revision("e1", entry("e1", "note", "Milk run", "Oat MILK, two")),
        revision("e2", entry("e2", "task", "Call the bank")),
        revision("e3", entry("e3", "task", "Milk bill", "", true)),
        revision("e4", entry("e4", "idea", "Garden", "", false, R"(["milk-free"])")),
        revision("e5", entry("e5", "note", "Tab\\there")),
        R"({"revision":"r-diary","key":"item:0123456789abcdef0123456789abcdef","parents":[],)"
        R"("modifiedUtc":"2024-03-07T21:04:05.000Z","data":)" +
            std::string(kDiary) + "}",
    };
    std::string document = R"({"format":"app.tarvo.pelmora","version":2,"revisions":[)";
    for (const std::string& e : entries) document += (document.back() == '[' ? "" : ",") + e;
    spit(temp / "backup.json", document + "]}");
    const CliResult imported = cli({"import-backup", (temp / "backup.json").string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_EQ(cli({"delete", "item:e2"}).status, 0);
  }

  CliResult cli(const std::vector<std::string>& args) {
    return runCli(args, {}, {"XDG_DATA_HOME=" + (temp / "home").string()});
  }
  std::filesystem::path profile() const { return temp / "home" / "app.tarvo.pelmora"; }

  TempFolder temp;
};

TEST_F(ReadCommandsTest, ShowPrintsTheCurrentDataButNotTheDiary) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"show", "item:e1"},
       0,
       R"({"body":"Oat MILK, two","createdUtc":"2024-01-01T10:00:00.000Z","done":false,)"
       R"("id":"e1","modifiedUtc":"2024-01-01T10:00:00.000Z","section":"note","tags":[],)"
       R"("title":"Milk run"})"
       "\n",
       ""},
      {{"show", "item:0123456789abcdef0123456789abcdef"},
       0,
       "The diary is protected; open it in pelmora with its password.\n",
       ""},
      {{"show", "item:e2"}, 1, "", "No entry with the key item:e2\n"},
      {{"show", "item:none"}, 1, "", "No entry with the key item:none\n"},
      {{"show"}, 2, "", "pelmora-cli show: missing KEY\nUsage: pelmora-cli show KEY\n"},
      {{"show", "a", "b"},
       2,
       "",
       "pelmora-cli show: too many arguments\nUsage: pelmora-cli show KEY\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ReadCommandsTest, SearchFindsWhatTheHomeScreenFinds) {
  struct Case {
    const char* text;
    std::vector<std::string> keys;  // in the order of the home screen: newest change first
  };
  const Case cases[] = {
      {"milk", {"item:e4", "item:e1"}},  // the tag and the body, in any case; not the done task
      {"MILK run", {"item:e1"}},
      {"bank", {}},                             // deleted
      {"", {"item:e5", "item:e4", "item:e1"}},  // the diary's section is not shown by default
      {"nothing like it", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CliResult r = cli({"search", c.text});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (const std::string& key : c.keys) {
      const CliResult line = cli({"list"});
      const std::size_t at = line.out.find(key + "\t");
      ASSERT_NE(at, std::string::npos) << key;
      expected += line.out.substr(at, line.out.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(r.out, expected);
  }
  EXPECT_NE(cli({"search", "tab"}).out.find("\tTab here\n"), std::string::npos)
      << "fields are printed as list prints them";
  EXPECT_EQ(cli({"search"}).status, 2);
}

TEST_F(ReadCommandsTest, ReadOnlyAndOnlyUnderTheProfileLock) {
  std::filesystem::create_directory(temp / "shared");
  ASSERT_EQ(cli({"connect", (temp / "shared").string()}).status, 0);
  ASSERT_EQ(cli({"add", "--section", "note", "--title", "Not yet shared"}).status, 0);
  const std::filesystem::path workspace = profile() / "pelmora" / "workspace.json";
  const std::string before = slurp(workspace).value_or("");
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(temp / "shared")) {
      names.push_back(file.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> shared = listing();
  EXPECT_EQ(cli({"show", "item:e1"}).status, 0);
  EXPECT_EQ(cli({"search", "shared"}).status, 0);
  EXPECT_EQ(slurp(workspace).value_or(""), before) << "nothing written";
  EXPECT_EQ(listing(), shared) << "nothing synced";

  const ProfileLock held = ProfileLock::acquire(profile());
  for (const char* command : {"show", "search"}) {
    SCOPED_TRACE(command);
    const CliResult r = cli({command, "item:e1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(ProfileLock::failureMessage), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace pelmora::testing
