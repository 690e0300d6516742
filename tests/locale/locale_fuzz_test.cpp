// Fuzz target of the catalogue parser and formatter. Built as a libFuzzer target when fuzzing is
// enabled; otherwise its seeds (the six catalogues and cut-off copies of them) run as a test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/locale/locale.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvix::launcher::locale;
  // Catalogues are small; longer inputs only slow the search down.
  if (size > 1 << 16) return 0;
  const Catalogue c = Catalogue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& key : c.keys()) {
    const Pattern* p = c.find(key);
    if (!p) std::abort();
    orvix::launcher::base::Args args;
    for (const auto& v : p->variables()) args.push_back({v, std::int64_t{7}});
    std::vector<std::string> errors;
    (void)format_pattern(*p, args, errors);
    // Every variable was given, so formatting cannot report anything.
    if (!errors.empty()) std::abort();
    (void)format_pattern(*p, {}, errors);
  }
  return 0;
}

#ifndef ORVIX_FUZZING
#include <gtest/gtest.h>

TEST(CatalogueFuzzSeeds, CataloguesAndTheirPrefixes) {
  for (const std::string_view text : orvix::launcher::locale::embedded_catalogues()) {
    for (std::size_t cut = 0; cut <= text.size(); cut += 61)
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), cut);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  for (const std::string_view odd : {"a = {", "a = }", "a =\r\n  {\r\n$x\r\n}\r", "#\n##\n###\n####", "a = {$", "-\n=\n{"})
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(odd.data()), odd.size());
}
#endif
