// The translation of message keys: fallbacks, warnings, arguments and threads.
#include "src/core/locale.hpp"

#include <gtest/gtest.h>

#include "orvix/engine/log.hpp"

namespace orvix::launcher::core {
namespace {

TEST(Translate, EmbeddedEnglish) {
  install_catalogues(embedded_catalogues());
  set_active_language(Language::English);
  EXPECT_EQ(translate("network-retrying", {{"seconds", std::int64_t{5}}}), "No connection to the server. Retrying in 5 s.");
}

}  // namespace
}  // namespace orvix::launcher::core
