// Fuzz target for the decoders of outside input in this area: the manifest, the installed
// record, zip archives (opened and read, not unpacked) and the release record inside them, as
// the game install and the self-update check it. Its seed inputs also run as an ordinary test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/packages/installed_record.hpp"
#include "src/packages/manifest.hpp"
#include "src/packages/package_extract.hpp"
#include "src/packages/package_install.hpp"
#include "src/packages/zip_archive.hpp"

namespace {

using namespace orvix::launcher::packages;

void exercise(std::string_view input) {
  if (input.size() > (1u << 20)) return;  // bounded work per input
  for (bool allow_http : {false, true}) {
    (void)manifest_from_text(input, allow_http, HostArch::X64);
    (void)manifest_from_text(input, allow_http, HostArch::Arm64);
  }
  (void)parse_installed_info(input);
  (void)contained_path(input);
  auto archive = ZipArchive::open_memory({reinterpret_cast<const unsigned char*>(input.data()), input.size()});
  if (!archive) return;
  // The release the seeds' records name, so that the search starts from records that match.
  static const Release release = [] {
    Release r;
    r.version = "1";
    r.exe = "g";
    r.arch = "x64";
    return r;
  }();
  static constexpr std::string_view k_launcher_components[] = {"launcher"};
  (void)check_release_metadata(*archive, k_game_components, release);
  (void)check_release_metadata(*archive, k_launcher_components, release);
  unsigned char buf[4096];
  for (std::size_t i = 0; i < archive->size() && i < 64; ++i) {
    (void)archive->info(i);
    auto reader = archive->open(i);
    if (!reader) continue;
    for (int chunks = 0; chunks < 256; ++chunks) {
      auto n = reader->read(buf);
      if (!n || *n == 0) break;
    }
  }
}

}  // namespace

#ifdef ORVIX_FUZZING
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  exercise(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
#else
#include <gtest/gtest.h>

#include "package_builder.hpp"

TEST(PackagesFuzzSeeds, SeedInputsDecodeWithoutFaults) {
  using namespace orvix::testing;
  std::string zip = build_zip({release_entry("vantorel", "x64", "1", "g"), file_entry("g", "x", true),
                               link_entry("l", "../x"), folder_entry("d")});
  // Release records that match, differ in one field, or do not read.
  std::vector<std::string> records = {
      build_zip({release_entry("launcher", "x64", "1", "g")}),
      build_zip({release_entry("van-torel", "x64", "1", "G")}),
      build_zip({file_entry("orvix-release.json", R"(["vantorel","x64","1","g"])")}),
      build_zip({file_entry("orvix-release.json", R"({"component":"vantorel","arch":"x64","version":"1","exe":"g","exe":"g"})")}),
      build_zip({file_entry("orvix-release.json", "{\"component\":\"vantorel\xff\",\"arch\":\"x64\",\"version\":\"1\",\"exe\":\"g\"}")}),
      build_zip({file_entry("d/orvix-release.json", R"(["vantorel","x64","1","g"])")}),
  };
  // An entry its local header names otherwise.
  ZipEntry renamed = file_entry("a", "x");
  renamed.local_name = "b";
  std::vector<std::string> seeds = {
      R"({"schema":1,"releases":[{"component":"vantorel-linux","version":"1","url":"https://a","sha256":")" +
          std::string(64, 'a') + R"(","exe":"g","size":1,"encrypted":true,"signature":null}]})",
      R"({"schema":1,"schema":2})",
      R"({"version":"1","exe":"g","installed_at":-1,"arch":"arm64"})",
      R"(["1","g",1,"x64"])",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
      "\xff\xfe\x00{",
      zip,
      zip.substr(0, zip.size() / 2),
      zip.substr(zip.size() - 22),
      build_zip({release_entry("vantorel", "x64", "1", "g"), renamed}),
      "",
  };
  seeds.insert(seeds.end(), records.begin(), records.end());
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.size());
    exercise(seed);
  }
}
#endif
