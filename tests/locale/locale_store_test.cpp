// The saved-language file: its path over the environment, reading, and writing that never
// leaves a truncated file behind.
#include "src/locale/locale_store.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "child_output.hpp"
#include "orvix/engine/log.hpp"
#include "sanitized_build.hpp"
#include "tests/locale/locale_test_env.hpp"

namespace orvix::launcher::locale {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnv;

std::string read_file(const fs::path& p) {
  // A file that cannot be opened gives an empty string and no exception, so a comparison with a
  // code simply fails.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, std::string_view bytes) {
  // The parent folder must exist already: the stream creates the file but no folders, and a failed
  // open is not reported here.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A private configuration folder for one test.
class LanguageStoreTest : public ::testing::Test {
 protected:
  fs::path folder() const { return home_.folder(); }
  fs::path file() const { return home_.file(); }
  // Names in the folder other than the language file: leftovers of a failed write.
  std::vector<std::string> strays() const {
    // The iterator throws if the folder does not exist, so this may be called only once the folder
    // has been created.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().filename() != "language") out.push_back(e.path().filename().string());
    return out;
  }

  testing::TempConfigHome home_;
  // Initialised from home_, which therefore has to be declared first.
  const fs::path root_ = home_.root();
};

TEST(LanguageFilePath, FollowsTheEnvironment) {
  passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  // The entry returned by getpwuid may be overwritten by a later call, so the folder is copied
  // into a path at once.
  const fs::path user_home = pw->pw_dir;
  struct Case {
    const char* name;
    std::optional<std::string> xdg, home;
    fs::path expected;
  };
  // Only an absolute XDG_CONFIG_HOME is used directly. Otherwise ".config" under HOME is taken,
  // and an empty or unset HOME leads to the user database. In the last case "cfg" is relative and
  // HOME is unset, so both steps fall through.
  const std::vector<Case> cases = {
      {"absolute XDG_CONFIG_HOME", "/srv/cfg", "/h", "/srv/cfg/Orvix/language"},
      {"relative XDG_CONFIG_HOME is ignored", "relative/cfg", "/h", "/h/.config/Orvix/language"},
      {"empty XDG_CONFIG_HOME", "", "/h", "/h/.config/Orvix/language"},
      {"no XDG_CONFIG_HOME", std::nullopt, "/h", "/h/.config/Orvix/language"},
      {"empty HOME uses the user database", std::nullopt, "", user_home / ".config/Orvix/language"},
      {"no HOME uses the user database", "cfg", std::nullopt, user_home / ".config/Orvix/language"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(language_file_path(), c.expected);
  }
}

TEST_F(LanguageStoreTest, SaveWritesExactlyTheCodeAndReadsItBack) {
  // A fixed mask makes the permission check independent of the caller's: 0666 without the bits of
  // 022 is 0644.
  const mode_t old_mask = ::umask(022);
  for (const Language l : k_languages) {
    SCOPED_TRACE(code(l));
    orvix::log::Capture capture;
    save_language(l);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    // The comparison is exact, so a trailing line break in the saved file would fail.
    EXPECT_EQ(read_file(file()), code(l));
    EXPECT_EQ(read_saved_language(), l);
    EXPECT_TRUE(strays().empty());
  }
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The saved file has to be readable by others too, not just by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::umask(old_mask);
}

TEST_F(LanguageStoreTest, ReadingTrimsIgnoresCaseAndRefusesTheRest) {
  fs::create_directories(folder());
  struct Case {
    const char* name;
    std::string content;
    std::optional<Language> expected;
  };
  // Trimming covers Unicode spaces such as U+3000 but works only at the ends: "en" and "fr" with a
  // line break between them are no code.
  const std::vector<Case> cases = {
      {"spaces, case and a line break", " PT-br\n", Language::PortugueseBr},
      {"ideographic spaces", "\u3000ja\u3000", Language::Japanese},
      {"CRLF", "nl\r\n", Language::Dutch},
      {"unknown code", "de", std::nullopt},
      {"white space only", " \n\t", std::nullopt},
      {"empty", "", std::nullopt},
      {"not UTF-8", "fr\xff", std::nullopt},
      {"two codes", "en\nfr", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.content);
    EXPECT_EQ(read_saved_language(), c.expected);
  }
  fs::remove(file());
  EXPECT_EQ(read_saved_language(), std::nullopt);
  // A folder at the file's name must give no language and must not throw.
  fs::create_directory(file());
  EXPECT_EQ(read_saved_language(), std::nullopt);
}

// What stands at the file's name and is no small regular file gives no language, at once: a
// FIFO nobody writes, a link to an endless device, a file far past a code's length. Each read
// runs in a child that an alarm ends, so a read that waits or never ends fails the case.
TEST_F(LanguageStoreTest, WhatIsNoSmallRegularFileIsNotWaitedForNorReadToTheEnd) {
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  // The last two cases hold "fr", a valid code, and are refused for their form: one is a link, the
  // other is 2 + 65536 = 65538 bytes long, although trimming would leave just the code.
  const std::vector<Case> cases = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file()); }},
      {"a link to a file that names a language",
       [&] {
         write_file(root_ / "elsewhere", "fr");
         fs::create_symlink(root_ / "elsewhere", file());
       }},
      {"a code followed by 64 KiB of spaces", [&] { write_file(file(), "fr" + std::string(65536, ' ')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case planted. Links are removed without following them, so their
    // targets are left alone.
    fs::remove_all(root_ / "cfg");
    fs::create_directories(folder());
    c.plant();
    const std::string got = orvix::testing::output_of_child([]() -> std::string {
      ::alarm(10);
#if !ORVIX_SANITIZED_BUILD
      // An endless read ends at this ceiling rather than in the machine's memory.
      const rlimit memory{std::size_t{2} << 30, std::size_t{2} << 30};
      ::setrlimit(RLIMIT_AS, &memory);
#endif
      try {
        // The child answers in text, which the parent compares. One that the alarm ends never gets
        // to answer "none".
        return read_saved_language() ? "a language" : "none";
      } catch (...) {
        return "out of memory";
      }
    });
    EXPECT_EQ(got, "none") << "(a child that failed waited or never ended)";
  }
}

TEST_F(LanguageStoreTest, FailedWritesKeepThePreviousChoice) {
  struct Case {
    const char* name;
    std::function<void()> break_it;  // makes the next save fail
    std::function<void()> check;     // what must still hold afterwards
  };
  // In the first case the folder can be created but the file cannot take its name, so a temporary
  // file must be cleaned up. In the second the folder itself cannot be created, and the file in
  // its place must keep its content.
  const std::vector<Case> cases = {
      {"a folder where the file belongs", [&] { fs::create_directories(file()); },
       [&] {
         EXPECT_TRUE(fs::is_directory(file()));
         EXPECT_TRUE(strays().empty());
       }},
      {"a file where the folder belongs",
       [&] {
         fs::create_directories(root_ / "cfg");
         write_file(folder(), "x");
       },
       [&] { EXPECT_EQ(read_file(folder()), "x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "cfg");
    c.break_it();
    orvix::log::Capture capture;
    save_language(Language::Spanish);
    const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::core::language_store");
    ASSERT_EQ(warns.size(), 1u) << capture.text();
    // Only the start is compared, because the rest depends on the error that occurred.
    EXPECT_TRUE(warns[0].message.starts_with("Failed to save language: ")) << warns[0].message;
    c.check();
  }
}

TEST_F(LanguageStoreTest, WriteCutShortByTheFileSizeLimitKeepsTheOldFile) {
  save_language(Language::French);
  ASSERT_EQ(read_file(file()), "fr");
  // The limit is set in a child process because it would otherwise stop the test program from
  // writing files too.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child may write no byte at all; the signal would otherwise kill it.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored and a limit of zero, a write to the file fails with an error that
    // save_language has to handle.
    const rlimit limit{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Test assertions made in the child would not reach the parent, so each failed check sets a
    // bit of its own in the exit status. A status of 5, for example, means 1 and 4 together.
    int status = 0;
    {
      orvix::log::Capture capture;
      save_language(Language::Japanese);
      if (capture.find("Failed to save language: ").size() != 1) status |= 1;
    }
    if (read_file(file()) != "fr") status |= 2;
    if (!strays().empty()) status |= 4;
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The exit status has a meaning only if the child ended normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no warning, 2: file changed, 4: temporary file left";
  EXPECT_EQ(read_saved_language(), Language::French);
}

}  // namespace
}  // namespace orvix::launcher::locale
