// Runs the session records' fuzz entry over its seed corpus, so that every build checks it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "secure_file_test_support.hpp"
#include "build_paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(SessionRecordsSeedTest, EverySeedRuns) {
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(orvix::testing::source_dir() / "tests/fixtures/session_records")) {
    SCOPED_TRACE(entry.path().string());
    std::string bytes = orvix::test::read_file(entry.path());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}
