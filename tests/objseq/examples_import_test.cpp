// Every frame of every shipped example, exported by both plug-in builds, is read by assimp's OBJ
// importer without an error: the examples are what new users try first.
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <filesystem>

#include "objseq_runner.h"

namespace quortest {
namespace {

TEST(ExamplesImportTest, EveryFrameOfEveryExampleImports) {
  std::vector<std::string> examples;
  for (const auto& entry : std::filesystem::directory_iterator(ExamplesDir()))
    if (entry.path().extension() == ".json") examples.push_back(entry.path().string());
  ASSERT_FALSE(examples.empty());
  for (const Generation& g : Generations()) {
    for (const std::string& example : examples) {
      SCOPED_TRACE(g.name + " " + example);
      TempDir out;
      RunResult run =
          RunObjseq({"export", "-q", "--strict", "--generation", g.flag, example, out / "f.obj"});
      EXPECT_EQ(run.exit_code, 0) << run.err;
      const std::vector<std::string> frames = out.Files();
      EXPECT_FALSE(frames.empty());
      for (const std::string& name : frames) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(out / name, 0);
        EXPECT_NE(scene, nullptr) << name << ": " << importer.GetErrorString();
      }
    }
  }
}

}  // namespace
}  // namespace quortest
