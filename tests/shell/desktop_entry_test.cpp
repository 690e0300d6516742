/*
 * The generated desktop entry is compared as a whole with text built by entry(), once for quoting
 * in Exec and once for the plain Icon line. Control characters must give no entry at all. The last
 * test hands a real entry to desktop-file-validate, where that tool is installed.
 */
#include "src/shell/desktop_entry.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ci_gate.hpp"

namespace orvix::launcher::shell {
namespace {

// Takes the Exec value already quoted and escaped and adds nothing to it, so each case spells out
// the exact bytes it expects.
std::string entry(std::string_view exec_line, std::string_view icon) {
  return "[Desktop Entry]\nType=Application\nName=Orvix Launcher\nExec=" + std::string(exec_line) +
         "\nIcon=" + std::string(icon) +
         "\nTerminal=false\nCategories=Game;\nStartupWMClass=orvix-launcher\n";
}

TEST(DesktopEntry, QuotesTheExecutablePath) {
  struct Case {
    std::string executable;
    std::string exec_line;
  };
  // Inside the quotes a backslash goes before a double quote, dollar, backtick or backslash. A
  // percent sign is doubled because a single one starts a field code in Exec. The invalid byte FF
  // becomes the replacement character, EF BF BD.
  const Case cases[] = {
      {"/home/u/.local/share/Orvix/launcher/orvix-launcher",
       "\"/home/u/.local/share/Orvix/launcher/orvix-launcher\""},
      {"/opt/my \"quoted\" dir/x", "\"/opt/my \\\"quoted\\\" dir/x\""},
      {"/a$b\\c`d/x", "\"/a\\$b\\\\c\\`d/x\""},
      {"/100%/x", "\"/100%%/x\""},
      {"/caf\xC3\xA9/x", "\"/caf\xC3\xA9/x\""},
      {"/bad\xFF/x", "\"/bad\xEF\xBF\xBD/x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(desktop_entry_text("Orvix Launcher", c.executable, "/i/o.png"), entry(c.exec_line, "/i/o.png"));
  }
}

TEST(DesktopEntry, IconPathIsWrittenUnescaped) {
  EXPECT_EQ(desktop_entry_text("Orvix Launcher", "/x", "/i/a\"$b.png"), entry("\"/x\"", "/i/a\"$b.png"));
}

TEST(DesktopEntry, ControlCharactersGiveNoEntry) {
  // The explicit length 3 keeps the zero byte; without it the string would end after "a" and be
  // valid. C2 85 is the UTF-8 form of the control character U+0085.
  const std::string bad[] = {"a\nb", "a\rb", std::string("a\0b", 3), "a\x7F", "a\xC2\x85"};
  for (const auto& text : bad) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(desktop_entry_text(text, "/x", "/i.png"), std::nullopt);
    EXPECT_EQ(desktop_entry_text("n", "/x/" + text, "/i.png"), std::nullopt);
    EXPECT_EQ(desktop_entry_text("n", "/x", "/i/" + text), std::nullopt);
  }
}

TEST(DesktopEntry, StockValidatorAcceptsTheEntry) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
    ORVIX_SKIP_FOR_MISSING("desktop-file-validate is not installed");
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("desktop_entry_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "orvix-launcher.desktop";
  const auto text = desktop_entry_text("Orvix Launcher", "/opt/a \"b\" $c 100%/orvix-launcher", "/opt/orvix.png");
  ASSERT_TRUE(text);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the validator opens it.
  std::ofstream(file) << *text;
  // popen reads only standard output, so errors are redirected into it.
  const std::string cmd = "desktop-file-validate '" + file.string() + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  const int status = ::pclose(p);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
  // Checked as well as the status, so a remark printed with exit status 0 also fails the test.
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace orvix::launcher::shell
