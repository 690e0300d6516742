// Fonts and images of the user interface: decoding, the header size check, reference-counted
// handles and loading by path in the background. Owns the decoded data and the per-size font
// faces; does not own GPU textures (the drawing pass creates and frees those).
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "orvix/expected.hpp"

typedef struct _TTF_Font TTF_Font;  // NOLINT: SDL_ttf's own declaration

namespace orvix::engine::ui {

/// Images wider or taller than this are refused before any pixel buffer is allocated.
inline constexpr std::uint32_t k_max_image_side = 8192;

/// Where an asset requested by path stands; `Failed` draws as nothing.
enum class AssetState : std::uint8_t { Loading, Ready, Failed };

/// How an image is sampled when stretched.
enum class Sampling : std::uint8_t { Nearest, Linear };

/// Width and height read from a PNG or JPEG header, or an error text.
Expected<std::pair<std::uint32_t, std::uint32_t>, std::string> image_dimensions(
    std::span<const std::uint8_t> bytes);

/// Decoded 8-bit RGBA pixels (straight alpha, sRGB), row-major, width × height × 4 bytes.
struct RgbaPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  /// Every alpha is 255: the picture covers what lies under it, so it can be copied rather than
  /// blended (the same pixels, a fraction of the work). False where not known.
  bool opaque = false;
};

/// Whether every alpha of `rgba` (4 bytes a pixel) is 255.
bool all_opaque(std::span<const std::uint8_t> rgba);

/// Decodes a PNG or JPEG: the header is checked first (unknown format, a side of 0 or above
/// `k_max_image_side` is an error), then the pixels are decoded (corrupt data is an error) and
/// looked through for transparency.
Expected<RgbaPixels, std::string> decode_image(std::span<const std::uint8_t> bytes);

/// One image. Shared by handles; the pixels and (through the drawing pass) the texture go with
/// the last handle.
class ImageAsset {
 public:
  ImageAsset(std::string name, Sampling sampling) : name_(std::move(name)), sampling_(sampling) {}
  [[nodiscard]] AssetState state() const { return state_; }
  [[nodiscard]] const RgbaPixels& pixels() const { return pixels_; }
  [[nodiscard]] Sampling sampling() const { return sampling_; }
  [[nodiscard]] const std::string& name() const { return name_; }
  /// Changes with every new content, so that the drawing pass re-uploads the texture.
  [[nodiscard]] std::uint64_t version() const { return version_; }
  void set_ready(RgbaPixels pixels);
  void set_failed() { state_ = AssetState::Failed; }

 private:
  std::string name_;
  Sampling sampling_;
  AssetState state_ = AssetState::Loading;
  RgbaPixels pixels_;
  std::uint64_t version_ = 0;
};
using ImageHandle = std::shared_ptr<ImageAsset>;

/// One font face (a file, or one face of a collection). Its faces per pixel size are opened
/// on demand on the main thread. A font opened from its file is mapped, never read whole: only
/// the tables and glyphs FreeType touches are loaded, and the faces of every size share them.
class FontAsset {
 public:
  explicit FontAsset(std::string name) : name_(std::move(name)) {}
  ~FontAsset();
  FontAsset(const FontAsset&) = delete;
  FontAsset& operator=(const FontAsset&) = delete;
  [[nodiscard]] AssetState state() const { return state_; }
  [[nodiscard]] const std::string& name() const { return name_; }
  /// Takes the font file's bytes and opens face `face_index` once to check it; an error text
  /// when FreeType refuses it.
  Expected<Ok, std::string> set_bytes(std::vector<std::uint8_t> bytes, long face_index);
  /// Opens face `face_index` of the font file at `path` once to check it; the faces per size
  /// read the file as they need it. An error text when the file cannot be opened ("cannot open
  /// font file: ...") or FreeType refuses it ("unreadable font: ...").
  Expected<Ok, std::string> set_file(const std::filesystem::path& path, long face_index);
  void set_failed() { state_ = AssetState::Failed; }
  /// The face at `pixel_size` (quarter pixels are kept), or null when not ready.
  TTF_Font* face(float pixel_size);
  /// How many faces FreeType has opened for this font, the check of the file included.
  [[nodiscard]] int faces_opened() const { return faces_opened_; }

 private:
  TTF_Font* open(int quarter_pixels);
  Expected<Ok, std::string> probe();
  /// Closes the faces and releases the file's mapping, if there is one.
  void unmap();
  std::string name_;
  AssetState state_ = AssetState::Loading;
  /// The font file's read-only mapping, or (when empty) the bytes the font was made from.
  std::span<const std::uint8_t> mapped_;
  std::vector<std::uint8_t> bytes_;
  long face_index_ = 0;
  std::map<int, TTF_Font*> faces_;
  /// The face opened to check the font, until the first size asked for takes it.
  TTF_Font* spare_ = nullptr;
  int faces_opened_ = 0;
};
using FontHandle = std::shared_ptr<FontAsset>;

/// The asset store: fonts and images by path (a handle at once, filled in the background),
/// from bytes (with an error text) and RGBA images made in code. Main thread only, apart from
/// its internal loader threads.
class UiAssets {
 public:
  UiAssets();
  ~UiAssets();
  UiAssets(UiAssets&&) noexcept;
  UiAssets& operator=(UiAssets&&) noexcept;

  /// Starts loading a font file (face `face_index` of a collection); a missing or unreadable
  /// file is logged and the font draws nothing.
  FontHandle load_font(const std::filesystem::path& path, long face_index = 0);
  /// A font opened from its file now (face `face_index` of a collection), or an error text.
  Expected<FontHandle, std::string> font_from_file(const std::filesystem::path& path, long face_index = 0);
  /// A font from the bytes of a font file or collection.
  Expected<FontHandle, std::string> font_from_bytes(std::vector<std::uint8_t> bytes, long face_index = 0,
                                                    std::string name = "font");
  /// Starts loading a PNG or JPEG file; failures are logged and the image draws nothing.
  ImageHandle load_image(const std::filesystem::path& path, Sampling sampling = Sampling::Nearest);
  /// An image decoded from PNG or JPEG bytes.
  Expected<ImageHandle, std::string> image_from_bytes(std::span<const std::uint8_t> bytes,
                                                      Sampling sampling = Sampling::Nearest,
                                                      std::string name = "image");
  /// An image from RGBA pixels made in code (straight alpha, sRGB); an error when the buffer
  /// does not hold width × height × 4 bytes or a side is 0 or too large.
  Expected<ImageHandle, std::string> image_from_rgba(std::uint32_t width, std::uint32_t height,
                                                     std::vector<std::uint8_t> pixels,
                                                     Sampling sampling = Sampling::Nearest);
  /// Completes the loads that finished; returns how many did (each one needs a redraw).
  std::size_t poll();
  /// Waits for every pending load to finish and completes them (tests, start-up).
  std::size_t wait_all();
  /// Waits until the loader threads are done, leaving their results for the next `poll`.
  void wait_idle();
  /// Loads started and not yet completed by `poll`.
  [[nodiscard]] std::size_t pending() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvix::engine::ui
