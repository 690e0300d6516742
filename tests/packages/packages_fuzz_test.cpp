// Fuzz target for the decoders of outside input in this area: the manifest, the installed
// record, zip archives (opened and read, not unpacked) and the release record inside them, as
// the game install and the self-update check it. Whatever the input, what a decoder accepts
// keeps the promises its callers rely on: a manifest's releases have a bare executable name, a
// digest of 64 hexadecimal digits, an address the transport allows and the host's family, and
// allowing plain HTTP only adds releases; an installed record survives its own writer; a
// contained path stays below its start; a read of an entry never hands out more than the
// buffer. Its seed inputs also run as an ordinary test, which checks what each one is accepted by.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/packages/installed_record.hpp"
#include "src/packages/manifest.hpp"
#include "src/packages/package_extract.hpp"
#include "src/packages/package_install.hpp"
#include "src/packages/zip_archive.hpp"

#ifndef ORVIX_FUZZING
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "package_builder.hpp"
#endif

namespace orvix::launcher::packages {
namespace {

// A broken promise ends the run where the fuzzer (or the test) sees it.
void require(bool promise) {
  if (!promise) __builtin_trap();
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

void require_usable(const Release& r, bool allow_http, HostArch host) {
  require(is_bare_exe_name(r.exe));
  require(r.sha256.size() == 64);
  for (const char c : r.sha256) require(std::isxdigit(static_cast<unsigned char>(c)) != 0);
  require(starts_with_nocase(r.url, "https://") || (allow_http && starts_with_nocase(r.url, "http://")));
  require(r.arch == "x64" || (host == HostArch::Arm64 && r.arch == "arm64"));
}

// What the seeds are held to besides the promises: which readers accepted the input.
struct Accepted {
  bool manifest = false;
  bool installed_record = false;
  bool contained_path = false;
  bool archive = false;
  bool game_release = false;
  bool launcher_release = false;
  friend bool operator==(const Accepted&, const Accepted&) = default;
};

void check_manifest(std::string_view input, HostArch host, Accepted& accepted) {
  const auto strict = manifest_from_text(input, false, host);
  const auto plain = manifest_from_text(input, true, host);
  require(strict.has_value() == plain.has_value());
  if (!strict) return;
  accepted.manifest = true;
  for (const auto* m : {&*strict, &*plain}) {
    const bool allow_http = m == &*plain;
    if (m->launcher) require_usable(*m->launcher, allow_http, host);
    for (const auto& [name, release] : m->releases) require_usable(release, allow_http, host);
  }
  // Allowing plain HTTP keeps every release the strict reading kept, unchanged.
  if (strict->launcher) require(plain->launcher == strict->launcher);
  for (const auto& [name, release] : strict->releases) {
    const auto found = plain->releases.find(name);
    require(found != plain->releases.end() && found->second == release);
  }
}

Accepted exercise(std::string_view input) {
  Accepted accepted;
  if (input.size() > (1u << 20)) return accepted;  // bounded work per input
  for (const HostArch host : {HostArch::X64, HostArch::Arm64}) check_manifest(input, host, accepted);
  if (const auto info = parse_installed_info(input)) {
    accepted.installed_record = true;
    // The architecture is what the record says: the launcher writes "x64" or "arm64", and reads
    // any other text as a build of its own, which the manifest's releases then do not match.
    require(is_bare_exe_name(info->exe));
    const auto again = parse_installed_info(write_installed_info(*info));
    require(again.has_value() && *again == *info);
  }
  if (const auto inner = contained_path(input)) {
    accepted.contained_path = true;
    const std::filesystem::path start = "/start";
    const std::filesystem::path below = (start / *inner).lexically_normal();
    // Out means a first component "..": a name such as "..'" stays inside.
    const std::filesystem::path relative = below.lexically_relative(start);
    require(inner->is_relative() && !relative.empty() && *relative.begin() != "..");
  }
  auto archive = ZipArchive::open_memory({reinterpret_cast<const unsigned char*>(input.data()), input.size()});
  if (!archive) return accepted;
  accepted.archive = true;
  // The release the seeds' records name, so that the search starts from records that match.
  static const Release release = [] {
    Release r;
    r.version = "1";
    r.exe = "g";
    r.arch = "x64";
    return r;
  }();
  static constexpr std::string_view k_launcher_components[] = {"launcher"};
  accepted.game_release = check_release_metadata(*archive, k_game_components, release).has_value();
  accepted.launcher_release = check_release_metadata(*archive, k_launcher_components, release).has_value();
  unsigned char buf[4096];
  for (std::size_t i = 0; i < archive->size() && i < 64; ++i) {
    (void)archive->info(i);
    auto reader = archive->open(i);
    if (!reader) continue;
    for (int chunks = 0; chunks < 256; ++chunks) {
      auto n = reader->read(buf);
      if (!n || *n == 0) break;
      require(*n <= sizeof buf);
    }
  }
  return accepted;
}

}  // namespace
}  // namespace orvix::launcher::packages

#ifdef ORVIX_FUZZING
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvix::launcher::packages::exercise(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
#else
namespace orvix::launcher::packages {
namespace {

// The readers that accepted an input, by short name, in a fixed order.
std::string readers(const Accepted& a) {
  std::string names;
  const std::pair<bool, const char*> all[] = {{a.manifest, "manifest"},         {a.installed_record, "record"},
                                              {a.contained_path, "path"},       {a.archive, "archive"},
                                              {a.game_release, "game"},         {a.launcher_release, "launcher"}};
  for (const auto& [accepted, name] : all)
    if (accepted) names += names.empty() ? name : std::string(" ") + name;
  return names;
}

// Each seed meets the promises (a broken one stops the test) and is accepted by exactly the
// readers named: a reader that refused everything, or took what it must refuse, shows here.
TEST(PackagesFuzzSeeds, SeedInputsDecodeWithoutFaults) {
  using namespace orvix::testing;
  const std::string zip = build_zip({release_entry("vantorel", "x64", "1", "g"), file_entry("g", "x", true),
                                     link_entry("l", "../x"), folder_entry("d")});
  // An entry its local header names otherwise.
  ZipEntry renamed = file_entry("a", "x");
  renamed.local_name = "b";
  struct Seed {
    const char* what;
    std::string input;
    std::string readers;
  };
  const Seed seeds[] = {
      {"a manifest with one game release",
       R"({"schema":1,"releases":[{"component":"vantorel-linux","version":"1","url":"https://a","sha256":")" +
           std::string(64, 'a') + R"(","exe":"g","size":1,"encrypted":true,"signature":null}]})",
       "manifest path"},
      {"a member twice", R"({"schema":1,"schema":2})", "path"},
      {"an installed record", R"({"version":"1","exe":"g","installed_at":-1,"arch":"arm64"})", "record path"},
      {"an installed record as an array", R"(["1","g",1,"x64"])", "record path"},
      {"an installed record of another architecture", R"(["1","g",1,"x6'4"])", "record path"},
      {"deep nesting",
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
       "path"},
      {"not UTF-8, with a NUL", std::string("\xff\xfe\x00{", 4), ""},
      {"a game package", zip, "archive game"},
      {"its first half", zip.substr(0, zip.size() / 2), ""},
      {"its end record alone", zip.substr(zip.size() - 22), ""},
      {"an entry its local header names otherwise", build_zip({release_entry("vantorel", "x64", "1", "g"), renamed}), ""},
      {"nothing", "", "path"},
      {"a path that climbs out", "a/../../b", ""},
      {"a path that climbs and stays", "a/./../b/", "path"},
      {"a name that starts with two dots", "..'\v", "path"},
      {"two dots alone", "..", ""},
      // Release records that match, differ in one field, or do not read.
      {"the launcher's record", build_zip({release_entry("launcher", "x64", "1", "g")}), "archive launcher"},
      {"another executable name", build_zip({release_entry("van-torel", "x64", "1", "G")}), "archive"},
      {"a record as an array", build_zip({file_entry("orvix-release.json", R"(["vantorel","x64","1","g"])")}),
       "archive game"},
      {"a record member twice",
       build_zip({file_entry("orvix-release.json",
                             R"({"component":"vantorel","arch":"x64","version":"1","exe":"g","exe":"g"})")}),
       "archive"},
      {"a record not UTF-8",
       build_zip({file_entry("orvix-release.json",
                             "{\"component\":\"vantorel\xff\",\"arch\":\"x64\",\"version\":\"1\",\"exe\":\"g\"}")}),
       "archive"},
      {"a record in a folder", build_zip({file_entry("d/orvix-release.json", R"(["vantorel","x64","1","g"])")}),
       "archive"},
  };
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.what);
    EXPECT_EQ(readers(exercise(seed.input)), seed.readers);
  }
  // The fuzzer starts from these too: with ORVIX_FUZZ_SEEDS_OUT naming a folder, each is written
  // there as a file of its own, and their count said, which tests/fixtures/fuzz_seeds/run_fuzzers.sh
  // holds the folder to (a filter that matches no test writes nothing and exits 0).
  if (const char* out = std::getenv("ORVIX_FUZZ_SEEDS_OUT")) {
    std::size_t n = 0;
    for (const auto& seed : seeds) {
      std::ofstream file(std::filesystem::path(out) / ("seed-" + std::to_string(n++)), std::ios::binary);
      file << seed.input;
      ASSERT_TRUE(file.flush()) << out;
    }
    std::printf("ORVIX_FUZZ_SEEDS_OUT: %zu seeds written\n", n);
  }
}

}  // namespace
}  // namespace orvix::launcher::packages
#endif
