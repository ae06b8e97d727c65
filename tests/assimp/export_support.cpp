/*
 * Helpers for the assimp tests: test-data paths are resolved under QUOR_TEST_SCENES and loaded
 * through quorhost's assimp loader, and exported OBJ frames are read back. ReadObjFrame reads a
 * frame in two passes, first counting raw "v " lines, then re-importing the file with assimp to
 * gather every face's corners, mesh after mesh.
 */
#include "export_support.h"

#include <assimp/postprocess.h>
#include <stdlib.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <fstream>
#include <iterator>

#include "quorhost/scene_assimp.h"
#include "quorhost/values.h"

namespace quortest {

ObjFrame ReadObjFrame(const std::string& path) {
  ObjFrame frame;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // The prefix test with rfind at 0 skips "vn" and "vt" lines, since those lack the space after
    // "v".
    if (line.rfind("v ", 0) == 0) ++frame.vertex_lines;
  }
  Assimp::Importer importer;
  // Flags 0 mean no post-processing, so each face keeps its own corner count as read.
  const aiScene* scene = importer.ReadFile(path, 0);
  if (!scene) {
    ADD_FAILURE() << path << ": " << importer.GetErrorString();
    // On failure the vertex count is kept and `faces` stays empty.
    return frame;
  }
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      std::vector<aiVector3D> corners;
      for (unsigned i = 0; i < face.mNumIndices; ++i)
        corners.push_back(mesh->mVertices[face.mIndices[i]]);
      frame.faces.push_back(std::move(corners));
    }
  }
  return frame;
}

std::string TestScenePath(const std::string& relative) {
  return std::string(QUOR_TEST_SCENES) + "/" + relative;
}

quorhost::Scene LoadTestScene(const std::string& relative, const std::string& animation,
                              int32_t fps, std::vector<std::string>* warnings) {
  quorhost::Scene scene;
  std::string error;
  quorhost::AssimpOptions options;
  options.animation = animation;
  options.fps = fps;
  // A failed load is a non-fatal EXPECT, so the caller still gets whatever scene the loader left.
  EXPECT_TRUE(quorhost::LoadSceneAssimp(TestScenePath(relative), options, scene, error, warnings))
      << error;
  return scene;
}

}  // namespace quortest
