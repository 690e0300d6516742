// Helpers shared by the zip reader's tests: an archive opened from memory, and a table of archives
// each opened or refused for its reason. Builds no archive (package_builder.hpp does).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "src/packages/zip_archive.hpp"

namespace orvix::launcher::packages::test {

/// An archive held in memory, opened.
inline Expected<ZipArchive, std::string> open_bytes(std::string_view zip) {
  return ZipArchive::open_memory({reinterpret_cast<const unsigned char*>(zip.data()), zip.size()});
}

/// Each case's archive (`zip`) opens when it has no refusal (`refused`), and is refused for
/// exactly that reason otherwise; `name` traces the row.
template <typename Cases>
void expect_each_opened_or_refused(const Cases& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_bytes(c.zip);
    if (!c.refused) {
      EXPECT_TRUE(opened) << opened.error();
    } else if (opened) {
      ADD_FAILURE() << "opened, not refused: " << *c.refused;
    } else {
      EXPECT_EQ(opened.error(), *c.refused);
    }
  }
}

}  // namespace orvix::launcher::packages::test
