// Replays the server-frame fuzzer's seed corpus (the golden payloads) as an ordinary test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "golden_payloads.hpp"
#include "hex.hpp"
#include "server_frame_check.hpp"

namespace orvix::protocol {
namespace {

// Binary mode keeps bytes such as line ends unchanged. A file that cannot be opened yields an
// empty vector, not an error.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzCorpus, EverySeedKeepsTheDecoderPromises) {
  const std::filesystem::path dir = ORVIX_SERVER_FRAME_CORPUS;
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_TRUE(server_frame_is_consistent(read_file(entry.path())));
    ++seeds;
  }
  // Without this, an empty directory would pass, as the loop would check nothing.
  EXPECT_GT(seeds, 0u);
}

// Compares contents, so seed file names do not matter. Refused server payloads need a seed as
// well, since the valid flag is not consulted; client payloads are skipped.
TEST(FuzzCorpus, HoldsEveryServerGoldenPayload) {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(ORVIX_SERVER_FRAME_CORPUS)) {
    seeds.push_back(read_file(entry.path()));
  }
  for (const auto& g : test::golden_payloads()) {
    if (!g.server) continue;
    SCOPED_TRACE(g.name);
    EXPECT_NE(std::find(seeds.begin(), seeds.end(), test::hex(g.hex)), seeds.end());
  }
}

}  // namespace
}  // namespace orvix::protocol
