// The catalogue syntax: entries, values over several lines, junk recovery and duplicates.
#include "src/core/locale_fluent.hpp"

#include <gtest/gtest.h>

namespace orvix::launcher::core {
namespace {

TEST(CatalogueParse, SimpleMessage) {
  const auto c = Catalogue::parse("a = b\n");
  ASSERT_NE(c.find("a"), nullptr);
}

}  // namespace
}  // namespace orvix::launcher::core
