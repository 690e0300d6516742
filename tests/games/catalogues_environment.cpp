// Links into a test executable to make the embedded message catalogues current before any test
// runs, so that failure texts are compared in full (English) rather than as bare keys.
#include <gtest/gtest.h>

#include "src/core/locale.hpp"

namespace {

class CataloguesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { orvix::launcher::core::install_catalogues(orvix::launcher::core::embedded_catalogues()); }
};

const auto* const k_registered = ::testing::AddGlobalTestEnvironment(new CataloguesEnvironment);

}  // namespace
