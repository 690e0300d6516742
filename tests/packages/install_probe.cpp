// Runs one game installation the way the install worker does, in a process of its own, so that a
// test can watch its file-system calls from outside (file_call_recorder.cpp):
// install_probe PACKAGE GAME_FOLDER VERSION EXE installs PACKAGE for release VERSION/EXE/x64 and
// prints "installed" or the failure text. No menu entry is written.
#include <cstdio>
#include <filesystem>
#include <variant>

#include "src/locale/locale.hpp"
#include "src/packages/package_install.hpp"

using namespace orvix::launcher::packages;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: install_probe PACKAGE GAME_FOLDER VERSION EXE\n");
    return 2;
  }
  Release release;
  release.version = argv[3];
  release.exe = argv[4];
  release.arch = "x64";
  InstallSettings settings;
  settings.game_dir = argv[2];
  settings.user_data_dir = std::optional<std::filesystem::path>();
  settings.now_seconds = [] { return std::int64_t(1700000000); };
  GameTasks tasks;
  package_install_thread(PackageInstallJob{tasks.sender, argv[1], release}, settings);
  auto task = tasks.try_recv();
  auto* finished = task ? std::get_if<InstallFinished>(&*task) : nullptr;
  if (finished == nullptr) return 1;
  std::printf("%s\n", finished->result
                          ? "installed"
                          : orvix::launcher::locale::translate(finished->result.error()).c_str());
  return 0;
}
