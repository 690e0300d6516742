#include "src/base/folder_beneath.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orvix::launcher::base {
namespace {

namespace fs = std::filesystem;

// A fresh folder, opened; its contents are removed with `remove_entry_at`, which reaches depths
// and lengths that the standard library's removal does not.
class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "orvix-beneath-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    parent_ = Fd(::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    root_ = Fd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  ~Tree() { (void)remove_entry_at(parent_.get(), path_.filename().string()); }
  int root() const { return root_.get(); }
  const fs::path& path() const { return path_; }

  // The folders `names` one below the other from `at` (the root when empty); gives the deepest.
  Fd folders(const std::vector<std::string>& names, const std::vector<std::string>& at = {}) const {
    Fd here(::dup(root()));
    auto step = [&](const std::string& name, bool create) {
      if (create) ::mkdirat(here.get(), name.c_str(), 0755);
      int fd = ::openat(here.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      EXPECT_GE(fd, 0) << name << ": " << std::strerror(errno);
      here = Fd(fd);
    };
    for (const auto& name : at) step(name, false);
    for (const auto& name : names) step(name, true);
    return here;
  }
  void link(const std::vector<std::string>& at, const std::string& name, const std::string& target) const {
    Fd folder = folders({}, at);
    EXPECT_EQ(::symlinkat(target.c_str(), folder.get(), name.c_str()), 0) << std::strerror(errno);
  }
  void file(const std::vector<std::string>& at, const std::string& name) const {
    Fd folder = folders({}, at);
    int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    ::close(fd);
  }

 private:
  fs::path path_;
  Fd parent_;
  Fd root_;
};

fs::path joined(const std::vector<std::string>& names, const std::string& last) {
  fs::path p;
  for (const auto& n : names) p /= n;
  return p / last;
}

std::string repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// Folders of 200-character names, 25 deep: more than the system takes as one path.
std::vector<std::string> long_names() {
  std::vector<std::string> names;
  for (char c = 'a'; c < 'a' + 25; ++c) names.push_back(std::string(200, c));
  return names;
}

std::vector<std::string> numbered(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("n" + std::to_string(i));
  return names;
}

TEST(LeadsInside, WhereALinkLeadsIsResolvedNameByName) {
  const auto deep = long_names();
  const auto forty = numbered(40);
  const std::vector<std::string> five(forty.begin(), forty.begin() + 5);
  struct Case {
    std::string name;
    std::function<void(const Tree&)> arrange;
    fs::path judged;
    bool inside;
  } cases[] = {
      // Beyond the system's path length: `Y` leads back to the top, so `X` climbs above it.
      {"back to the top past the length limit",
       [&](const Tree& t) {
         t.folders(deep);
         t.link(deep, "Y", repeated("../", 25));
       },
       joined(deep, "Y"), true},
      {"above the top past the length limit",
       [&](const Tree& t) {
         t.folders(deep);
         t.link(deep, "Y", repeated("../", 25));
         t.link(deep, "X", "Y/../escaped");
       },
       joined(deep, "X"), false},
      // More levels than descriptors held: the climb opens the folders above again.
      {"a climb past the held folders to a link that leads out",
       [&](const Tree& t) {
         t.folders(forty);
         t.link(five, "up", repeated("../", 6));
         t.link(forty, "deep", repeated("../", 35) + "up");
       },
       joined(forty, "deep"), false},
      {"a climb past the held folders to a folder",
       [&](const Tree& t) {
         t.folders(forty);
         t.link(five, "up", repeated("../", 6));
         t.link(forty, "deep", repeated("../", 35) + "n6/n7");
       },
       joined(forty, "deep"), true},
      {"a climb of exactly the depth",
       [&](const Tree& t) {
         t.folders(forty);
         t.link(forty, "top", repeated("../", 40));
       },
       joined(forty, "top"), true},
      {"one level more than the depth",
       [&](const Tree& t) {
         t.folders(forty);
         t.link(forty, "top", repeated("../", 41));
       },
       joined(forty, "top"), false},
      // What does not exist yet is judged by its names: a later extraction judges it again.
      {"a missing folder and back", [](const Tree& t) { t.link({}, "L", "m/../x"); }, "L", true},
      {"a missing folder and above", [](const Tree& t) { t.link({}, "L", "m/../../x"); }, "L", false},
      {"a name longer than the system takes", [](const Tree& t) { t.link({}, "L", std::string(300, 'n')); },
       "L", false},
      {"through a file",
       [](const Tree& t) {
         t.file({}, "f");
         t.link({}, "L", "f/x");
       },
       "L", false},
      {"to a file",
       [](const Tree& t) {
         t.file({}, "f");
         t.link({}, "L", "f");
       },
       "L", true},
      {"absolute", [](const Tree& t) { t.link({}, "L", "/tmp"); }, "L", false},
      {"a loop of links",
       [](const Tree& t) {
         t.link({}, "a", "b");
         t.link({}, "b", "a");
       },
       "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    c.arrange(tree);
    EXPECT_EQ(leads_inside(tree.root(), c.judged), c.inside);
  }
}

TEST(LinksLeadingOut, EveryLinkOfTheTreeAtAnyDepthSkippingTheNamesAtTheTop) {
  Tree tree;
  const auto deep = long_names();
  tree.folders(deep);
  tree.link(deep, "Y", repeated("../", 25));
  tree.link(deep, "X", "Y/../escaped");
  tree.link({}, "inside", "a");
  tree.link({}, "out", "../x");
  tree.link({}, "record", "../x");
  tree.folders({"sub"});
  tree.link({"sub"}, "out", "../../x");
  const std::string_view skip[] = {"record"};
  auto out = links_leading_out(tree.root(), skip);
  ASSERT_TRUE(out) << std::strerror(out.error());
  EXPECT_EQ(*out, (std::vector<fs::path>{"out", joined(deep, "X"), "sub/out"}));
}

// A link deep in the tree costs what its names cost: climbing past the folders held open goes
// through "..", not down again from the top. Before, 40 links climbing 1,360 folders (as deep
// as a link's text can climb) took some 13 s; they now take a fraction of a second.
TEST(LinksLeadingOut, DeepLinksCostWhatTheirNamesCost) {
  Tree tree;
  const int depth = 1360;
  const std::vector<std::string> deep(depth, "d");
  const Fd bottom = tree.folders(deep);
  for (int i = 0; i < 40; ++i) {
    const std::string name = "up" + std::to_string(i), target = repeated("../", depth) + "x";
    ASSERT_EQ(::symlinkat(target.c_str(), bottom.get(), name.c_str()), 0) << std::strerror(errno);
  }
  ASSERT_EQ(::symlinkat((repeated("../", depth + 1) + "x").c_str(), bottom.get(), "out"), 0);
  const auto start = std::chrono::steady_clock::now();
  auto out = links_leading_out(tree.root(), {});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(out) << std::strerror(out.error());
  EXPECT_EQ(*out, std::vector<fs::path>{joined(deep, "out")});
  EXPECT_LT(took, std::chrono::seconds(5));
}

// Lowers the process's limit on open descriptors while it lives.
class FewDescriptors {
 public:
  explicit FewDescriptors(rlim_t count) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit fewer{count, saved_.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &fewer);
  }
  ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

 private:
  rlimit saved_{};
};

TEST(RemoveEntryAt, AnyDepthWithFewDescriptors) {
  Tree tree;
  fs::path outside = tree.path().parent_path() / (tree.path().filename().string() + "-outside");
  fs::create_directories(outside / "keep");
  std::vector<std::string> names(500, "d");
  Fd bottom = tree.folders({"top"});
  bottom = tree.folders(names, {"top"});
  for (int i = 0; i < 3; ++i)
    ::close(::openat(bottom.get(), ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644));
  ASSERT_EQ(::symlinkat(outside.c_str(), bottom.get(), "out"), 0);
  bottom = Fd();
  // Folders beside the deep chain at several depths.
  tree.folders({"wide", "x"}, {"top", "d", "d"});
  tree.folders({"wide"}, {"top"});

  std::string got;
  {
    FewDescriptors few(32);  // far fewer than the folders are deep
    auto removed = remove_entry_at(tree.root(), "top");
    got = removed ? std::string("removed") : std::string(std::strerror(removed.error()));
  }
  EXPECT_EQ(got, "removed");
  struct stat st {};
  EXPECT_NE(::fstatat(tree.root(), "top", &st, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(fs::exists(outside / "keep"));
  fs::remove_all(outside);
}

}  // namespace
}  // namespace orvix::launcher::base
