// Every real TARGA file of the corpus, whatever its kind, converts to the
// very GIF that the same picture gives when written as a plain 24-bit file.
// The picture comes from stb_image, a reader independent of VERIX; where
// stb_image reads a file otherwise than its header declares, the test says
// how the reference is mended and what checks the mending.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/targa_header.h"
#include "tests/reference_decoder.h"
#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

const std::string kVerix = VERIX_BINARY;
const std::filesystem::path kCorpus = testing::corpusDir();

// Larger pictures are converted at 320 across, which keeps the sanitizer
// run short; the census passes still read every row.
constexpr int kFullSizePixels = 300000;

#ifdef VERIX_HAVE_STB

using testing::DecodedPicture;
using testing::Rgb;

TargaHeader headerOf(const std::vector<uint8_t>& file) {
  std::array<uint8_t, kTargaHeaderBytes> bytes{};
  std::copy_n(file.begin(), std::min(file.size(), bytes.size()), bytes.begin());
  return parseTargaHeader(bytes);
}

// stb_image widens five bits v to v * 255 / 31; VERIX repeats the top bits
// below (v << 3 | v >> 2), as the format's maker did. Both are one-to-one,
// so each stb value names its five bits: the table undoes stb's widening.
void widenFiveBitsByReplication(DecodedPicture& picture) {
  std::array<int, 256> replicated;
  replicated.fill(-1);
  for (int v = 0; v < 32; ++v) replicated[v * 255 / 31] = v << 3 | v >> 2;
  for (Rgb& pixel : picture.pixels) {
    for (uint8_t* channel : {&pixel.red, &pixel.green, &pixel.blue}) {
      ASSERT_GE(replicated[*channel], 0) << "not a widened five-bit value: " << int(*channel);
      *channel = static_cast<uint8_t>(replicated[*channel]);
    }
  }
}

// stb_image does not look at descriptor bit 4 and leaves right-to-left
// columns as stored.
void mirrorColumns(DecodedPicture& picture) {
  for (int y = 0; y < picture.height; ++y) {
    auto row = picture.pixels.begin() + static_cast<ptrdiff_t>(y) * picture.width;
    std::reverse(row, row + picture.width);
  }
}

// A hand count of an uncompressed, top-first file with 8-bit indices into
// 24-bit entries: each index i shows entry i - first. stb_image skips
// `first` bytes instead of entries and indexes from 0, so it misreads any
// map whose first entry is not 0.
DecodedPicture countMappedByHand(const std::vector<uint8_t>& file, const TargaHeader& header) {
  EXPECT_EQ(header.imageType, kColorMapped);
  EXPECT_EQ(header.colorMapEntrySize, kDepth24);
  EXPECT_TRUE(header.topRowFirst());
  DecodedPicture picture{header.width, header.height, {}};
  const size_t pixels = static_cast<size_t>(header.pixelDataOffset());
  for (int i = 0; i < header.width * header.height; ++i) {
    const int entry = file.at(pixels + i) - header.firstEntry;
    EXPECT_TRUE(entry >= 0 && entry < header.colorMapLength) << "every index of this file lies in its map";
    const size_t at = static_cast<size_t>(header.colorMapOffset() + 3 * entry);
    picture.pixels.push_back({file.at(at + 2), file.at(at + 1), file.at(at)});
  }
  return picture;
}

// The picture of `file` as its header declares it.
std::optional<DecodedPicture> referencePicture(const std::vector<uint8_t>& file) {
  const TargaHeader header = headerOf(file);
  if (header.hasColorMap() && header.firstEntry != 0) return countMappedByHand(file, header);
  std::optional<DecodedPicture> picture = testing::decodeWithStb(file);
  if (!picture) return picture;
  const bool fiveBits = header.hasColorMap() ? header.colorMapEntrySize <= kDepth16
                                             : header.baseType() == kTrueColor && header.pixelDepth <= kDepth16;
  if (fiveBits) widenFiveBitsByReplication(*picture);
  if (header.rightToLeft()) mirrorColumns(*picture);
  return picture;
}

// The corpus's TARGA files, each a case of its own; none when the corpus is
// not there.
std::vector<std::string> corpusFiles() {
  std::vector<std::string> names;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus / "tga", missing)) {
    if (entry.path().extension() == ".tga") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CorpusPictureTest, TheCorpusIsThere) {
  if (!std::filesystem::is_directory(kCorpus / "tga")) GTEST_SKIP() << testing::noCorpus(kCorpus);
  EXPECT_FALSE(corpusFiles().empty()) << "no TARGA file in the corpus";
}

class CorpusFileTest : public ::testing::TestWithParam<std::string> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFileTest);

TEST_P(CorpusFileTest, GivesTheGifOfItsPictureWrittenPlain) {
  const std::filesystem::path path = kCorpus / "tga" / GetParam();
  const std::vector<uint8_t> file = testing::readFile(path.string());
  const std::optional<DecodedPicture> picture = referencePicture(file);
  ASSERT_TRUE(picture.has_value()) << "stb_image refused it";
  testing::TempDir dir;
  const std::string twin = dir.file("twin.tga");
  testing::writeFile(
      twin, testing::targaFile(picture->width, picture->height, [&](int x, int y) { return picture->at(x, y); }));
  std::vector<std::string> scale;
  if (picture->width * picture->height > kFullSizePixels) scale.push_back("-x320");
  for (const char* mode : {"-d3", "-d2"}) {
    SCOPED_TRACE(mode);
    auto convert = [&](const std::string& input, const std::string& gif) {
      std::vector<std::string> arguments = {input, mode, "-o" + gif};
      arguments.insert(arguments.end(), scale.begin(), scale.end());
      const testing::ProgramResult result = testing::runProgram(kVerix, arguments);
      EXPECT_EQ(result.status, 0) << result.output;
      return testing::readFile(gif);
    };
    const std::vector<uint8_t> gif = convert(path.string(), dir.file("file.gif"));
    ASSERT_GT(gif.size(), 13u);
    EXPECT_TRUE(gif == convert(twin, dir.file("twin.gif"))) << "the GIFs differ";
  }
}

// A file name as a test name: letters and digits only.
std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 4);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}
INSTANTIATE_TEST_SUITE_P(Tga, CorpusFileTest, ::testing::ValuesIn(corpusFiles()), caseName);

// The mending of right-to-left columns, checked on two files whose bytes
// differ in the descriptor alone: top_left.tga stores its rows top first,
// left to right; bottom_right.tga says the same bytes run bottom first and
// right to left, so its picture is the other turned half round.
TEST(CorpusPictureTest, TheBottomRightFileIsItsTopLeftTwinTurnedHalfRound) {
  const std::filesystem::path topLeft = kCorpus / "tga" / "top_left.tga";
  const std::filesystem::path bottomRight = kCorpus / "tga" / "bottom_right.tga";
  if (!std::filesystem::exists(topLeft) || !std::filesystem::exists(bottomRight)) {
    GTEST_SKIP() << testing::noCorpus(kCorpus);
  }
  std::vector<uint8_t> topLeftFile = testing::readFile(topLeft.string());
  const std::vector<uint8_t> bottomRightFile = testing::readFile(bottomRight.string());
  ASSERT_EQ(topLeftFile.size(), bottomRightFile.size());
  topLeftFile[kDescriptorOffset] = bottomRightFile[kDescriptorOffset];
  ASSERT_TRUE(topLeftFile == bottomRightFile);
  ASSERT_TRUE(headerOf(bottomRightFile).rightToLeft());

  const std::optional<DecodedPicture> mended = referencePicture(bottomRightFile);
  std::optional<DecodedPicture> turned = testing::decodeWithStb(testing::readFile(topLeft.string()));
  ASSERT_TRUE(mended && turned);
  std::reverse(turned->pixels.begin(), turned->pixels.end());
  EXPECT_TRUE(mended->pixels == turned->pixels);
}

// rgb32rle_top_right.tga is a bottom-left picture whose descriptor was
// edited to say top right, so it shows turned half round; Pillow's test of
// the file finds its pixel (90, 90) black, where unmirrored columns would
// put the blue quarter.
TEST(CorpusPictureTest, TheTopRightFileShowsWhatAnotherReaderFinds) {
  const std::filesystem::path topRight = kCorpus / "tga" / "rgb32rle_top_right.tga";
  if (!std::filesystem::exists(topRight)) GTEST_SKIP() << testing::noCorpus(kCorpus);
  const std::optional<DecodedPicture> mended = referencePicture(testing::readFile(topRight.string()));
  ASSERT_TRUE(mended);
  EXPECT_EQ(mended->at(90, 90), (Rgb{0, 0, 0}));
  EXPECT_EQ(mended->at(mended->width - 1 - 90, 90), (Rgb{0, 0, 255}));
}

#else

TEST(CorpusPictureTest, TheCorpusIsThere) { GTEST_SKIP() << "stb_image (libstb-dev) is not installed"; }

#endif

}  // namespace
}  // namespace verix
