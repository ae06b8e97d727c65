/*
 * Loads a scene by choosing a reader from the lowercased file extension. A ".json" file goes to
 * the JSON reader. ".gltf", ".glb", ".fbx" and ".dae" go to the interchange importer when
 * OBJSEQ_HAVE_ASSIMP_LOADER is defined, and fail with an error otherwise. Folders are rejected
 * first, and any other extension is an error naming the suffix.
 */
#include "scene_input.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "quorhost/scene_json.h"
#ifdef OBJSEQ_HAVE_ASSIMP_LOADER
#include "interchange_import.h"
#endif

namespace objseq {
namespace {

std::string LowerSuffix(const std::string& path) {
  // The extension includes its dot. A name without one gives "", which falls to the unknown-type
  // error.
  std::string suffix = std::filesystem::path(path).extension().string();
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return suffix;
}

bool IsAssetSuffix(const std::string& suffix) {
  return suffix == ".gltf" || suffix == ".glb" || suffix == ".fbx" || suffix == ".dae";
}

}  // namespace

bool HasAssetLoader() {
#ifdef OBJSEQ_HAVE_ASSIMP_LOADER
  return true;
#else
  return false;
#endif
}

bool LoadScene(const SceneRequest& request, quorhost::Scene& scene, std::string& error,
               std::vector<std::string>& warnings, SceneFacts* facts) {
  // A failed check counts as not a folder, so the file reader reports the problem itself.
  std::error_code ignored;
  if (std::filesystem::is_directory(request.path, ignored)) {
    error = request.path +
            ": is a folder, not a scene file (give a .json, .gltf, .glb, .fbx or .dae file)";
    return false;
  }
  const std::string suffix = LowerSuffix(request.path);
  if (suffix == ".json") {
    // These warnings are added before reading, so they stay even when loading then fails.
    if (!request.animation.empty())
      warnings.push_back("--animation is ignored for JSON scenes (" + request.path + ")");
    if (request.fps != 0)
      warnings.push_back("--fps is ignored for JSON scenes (" + request.path + ")");
    return quorhost::LoadSceneJson(request.path, scene, error);
  }
  if (IsAssetSuffix(suffix)) {
#ifdef OBJSEQ_HAVE_ASSIMP_LOADER
    quorhost::AssimpOptions options;
    options.animation = request.animation;
    options.fps = request.fps;
    quorhost::RiggedScene rigged;
    if (!ImportInterchange(request.path, options, request.import_limits, rigged, error, warnings))
      return false;
    // Facts are filled only after a successful import, and before the move below empties rigged.
    if (facts) {
      facts->interchange = true;
      facts->sampled = rigged.sampled;
      for (const quorhost::AnimationEntry& a : rigged.animations)
        facts->animations.push_back({a.name, a.seconds});
    }
    // Scene is assigned only here, so a failed import leaves it unchanged.
    scene = quorhost::MakeRiggedAnimators(std::move(rigged));
    return true;
#else
    (void)facts;
    error = request.path + ": this objseq was built without the glTF, FBX and Collada loader";
    return false;
#endif
  }
  error = request.path + ": unknown scene file type \"" + suffix +
          "\" (expected .json, .gltf, .glb, .fbx or .dae)";
  return false;
}

}  // namespace objseq
