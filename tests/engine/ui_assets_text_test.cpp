// Decoding of images (with the header size check), fonts from files and bytes, and paragraph
// measurement: wrapping, Japanese line breaks, runs split by glyph coverage.
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/assets.hpp"
#include "orvix/engine/ui/text.hpp"
#include "thread_refusal.hpp"
#include "ui_test_support.hpp"

namespace orvix::engine::ui {
namespace {

// Encodes a 4 x 3 picture of one opaque colour in memory. SDL_RWFromMem cannot grow its buffer, so
// the 64 KiB must hold the whole file; the stream's position after the save is the file's length,
// and the buffer is cut to it.
std::vector<std::uint8_t> encode(bool jpeg) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 3, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
  std::vector<std::uint8_t> out(1 << 16);
  SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
  if (jpeg) {
    // The 0 keeps the save from closing the stream, whose position is still read below.
    IMG_SaveJPG_RW(s, rw, 0, 90);
  } else {
    IMG_SavePNG_RW(s, rw, 0);
  }
  out.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return out;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(UiImages, DecodesPngAndJpegAndRefusesBadInput) {
  const auto png = encode(false);
  const auto jpeg = encode(true);
  for (const auto* bytes : {&png, &jpeg}) {
    auto img = decode_image(*bytes);
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->width, 4u);
    EXPECT_EQ(img->height, 3u);
    // Byte 1 is the first pixel's green. JPEG is lossy, so the value may be a little off the 200
    // that was drawn.
    EXPECT_NEAR(img->pixels[1], 200, 8);
  }

  auto corrupt = png;
  // The first 33 bytes stay intact: the 8-byte signature and the 25-byte IHDR chunk (length 4,
  // type 4, data 13, checksum 4). The header still gives 4 x 3, so the failure has to come from
  // the decoder.
  for (std::size_t i = 33; i < corrupt.size(); ++i) corrupt[i] = static_cast<std::uint8_t>(i * 7);
  // Cut before the frame header, so there are no dimensions to read.
  auto truncated_jpeg = std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20);
  // A valid signature and header chunk claiming 100000 × 100000 pixels, and nothing more.
  std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  auto wide_jpeg = jpeg;
  // The frame header's width bytes follow its marker: make it 9000 wide.
  for (std::size_t i = 2; i + 8 < wide_jpeg.size(); ++i) {
    if (wide_jpeg[i] == 0xFF && wide_jpeg[i + 1] == 0xC0) {
      wide_jpeg[i + 7] = 0x23;
      wide_jpeg[i + 8] = 0x28;
      break;
    }
  }
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>* bytes;
    // A part of the message, not all of it. It also tells which check refused the input: the
    // header reader, the size limit or the decoder.
    const char* error;
  };
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  // A JPEG header of 257 x 257 that SDL_image's own sniffing does not accept, over an SVG body of
  // 9000 x 20: left to guess the format, SDL_image drew the SVG past the side limit.
  const auto svg_body = read_all(testing::source_dir() / "tests/fixtures/images/jpeg_header_svg_body");
  const Case cases[] = {
      {"JPEG header over an SVG body", &svg_body, "undecodable"},
      {"corrupt PNG", &corrupt, "undecodable"},
      {"truncated JPEG", &truncated_jpeg, "truncated JPEG"},
      {"PNG of 100000 x 100000", &huge, "exceeds 8192"},
      {"JPEG 9000 wide", &wide_jpeg, "exceeds 8192"},
      {"not an image", &text, "not a PNG or JPEG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto img = decode_image(*c.bytes);
    ASSERT_FALSE(img);
    EXPECT_NE(img.error().find(c.error), std::string::npos) << img.error();
  }
}

TEST(UiImages, RgbaImagesAndLoadingByPath) {
  UiAssets assets;
  // 2 x 2 pixels need 16 bytes, so 15 are refused.
  EXPECT_FALSE(assets.image_from_rgba(2, 2, std::vector<std::uint8_t>(15)));
  // The empty buffer matches 0 x 2 pixels exactly; it is the zero side that is refused.
  EXPECT_FALSE(assets.image_from_rgba(0, 2, {}));
  auto ok = assets.image_from_rgba(1, 1, {1, 2, 3, 4}, Sampling::Linear);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)->sampling(), Sampling::Linear);

  const auto dir = std::filesystem::temp_directory_path() / "orvix_ui_assets_test";
  std::filesystem::create_directories(dir);
  {
    const auto png = encode(false);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything loads it.
    std::ofstream(dir / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  orvix::log::Capture capture;
  auto good = assets.load_image(dir / "a.png");
  auto missing = assets.load_image(dir / "missing.png");
  auto font = assets.load_font(dir / "missing.ttf");
  // This holds even if the decoding has already finished, because a handle leaves Loading in
  // wait_all or poll, not on the decoding thread.
  EXPECT_EQ(good->state(), AssetState::Loading) << "a handle at once";
  // Failed loads count as completed too: one image and two missing files.
  EXPECT_EQ(assets.wait_all(), 3u);
  EXPECT_EQ(good->state(), AssetState::Ready);
  EXPECT_EQ(missing->state(), AssetState::Failed);
  EXPECT_EQ(font->state(), AssetState::Failed);
  EXPECT_EQ(capture.find("missing.png").size(), 1u);
  EXPECT_EQ(capture.find("missing.ttf").size(), 1u);
  std::filesystem::remove_all(dir);
}

// The logo is loaded from a start-up system: a decoding thread that cannot start is a warning,
// and the image is decoded in place and completed by the next poll, as a loaded one is.
TEST(UiImages, LoadingByPathWhereNoThreadStartsDecodesInPlace) {
  const auto dir = std::filesystem::temp_directory_path() / "orvix_ui_assets_refused_test";
  std::filesystem::create_directories(dir);
  const auto png = encode(false);
  std::ofstream(dir / "a.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  UiAssets assets;
  orvix::log::Capture capture;
  ImageHandle good;
  ImageHandle missing;
  {
    orvix::testing::ThreadsRefused refused;
    // Proves that the refusal is in force; otherwise the loads below could take the ordinary path
    // with a thread and the test would show nothing.
    ASSERT_THROW(std::thread([] {}).detach(), std::system_error) << "threads still start";
    good = assets.load_image(dir / "a.png");
    missing = assets.load_image(dir / "missing.png");
  }
  // Although both were decoded within load_image, they still wait for poll to complete them.
  EXPECT_EQ(assets.pending(), 2u);
  EXPECT_EQ(assets.poll(), 2u);
  EXPECT_EQ(good->state(), AssetState::Ready);
  EXPECT_EQ(good->pixels().width, 4u);
  EXPECT_EQ(missing->state(), AssetState::Failed);
  const auto warns = capture.at(spdlog::level::warn, "orvix::engine::ui::assets");
  // One warning for each of the two threads refused, then one for the missing file, which comes
  // last because poll reports it after both loads.
  ASSERT_EQ(warns.size(), 3u);
  EXPECT_TRUE(warns[0].message.starts_with("Could not start the thread that decodes ")) << warns[0].message;
  EXPECT_TRUE(warns[2].message.starts_with("cannot load image ")) << warns[2].message;
  std::filesystem::remove_all(dir);
}

TEST(UiFonts, FromBytesWithAnErrorText) {
  UiAssets assets;
  auto bad = assets.font_from_bytes({1, 2, 3, 4});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("unreadable font"), std::string::npos);
  auto cjk = assets.font_from_bytes(read_all(testing::cjk_font_path()), 0, "cjk");
  ASSERT_TRUE(cjk) << cjk.error();
  EXPECT_NE((*cjk)->face(14.5F), nullptr);
}

/// The pixels of `text` drawn white by `face`, row after row.
std::vector<std::uint8_t> drawn(TTF_Font* face, const char* text) {
  SDL_Surface* s = TTF_RenderUTF8_Blended(face, text, SDL_Color{255, 255, 255, 255});
  // A failed drawing gives an empty vector. Two failures would compare equal, so a caller must
  // also check that the pixels are not empty.
  if (!s) return {};
  std::vector<std::uint8_t> out;
  const auto* rows = static_cast<const std::uint8_t*>(s->pixels);
  // Copies w * 4 bytes of each row and leaves out the padding up to the pitch, whose content is
  // not part of the picture and could spoil a comparison.
  for (int y = 0; y < s->h; ++y) out.insert(out.end(), rows + y * s->pitch, rows + y * s->pitch + s->w * 4);
  SDL_FreeSurface(s);
  return out;
}

TEST(UiFonts, TheCheckedFaceServesTheFirstSizeAsAFreshOneWould) {
  UiAssets assets;
  auto font = assets.font_from_file(testing::font_path(), 0);
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ((*font)->faces_opened(), 1);
  TTF_Font* first = (*font)->face(15.0F);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ((*font)->faces_opened(), 1) << "the face that checked the file takes the first size";

  // 60 points at 18 dpi are 60 * 18 / 72 = 15 pixels, the size asked of the first face.
  TTF_Font* fresh = TTF_OpenFontDPI(testing::font_path().c_str(), 60, 18, 18);
  ASSERT_NE(fresh, nullptr);
  // Hinting changes glyph shapes and metrics, so the fresh face needs the same setting as the
  // font's own faces for the pixels to match.
  TTF_SetFontHinting(fresh, TTF_HINTING_LIGHT);
  EXPECT_EQ(TTF_FontHeight(first), TTF_FontHeight(fresh));
  EXPECT_EQ(TTF_FontAscent(first), TTF_FontAscent(fresh));
  const auto pixels = drawn(first, "Sign in, Ágata");
  EXPECT_FALSE(pixels.empty());
  EXPECT_EQ(pixels, drawn(fresh, "Sign in, Ágata"));
  TTF_CloseFont(fresh);

  ASSERT_NE((*font)->face(22.0F), nullptr);
  // A size asked for again gives the same face, so the count ends at 2, for 15 and 22 pixels, and
  // not at 3.
  EXPECT_EQ((*font)->face(15.0F), first);
  EXPECT_EQ((*font)->faces_opened(), 2);
}

/// Bytes the C allocator has given out and not taken back, its own mappings included.
std::size_t heap_in_use() {
  const struct mallinfo2 figures = mallinfo2();
  return figures.uordblks + figures.hblkhd;
}

TEST(UiFonts, FacesOfACjkFontReadItsTablesInPlace) {
  UiAssets assets;
  auto font = assets.font_from_file(testing::cjk_font_path(), 0);
  ASSERT_TRUE(font) << font.error();
  // The first size is opened before the measurement, since it takes over the face that checked the
  // file and would not show what a further size costs.
  ASSERT_NE((*font)->face(14.0F), nullptr);
  const std::size_t before = heap_in_use();
  // An allocator put in place of the C library's, such as a sanitizer's, may report zero here,
  // which would make the difference meaningless.
  if (before == 0) GTEST_SKIP() << "the allocator keeps no figures";
  const float sizes[] = {20.0F, 22.0F, 24.0F, 28.0F};
  for (const float size : sizes) ASSERT_NE((*font)->face(size), nullptr);
  // Each size keeps its own outline and index tables (about 1 MiB for this font); read
  // through a stream, FreeType also copied more than a megabyte of subroutines for each.
  const std::size_t per_face = (heap_in_use() - before) / std::size(sizes);
  // 3 << 19 is 1.5 MiB: room for the tables of about 1 MiB that each size keeps, but not for
  // another megabyte of copied data on top.
  EXPECT_LT(per_face, 3u << 19) << per_face << " bytes of heap per size";
}

// Members are initialised in the order they are declared, so assets must stay before the two
// handles that are made with it.
struct Fonts {
  UiAssets assets;
  FontHandle latin = *assets.font_from_bytes(read_all(testing::font_path()), 0, "latin");
  FontHandle cjk = *assets.font_from_bytes(read_all(testing::cjk_font_path()), 0, "cjk");
};

TEST(UiText, MeasuresWrapsAndKeepsLineHeight) {
  Fonts f;
  const Text t = Text::plain("Sign in to continue", f.latin, 20.0F, Color::white());
  const PreparedText p(t, {}, 1.0F);
  const LayoutSize one_line = p.measure(std::nullopt, AvailableSpace::max_content());
  // A line is 1.2 times the font size high: 20 gives 24, and in the test of spans 30 gives 36.
  EXPECT_FLOAT_EQ(one_line.height, 24.0F);
  EXPECT_GT(one_line.width, 150.0F);
  // The narrowest layout is as wide as the longest word, "continue". That gives the lines "Sign
  // in", "to" and "continue", since "to continue" no longer fits.
  const LayoutSize narrow = p.measure(std::nullopt, AvailableSpace::min_content());
  EXPECT_LT(narrow.width, one_line.width / 2);
  EXPECT_FLOAT_EQ(narrow.height, 3 * 24.0F) << "\"Sign in\" fits the width of \"continue\"";
  const TextLayout wrapped = p.layout(one_line.width * 0.7F);
  ASSERT_EQ(wrapped.lines.size(), 2u);
  for (const auto& line : wrapped.lines) EXPECT_LE(line.width, one_line.width * 0.7F);

  Text nowrap = t;
  nowrap.linebreak = LineBreak::NoWrap;
  const PreparedText q(nowrap, {}, 1.0F);
  // 10 pixels are less than any of the words needs, yet without wrapping the text stays on one
  // line.
  EXPECT_EQ(q.layout(10.0F).lines.size(), 1u);

  Text centred = t;
  centred.justify = TextJustify::Center;
  const TextLayout c = PreparedText(centred, {}, 1.0F).layout(400.0F);
  ASSERT_EQ(c.lines.size(), 1u);
  // Half of the space left over lies before the line.
  EXPECT_NEAR(c.lines[0].x, (400.0F - c.lines[0].width) / 2, 0.01F);
}

TEST(UiText, JapaneseBreaksBetweenIdeographsAndFallsBackByCoverage) {
  Fonts f;
  const Text ja = Text::plain("日本語のテキストを折り返します", f.latin, 16.0F, Color::white());
  const PreparedText without(ja, {}, 1.0F);
  const PreparedText with(ja, std::vector<FontHandle>{f.cjk}, 1.0F);
  const TextLayout one = with.layout(std::nullopt);
  ASSERT_EQ(one.lines.size(), 1u);
  ASSERT_FALSE(one.lines[0].runs.empty());
  EXPECT_EQ(one.lines[0].runs[0].font, f.cjk) << "the Latin font has no Japanese";
  const float full = one.size.width;
  // The narrowest width is that of about one ideograph, which is as wide as the font size of 16.
  // Without breaks between ideographs it would be the whole text.
  EXPECT_NEAR(with.min_content_width(), 16.0F, 3.0F) << "any ideograph may end a line";
  const TextLayout wrapped = with.layout(full / 2.5F);
  // Two lines of full / 2.5 hold at most 80% of the text's width, so at least three are needed.
  EXPECT_GE(wrapped.lines.size(), 3u);
  for (const auto& line : wrapped.lines) EXPECT_LE(line.width, full / 2.5F + 0.01F);

  const Text mixed = Text::plain("Vantorel 日本", f.latin, 16.0F, Color::white());
  const TextLayout m = PreparedText(mixed, std::vector<FontHandle>{f.cjk}, 1.0F).layout(std::nullopt);
  ASSERT_EQ(m.lines.size(), 1u);
  // The split falls after the space: it stays with the Latin run, as the second run is exactly the
  // two ideographs.
  ASSERT_EQ(m.lines[0].runs.size(), 2u);
  EXPECT_EQ(m.lines[0].runs[0].font, f.latin);
  EXPECT_EQ(m.lines[0].runs[1].font, f.cjk);
  EXPECT_EQ(m.lines[0].runs[1].text.view(), "日本");
}

TEST(UiText, SpansKeepTheirOwnSizeAndSecretsStayInZeroingStrings) {
  Fonts f;
  Text t;
  t.spans.push_back(TextSpan{"small ", f.latin, 10.0F, Color::white()});
  t.spans.push_back(TextSpan{SecretString("big"), f.latin, 30.0F, Color::rgb(1, 0, 0)});
  // One secret span makes the whole text secret, though the other span is plain.
  EXPECT_TRUE(t.is_secret());
  const TextLayout l = PreparedText(t, {}, 1.0F).layout(std::nullopt);
  ASSERT_EQ(l.lines.size(), 1u);
  // The largest span sets the line's height: 30 * 1.2 = 36, not the 12 of the small one.
  EXPECT_FLOAT_EQ(l.lines[0].height, 36.0F);
  ASSERT_EQ(l.lines[0].runs.size(), 2u);
  EXPECT_EQ(l.lines[0].runs[1].text.view(), "big");
  EXPECT_EQ(l.lines[0].runs[1].color, Color::rgb(1, 0, 0));
}

TEST(UiText, RunsAdvanceByTheWidthTheyAreDrawnWithSoSpanBoundariesKeepTheirSpace) {
  // A bold label of several words followed by a help text that starts with its space: the label
  // is drawn as one string, so the help text must start where that string ends plus the space,
  // on every line and at every wrap width.
  Fonts f;
  const FontHandle bold = *f.assets.font_from_bytes(
      read_all(testing::source_dir() / "assets/fonts/Montserrat/static/Montserrat-SemiBold.ttf"), 0, "bold");
  struct Case {
    const char* label;
    const char* help;
  };
  const Case cases[] = {
      {"Terminer la session :", " déconnecte le compte, supprime la session enregistrée sur cet ordinateur et ferme "
                                "le launcher et le jeu."},
      {"Fermer :", " ferme seulement le launcher. Le jeu ouvert continue de tourner."},
      {"End session:", " signs the account out, deletes the session saved on this computer and closes the game."},
  };
  // Measures the run as one string, as it is drawn. Adding up words measured one by one could
  // differ through kerning and rounding, which is the gap this test looks for. The copy is needed
  // because SDL_ttf wants a terminated string.
  auto drawn_width = [](const GlyphRun& r) {
    const std::string s(r.text.view());
    int w = 0;
    int h = 0;
    TTF_SizeUTF8(r.font->face(r.pixel_size), s.c_str(), &w, &h);
    return static_cast<float>(w);
  };
  const float space = [&] {
    int w = 0;
    int h = 0;
    TTF_SizeUTF8(f.latin->face(16.0F), " ", &w, &h);
    return static_cast<float>(w);
  }();
  for (const Case& c : cases) {
    Text t;
    // The two spans differ in font, so they cannot merge into one run and the boundary between
    // them stays visible in the layout.
    t.spans.push_back(TextSpan{c.label, bold, 16.0F, Color::white()});
    t.spans.push_back(TextSpan{c.help, f.latin, 16.0F, Color::rgb(0.7F, 0.7F, 0.7F)});
    const PreparedText p(t, {}, 1.0F);
    for (const float width : {2000.0F, 430.0F, 300.0F}) {
      SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(width));
      const TextLayout l = p.layout(width);
      ASSERT_FALSE(l.lines.empty());
      ASSERT_GE(l.lines[0].runs.size(), 2u);
      EXPECT_EQ(l.lines[0].runs[0].text.view(), c.label) << "the label is one run";
      EXPECT_EQ(l.lines[0].runs[1].text.view().substr(0, 1), " ") << "the help keeps its leading space";
      for (const TextLine& line : l.lines) {
        // Where the next run has to start. It begins at 0 on each line and moves on by the drawn
        // width, so a gap or an overlap shows at the run that causes it.
        float x = 0.0F;
        for (const GlyphRun& r : line.runs) {
          EXPECT_FLOAT_EQ(r.x, x) << "[" << r.text.view() << "] starts where the previous run's texture ends";
          EXPECT_FLOAT_EQ(r.width, drawn_width(r)) << "[" << r.text.view() << "]";
          x = r.x + drawn_width(r);
        }
        if (width < 1000.0F) {
          // The space at which a line was broken may hang past the wrap width. With 300 pixels a
          // line may therefore end at up to 300 plus one space of the Latin font.
          EXPECT_LE(x - space, width) << "a wrapped line fits apart from its hanging space";
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvix::engine::ui
