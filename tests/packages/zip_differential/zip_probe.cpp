// The launcher's side of the differential zip check: unpacks archives the way an installation
// does (the package opened as the install job opens it, then extract_package into an empty
// folder), many in one process. Each line of standard input is "ARCHIVE<TAB>FOLDER"; each answer,
// one line on standard output, is "accepted" or "refused<TAB>" and the failure text (key and
// arguments, newlines as spaces). The unpacked tree stays in FOLDER for the check to read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "src/packages/package_extract.hpp"

using namespace orvix::launcher::packages;
using orvix::Expected;
using orvix::unexpected;

namespace {

// The package opened as installing opens an unencrypted one: not through a link, without
// blocking, a regular file only.
Expected<ZipArchive, std::string> open_package(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return unexpected(std::string("cannot open the package"));
  if (struct stat st{}; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return unexpected(std::string("not a regular file"));
  }
  return ZipArchive::open_fd(fd);
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      std::cout << "refused\tthe request line has no folder" << std::endl;
      continue;
    }
    const std::string archive = line.substr(0, tab);
    const std::filesystem::path folder = line.substr(tab + 1);
    auto opened = open_package(archive);
    if (!opened) {
      std::cout << "refused\topen: " << one_line(opened.error()) << std::endl;
      continue;
    }
    auto unpacked = extract_package(std::move(*opened), folder);
    if (!unpacked) {
      std::ostringstream text;
      text << unpacked.error();
      std::cout << "refused\tunpack: " << one_line(text.str()) << std::endl;
      continue;
    }
    std::cout << "accepted" << std::endl;
  }
  return 0;
}
