/*
 * Checks the JSON record of an installed game in two layers: conversion between text and
 * InstalledInfo, then the reading of a game folder, where the record, the install.pending marker
 * and the named executable together decide whether the game counts as installed. The folder tests
 * arrange files first and start a log capture just before the read, so the captured lines come
 * from the read alone. The reader returns only an optional, so its reason for refusing a folder
 * shows solely in the log, and the tests hold the warning text as firmly as the answer.
 */
#include "src/packages/installed_record.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "games_test_support.hpp"
#include "orvix/engine/log.hpp"

namespace orvix::launcher::packages {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Pins the layout byte for byte: key order, two-space indent and no newline at the end. The quotes
// in the version force escaping, and the negative time shows that the sign survives. The round
// trip then proves that the reader takes what the writer produces.
TEST(InstalledRecord, WrittenBytesAreExact) {
  InstalledInfo info{"1.2.3 \"q\"", "vantorel-client", -5, "arm64"};
  EXPECT_EQ(write_installed_info(info),
            "{\n  \"version\": \"1.2.3 \\\"q\\\"\",\n  \"exe\": \"vantorel-client\",\n  \"installed_at\": -5,\n"
            "  \"arch\": \"arm64\"\n}");
  auto back = parse_installed_info(write_installed_info(info));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, info);
}

// The reader accepts an object in any key order or an array in the fixed order version, exe,
// installed_at, arch. The last two may be left out and become 0 and "x64", so arrays of two to
// four elements pass while one or five fail. 9223372036854775808 is one above the largest int64
// and is refused, while the smallest int64 is accepted. Well-formed JSON still fails when exe
// holds a path or begins with a dash.
TEST(InstalledRecord, ReaderForms) {
  struct Case {
    std::string text;
    std::optional<InstalledInfo> expected;
    // An empty part matches any error text, because find("") returns 0 and never npos. Those rows
    // therefore check only that parsing fails.
    std::string error_part;
  } cases[] = {
      {R"({"version":"1","exe":"g"})", InstalledInfo{"1", "g", 0, "x64"}, ""},
      {R"({"arch":"arm64","exe":"g","installed_at":7,"version":"1","extra":[1]})", InstalledInfo{"1", "g", 7, "arm64"}, ""},
      {R"(["1","g"])", InstalledInfo{"1", "g", 0, "x64"}, ""},
      {R"(["1","g",9,"arm64"])", InstalledInfo{"1", "g", 9, "arm64"}, ""},
      {R"(["1"])", std::nullopt, "invalid length"},
      {R"(["1","g",9,"arm64",5])", std::nullopt, "invalid length"},
      {R"({"version":"1","exe":"g","installed_at":1.5})", std::nullopt, "installed_at"},
      {R"({"version":"1","exe":"g","installed_at":"7"})", std::nullopt, "installed_at"},
      {R"({"version":"1","exe":"g","installed_at":9223372036854775808})", std::nullopt, "installed_at"},
      {R"({"version":"1","exe":"g","installed_at":-9223372036854775808})", InstalledInfo{"1", "g", INT64_MIN, "x64"}, ""},
      {R"({"version":"1"})", std::nullopt, "missing field `exe`"},
      {R"({"version":"1","exe":"g","exe":"h"})", std::nullopt, "duplicate field `exe`"},
      {R"({"version":"1","exe":"g"} x)", std::nullopt, ""},
      {"{\"version\":\"1\",\"exe\":\"g\"}  \n\n", InstalledInfo{"1", "g", 0, "x64"}, ""},
      {R"({"version":"1","exe":"../../bin/sh"})", std::nullopt, "invalid exe"},
      {R"({"version":"1","exe":"/bin/sh"})", std::nullopt, "invalid exe"},
      {R"(["1","-rf"])", std::nullopt, "invalid exe"},
      {R"("text")", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_installed_info(c.text);
    if (c.expected) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.expected);
    } else {
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
  }
}

// Each row changes one thing about a folder, so the expected warning can be traced to that one
// cause. A folder without a record is simply not installed and logs nothing; a record that is
// present but unusable must be explained.
TEST(InstalledRecord, FolderStates) {
  const std::string valid = R"({"version":"1.0.0","exe":"game"})";
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> arrange;
    bool installed;
    std::string warning;  // empty: no log line
  } cases[] = {
      {"installed", [&](auto& d) { write_file(d / "installed.json", valid); write_file(d / "game", "x"); }, true, ""},
      {"marker file", [&](auto& d) { write_file(d / "installed.json", valid); write_file(d / "game", "x");
                                     // The record and the executable are both in order here, so
                                     // the empty marker alone turns the answer to not installed.
                                     write_file(d / "install.pending", ""); }, false,
       "vantorel: previous install was interrupted — needs to be installed again"},
      {"marker folder", [&](auto& d) { write_file(d / "installed.json", valid); write_file(d / "game", "x");
                                       // A folder of that name counts too: what matters is that
                                       // the marker exists, not its type.
                                       fs::create_directories(d / "install.pending"); }, false,
       "vantorel: previous install was interrupted — needs to be installed again"},
      {"no record", [&](auto& d) { write_file(d / "game", "x"); }, false, ""},
      {"record is a folder", [&](auto& d) { fs::create_directories(d / "installed.json"); }, false,
       "Invalid installed.json for vantorel: not a regular file"},
      {"record is a link to a valid record",
       [&](auto& d) {
         // The link leads to a valid record beside it and the executable is there, so being a link
         // is the only ground for refusal.
         write_file(d / "real.json", valid);
         write_file(d / "game", "x");
         fs::create_symlink("real.json", d / "installed.json");
       },
       false, "Invalid installed.json for vantorel: not a regular file"},
      {"record of 64 KiB",
       [&](auto& d) {
         // The valid text is 32 bytes long, so 65504 spaces bring it to exactly 65536, the largest
         // size accepted. JSON allows trailing white space, so the content stays valid.
         write_file(d / "installed.json", valid + std::string(65536 - valid.size(), ' '));
         write_file(d / "game", "x");
       },
       true, ""},
      {"record over 64 KiB",
       [&](auto& d) {
         // One space more gives 65537 bytes and crosses the limit, with content that would
         // otherwise parse.
         write_file(d / "installed.json", valid + std::string(65537 - valid.size(), ' '));
         write_file(d / "game", "x");
       },
       false, "Invalid installed.json for vantorel: larger than 64 KiB"},
      {"record of many gigabytes, sparse",
       [&](auto& d) {
         write_file(d / "installed.json", valid);
         write_file(d / "game", "x");
         // Growing the file to 8 GiB adds zero bytes without writing them. A reader that loaded
         // the whole file before checking its size would need that much memory.
         fs::resize_file(d / "installed.json", std::uintmax_t{8} << 30);
       },
       false, "Invalid installed.json for vantorel: larger than 64 KiB"},
      {"record not UTF-8", [&](auto& d) { write_file(d / "installed.json", "{\"version\":\"\xff\",\"exe\":\"game\"}");
                                          // The byte 0xFF occurs nowhere in valid UTF-8, so the
                                          // text is refused for its encoding.
                                          write_file(d / "game", "x"); }, false,
       "Invalid installed.json for vantorel: not UTF-8"},
      {"invalid record", [&](auto& d) { write_file(d / "installed.json", R"({"version":"1","exe":"game","installed_at":1.5})");
                                        write_file(d / "game", "x"); }, false, "Invalid installed.json for vantorel: "},
      {"executable missing", [&](auto& d) { write_file(d / "installed.json", valid); }, false,
       "vantorel registered as installed but game is missing"},
      {"executable is a folder", [&](auto& d) { write_file(d / "installed.json", valid); fs::create_directories(d / "game"); },
       false, "vantorel registered as installed but game is missing"},
      {"executable is a link to a file", [&](auto& d) { write_file(d / "installed.json", valid); write_file(d / "real", "x");
                                                        // Unlike the record, the executable may be a link,
                                                        // provided that it leads to a file; the dangling
                                                        // link in the next row does not count.
                                                        fs::create_symlink("real", d / "game"); }, true, ""},
      {"dangling link", [&](auto& d) { write_file(d / "installed.json", valid); fs::create_symlink("nowhere", d / "game"); },
       false, "vantorel registered as installed but game is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.arrange(dir.path());
    // Started after the folder is arranged and renewed for each case, so no line carries over from
    // one row to the next.
    orvix::log::Capture capture;
    auto info = read_installed_info(dir.path());
    EXPECT_EQ(info.has_value(), c.installed);
    auto lines = capture.lines();
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].target, "orvix_launcher::games::install");
      EXPECT_EQ(lines[0].level, spdlog::level::warn);
      // Only the beginning is compared, since the parser's own detail follows the colon in the
      // "invalid record" row.
      EXPECT_TRUE(lines[0].message.starts_with(c.warning)) << lines[0].message;
    }
  }
}

// A record that cannot be opened (here: its folder's name is longer than the system takes) is
// named in a warning, not dropped in silence. A limit on descriptors would fail the open too,
// but also the sanitizers' own checks, which open a pipe.
TEST(InstalledRecord, ARecordThatCannotBeReadIsNamed) {
  TempDir dir;
  // One character above NAME_MAX makes the lookup fail with ENAMETOOLONG. A merely absent folder
  // would not do, because a missing record is passed over without a warning.
  const fs::path game_dir = dir.path() / std::string(NAME_MAX + 1, 'g');
  orvix::log::Capture capture;
  EXPECT_FALSE(read_installed_info(game_dir).has_value());
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::warn);
  EXPECT_EQ(lines[0].message,
            "Could not read installed.json for vantorel: " + std::string(std::strerror(ENAMETOOLONG)));
}

// A FIFO at the record's name would never answer: the reading must not wait for a writer. The
// read runs in a child that an alarm ends should it block.
TEST(InstalledRecord, AFifoAtTheRecordsNameIsNotWaitedFor) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "installed.json").c_str(), 0600), 0);
  // With the executable in place, a refusal can only come from the record.
  write_file(dir.path() / "game", "x");
  // Empties the stdio buffers before the fork, so that the child does not inherit pending output
  // and print it a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  // The child checks its own capture, as its log lines are not visible to the parent, and passes
  // the verdict back as an exit status. It leaves through _exit, so neither the remaining tests
  // nor the destructor that removes the shared temporary folder runs in it.
  if (child == 0) {
    ::alarm(20);
    orvix::log::Capture capture;
    const bool installed = read_installed_info(dir.path()).has_value();
    const auto lines = capture.lines();
    const bool warned =
        lines.size() == 1 && lines[0].message == "Invalid installed.json for vantorel: not a regular file";
    ::_exit(!installed && warned ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // SIGALRM kills a child that blocks, and WIFEXITED is then false. The exit status below has a
  // meaning only after a normal exit.
  EXPECT_TRUE(WIFEXITED(status)) << "the read of a FIFO blocked";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the FIFO counted as installed, or was not named in the warning";
}

}  // namespace
}  // namespace orvix::launcher::packages
