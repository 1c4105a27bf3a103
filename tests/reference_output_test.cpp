// Whole runs pinned to the byte, every DitherMode on a few cards: the GIF,
// the screen as the run left graphics mode, and the text of the run, each
// hashed with 64-bit FNV-1a; and the part of a GIF that a key press in the
// middle of the drawing leaves behind. However the program is made faster,
// these stay as they are.
//
// Every run is made twice, in one thread and in four, which must not
// change a byte; the pictures of 256 K pixels and more use the threads.
//
// The hashes were made once, by the build of commit c8af169; those of the
// rows over noise.tga by the build of commit 8262177, in one thread; those
// over tall.tga by the build of commit 6591c24. When a change
// is meant to alter the output, check that it does what it should, then run
//   verix_tests --gtest_filter='ReferenceOutputTest.*'
// and copy the new hashes of each row from its failure message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/synthetic_pictures.h"
#include "pc/video_card.h"
#include "tests/output_hash.h"
#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::fnv1a;
using testing::hex;

const std::string kVerixPc = VERIX_PC_BINARY;

// How many runs go at the same time, each a process of its own.
constexpr size_t kConcurrentRuns = 8;

// verix-pc's options for the cards. The vesa screen goes up to 1280 x 1024,
// tseng4000 to 1024 x 768 (64 KB banks, a register write per switch),
// paradise to 640 x 480 (4 KB bank steps), vga to 320 x 200 (no banks).
const std::string kVesa = "--card=vesa --memory=2048";
const std::string kTseng = "--card=tseng4000 --memory=1024";
const std::string kParadise = "--card=paradise --memory=512";
const std::string kVga = "--card=vga --memory=256";

// The hash of no bytes: a run that wrote no GIF.
constexpr uint64_t kNoFile = 0xcbf29ce484222325;

struct ReferenceRun {
  std::string machine;    // verix-pc's options, before --screenshot
  const char* arguments;  // VERIX's, run in a folder of its own beside the pictures
  uint64_t gif;           // out.gif as the run left it; empty when there is none
  uint64_t screen;        // the screenshot, a binary PPM
  uint64_t text;          // standard output
};

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> result;
  std::istringstream in(line);
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

class ReferenceOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wider than the vga screen (360 x 480 from 256 KB).
    testing::writeFile(dir_.file("photo.tga"),
                       testing::targaFile(400, 260, [](int x, int y) { return bench::photoPixel(x, y, 400, 260); }));
    // Larger than the paradise and vga screens both ways; the reduction
    // meets its quotients that the double division rounds one short
    // (row 31 of 496 is screen row 29 of 480, not 30).
    testing::writeFile(dir_.file("large.tga"),
                       testing::targaFile(644, 496, [](int x, int y) { return bench::photoPixel(x, y, 644, 496); }));
    // Noise, large enough to be read in bands on threads of their own.
    testing::writeFile(dir_.file("noise.tga"), testing::targaFile(620, 440, bench::noisePixel));
    // Flat colours, stored bottom row first.
    testing::writeFile(dir_.file("blocks.tga"), testing::targaFile(500, 500, bench::fewColorPixel, 0x0018));
    // Taller than 600 rows: a 1024 x 768 screen where a card has one, its
    // rows from 512 on in the banks from 8 on.
    testing::writeFile(dir_.file("tall.tga"),
                       testing::targaFile(96, 640, [](int x, int y) { return bench::photoPixel(x, y, 96, 640); }));
  }

  // Runs every row in one thread and in several, each run in a folder of
  // its own so that the names in its text are the same on every machine,
  // and compares the three hashes.
  void expectReference(const std::vector<ReferenceRun>& runs) {
    for (const char* threads : {"--threads=1", "--threads=4"}) {
      SCOPED_TRACE(threads);
      std::vector<ReferenceRun> withThreads = runs;
      for (ReferenceRun& run : withThreads) run.machine += std::string(" ") + threads;
      expectRuns(withThreads);
    }
  }

  void expectRuns(const std::vector<ReferenceRun>& runs) {
    std::vector<std::unique_ptr<testing::RunningProgram>> started(runs.size());
    auto folder = [&](size_t i) { return dir_.file("run" + std::to_string(i)); };
    auto start = [&](size_t i) {
      std::filesystem::create_directory(folder(i));
      std::vector<std::string> arguments = words(runs[i].machine);
      arguments.push_back("--screenshot=shot.ppm");
      arguments.push_back("--");
      for (const std::string& word : words(runs[i].arguments)) arguments.push_back(word);
      testing::Streams streams;
      streams.workingDirectory = folder(i);
      started[i] = std::make_unique<testing::RunningProgram>(kVerixPc, arguments, streams);
    };
    for (size_t i = 0; i < runs.size() && i < kConcurrentRuns; ++i) start(i);
    for (size_t i = 0; i < runs.size(); ++i) {
      const testing::ProgramResult result = started[i]->finish();
      if (i + kConcurrentRuns < runs.size()) start(i + kConcurrentRuns);
      const ReferenceRun& run = runs[i];
      SCOPED_TRACE(run.machine + " -- " + run.arguments);
      EXPECT_EQ(result.status, 0) << result.output;
      const uint64_t gif = fnv1a(testing::readFile(folder(i) + "/out.gif"));
      const uint64_t screen = fnv1a(testing::readFile(folder(i) + "/shot.ppm"));
      const uint64_t text = fnv1a(result.output);
      if (gif != run.gif || screen != run.screen || text != run.text) {
        ADD_FAILURE() << "the run now gives " << hex(gif) << ", " << hex(screen) << ", " << hex(text);
      }
    }
  }

  testing::TempDir dir_;
};

TEST_F(ReferenceOutputTest, EveryModeOnEveryCardGivesTheSameBytes) {
  expectReference({
      // The vga screen shows it narrowed, a sample of the full-size picture
      // in the GIF.
      {kVesa, "../photo.tga -d0 -oout.gif", 0x44cd7799a60e584d, 0x43061b6e3386d367, 0x77dd74e08e121008},
      {kVesa, "../photo.tga -d1 -oout.gif", 0x7a2f8411240d35fe, 0x5d9d04a6cc1f6f53, 0x0ecee0d9b803addf},
      {kVesa, "../photo.tga -d2 -oout.gif", 0x4d67d0e845ab2bd5, 0xbf1925058431c4cb, 0x20b60ab3c5b321ea},
      {kVesa, "../photo.tga -d3 -oout.gif", 0xae7bec1cb0db66b9, 0xbb6fd36a2ad08b39, 0x78468d958c5d26ff},
      {kVesa, "../photo.tga -d4 -oout.gif", 0xb1405ac7b398dd2f, 0x972555db2158f6cc, 0x0da18d84dec813b4},
      {kVesa, "../photo.tga -d5 -oout.gif", 0x009e4c62611d485f, 0x770cb5520fa30b3d, 0x67c45f7de16554d7},
      {kVesa, "../photo.tga -d6 -oout.gif", 0x54c10cde171d9718, 0x2e4fa730d3dee9de, 0x821363c89570cf5d},
      {kVesa, "../photo.tga -d7 -oout.gif", 0xce4e0e317f098b25, 0x2a9d95381a3d1d95, 0x1ddb07b40f6d0cfa},
      {kTseng, "../photo.tga -d0 -oout.gif", 0x44cd7799a60e584d, 0x613257308c06384b, 0xebf2921b68a24ea2},
      {kTseng, "../photo.tga -d1 -oout.gif", 0x7a2f8411240d35fe, 0xb33400de2181d4af, 0xf0d99454ca51f9f9},
      {kTseng, "../photo.tga -d2 -oout.gif", 0x4d67d0e845ab2bd5, 0x4720fde5939e4187, 0x0f389b7786f966d0},
      {kTseng, "../photo.tga -d3 -oout.gif", 0xae7bec1cb0db66b9, 0xdc8d1e6ce0ff3815, 0xbb6babc8e37795c1},
      {kTseng, "../photo.tga -d4 -oout.gif", 0xb1405ac7b398dd2f, 0x6c1159b8acd40890, 0x43ac1cf7a021b6aa},
      {kTseng, "../photo.tga -d5 -oout.gif", 0x009e4c62611d485f, 0xe4e0ca31b20ed279, 0x2ccd1894e6a28a6d},
      {kTseng, "../photo.tga -d6 -oout.gif", 0x54c10cde171d9718, 0x0a437fba7b866122, 0xd541f13dac707857},
      {kTseng, "../photo.tga -d7 -oout.gif", 0xce4e0e317f098b25, 0x6fa71e92356f1451, 0x5c6e3eb8b96dc060},
      {kParadise, "../photo.tga -d0 -oout.gif", 0x44cd7799a60e584d, 0xa1256be360550f9f, 0x784b665729ed2369},
      {kParadise, "../photo.tga -d1 -oout.gif", 0x7a2f8411240d35fe, 0xb7aeae286c6b452b, 0xc8461c9783c1fed4},
      {kParadise, "../photo.tga -d2 -oout.gif", 0x4d67d0e845ab2bd5, 0x3621980f07d050c3, 0x535d703e9e636607},
      {kParadise, "../photo.tga -d3 -oout.gif", 0xae7bec1cb0db66b9, 0x1d1f5492e90e2781, 0x13e0b4c86e93a034},
      {kParadise, "../photo.tga -d4 -oout.gif", 0xb1405ac7b398dd2f, 0xa6ee2cc362ba32b4, 0x357439902f729703},
      {kParadise, "../photo.tga -d5 -oout.gif", 0x009e4c62611d485f, 0xaec0305acf19a455, 0x5d9d1ff79f77e232},
      {kParadise, "../photo.tga -d6 -oout.gif", 0x54c10cde171d9718, 0xaf1fdd5f7dcf0a46, 0x730f5a89b949fc34},
      {kParadise, "../photo.tga -d7 -oout.gif", 0xce4e0e317f098b25, 0xe5368e164803a12d, 0x2a7d13eb96224741},
      {kVga, "../photo.tga -d0 -oout.gif", 0x44cd7799a60e584d, 0xe8f241822adb7836, 0x170230d9da9b9e37},
      {kVga, "../photo.tga -d1 -oout.gif", 0x7a2f8411240d35fe, 0x4d062ac117dd2934, 0x1fca17a9a662f7c2},
      {kVga, "../photo.tga -d2 -oout.gif", 0x4d67d0e845ab2bd5, 0x08fa020b630c86b0, 0xa41bcbe7975ac4f9},
      {kVga, "../photo.tga -d3 -oout.gif", 0xae7bec1cb0db66b9, 0x21d94edbfeed916f, 0xce4c428b55ab7e3a},
      {kVga, "../photo.tga -d4 -oout.gif", 0xb1405ac7b398dd2f, 0x8ceae7b9ac68be88, 0x82bccaf0ec94da9d},
      {kVga, "../photo.tga -d5 -oout.gif", 0x009e4c62611d485f, 0x393da9212a648fb4, 0x566a97416c2cd9ec},
      {kVga, "../photo.tga -d6 -oout.gif", 0x54c10cde171d9718, 0x8c0ef4958ac56329, 0xc3b649496f387042},
      {kVga, "../photo.tga -d7 -oout.gif", 0xce4e0e317f098b25, 0x44589ba0af714604, 0x74831da50c39a9b3},
      {kParadise, "../large.tga -d2 -oout.gif", 0x9026053887165f7b, 0x9b83da88d961f3b2, 0x74d635ebe58153ce},
      {kParadise, "../large.tga -d3 -oout.gif", 0xb2f6f01773ff0316, 0xeee3dfbc9645aeb4, 0x11cd78448e6b517d},
      {kVga, "../large.tga -d1 -oout.gif", 0xcb5ff7ce4b978a94, 0x52973669eb092514, 0xb45e092be64d2fe9},
      {kVga, "../large.tga -d7 -oout.gif", 0x37affca744d42a36, 0xa4a5dd6e1fe8ed20, 0x238f1122fdf831ea},
      // Without a GIF the reduced screen is the reduction's own dither.
      {kParadise, "../large.tga -d2", kNoFile, 0x58172c40f917a57e, 0xa4de35147b407322},
      {kParadise, "../large.tga -d3", kNoFile, 0x202bdcf0cc72ab97, 0x51cfd41b1a414b1b},
      {kVga, "../large.tga -d1", kNoFile, 0x8d58e83fd5c713b1, 0xb7ff569a0545b7cd},
      {kVga, "../large.tga -d7", kNoFile, 0x20fedf308e2cc1a5, 0xbee61c05c5e57f78},
      {kVga, "../photo.tga -d0", kNoFile, 0x6cd8ce311ee712a2, 0xe0b246904fc7a1af},
      {kVga, "../photo.tga -d1", kNoFile, 0x03df54017c4309dc, 0x67b6dc84d2f6fc0a},
      {kVga, "../photo.tga -d2", kNoFile, 0xb24c2be5d3e1d13f, 0x49b0cb9234ddce69},
      {kVga, "../photo.tga -d3", kNoFile, 0xa15950007047d739, 0x9f30a756a7edd84c},
      {kVga, "../photo.tga -d4", kNoFile, 0xdf9df60de644c7cc, 0x28af0e68f6e622c3},
      {kVga, "../photo.tga -d5", kNoFile, 0x100c4f188f9ab6a1, 0x639537f20f6a67a6},
      {kVga, "../photo.tga -d6", kNoFile, 0x6d09b3752821516d, 0xd9925904bb70ec40},
      {kVga, "../photo.tga -d7", kNoFile, 0x74b656da6895d0e6, 0xa842057d1cf947a9},
      // Scaled down to 333 x 216: rows and columns skipped unevenly.
      {kVesa, "../photo.tga -x333 -d0 -oout.gif", 0xcee0d249078030d3, 0xd7a6d31e113e82b1, 0xc32fc636617d2390},
      {kVesa, "../photo.tga -x333 -d1 -oout.gif", 0x49e9c642e7277d10, 0xaae003bf5b489391, 0x38f96c2788f77fe7},
      {kVesa, "../photo.tga -x333 -d2 -oout.gif", 0xda86622cd558ac1b, 0xb466fca4cb725cc9, 0x3da34c6658fcbdf2},
      {kVesa, "../photo.tga -x333 -d3 -oout.gif", 0xf6580edfd3d447f2, 0x481110f7ca3121f4, 0x9a4c477ec04cff67},
      {kVesa, "../photo.tga -x333 -d4 -oout.gif", 0xaa5ddfba23044576, 0xca54d91dede7229e, 0x5a80b57e662e7e2c},
      {kVesa, "../photo.tga -x333 -d5 -oout.gif", 0x3611ef8a842d932c, 0x8d8ca6ab7a4916b8, 0x75cb7536a1517c4f},
      {kVesa, "../photo.tga -x333 -d6 -oout.gif", 0x192ad63042850f00, 0xe89853431e520cb3, 0x2e99d144325004f5},
      {kVesa, "../photo.tga -x333 -d7 -oout.gif", 0x07da5e6a2599e32f, 0x5279499588e340a5, 0xe45fdb1dd7aa35e2},
      {kVga, "../photo.tga -x333 -d0 -oout.gif", 0xcee0d249078030d3, 0xa1851cdbbce6574e, 0x4b554b225182275f},
      {kVga, "../photo.tga -x333 -d1 -oout.gif", 0x49e9c642e7277d10, 0x3832a9f1bf5a243a, 0x91d255b37e1a7f0a},
      {kVga, "../photo.tga -x333 -d2 -oout.gif", 0xda86622cd558ac1b, 0x31f66d3e4210d426, 0x41b2881a522a5c01},
      {kVga, "../photo.tga -x333 -d3 -oout.gif", 0xf6580edfd3d447f2, 0x6382fa3e5173705f, 0x4c79c8d29fec8ea2},
      {kVga, "../photo.tga -x333 -d4 -oout.gif", 0xaa5ddfba23044576, 0xf3dac9ec393251c9, 0xd89f37dd13803ef5},
      {kVga, "../photo.tga -x333 -d5 -oout.gif", 0x3611ef8a842d932c, 0xb7fe4e00feb60f27, 0xa7dcfc7863306384},
      {kVga, "../photo.tga -x333 -d6 -oout.gif", 0x192ad63042850f00, 0xeed1d83d90ec6604, 0x5d2c1bb609a5157a},
      {kVga, "../photo.tga -x333 -d7 -oout.gif", 0x07da5e6a2599e32f, 0x9632eca351d6e536, 0xc189ea3c6dda21fb},
      // Colours of every kind, counted in bands.
      {kVesa, "../noise.tga -d0 -oout.gif", 0x184ff6c640142f7b, 0x87afcab458294fbb, 0x0d5958d47e13ce73},
      {kVesa, "../noise.tga -d1 -oout.gif", 0x799b0b57a1607c85, 0xd92cb63f81743ff2, 0x1eea3c67cd931cf0},
      {kVesa, "../noise.tga -d2 -oout.gif", 0x973bf4ec243784e3, 0xe70e73769e8859c6, 0x3fa9297d7b20a045},
      {kVesa, "../noise.tga -d4 -oout.gif", 0xc8e6d3f24d7a0c4c, 0x947ec9baeb8e50f6, 0x0e70dfef9688f288},
      {kTseng, "../noise.tga -d2", kNoFile, 0xe70e73769e8859c6, 0x39ef2eae5f9bd1ed},
      // Twelve colours: most targets are a palette entry exactly.
      {kTseng, "../blocks.tga -d0 -oout.gif", 0x7035c6028550f81d, 0x5ce60d3d9f6ba23d, 0x8a688fd266c9dc76},
      {kTseng, "../blocks.tga -d1 -oout.gif", 0x7035c6028550f81d, 0x5ce60d3d9f6ba23d, 0x759ae8d25b9d55bb},
      {kTseng, "../blocks.tga -d2 -oout.gif", 0x7035c6028550f81d, 0x5ce60d3d9f6ba23d, 0x75365f6ec8605d00},
      {kTseng, "../blocks.tga -d3 -oout.gif", 0x6a5c3f5a1798f2db, 0xc7cd9c8a0d8c6a9a, 0x918c9bf6b0690957},
      {kTseng, "../blocks.tga -d4 -oout.gif", 0x4203c5d8652660af, 0xea5392044d7a00f1, 0xd41f91fc30951db2},
      {kTseng, "../blocks.tga -d5 -oout.gif", 0xd337f2095ee59e55, 0x711a3db3e39de2b5, 0xc57079d516b5d5f7},
      {kTseng, "../blocks.tga -d6 -oout.gif", 0x4d882bc629c17ecf, 0x7d5d5c7539a50b06, 0x9dfdeabcc36f5a9b},
      {kTseng, "../blocks.tga -d7 -oout.gif", 0x6b63dadfb91356a0, 0x4ffb3d3eafb1d0dc, 0x67fa029224514f7a},
  });
}

TEST_F(ReferenceOutputTest, APictureInManyBanksOnEveryCardGivesTheSameBytes) {
  // Each card with its own amount of memory, as verix-pc gives it. The GIF
  // is the same on every card; the screen and the card's line are not.
  struct CardHashes {
    const char* card;
    uint64_t screen;
    uint64_t text;
  };
  const uint64_t gif = 0xdb31ad832c957373;
  const CardHashes cards[] = {
      {"vga", 0xc4619bebb8034891, 0x684db0c8f478f1d0},
      {"vesa", 0x1471394c710d9d0c, 0x9d8ee1f0fe75ff99},
      {"ati", 0x641837517640bba2, 0x5c8ec3a9ab33040c},
      // No bank bit 2: the rows from 409.6 on land over the top rows.
      {"everex", 0xa8b0e504c2add532, 0xa713083667a0db8d},
      {"everex-e6730", 0xa8b0e504c2add532, 0xc58a3afb277b848d},
      {"everex-t6780", 0x641837517640bba2, 0x3842588699ef9c53},
      {"everex-t2360", 0x641837517640bba2, 0x553fde4e9f650545},
      {"trident", 0x641837517640bba2, 0xcde8e5fb370e6308},
      {"vega", 0xc4619bebb8034891, 0x82b63a9cf72dd538},
      {"video7", 0x641837517640bba2, 0x15f54a64cf46a891},
      // 4 KB bank steps: 75 banks for 640 x 480.
      {"paradise", 0x641837517640bba2, 0x0800c6004df366c2},
      {"att600", 0xcbaaa60a746d7927, 0x8877a47508910767},
      // 16 KB bank steps.
      {"ct", 0x641837517640bba2, 0x89c28fe069f255dc},
      {"tseng3000", 0x10add2af68dc9d56, 0x3fb270510d47f04b},
      {"tseng4000", 0x1471394c710d9d0c, 0xb24ef71824d1c0fb},
      {"aheada", 0x641837517640bba2, 0x8c16163a409e2ddc},
      {"aheadb", 0x641837517640bba2, 0x400b3f11090e6900},
      {"oak", 0x641837517640bba2, 0xdd9a8702ef62cef3},
  };
  std::vector<ReferenceRun> runs;
  for (const std::string& name : pc::cardNames()) {
    const auto row = std::find_if(std::begin(cards), std::end(cards), [&](const CardHashes& c) { return c.card == name; });
    if (row == std::end(cards)) {
      ADD_FAILURE() << "no reference row for the card " << name;
      continue;
    }
    runs.push_back({"--card=" + name, "../tall.tga -d2 -oout.gif", gif, row->screen, row->text});
  }
  expectReference(runs);
}

TEST_F(ReferenceOutputTest, KeyPressInTheDrawingLeavesTheSameFile) {
  // The fixed palettes poll once per drawn row; the adaptive one polls
  // 520 times in its census passes and some more in its division first.
  expectReference({
      {kVesa + " --key-at=100", "../photo.tga -d3 -oout.gif", 0xef16c7cc6253bb2c, 0x9eaf92f07bc77c6d,
       0xbe06e8c806f76582},
      {kVesa + " --key-at=700", "../photo.tga -d2 -oout.gif", 0x6471e9ec84baa763, 0x1fda721bc4314488,
       0x046dddbddfc659ba},
      {kVga + " --key-at=150", "../photo.tga -d6 -oout.gif", 0x3612c586b3437827, 0xaf2d4eae381a0085,
       0x4416c0456c4be194},
  });
}

TEST_F(ReferenceOutputTest, KeyPressInAPassReadInBandsLeavesTheSameTextAndFile) {
  // noise.tga's census polls 440 times a pass: 3 and 439 fall in pass 1,
  // 700 in pass 2; 1000 and 1250 in the drawing.
  expectReference({
      {kVesa + " --key-at=3", "../noise.tga -d2 -oout.gif", kNoFile, kNoFile, 0x4acb42f9cfe682d9},
      {kVesa + " --key-at=439", "../noise.tga -d2 -oout.gif", kNoFile, kNoFile, 0xfab217b2127ab110},
      {kVesa + " --key-at=700", "../noise.tga -d2 -oout.gif", kNoFile, kNoFile, 0x47b2d692d4fea176},
      {kVesa + " --key-at=1000", "../noise.tga -d2 -oout.gif", 0x05c6f0a74038e0fc, 0x520b5aaf30390a80,
       0xa87774a8f085637c},
      {kVesa + " --key-at=1250", "../noise.tga -d2 -oout.gif", 0x49a5ccab6f109c51, 0x60af164ba0dd34bb,
       0xa87774a8f085637c},
  });
}

}  // namespace
}  // namespace verix
