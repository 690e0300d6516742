// Fuzz target for the decoders of outside input in this area: the manifest, the installed
// record and zip archives (opened and read, not unpacked). Without the fuzzer its seed inputs
// run as an ordinary test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/games/installed_record.hpp"
#include "src/games/manifest.hpp"
#include "src/games/package_extract.hpp"
#include "src/games/zip_archive.hpp"

namespace {

using namespace orvix::launcher::games;

// Feeds one input to the manifest, installed-record, path and zip decoders and throws the results
// away, so a run fails only when a decoder crashes or a sanitizer stops it. With ORVIX_FUZZING
// defined the fuzzer's entry point calls exercise; otherwise a test calls it for each seed.
void exercise(std::string_view input) {
  if (input.size() > (1u << 20)) return;  // bounded work per input
  for (bool allow_http : {false, true}) {
    (void)manifest_from_text(input, allow_http, HostArch::X64);
    (void)manifest_from_text(input, allow_http, HostArch::Arm64);
  }
  (void)parse_installed_info(input);
  (void)contained_path(input);
  // The cast only changes the byte type. The input outlives the archive, which is local to this
  // call.
  auto archive = ZipArchive::open_memory({reinterpret_cast<const unsigned char*>(input.data()), input.size()});
  if (!archive) return;
  unsigned char buf[4096];
  // With 64 entries of 256 reads of at most 4096 bytes, an archive that inflates enormously still
  // costs no more than 1 MiB an entry.
  for (std::size_t i = 0; i < archive->size() && i < 64; ++i) {
    (void)archive->info(i);
    auto reader = archive->open(i);
    // A bad entry is skipped, so the ones after it are still read.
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
  // libFuzzer expects 0 from an input that ran normally.
  return 0;
}
#else
#include <gtest/gtest.h>

#include "package_builder.hpp"

TEST(PackagesFuzzSeeds, SeedInputsDecodeWithoutFaults) {
  using namespace orvix::testing;
  std::string zip = build_zip({release_entry("vantorel", "x64", "1", "g"), file_entry("g", "x", true),
                               link_entry("l", "../x"), folder_entry("d")});
  // Besides the whole archive, the seeds hold its first half, which lacks the directory at the
  // end, and its last 22 bytes, the length of a zip end record without a comment.
  std::string seeds[] = {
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
      "",
  };
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.size());
    exercise(seed);
  }
}
#endif
