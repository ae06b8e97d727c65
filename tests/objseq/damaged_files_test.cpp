// Damaged interchange files that crash, abort or exhaust assimp 5.2.5 (found by changing a few
// bytes of the shipped samples at random and loading each): objseq ends each with one line and
// exit status 2, and writes nothing. Each file is made here from its sample and the bytes that
// were changed.
#include <gtest/gtest.h>

#include <filesystem>

#include "objseq_runner.h"
#include "scene_input.h"

namespace objseqtest {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

struct Patch {
  size_t offset;
  unsigned char value;
};

struct DamagedFile {
  const char* name;
  const char* sample;  // under tests/data/scenes
  std::vector<Patch> patches;
  std::vector<std::string> options;  // after the scene and output arguments
  std::string failure;               // the line after "objseq: <path>: "
  bool needs_new_handler = false;    // the memory limit is seen through a failing allocation
};

void PrintTo(const DamagedFile& c, std::ostream* os) { *os << c.name; }

const std::string kCrash =
    "the importer crashed reading the file (segmentation fault): the file is damaged or not "
    "supported";

const DamagedFile kFiles[] = {
    // A skin's name and an accessor's byte changed: glTF's skin reader reads past its data.
    {"GlbSkinCrashes", "Fox/Fox.glb", {{16025, 0xcf}, {18957, 'L'}}, {}, kCrash},
    // The XML declaration and a normals array's count damaged.
    {"ColladaCrashes",
     "assimp_box_nested_animation/box_nested_animation.dae",
     {{58, ','}, {1820, 'd'}},
     {},
     kCrash},
    // A texture coordinate and an animation input array damaged: assimp's own assertion fails
    // ("ai_assert failure in ColladaLoader.cpp(1743)"), which aborts; its text is not shown.
    {"ColladaAborts",
     "assimp_box_nested_animation/box_nested_animation.dae",
     {{2617, '\r'}, {6099, 0xaa}},
     {},
     "the importer crashed reading the file (abort): the file is damaged or not supported"},
    // A polygon list and a joints element damaged: the reader allocates without end (it ran
    // past 20 s before the memory limit existed).
    {"ColladaGrowsWithoutEnd",
     "assimp_box_nested_animation/box_nested_animation.dae",
     {{3482, 0x15}, {5424, 0xdd}, {5950, ':'}, {11398, '"'}},
     {"--import-memory", "256M"},
     "the importer needed more than 256 MiB: the file is damaged or not supported "
     "(--import-memory sets the limit)",
     true},
    // The same file with room to grow: the time limit ends it.
    {"ColladaGrowsPastTheTimeLimit",
     "assimp_box_nested_animation/box_nested_animation.dae",
     {{3482, 0x15}, {5424, 0xdd}, {5950, ':'}, {11398, '"'}},
     {"--import-timeout", "0.5", "--import-memory", "64G"},
     "the importer did not finish within 0.5 s: the file is damaged or not supported "
     "(--import-timeout sets the limit)"},
};

class ObjseqDamagedFile : public testing::TestWithParam<DamagedFile> {
 protected:
  void SetUp() override {
    if (!objseq::HasAssetLoader()) GTEST_SKIP() << "objseq was built without the asset loader";
  }
};

TEST_P(ObjseqDamagedFile, EndsInOneLineAndExitTwoWritingNothing) {
  const DamagedFile& c = GetParam();
  if (kAddressSanitizer && c.needs_new_handler)
    GTEST_SKIP() << "the address sanitizer's allocator ends the child itself when memory runs out";
  const fs::path sample = fs::path(QUOR_TEST_SCENES) / c.sample;
  std::string bytes = ReadFile(sample);
  for (const Patch& p : c.patches) {
    ASSERT_LT(p.offset, bytes.size());
    ASSERT_NE(static_cast<unsigned char>(bytes[p.offset]), p.value) << "the sample has changed";
    bytes[p.offset] = static_cast<char>(p.value);
  }
  TempDir dir;
  const std::string scene = dir / ("damaged" + sample.extension().string());
  WriteFile(scene, bytes);
  fs::create_directory(dir.path() / "out");

  std::vector<std::string> args = {"export", scene, dir / "out/shot.obj"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const RunResult r = RunObjseq(args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "objseq: " + scene + ": " + c.failure + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

INSTANTIATE_TEST_SUITE_P(Files, ObjseqDamagedFile, testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace objseqtest
