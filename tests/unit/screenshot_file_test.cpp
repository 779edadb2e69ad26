// Screenshot files: PNG in every colour type the tool accepts, with every row filter, and
// damaged or unsupported files refused without harm; binary PPM in 8 and 16 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "tools/inspect/png_chunks.h"
#include "tools/inspect/png_decode.h"
#include "tools/inspect/screenshot_file.h"

namespace quelora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 3 x 2 pixels: red, green, blue / white, grey, black.
const std::uint8_t kPixels[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                       {{255, 255, 255}, {128, 128, 128}, {0, 0, 0}}};

// PNG's fourth predictor: of left (a), above (b) and upper left (c), the one closest to a + b - c.
// For 100, 120 and 110 the estimate is 110, so c is taken. Ties go to a, then b; encoder and
// decoder must agree on this or the pixels drift.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Applies one filter type to every row, as an encoder would.
std::string filtered(const std::vector<Bytes>& rows, int filter, std::size_t pixel_bytes) {
  std::string out;
  // The row above the first one counts as all zeros, as does the pixel left of the first.
  Bytes previous(rows[0].size(), 0);
  for (const Bytes& row : rows) {
    out.push_back(static_cast<char>(filter));
    for (std::size_t x = 0; x < row.size(); ++x) {
      // The left neighbour lies one whole pixel back, not one byte, so that red is predicted from
      // red: 6 bytes back for 16-bit RGB. The neighbours are the original samples, not filtered
      // ones.
      const int a = x >= pixel_bytes ? row[x - pixel_bytes] : 0, b = previous[x];
      const int c = x >= pixel_bytes ? previous[x - pixel_bytes] : 0;
      // A type above 4 gets predictor 0 but is still written at the head of the row. That is how
      // the bad-filter case is made.
      const int predictor = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? paeth(a, b, c)
                                          : 0;
      // The cast keeps the difference modulo 256. A 0 after a 255 with filter 1 gives -255, stored
      // as 1; the decoder adds 255 + 1 = 256, which wraps back to 0.
      out.push_back(static_cast<char>(row[x] - predictor));
    }
    previous = row;
  }
  return out;
}

// Width and height go into the header only. The image data always holds 3 x 2 pixels, so other
// values here produce a header that contradicts its data.
struct PngKind {
  int color, depth;
  int filter = 0;
  int interlace = 0;
  std::uint32_t width = 3, height = 2;
};

// The samples of kPixels in a colour type (grey ones only where the type has no colour).
Bytes row_samples(int y, const PngKind& kind) {
  Bytes row;
  for (int x = 0; x < 3; ++x) {
    const std::uint8_t* p = kPixels[y][x];
    std::vector<std::uint8_t> samples;
    switch (kind.color) {
      case 0:
        samples = {p[0]};
        break;
      case 2:
        samples = {p[0], p[1], p[2]};
        break;
      case 3:
        // The sample is an index into the palette, which make_png writes in this same row order:
        // pixel 1 of row 1 has index 4.
        samples = {static_cast<std::uint8_t>(y * 3 + x)};
        break;
      case 4:
        samples = {p[0], 200};
        break;
      case 6:
        // The alpha of 200 has to be ignored, not blended: expect_pixels compares with the colours
        // unchanged.
        samples = {p[0], p[1], p[2], 200};
        break;
    }
    for (std::uint8_t s : samples) {
      row.push_back(s);
      // PNG stores 16-bit samples high byte first, so the real value goes in before this one.
      if (kind.depth == 16) row.push_back(0x5A);  // low byte, dropped by the decoder
    }
  }
  return row;
}

std::string make_png(const PngKind& kind) {
  std::vector<Bytes> rows = {row_samples(0, kind), row_samples(1, kind)};
  // Every row has three pixels, so a third of its length is the filter distance: 1 for 8-bit grey,
  // 8 for 16-bit RGBA.
  const std::size_t pixel_bytes = rows[0].size() / 3;
  const std::string raw = filtered(rows, kind.filter, pixel_bytes);
  std::string compressed(compressBound(static_cast<uLong>(raw.size())), '\0');
  // On entry size is the room available, compressBound's worst case; compress overwrites it with
  // the length used, and the buffer is cut to that.
  uLongf size = static_cast<uLongf>(compressed.size());
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  compressed.resize(size);

  std::string png(kPngSignature);
  append_png_chunk(png, "IHDR", png_header_data(kind.width, kind.height, kind.depth, kind.color, kind.interlace));
  if (kind.color == 3) {
    std::string palette;
    for (const auto& row : kPixels) {
      for (const auto& p : row) palette += {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])};
    }
    append_png_chunk(png, "PLTE", palette);
  }
  // Image data split over two chunks, as encoders do for large pictures.
  append_png_chunk(png, "IDAT", compressed.substr(0, compressed.size() / 2));
  append_png_chunk(png, "IDAT", compressed.substr(compressed.size() / 2));
  append_png_chunk(png, "IEND", "");
  return png;
}

void expect_pixels(const Image& image, bool grey) {
  // The size is asserted first because the loop below indexes rgb for 3 x 2 pixels. ASSERT leaves
  // only this function, not the test that called it.
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      for (int c = 0; c < 3; ++c) {
        // A grey picture was made from the red samples alone, so all three channels must equal the
        // first: the green pixel comes back as black.
        const std::uint8_t expected = grey ? kPixels[y][x][0] : kPixels[y][x][c];
        EXPECT_EQ(image.rgb[(y * 3 + x) * 3 + c], expected) << "pixel " << x << "," << y << " channel " << c;
      }
    }
  }
}

TEST(PngDecode, EveryColourTypeAndDepthWithEveryFilter) {
  const PngKind kinds[] = {{0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 8}, {4, 8}, {6, 8}, {6, 16}};
  for (PngKind kind : kinds) {
    for (int filter = 0; filter <= 4; ++filter) {
      kind.filter = filter;
      SCOPED_TRACE("colour " + std::to_string(kind.color) + " depth " + std::to_string(kind.depth) + " filter " +
                   std::to_string(filter));
      Image image;
      ASSERT_TRUE(decode_png(make_png(kind), image));
      // Types 0 and 4 carry no colour. The palette type does, through its entries, and is compared
      // in full.
      expect_pixels(image, kind.color == 0 || kind.color == 4);
    }
  }
}

TEST(PngDecode, RefusesWhatItCannotRead) {
  PngKind interlaced{2, 8};
  interlaced.interlace = 1;
  PngKind empty{2, 8};
  empty.width = 0;
  PngKind huge{2, 8};
  huge.width = 100000;
  const PngKind bad_filter{2, 8, 5};  // filter types end at 4
  std::string not_png = "GIF89a and more bytes than a signature";
  // The interlaced, empty, huge and 4-bit cases change header fields only, so the decoder has to
  // refuse on those or on their mismatch with the data. Depth 4 is not allowed for RGB in PNG.
  const std::string cases[] = {make_png(interlaced),
                               make_png(empty),
                               make_png(huge),
                               make_png(PngKind{2, 4}),
                               make_png(bad_filter),
                               not_png,
                               ""};
  for (const std::string& bytes : cases) {
    Image image;
    EXPECT_FALSE(decode_png(bytes, image));
  }
}

TEST(PngDecode, EveryCutBeforeTheImageDataEndsIsRefused) {
  const std::string png = make_png(PngKind{6, 8, 4});
  // Cuts inside IEND are left out on purpose: by then the image data is complete, and this test
  // makes no demand on them.
  const std::size_t data_end = png.size() - 12;  // the IEND chunk is the last 12 bytes
  for (std::size_t length = 0; length < data_end; ++length) {
    Image image;
    EXPECT_FALSE(decode_png(png.substr(0, length), image)) << "cut at " << length;
  }
}

TEST(PngDecode, PaletteIndexBeyondThePaletteIsRefused) {
  std::string png = make_png(PngKind{3, 8});
  // Shrink the palette to two entries: pixels 2..5 point past it.
  const std::size_t plte = png.find("PLTE") - 4;
  // plte points at the chunk's length field, so the colours begin 8 bytes on, and 6 bytes are two
  // entries. The old chunk is 12 bytes of framing plus 18 of palette. append_png_chunk builds a
  // proper new chunk, so the refusal must come from the indices.
  std::string shorter;
  append_png_chunk(shorter, "PLTE", png.substr(plte + 8, 6));
  png.replace(plte, 12 + 18, shorter);
  Image image;
  EXPECT_FALSE(decode_png(png, image));
}

TEST(PpmDecode, EightAndSixteenBitSamples) {
  // The two headers also differ in layout: one has a comment and line breaks, the other only
  // blanks.
  std::string eight = "P6\n# comment\n3 2\n255\n", sixteen = "P6 3 2 65535\n";
  for (const auto& row : kPixels) {
    for (const auto& p : row) {
      for (int c = 0; c < 3; ++c) {
        eight.push_back(static_cast<char>(p[c]));
        // With a maximum of 65535 each sample is two bytes, high byte first. 255 becomes 0xFF01
        // and has to come back as 255, and 0 becomes 0x0001 and has to come back as 0.
        sixteen += {static_cast<char>(p[c]), '\x01'};
      }
    }
  }
  for (const std::string& bytes : {eight, sixteen}) {
    Image image;
    ASSERT_TRUE(decode_ppm(bytes, image));
    expect_pixels(image, false);
  }
  Image image;
  // One byte short of the last sample is enough for a refusal; the missing part must not be filled
  // in.
  EXPECT_FALSE(decode_ppm(eight.substr(0, eight.size() - 1), image));
}

}  // namespace
}  // namespace quelora
