// Reading the scene file named on the command line: JSON scenes of the stand-in host, and glTF,
// FBX and Collada files through the asset loader when objseq was built with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isolated_call.h"
#include "quorhost/scene.h"

namespace objseq {

struct SceneRequest {
  std::string path;
  std::string animation;          // asset files: animation name or index, "" = the first
  int32_t fps = 0;                // asset files: sampling rate, 0 = from the file
  IsolationLimits import_limits;  // asset files: what the importing child process may use
};

// What a loaded file says beyond its scene: the animations of an interchange file.
struct SceneFacts {
  struct Animation {
    std::string name;
    double seconds = 0;  // duration; may be negative or not finite in a damaged file
  };
  bool interchange = false;           // glTF, FBX or Collada
  std::vector<Animation> animations;  // interchange files: every animation, in the file's order
  int32_t sampled = -1;               // index of the animation sampled, or -1
};

// Loads the scene chosen by the file's suffix (case-insensitive). JSON scenes are read here;
// glTF, FBX and Collada files in a child process under `import_limits`. On failure returns false
// with one line in `error` naming the file (a folder is named as one); `scene` is then unchanged.
// Whatever the loader ignored, and options that do not apply to the file's kind, are appended to
// `warnings`. `facts` (may be null) receives what the file says beyond the scene.
bool LoadScene(const SceneRequest& request, quorhost::Scene& scene, std::string& error,
               std::vector<std::string>& warnings, SceneFacts* facts = nullptr);

// True when this build reads glTF, FBX and Collada files.
bool HasAssetLoader();

}  // namespace objseq
