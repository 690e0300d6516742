// Fuzz entry of the image header reader and the decoder. The size limit is only as good as the
// header reader's agreement with the decoder: an image that decodes must have the dimensions
// its header gave, and within the limit. Its seed corpus is tests/fixtures/images.
#include <cstddef>
#include <cstdint>
#include <span>

#include "orvix/engine/ui/assets.hpp"

namespace ui = orvix::engine::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto dims = ui::image_dimensions(bytes);
  // Pixels are allocated before the data is found short; large images only slow the search.
  if (dims && std::uint64_t{dims->first} * dims->second > (1u << 20)) return 0;
  const auto image = ui::decode_image(bytes);
  if (!image) return 0;
  if (!dims || image->width != dims->first || image->height != dims->second || image->width > ui::k_max_image_side ||
      image->height > ui::k_max_image_side || image->pixels.size() != std::size_t{image->width} * image->height * 4) {
    __builtin_trap();
  }
  return 0;
}
