// Fuzz entry of the legal document reader. A document that reads must read back the same from
// both of its forms written anew: the object (keys in another order) and the array of values.
// Its seed corpus is tests/fixtures/legal_documents.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/net/legal.hpp"

namespace on = orvix::launcher::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;  // real documents are far larger, but the search needs none of that
  const auto document = on::parse_legal_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  nlohmann::json as_array = nlohmann::json::array({document->version, document->title, nlohmann::json::array()});
  nlohmann::json as_object = {{"sections", nlohmann::json::array()}, {"title", document->title}, {"version", document->version}};
  for (const auto& section : document->sections) {
    as_array[2].push_back(nlohmann::json::array({section.heading, section.paragraphs}));
    as_object["sections"].push_back({{"paragraphs", section.paragraphs}, {"heading", section.heading}});
  }
  for (const auto& form : {as_array, as_object}) {
    const auto again = on::parse_legal_document(form.dump());
    if (!again || *again != *document) __builtin_trap();
  }
  return 0;
}
