/*
 * Puts real files, links, FIFOs and folders where the launcher looks for its session slots, then
 * takes, wipes or writes those slots and checks what was returned, what is left on disk and what
 * was logged. The fixture points the data and home folders into a private temporary folder, so no
 * test reaches the user's own slots. Its teardown searches the captured log for the token that the
 * tests put into slot texts. Cases that could block on a FIFO run in a forked child, and the
 * parent judges the child's exit status and the files left behind.
 */
#include "src/session/handoff.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "orvix/engine/log.hpp"
#include "secure_file_test_support.hpp"

namespace orvix::launcher::session {
namespace {

namespace fs = std::filesystem;
using orvix::test::read_file;
using orvix::test::write_file;

constexpr std::string_view k_slot_token = "rt-slot-SECRET-TOKEN-93ab";

// Members are destroyed in reverse order of declaration: the log capture goes first, then the two
// variables are restored, and the folder they pointed into is removed last.
class HandoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Debug level lets the capture see low-level messages too, so the token check in TearDown and
    // the checks for an empty log cover more than warnings.
    orvix::log::set_level(spdlog::level::debug);
    data_ = std::make_unique<orvix::test::ScopedEnv>("XDG_DATA_HOME", (dir_.path() / "data").string());
    home_ = std::make_unique<orvix::test::ScopedEnv>("HOME", (dir_.path() / "home").string());
  }
  // No slot path may ever write a token into the log.
  void TearDown() override { EXPECT_EQ(log_.text().find(k_slot_token), std::string::npos) << log_.text(); }

  // Spells the location out by hand instead of calling handoff_slot_path, so a wrong path in the
  // code under test cannot hide in the expectation. An empty name gives the slots' folder itself,
  // which the tests list to find left-over files.
  [[nodiscard]] fs::path slot(std::string_view file) const { return dir_.path() / "data" / "Orvix" / "handoff" / file; }

  orvix::test::TempDir dir_;
  std::unique_ptr<orvix::test::ScopedEnv> data_;
  std::unique_ptr<orvix::test::ScopedEnv> home_;
  orvix::log::Capture log_;
};

TEST_F(HandoffTest, SlotPathsFollowTheDataFolderRules) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::string key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"absolute XDG_DATA_HOME", "/d", "return:vantorel", "/d/Orvix/handoff/return_vantorel.json"},
      {"relative XDG_DATA_HOME is ignored", "rel", "logout:vantorel", "/h/.local/share/Orvix/handoff/logout_vantorel.json"},
      {"unset", std::nullopt, "handoff:vantorel", "/h/.local/share/Orvix/handoff/handoff_vantorel.json"},
      {"every colon", "/d", "a:b::c", "/d/Orvix/handoff/a_b__c.json"},
  };
  // Overrides the fixture's HOME for this test only; its destructor puts the fixture's value back
  // before the fixture restores the original one.
  orvix::test::ScopedEnv home("HOME", "/h");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round, so one case's value never reaches the next; nullopt unsets the
    // variable rather than setting it to empty text.
    orvix::test::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(handoff_slot_path(c.key), fs::path(c.expected));
  }
}

TEST_F(HandoffTest, TakeReadsThenWipesInPlace) {
  // Deliberately no session record: the raw take must hand back the text as it stands, without
  // judging its members.
  const std::string text = R"({"anything":")" + std::string(k_slot_token) + R"("})";
  write_file(slot("x_y.json"), text);
  // Has to be opened before the take, since the name is gone afterwards. The open descriptor keeps
  // the file's data reachable and, unlike a hard link, leaves its link count at one.
  orvix::test::Witness witness(slot("x_y.json"));

  auto taken = take_handoff_slot("x:y");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, text);
  EXPECT_FALSE(fs::exists(slot("x_y.json")));
  // The length matters as much as the zeros: a file merely unlinked would still show the text, and
  // one truncated first would show nothing.
  EXPECT_EQ(witness.bytes(), std::string(text.size(), '\0'));
  // A slot is read at most once.
  EXPECT_FALSE(take_handoff_slot("x:y").has_value());
}

TEST_F(HandoffTest, AnUnreadableSlotIsLeftInPlace) {
  // The byte c3 opens a two-byte sequence whose second byte must lie between 80 and bf; 28 does
  // not, so decoding fails.
  write_file(slot("return_vantorel.json"), "{\"refresh_token\":\"\xc3\x28\"}");  // not UTF-8
  EXPECT_FALSE(take_handoff_slot(k_return_slot_key).has_value());
  EXPECT_TRUE(fs::exists(slot("return_vantorel.json")));
  // The refused raw take left the file, so the typed reader meets the same bytes and must also
  // leave them in place.
  EXPECT_FALSE(take_return_session().has_value());
  EXPECT_TRUE(fs::exists(slot("return_vantorel.json")));

  fs::create_directories(slot("logout_vantorel.json"));  // a folder where the slot belongs
  // A folder counts as no slot at all, whereas a readable file with useless text, even an empty
  // one, gives UnusableLogoutSlot.
  EXPECT_TRUE(std::holds_alternative<NoLogoutSlot>(take_logout_notice()));
  EXPECT_TRUE(fs::is_directory(slot("logout_vantorel.json")));
  EXPECT_TRUE(log_.lines().empty());
}

// Runs `body` in a forked child that an alarm ends should it block; the child's exit status, or
// -1 when it did not exit by itself.
int run_bounded(const std::function<int()>& body) {
  // Empties the stdio buffers before the fork, so pending output is not held by both processes.
  std::fflush(nullptr);
  // The child leaves through _exit, which skips destructors and exit handlers; otherwise it could
  // remove the temporary folder the parent still uses.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(20);
    ::_exit(body());
  }
  int status = 0;
  // An exit status lies between 0 and 255, so -1 cannot be mistaken for a result of the body. A
  // child killed by the alarm did not exit normally and lands here too.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(HandoffTest, OnlyARegularFileIsReadOrOverwritten) {
  const fs::path own = dir_.path() / "notes.txt";  // a file of the user's, outside the slots
  const std::string own_text = "the user's own notes";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    bool removed;  // whether take and wipe remove what is in the slot's place
  };
  const std::vector<Case> cases = {
      {"symbolic link to a file of the user's", [&](const fs::path& p) { fs::create_symlink(own, p); }, true},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
      {"folder", [](const fs::path& p) { fs::create_directories(p); }, false},
  };
  const fs::path path = slot("return_vantorel.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(own, own_text);
    // Neither a symbolic link nor a FIFO can be created in a folder that does not exist yet.
    fs::create_directories(path.parent_path());
    c.plant(path);
    // 0: nothing taken; 1: something read; a FIFO that blocks ends the child by the alarm.
    EXPECT_EQ(run_bounded([] { return take_handoff_slot(k_return_slot_key).has_value() ? 1 : 0; }), 0);
    // symlink_status looks at the name itself. Following the link would report on its target
    // instead, and a link left behind could not be told from its file.
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed);
    EXPECT_EQ(read_file(own), own_text);

    // The take has already removed the link or the FIFO, so it is planted again for the wipe; the
    // folder still stands and is used as it is.
    if (!fs::exists(fs::symlink_status(path))) c.plant(path);
    // The wipe gives no result to check, so the child's 0 only shows that it came back without
    // blocking or crashing.
    EXPECT_EQ(run_bounded([] {
                wipe_handoff_slot(k_return_slot_key);
                return 0;
              }),
              0);
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed);
    EXPECT_EQ(read_file(own), own_text);
    // Clears the folder that both calls leave behind; a symbolic link would be removed without
    // touching its target.
    fs::remove_all(path);
  }
  EXPECT_TRUE(log_.lines().empty());
}

// The game writes in the slots' folder, so a slot may be a second name of another file: taking
// or wiping the slot removes that name and leaves the other file's bytes alone.
TEST_F(HandoffTest, AHardLinkAtASlotKeepsTheOtherFilesBytes) {
  const fs::path own = dir_.path() / "notes.txt";
  const std::string own_text = "the user's own notes";
  const fs::path path = slot("return_vantorel.json");
  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "taken" : "wiped");
    write_file(own, own_text);
    fs::create_directories(path.parent_path());
    // Unlike a symbolic link, this name is a regular file in its own right, so its text may be
    // read and returned. Zeros written through it would land in the user's file, because both
    // names share the same data.
    fs::create_hard_link(own, path);
    if (take) {
      auto taken = take_handoff_slot(k_return_slot_key);
      ASSERT_TRUE(taken.has_value());
      EXPECT_EQ(*taken, own_text);
    } else {
      wipe_handoff_slot(k_return_slot_key);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(read_file(own), own_text);
  }
}

TEST_F(HandoffTest, LogoutSlotHasThreeOutcomes) {
  EXPECT_TRUE(std::holds_alternative<NoLogoutSlot>(take_logout_notice()));

  // The expected penalty for both notations: the five-value array and the object without its
  // optional members must give equal results. The array's order is category, reason, evidence,
  // start and end of the ban.
  const BanNoticePenalty bare{"CHEAT", std::nullopt, std::nullopt, 1700000000, std::nullopt};
  struct Case {
    const char* name;
    std::string text;
    std::optional<BanNotice> expected;  // nothing: a slot without a usable notice
  };
  const std::vector<Case> cases = {
      {"review without penalties", R"({"status":"A","penalties":[]})", BanNotice{"A", {}}},
      {"array form", R"(["B",[]])", BanNotice{"B", {}}},
      {"penalty as five values with nulls", R"({"penalties":[["CHEAT",null,null,1700000000,null]],"status":"Bp"})",
       BanNotice{"Bp", {bare}}},
      {"penalty object without optional members", R"({"status":"Bp","penalties":[{"category":"CHEAT","created_at_unix_s":1700000000}]})",
       BanNotice{"Bp", {bare}}},
      {"penalty with every member",
       R"({"status":"B","penalties":[{"category":"C","reason":"r","evidence":"e","created_at_unix_s":-1,"ban_until_unix_s":9}]})",
       BanNotice{"B", {{"C", "r", "e", -1, 9}}}},
      {"penalty without its start", R"({"status":"B","penalties":[{"category":"C"}]})", std::nullopt},
      {"penalty of four values", R"({"status":"B","penalties":[["C",null,null,1]]})", std::nullopt},
      {"penalties not a list", R"({"status":"B","penalties":{}})", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(slot("logout_vantorel.json"), c.text);
    LogoutSlot outcome = take_logout_notice();
    if (c.expected) {
      ASSERT_TRUE(std::holds_alternative<BanNotice>(outcome));
      EXPECT_EQ(std::get<BanNotice>(outcome), *c.expected);
    } else {
      EXPECT_TRUE(std::holds_alternative<UnusableLogoutSlot>(outcome));
    }
    // Holds for unusable notices as well: once the text could be read, the slot is used up
    // whatever it says.
    EXPECT_FALSE(fs::exists(slot("logout_vantorel.json")));
  }
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(HandoffTest, ReturnSlotGivesTheHandedBackSession) {
  const std::string t(k_slot_token);
  struct Case {
    const char* name;
    std::string text;
    bool session;
    // Only a prefix is compared, because the parser's message goes on with a column number that
    // depends on the text.
    std::string warning;  // expected WARN prefix, empty for none
  };
  const std::string invalid = "Invalid session slot return:vantorel: struct SessionHandoff: ";
  const std::vector<Case> cases = {
      {"object", R"({"refresh_token":")" + t + R"(","player_id":4,"nickname":"N","persistent":true,"created_at":5})", true, ""},
      {"array", R"([")" + t + R"(",4,"N",true,5])", true, ""},
      {"persistent as text", R"({"refresh_token":")" + t + R"(","player_id":4,"nickname":"N","persistent":"true","created_at":5})",
       false, invalid + "invalid type, expected a boolean at line 1 column"},
      {"missing created_at", R"({"refresh_token":")" + t + R"(","player_id":4,"nickname":"N","persistent":true})", false,
       invalid + "missing field `created_at`"},
      {"empty token", R"({"refresh_token":"","player_id":4,"nickname":"N","persistent":false,"created_at":5})", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's messages, so the count of one warning below belongs to this case
    // alone.
    log_.clear();
    write_file(slot("return_vantorel.json"), c.text);
    auto session = take_return_session();
    EXPECT_EQ(session.has_value(), c.session);
    if (session) {
      EXPECT_EQ(session->refresh_token, k_slot_token);
      EXPECT_EQ(session->player_id, 4);
      EXPECT_EQ(session->nickname, "N");
      EXPECT_TRUE(session->persistent);
      EXPECT_EQ(session->created_at, 5);
    }
    auto warns = log_.at(spdlog::level::warn, k_handoff_log_target);
    // A slot with an empty token is well formed but gives no session, and does so without a line
    // at any level; only a record that breaks the format is warned about.
    if (c.warning.empty()) {
      EXPECT_TRUE(log_.lines().empty());
    } else {
      ASSERT_EQ(warns.size(), 1u);
      EXPECT_TRUE(warns[0].message.starts_with(c.warning)) << warns[0].message;
    }
    EXPECT_FALSE(fs::exists(slot("return_vantorel.json")));
  }
}

// A slot holds one small record. A file far larger, which the game never writes, is not read
// into memory (a sparse file of gigabytes costs nothing to plant): it is named in a warning and
// left in place, as an unreadable slot is.
TEST_F(HandoffTest, ASlotTooLargeToBeOneIsNotRead) {
  const std::string record = R"({"refresh_token":")" + std::string(k_slot_token) +
                             R"(","player_id":4,"nickname":"N","persistent":true,"created_at":5})";
  struct Case {
    const char* name;
    std::uintmax_t size;  // the record padded with spaces, or a sparse file past it
    bool session;
  };
  const std::vector<Case> cases = {
      {"exactly 1 MiB", std::uintmax_t{1} << 20, true},
      {"one byte over 1 MiB", (std::uintmax_t{1} << 20) + 1, false},
      {"8 GiB, sparse", std::uintmax_t{8} << 30, false},
  };
  const fs::path path = slot("return_vantorel.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // The limit of 2 MiB separates the two ways to plant: 1048576 and 1048577 bytes are really
    // written, while 8 GiB becomes a sparse file.
    if (c.size <= (std::uintmax_t{1} << 21)) {
      // Spaces after a JSON value are allowed, so the padded record stays valid and size alone
      // decides between the first two cases.
      write_file(path, record + std::string(c.size - record.size(), ' '));
    } else {
      write_file(path, record);
      fs::resize_file(path, c.size);
    }
    EXPECT_EQ(take_return_session().has_value(), c.session);
    // A session taken uses up its file, while a refused file stays.
    EXPECT_EQ(fs::exists(path), !c.session);
    const auto warns = log_.at(spdlog::level::warn, k_handoff_log_target);
    if (c.session) {
      EXPECT_TRUE(warns.empty());
    } else {
      ASSERT_EQ(warns.size(), 1u);
      EXPECT_EQ(warns[0].message, "Invalid session slot return:vantorel: larger than 1 MiB");
    }
    fs::remove(path);
  }
}

TEST_F(HandoffTest, WritingTheHandoffSlot) {
  // Planted with wider permissions, so the 0600 found later shows that the write does not keep the
  // old file's mode.
  write_file(slot("handoff_vantorel.json"), "older hand-off", 0644);
  write_file(slot("return_vantorel.json"), "stale hand-back");
  write_file(slot("logout_vantorel.json"), R"({"status":"A","penalties":[]})");

  // Cut to whole seconds like created_at, so a write within the same second still compares as
  // equal or later.
  auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  ASSERT_TRUE(
      write_handoff_slot(orvix::SecretString(k_slot_token), -3, std::string("Q\"uote"), true).has_value());

  // Answers left from an earlier game run must go when a new hand-off is written, or a later take
  // would find them and treat them as current.
  EXPECT_FALSE(fs::exists(slot("return_vantorel.json")));
  EXPECT_FALSE(fs::exists(slot("logout_vantorel.json")));
  EXPECT_EQ(orvix::test::file_mode(slot("handoff_vantorel.json")), 0600u);
  std::string text = read_file(slot("handoff_vantorel.json"));
  const std::string prefix = R"({"refresh_token":")" + std::string(k_slot_token) +
                             R"(","player_id":-3,"nickname":"Q\"uote","persistent":true,"created_at":)";
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  // stoll stops at the first character that is no digit, so the closing brace after the number
  // does no harm.
  EXPECT_GE(std::stoll(text.substr(prefix.size())), before.count());
  auto parsed = parse_session_handoff(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->nickname, "Q\"uote");
  // Besides confirming the two removals, the listing shows that the write left no temporary file
  // in the folder.
  EXPECT_EQ(orvix::test::entries(slot("")), std::vector<std::string>{"handoff_vantorel.json"});

  // Only a complete session is handed off.
  wipe_handoff_slot(k_handoff_slot_key);
  // The slot was wiped just before, so its absence below proves that the refused call wrote
  // nothing.
  auto incomplete =
      write_handoff_slot(orvix::SecretString(k_slot_token), std::nullopt, std::string("N"), false);
  ASSERT_FALSE(incomplete.has_value());
  EXPECT_EQ(incomplete.error().key, "game-handoff-failed");
  EXPECT_FALSE(fs::exists(slot("handoff_vantorel.json")));

  // A folder where the slot belongs: the write fails and nothing is left behind.
  fs::create_directories(slot("handoff_vantorel.json") / "x");
  EXPECT_FALSE(write_handoff_slot(orvix::SecretString(k_slot_token), 1, std::string("N"), false).has_value());
  // The one name left is the planted folder itself, so the failed write cleaned up after itself.
  EXPECT_EQ(orvix::test::entries(slot("")), std::vector<std::string>{"handoff_vantorel.json"});
}

}  // namespace
}  // namespace orvix::launcher::session
