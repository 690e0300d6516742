// The game library in the real executable: a launcher swap that failed in the previous run is
// reported once at the next start, and the process ends with status 0 while workers still run.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.hpp"

namespace orvix::e2e {
namespace {

using namespace std::chrono_literals;

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvix-e2e-XXXXXX";
    root_ = ::mkdtemp(pattern);
    home_ = root_ / "home";
    data_ = root_ / "data";
    fs::create_directories(home_);
    // Installed already, so that the start runs in place instead of copying itself.
    const fs::path install = data_ / "Orvix" / "launcher";
    fs::create_directories(install);
    fs::copy(dist_dir(), install, fs::copy_options::recursive);
    write_file(install / "version", "0.1.11");
    exe_ = install / "orvix-launcher";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::unique_ptr<Process> start(const std::string& out) {
    return std::make_unique<Process>(exe_, std::vector<std::string>{}, launcher_env(home_, data_), root_ / out);
  }
  fs::path marker() const { return data_ / "Orvix" / "self_update" / "swap_failed"; }

  fs::path root_, home_, data_, exe_;
};

TEST_F(LibraryTest, AFailedSwapIsReportedAtTheNextStartOnly) {
  write_file(marker(), "1\n");
  const std::string notice =
      "[ERROR] Error: The launcher files could not be replaced (code 1). Close any program that may be using the "
      "launcher folder and try again; if it keeps failing, reinstall with the installer.\n";
  {
    auto p = start("first");
    ASSERT_TRUE(wait_until([&] { return p->stdout_text().find(notice) != std::string::npos; })) << p->stdout_text()
                                                                                              << p->stderr_text();
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_NE(p->stderr_text().find("(code 1)"), std::string::npos);
    ::kill(p->pid(), SIGTERM);
    EXPECT_EQ(p->wait_exit(20s), 0) << p->stderr_text();
  }
  auto q = start("second");
  // Started and running its frames, then closed: nothing is told again.
  ASSERT_TRUE(wait_until([&] { return q->stderr_text().find("Manifest unavailable") != std::string::npos; }, 60s))
      << q->stderr_text();
  ::kill(q->pid(), SIGTERM);
  EXPECT_EQ(q->wait_exit(20s), 0) << q->stderr_text();
  EXPECT_EQ(q->stdout_text().find("code 1"), std::string::npos);
}

}  // namespace
}  // namespace orvix::e2e
