// Decoding and loading of fonts and images. Image headers are read before decoding so that a
// file declaring enormous dimensions is refused before SDL_image allocates its pixels.
#include "orvix/engine/ui/assets.hpp"

#include <SDL2/SDL_image.h>
#include <SDL2/SDL_thread.h>
#include <SDL2/SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "orvix/engine/log.hpp"

namespace orvix::engine::ui {
namespace {

auto logger() { return orvix::log::get("orvix::engine::ui::assets"); }

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

Expected<std::pair<std::uint32_t, std::uint32_t>, std::string> jpeg_dimensions(
    std::span<const std::uint8_t> b) {
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return unexpected(std::string("corrupt JPEG: marker expected"));
    const std::uint8_t marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    const std::size_t length = (std::size_t{b[i + 2]} << 8) | b[i + 3];
    if (length < 2) return unexpected(std::string("corrupt JPEG: bad segment length"));
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 9 > b.size()) break;
      const std::uint32_t h = (std::uint32_t{b[i + 5]} << 8) | b[i + 6];
      const std::uint32_t w = (std::uint32_t{b[i + 7]} << 8) | b[i + 8];
      return std::pair{w, h};
    }
    i += 2 + length;
  }
  return unexpected(std::string("truncated JPEG: no frame header"));
}

/// Reads a whole file, refusing anything above `limit` bytes.
Expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path,
                                                           std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(std::string(std::strerror(errno)));
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string err = std::strerror(errno);
      ::close(fd);
      return unexpected(err);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    if (out.size() > limit) {
      ::close(fd);
      return unexpected(std::string("file too large"));
    }
  }
  ::close(fd);
  return out;
}

constexpr std::size_t k_max_file_bytes = 256U << 20U;

}  // namespace

Expected<std::pair<std::uint32_t, std::uint32_t>, std::string> image_dimensions(
    std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t k_png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::equal(k_png, k_png + 8, b.begin())) {
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) {
      return unexpected(std::string("corrupt PNG: no header chunk"));
    }
    return std::pair{be32(b.data() + 16), be32(b.data() + 20)};
  }
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return jpeg_dimensions(b);
  return unexpected(std::string("not a PNG or JPEG image"));
}

Expected<RgbaPixels, std::string> decode_image(std::span<const std::uint8_t> bytes) {
  auto dims = image_dimensions(bytes);
  if (!dims) return unexpected(std::move(dims.error()));
  const auto [w, h] = *dims;
  if (w == 0 || h == 0) return unexpected(std::string("image has no pixels"));
  if (w > k_max_image_side || h > k_max_image_side) {
    return unexpected("image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels exceeds " +
                      std::to_string(k_max_image_side) + " pixels per side");
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return unexpected(std::string(SDL_GetError()));
  // The loader of the format whose header was read, never SDL_image's guess: a JPEG that its
  // own sniffing does not recognise would go on to its other formats (an SVG body, where that
  // loader is built in, is drawn at whatever size it names), and the limit above would not hold.
  SDL_Surface* decoded = bytes[0] == 0x89 ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
  SDL_RWclose(rw);
  if (!decoded) return unexpected("undecodable image: " + std::string(IMG_GetError()));
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(decoded);
  if (!rgba) return unexpected(std::string(SDL_GetError()));
  RgbaPixels out;
  out.width = static_cast<std::uint32_t>(rgba->w);
  out.height = static_cast<std::uint32_t>(rgba->h);
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  SDL_LockSurface(rgba);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::memcpy(out.pixels.data() + std::size_t{y} * out.width * 4,
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                std::size_t{out.width} * 4);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  out.opaque = all_opaque(out.pixels);
  return out;
}

bool all_opaque(std::span<const std::uint8_t> rgba) {
  std::uint8_t all = 255;
  for (std::size_t i = 3; i < rgba.size(); i += 4) all &= rgba[i];
  return all == 255;
}

void ImageAsset::set_ready(RgbaPixels pixels) {
  pixels_ = std::move(pixels);
  state_ = AssetState::Ready;
  ++version_;
}

FontAsset::~FontAsset() { unmap(); }

namespace {

/// Maps the font file read-only, as FreeType itself does with a font it opens by path: the
/// faces of every size read the one mapping, and only the pages they touch are ever loaded.
Expected<std::span<const std::uint8_t>, std::string> map_font_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(std::string(std::strerror(errno)));
  struct stat st {};
  std::string error;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
  } else if (st.st_size <= 0) {
    error = "empty file";
  } else if (static_cast<std::uint64_t>(st.st_size) > k_max_file_bytes) {
    error = "file too large";
  }
  if (!error.empty()) {
    ::close(fd);
    return unexpected(std::move(error));
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int map_errno = errno;
  ::close(fd);
  if (mapped == MAP_FAILED) return unexpected(std::string(std::strerror(map_errno)));
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapped), size);
}

/// The bytes `FontAsset::open` is opening a face of, for `FT_Open_Face` below.
thread_local std::span<const std::uint8_t> t_opening;

}  // namespace

TTF_Font* FontAsset::open(int quarter_pixels) {
  const std::span<const std::uint8_t> data =
      mapped_.empty() ? std::span<const std::uint8_t>(bytes_) : mapped_;
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (!rw) return nullptr;
  // Quarter-pixel sizes: a point size four times the pixel size at 18 dpi (72 dpi = 1 px/pt).
  t_opening = data;
  TTF_Font* f = TTF_OpenFontIndexDPIRW(rw, 1, quarter_pixels, face_index_, 18, 18);
  t_opening = {};
  if (f) {
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    ++faces_opened_;
  }
  return f;
}

Expected<Ok, std::string> FontAsset::probe() {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return unexpected(std::string(TTF_GetError()));
  TTF_Font* probe = open(64);
  if (!probe) {
    state_ = AssetState::Failed;
    bytes_.clear();
    unmap();
    return unexpected("unreadable font: " + std::string(TTF_GetError()));
  }
  spare_ = probe;
  state_ = AssetState::Ready;
  return Ok{};
}

Expected<Ok, std::string> FontAsset::set_bytes(std::vector<std::uint8_t> bytes, long face_index) {
  unmap();
  bytes_ = std::move(bytes);
  face_index_ = face_index;
  return probe();
}

Expected<Ok, std::string> FontAsset::set_file(const std::filesystem::path& path, long face_index) {
  auto mapped = map_font_file(path);
  if (!mapped) {
    state_ = AssetState::Failed;
    return unexpected("cannot open font file: " + mapped.error());
  }
  unmap();
  bytes_.clear();
  mapped_ = *mapped;
  face_index_ = face_index;
  return probe();
}

void FontAsset::unmap() {
  for (auto& [size, face] : faces_) TTF_CloseFont(face);
  faces_.clear();
  if (spare_) TTF_CloseFont(std::exchange(spare_, nullptr));
  if (mapped_.empty()) return;
  ::munmap(const_cast<std::uint8_t*>(mapped_.data()), mapped_.size());
  mapped_ = {};
}

TTF_Font* FontAsset::face(float pixel_size) {
  if (state_ != AssetState::Ready || !(pixel_size > 0.0F)) return nullptr;
  const int q = std::max(1, static_cast<int>(std::lround(pixel_size * 4.0F)));
  auto it = faces_.find(q);
  if (it != faces_.end()) return it->second;
  // The probe's face has drawn nothing yet: set to this size, it is what opening it anew gives.
  TTF_Font* f = std::exchange(spare_, nullptr);
  if (f && TTF_SetFontSizeDPI(f, q, 18, 18) != 0) TTF_CloseFont(std::exchange(f, nullptr));
  if (!f) f = open(q);
  faces_[q] = f;
  return f;
}

/// State shared with the loader threads: finished loads wait here until `poll` applies them on
/// the main thread (fonts are opened there, since FreeType's library is not thread-safe, and
/// wait here from the moment they are asked for).
struct UiAssets::Shared {
  struct Done {
    FontHandle font;
    ImageHandle image;
    long face_index = 0;
    Expected<RgbaPixels, std::string> image_pixels{RgbaPixels{}};
    std::string path;
  };
  mutable std::mutex mutex;
  std::condition_variable cv;
  std::deque<Done> done;
  /// Whether `done` holds anything: written under the lock, read without it, so that a frame
  /// with nothing finished takes no lock.
  std::atomic<bool> any_done{false};
  std::size_t running = 0;
  std::size_t started = 0;
};

UiAssets::UiAssets() : shared_(std::make_shared<Shared>()) {
  if (TTF_WasInit() == 0) TTF_Init();
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}
UiAssets::~UiAssets() {
  if (!shared_) return;
  // Loader threads hold their own reference to the shared state; wait so none outlives us.
  std::unique_lock lock(shared_->mutex);
  shared_->cv.wait(lock, [&] { return shared_->running == 0; });
}
UiAssets::UiAssets(UiAssets&&) noexcept = default;
UiAssets& UiAssets::operator=(UiAssets&&) noexcept = default;

FontHandle UiAssets::load_font(const std::filesystem::path& path, long face_index) {
  // Nothing is read here: the file is opened when `poll` completes the load on the main thread,
  // and FreeType reads it from there on as it needs it.
  auto font = std::make_shared<FontAsset>(path.string());
  std::lock_guard lock(shared_->mutex);
  ++shared_->started;
  Shared::Done d;
  d.font = font;
  d.face_index = face_index;
  d.path = path.string();
  shared_->done.push_back(std::move(d));
  shared_->any_done.store(true, std::memory_order_release);
  return font;
}

Expected<FontHandle, std::string> UiAssets::font_from_file(const std::filesystem::path& path,
                                                           long face_index) {
  auto font = std::make_shared<FontAsset>(path.string());
  auto r = font->set_file(path, face_index);
  if (!r) return unexpected(std::move(r.error()));
  return font;
}

Expected<FontHandle, std::string> UiAssets::font_from_bytes(std::vector<std::uint8_t> bytes, long face_index,
                                                            std::string name) {
  auto font = std::make_shared<FontAsset>(std::move(name));
  auto r = font->set_bytes(std::move(bytes), face_index);
  if (!r) return unexpected(std::move(r.error()));
  return font;
}

ImageHandle UiAssets::load_image(const std::filesystem::path& path, Sampling sampling) {
  auto image = std::make_shared<ImageAsset>(path.string(), sampling);
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->running;
    ++shared_->started;
  }
  auto load = [shared = shared_, image, path] {
    Shared::Done d;
    d.image = image;
    d.path = path.string();
    try {
      auto bytes = read_file(path, k_max_file_bytes);
      if (bytes) {
        d.image_pixels = decode_image(*bytes);
      } else {
        d.image_pixels = unexpected(std::move(bytes.error()));
      }
    } catch (const std::exception& e) {
      d.image_pixels = unexpected(std::string(e.what()));
    }
    std::lock_guard lock(shared->mutex);
    shared->done.push_back(std::move(d));
    shared->any_done.store(true, std::memory_order_release);
    --shared->running;
    shared->cv.notify_all();
  };
  try {
    std::thread([load] {
      load();
      // SDL keeps an error text for each thread that set one; a thread it did not start has to
      // free it itself.
      SDL_TLSCleanup();
    }).detach();
  } catch (const std::system_error& error) {
    // A process at its thread limit: the image is decoded here, and `poll` completes it as usual.
    logger()->warn("Could not start the thread that decodes {} ({}); it is decoded on this one", path.string(),
                   error.what());
    load();
  }
  return image;
}

Expected<ImageHandle, std::string> UiAssets::image_from_bytes(std::span<const std::uint8_t> bytes,
                                                              Sampling sampling, std::string name) {
  auto pixels = decode_image(bytes);
  if (!pixels) return unexpected(std::move(pixels.error()));
  auto image = std::make_shared<ImageAsset>(std::move(name), sampling);
  image->set_ready(std::move(*pixels));
  return image;
}

Expected<ImageHandle, std::string> UiAssets::image_from_rgba(std::uint32_t width, std::uint32_t height,
                                                             std::vector<std::uint8_t> pixels,
                                                             Sampling sampling) {
  if (width == 0 || height == 0 || width > k_max_image_side || height > k_max_image_side) {
    return unexpected(std::string("image sides must be between 1 and 8192 pixels"));
  }
  if (pixels.size() != std::size_t{width} * height * 4) {
    return unexpected(std::string("pixel buffer does not match the image size"));
  }
  auto image = std::make_shared<ImageAsset>("rgba", sampling);
  const bool opaque = all_opaque(pixels);
  image->set_ready(RgbaPixels{width, height, std::move(pixels), opaque});
  return image;
}

std::size_t UiAssets::poll() {
  if (!shared_->any_done.load(std::memory_order_acquire)) return 0;
  std::deque<Shared::Done> done;
  {
    std::lock_guard lock(shared_->mutex);
    done.swap(shared_->done);
    shared_->any_done.store(false, std::memory_order_relaxed);
  }
  for (auto& d : done) {
    if (d.font) {
      if (auto r = d.font->set_file(d.path, d.face_index); !r) {
        logger()->warn("cannot load font {}: {}", d.path, r.error());
      }
    } else if (d.image) {
      if (!d.image_pixels) {
        logger()->warn("cannot load image {}: {}", d.path, d.image_pixels.error());
        d.image->set_failed();
      } else {
        d.image->set_ready(std::move(*d.image_pixels));
      }
    }
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->started -= done.size();
  }
  return done.size();
}

void UiAssets::wait_idle() {
  std::unique_lock lock(shared_->mutex);
  shared_->cv.wait(lock, [&] { return shared_->running == 0; });
}

std::size_t UiAssets::wait_all() {
  wait_idle();
  return poll();
}

std::size_t UiAssets::pending() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->started;
}

}  // namespace orvix::engine::ui

/// SDL_ttf hands FreeType every font as a stream with a read callback, even one that lies in
/// memory, and FreeType copies out of such a stream every table it keeps: for a CJK font, over a
/// megabyte of subroutines per size. A face `FontAsset::open` opens is given to FreeType as the
/// memory it is, so that FreeType reads the bytes (the file's mapping) in place. SDL_ttf reaches
/// FreeType's function through the dynamic linker, which finds this one first; every other
/// caller gets FreeType's unchanged.
extern "C" __attribute__((visibility("default"))) FT_Error FT_Open_Face(FT_Library library,
                                                                        const FT_Open_Args* args,
                                                                        FT_Long face_index, FT_Face* aface) {
  using OpenFace = FT_Error (*)(FT_Library, const FT_Open_Args*, FT_Long, FT_Face*);
  static const auto freetype = reinterpret_cast<OpenFace>(::dlsym(RTLD_NEXT, "FT_Open_Face"));
  if (!freetype) return FT_Err_Invalid_Library_Handle;
  const auto data = orvix::engine::ui::t_opening;
  if (data.empty() || !args || (args->flags & FT_OPEN_STREAM) == 0 || !args->stream ||
      args->stream->size != data.size())
    return freetype(library, args, face_index, aface);
  FT_Open_Args in_memory = *args;
  in_memory.flags = FT_OPEN_MEMORY | (args->flags & (FT_OPEN_DRIVER | FT_OPEN_PARAMS));
  in_memory.memory_base = data.data();
  in_memory.memory_size = static_cast<FT_Long>(data.size());
  in_memory.stream = nullptr;
  return freetype(library, &in_memory, face_index, aface);
}
