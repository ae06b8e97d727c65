// What assimp's OBJ importer makes of a frame file, per post-processing choice: the facts
// docs/reading-the-files.md states about it. The frame holds a quad, a triangle (written, as
// every triangle is, as a quad that repeats its last corner), an object of points without
// polygons, an empty object and another triangle.
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>

#include "test_files.h"

namespace quortest {
namespace {

const char kFrame[] =
    "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R12\n"
    "g Group 1\n"
    "v 0.000000 0.000000 0.000000 \nv 1.000000 0.000000 0.000000 \n"
    "v 1.000000 1.000000 0.000000 \nv 0.000000 1.000000 0.000000 \n"
    "\n\nrf vcount 0\nf 1 2 3 4\n\n\n"
    "g Group 2\n"
    "v 0.000000 0.000000 5.000000 \nv 1.000000 0.000000 5.000000 \nv 0.000000 1.000000 5.000000 \n"
    "\n\nrf vcount 4\nf 5 6 7 7\n\n\n"
    "g Group 3\n"
    "v 3.000000 0.000000 0.000000 \nv 4.000000 0.000000 0.000000 \n"
    "\n\nrf vcount 7\n\n\n"
    "g Group 4\n"
    "\n\nrf vcount 9\n\n\n"
    "g Group 5\n"
    "v 0.000000 0.000000 9.000000 \nv 1.000000 0.000000 9.000000 \nv 0.000000 1.000000 9.000000 \n"
    "\n\nrf vcount 9\nf 10 11 12 12\n\n\n";

// A mesh as the test compares it: its name, its vertex count and each face's corner count.
struct MeshShape {
  std::string name;
  unsigned vertices;
  std::vector<unsigned> corners;
  bool operator==(const MeshShape&) const = default;
};
void PrintTo(const MeshShape& m, std::ostream* os) {
  *os << m.name << ": " << m.vertices << " vertices, faces of";
  for (unsigned c : m.corners) *os << " " << c;
}

TEST(AssimpReadingTest, WhatEachPostProcessingGives) {
  struct Case {
    const char* name;
    unsigned flags;
    bool remove_degenerates;  // AI_CONFIG_PP_FD_REMOVE
    std::vector<MeshShape> meshes;
  };
  const Case cases[] = {
      // A mesh per group with faces; a triangle is a four-corner polygon with four vertices (one
      // corner twice); groups without faces give no mesh; "rf vcount" is ignored.
      {"no post-processing",
       0,
       false,
       {{"Group 1", 4, {4}}, {"Group 2", 4, {4}}, {"Group 5", 4, {4}}}},
      // The triangle becomes a triangle and a zero-area one.
      {"triangulate",
       aiProcess_Triangulate,
       false,
       {{"Group 1", 4, {3, 3}}, {"Group 2", 4, {3, 3}}, {"Group 5", 4, {3, 3}}}},
      // Found but kept: the zero-area triangle turns into a line.
      {"triangulate, find degenerates",
       aiProcess_Triangulate | aiProcess_FindDegenerates,
       false,
       {{"Group 1", 4, {3, 3}}, {"Group 2", 4, {3, 2}}, {"Group 5", 4, {3, 2}}}},
      // The reading to use: every triangle once.
      {"triangulate, remove degenerates",
       aiProcess_Triangulate | aiProcess_FindDegenerates,
       true,
       {{"Group 1", 4, {3, 3}}, {"Group 2", 4, {3}}, {"Group 5", 4, {3}}}},
      // Without triangulation the repeated corner makes the whole triangle degenerate: it is
      // removed, and its mesh with it.
      {"remove degenerates without triangulating",
       aiProcess_FindDegenerates,
       true,
       {{"Group 1", 4, {4}}}},
      // Joining vertices by position merges the repeated corner but keeps four corners.
      {"join identical vertices",
       aiProcess_JoinIdenticalVertices,
       false,
       {{"Group 1", 4, {4}}, {"Group 2", 3, {4}}, {"Group 5", 3, {4}}}},
      {"triangulate, join, remove degenerates",
       aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_FindDegenerates,
       true,
       {{"Group 1", 4, {3, 3}}, {"Group 2", 3, {3}}, {"Group 5", 3, {3}}}},
  };
  TempDir dir;
  WriteFile(dir / "shot_0.obj", kFrame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_PP_FD_REMOVE, c.remove_degenerates);
    const aiScene* scene = importer.ReadFile(dir / "shot_0.obj", c.flags);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::vector<MeshShape> meshes;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[m];
      MeshShape& shape =
          meshes.emplace_back(MeshShape{mesh->mName.C_Str(), mesh->mNumVertices, {}});
      for (unsigned f = 0; f < mesh->mNumFaces; ++f)
        shape.corners.push_back(mesh->mFaces[f].mNumIndices);
    }
    EXPECT_EQ(meshes, c.meshes);
    // Every group is a node, with or without a mesh.
    ASSERT_EQ(scene->mRootNode->mNumChildren, 5u);
    for (unsigned i = 0; i < 5; ++i)
      EXPECT_EQ(std::string(scene->mRootNode->mChildren[i]->mName.C_Str()),
                "Group " + std::to_string(i + 1));
  }
}

// Joining vertices by position gives a vertex count that depends on where the points are: two
// points of one object that meet in one frame merge there and not in the next, so the frames of
// one sequence stop sharing one topology.
TEST(AssimpReadingTest, JoiningVerticesMakesTheCountDependOnPositions) {
  const std::string apart =
      "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R12\ng Group 1\n"
      "v 0.000000 0.000000 0.000000 \nv 1.000000 0.000000 0.000000 \n"
      "v 1.000000 1.000000 0.000000 \nv 0.000000 1.000000 0.000000 \n"
      "\n\nrf vcount 0\nf 1 2 3 4\n\n\n";
  std::string met = apart;
  met.replace(met.find("v 1.000000 1.000000"), 19, "v 0.000000 1.000000");
  TempDir dir;
  WriteFile(dir / "shot_0.obj", apart);
  WriteFile(dir / "shot_1.obj", met);
  unsigned counts[2];
  for (int frame = 0; frame < 2; ++frame) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(dir / ("shot_" + std::to_string(frame) + ".obj"),
                                             aiProcess_JoinIdenticalVertices);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    counts[frame] = scene->mMeshes[0]->mNumVertices;
  }
  EXPECT_EQ(counts[0], 4u);
  EXPECT_EQ(counts[1], 3u);
}

}  // namespace
}  // namespace quortest
