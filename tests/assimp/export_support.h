// Loading the test data's scenes, and reading the plug-in's frame files back with assimp's OBJ
// importer.
#pragma once

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "generations.h"
#include "quorhost/host.h"
#include "quorhost/plugin.h"
#include "quorhost/scene.h"
#include "session.h"
#include "test_files.h"

namespace quortest {

// One frame file as assimp's OBJ importer reads it: every face's corners, in file order.
struct ObjFrame {
  std::vector<std::vector<aiVector3D>> faces;
  size_t vertex_lines = 0;  // "v" lines in the file
};
// Fails the test (and returns an empty frame) when assimp cannot read the file.
ObjFrame ReadObjFrame(const std::string& path);

// Loads a file of the test data with the loader; fails the test on error.
quorhost::Scene LoadTestScene(const std::string& relative, const std::string& animation = "",
                              int32_t fps = 0, std::vector<std::string>* warnings = nullptr);
std::string TestScenePath(const std::string& relative);

}  // namespace quortest
