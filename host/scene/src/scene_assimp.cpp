// LoadSceneAssimp: the node hierarchy, meshes and the chosen animation of an interchange file.
#include "quorhost/scene_assimp.h"

#include <assimp/commonMetaData.h>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "quorhost/scene_assimp_rig.h"
#include "quorhost/scene_rigged.h"
#include "scene_assimp_convert.h"
#include "scene_assimp_gltf.h"

namespace quorhost {
namespace {

using assimp_rig::ObjectMotion;
using assimp_rig::Rig;

// Used for the scene when the caller asks for the file's own rate and the file is not FBX or gives
// no usable rate.
constexpr int32_t kDefaultFps = 25;
constexpr double kDefaultTicksPerSecond = 25;  // assimp's convention for files that give none

// Makes assimp's possibly multi-line message fit the one-line error: line breaks become spaces and
// trailing spaces are trimmed.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Quoted(const aiString& s) { return std::string("\"") + s.C_Str() + "\""; }

// Finds the animation named `wanted`, else the one at index `wanted`. "" is the first.
bool SelectAnimation(const aiScene& file, const std::string& wanted, int32_t& index,
                     std::string& error) {
  // Without a request, the first animation is taken, or none (index -1) when the file has none.
  index = -1;
  if (wanted.empty()) {
    if (file.mNumAnimations > 0) index = 0;
    return true;
  }
  if (file.mNumAnimations == 0) {
    error = "animation \"" + wanted + "\" requested, but the file has no animation";
    return false;
  }
  // Names are tried before numbers, so an animation literally named "1" wins over the one at index
  // 1.
  for (unsigned i = 0; i < file.mNumAnimations; ++i) {
    if (wanted == file.mAnimations[i]->mName.C_Str()) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  unsigned number = 0;
  // The whole string must parse as an unsigned number, so "2x", "-1" and "+1" fall through to the
  // error. For a file with three animations, "2" selects index 2 and "3" fails.
  const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
  if (ec == std::errc() && end == wanted.data() + wanted.size() && number < file.mNumAnimations) {
    index = static_cast<int32_t>(number);
    return true;
  }
  // The error lists every animation as its index and quoted name, such as (the file has 2: 0
  // "walk", 1 "run").
  error = "no animation named or numbered \"" + wanted + "\" (the file has " +
          std::to_string(file.mNumAnimations) + ":";
  for (unsigned i = 0; i < file.mNumAnimations; ++i) {
    error += (i ? ", " : " ") + std::to_string(i) + " " + Quoted(file.mAnimations[i]->mName);
  }
  error += ")";
  return false;
}

bool IsFbx(const aiScene& file) {
  // Detected by "FBX" appearing anywhere in the loader's source-format metadata.
  if (!file.mMetaData) return false;
  aiString format;
  return file.mMetaData->Get(AI_METADATA_SOURCE_FORMAT, format) &&
         std::string(format.C_Str()).find("FBX") != std::string::npos;
}

// The file's own frame rate: FBX stores its animation in frames (assimp keeps them as ticks);
// glTF and Collada keep time in seconds and give no rate.
int32_t FileFps(const aiScene& file, const aiAnimation* animation) {
  // Only an FBX tick rate between 1 and 1000 is trusted, rounded to the nearest whole frame rate;
  // for example, 29.97 becomes 30.
  if (animation && IsFbx(file) && animation->mTicksPerSecond >= 1 &&
      animation->mTicksPerSecond <= 1000) {
    return static_cast<int32_t>(std::lround(animation->mTicksPerSecond));
  }
  return kDefaultFps;
}

// The conversion of an imported file, with the animation chosen, into a Scene: one call, Load,
// which runs the steps in their order. Each step's warnings follow those of the step before.
class Loader {
 public:
  // `animation` may be null; `fps` is the sampling rate asked for, 0 for the file's own. Fills
  // everything of `out` but its animation list.
  static void Load(const aiScene& file, const aiAnimation* animation, int32_t fps,
                   const std::string& path, RiggedScene& out, std::vector<std::string>& warnings);

 private:
  // morph_used has one flag per morph channel of the animation, or none when there is no
  // animation.
  Loader(const aiScene& f, const aiAnimation* a, std::string w)
      : file(f),
        animation(a),
        where(std::move(w)),
        morph_used(a ? a->mNumMorphMeshChannels : 0, false) {}

  const aiScene& file;
  const aiAnimation* animation;  // may be null
  std::string where;             // the path, for messages
  std::vector<std::string> warnings;

  // Filled while loading and moved into the RiggedScene at the end of Load.
  std::shared_ptr<Rig> rig = std::make_shared<Rig>();
  std::vector<ObjectMotion> motions;  // per object built
  // Parallel to rig->nodes: index i names the same node in both, and parents always come before
  // their children.
  std::vector<const aiNode*> nodes;   // rig order
  // Holds the first node of each name; later nodes with the same name are unreachable by channels
  // and bones.
  std::map<std::string, int32_t> nodes_by_name;
  std::map<std::string, const aiMeshMorphAnim*> morph_by_name;
  std::vector<bool> morph_used;  // per morph channel of the animation

  void Warn(std::string text) { warnings.push_back(where + ": " + std::move(text)); }

  // The nodes in depth-first pre-order, without recursion.
  void CollectNodes() {
    // The stack pairs each node with its parent's rig index, and the root's parent is -1.
    std::vector<std::pair<const aiNode*, int32_t>> stack{{file.mRootNode, -1}};
    while (!stack.empty()) {
      const auto [node, parent] = stack.back();
      stack.pop_back();
      const auto index = static_cast<int32_t>(nodes.size());
      nodes.push_back(node);
      assimp_rig::RigNode rig_node;
      rig_node.parent = parent;
      assimp_convert::SetRest(node->mTransformation, rig_node);
      rig->nodes.push_back(rig_node);
      // emplace keeps the first index. Nodes with empty names share one entry without any warning.
      if (!nodes_by_name.emplace(node->mName.C_Str(), index).second && node->mName.length > 0) {
        Warn("node name " + Quoted(node->mName) +
             " is not unique; animation channels and bones use the first node of that name");
      }
      // Children are pushed in reverse, so the first child is popped next, which gives pre-order.
      // Each child's index is higher than its parent's.
      for (unsigned c = node->mNumChildren; c-- > 0;) stack.push_back({node->mChildren[c], index});
    }
  }

  void AttachTracks() {
    if (!animation) return;
    const std::string name = "animation " + Quoted(animation->mName);
    // Key times stay in ticks; this rate converts them, defaulting to 25 when the file gives none.
    rig->ticks_per_second =
        animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : kDefaultTicksPerSecond;
    size_t dropped = 0, extrapolated = 0;
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      const aiNodeAnim& channel = *animation->mChannels[c];
      const auto node = nodes_by_name.find(channel.mNodeName.C_Str());
      if (node == nodes_by_name.end()) {
        Warn(name + ": channel for node " + Quoted(channel.mNodeName) +
             ", which is not in the scene, is ignored");
        continue;
      }
      auto& rig_node = rig->nodes[static_cast<size_t>(node->second)];
      // rig_node.track indexes rig->tracks; a node already holding a track ignores every later
      // channel for it.
      if (rig_node.track >= 0) {
        Warn(name + ": node " + Quoted(channel.mNodeName) +
             " has several channels; only the first is evaluated");
        continue;
      }
      const auto behaves = [](aiAnimBehaviour b) {
        return b == aiAnimBehaviour_DEFAULT || b == aiAnimBehaviour_CONSTANT;
      };
      // Counted rather than warned per channel, to give one summary line after the loop.
      if (!behaves(channel.mPreState) || !behaves(channel.mPostState)) ++extrapolated;
      rig_node.track = static_cast<int32_t>(rig->tracks.size());
      // `dropped` accumulates across all channels and all three key kinds.
      rig->tracks.push_back(assimp_convert::ConvertTrack(channel, dropped));
    }
    if (dropped > 0) {
      Warn(name + ": " + std::to_string(dropped) + " keys with a time that is not finite ignored");
    }
    if (extrapolated > 0) {
      Warn(name + ": " + std::to_string(extrapolated) +
           " channels ask for linear or repeating extrapolation; their first and last keys are "
           "held instead");
    }
    if (animation->mNumMeshChannels > 0) {
      Warn(name + ": " + std::to_string(animation->mNumMeshChannels) +
           " vertex-animation (mesh) channels ignored");
    }
    // emplace keeps the first channel of each name; later ones stay unused and are reported by
    // ReportUnused.
    for (unsigned c = 0; c < animation->mNumMorphMeshChannels; ++c) {
      morph_by_name.emplace(animation->mMorphMeshChannels[c]->mName.C_Str(),
                            animation->mMorphMeshChannels[c]);
    }
  }

  // The morph channel of a mesh placed at a node: the node's channel, else the mesh's.
  const aiMeshMorphAnim* MorphChannel(const aiNode& node, const aiMesh& mesh) {
    // The node's name takes priority over the mesh's name.
    auto it = morph_by_name.find(node.mName.C_Str());
    if (it == morph_by_name.end()) it = morph_by_name.find(mesh.mName.C_Str());
    if (it == morph_by_name.end()) return nullptr;
    // Every channel entry that is the chosen pointer is marked used, so ReportUnused does not warn
    // about it.
    for (unsigned c = 0; c < animation->mNumMorphMeshChannels; ++c) {
      if (animation->mMorphMeshChannels[c] == it->second) morph_used[c] = true;
    }
    return it->second;
  }

  // Fills a polygon object from a mesh at rig node `node`; its deformation joins `motion`.
  void FillMesh(int32_t node, const aiMesh& mesh, SceneObject& object, ObjectMotion& motion) {
    object.kind = ObjectKind::Polygon;
    const std::string label = "mesh " + Quoted(mesh.mName) + " at node " +
                              Quoted(nodes[static_cast<size_t>(node)]->mName);
    size_t skipped = 0;
    assimp_convert::ConvertMesh(mesh, object.points, object.polygons, skipped);
    if (skipped > 0) {
      Warn(label + ": " + std::to_string(skipped) +
           " points and lines (faces of fewer than 3 corners) are not exported");
    }
    if (mesh.mNumAnimMeshes > 0) {
      const aiMeshMorphAnim* channel =
          animation ? MorphChannel(*nodes[static_cast<size_t>(node)], mesh) : nullptr;
      auto morph = assimp_convert::ConvertMorph(mesh, channel, where + ": " + label, warnings);
      // Targets at weight 0 with no keys change nothing, so no morph is attached and the object
      // can stay without an animator.
      bool moves = !morph.keys.empty();
      for (double w : morph.default_weights) moves = moves || w != 0;
      if (moves) motion.morph = std::make_shared<assimp_rig::Morph>(std::move(morph));
    }
    // A skin is attached whenever the mesh has bones, even if none of them matched a node.
    if (mesh.mNumBones > 0) {
      motion.skin = std::make_shared<assimp_rig::Skin>(
          assimp_convert::ConvertSkin(mesh, node, nodes_by_name, where + ": " + label, warnings));
    }
  }

  // One object per node (a polygon object when the node holds exactly one mesh, else a null
  // with one polygon child per mesh, placed before the node's own children).
  std::vector<SceneObject> BuildObjects() {
    std::vector<SceneObject> objects;
    // Maps a rig node index to its object index. Pre-order guarantees the parent's entry is set
    // before any child reads it.
    std::vector<int32_t> object_of_node(nodes.size(), -1);
    // A mesh referenced by several nodes is converted once per node, each time as its own object.
    std::vector<bool> mesh_placed(file.mNumMeshes, false);
    for (size_t n = 0; n < nodes.size(); ++n) {
      const aiNode& node = *nodes[n];
      const auto& rig_node = rig->nodes[n];
      SceneObject object;
      object.name = node.mName.C_Str();
      object.parent =
          rig_node.parent < 0 ? -1 : object_of_node[static_cast<size_t>(rig_node.parent)];
      object.matrix = rig_node.rest;
      ObjectMotion motion;
      // The node object follows the node's track; mesh parts added below get no local node and
      // move with this object as their parent.
      if (rig_node.track >= 0) motion.local_node = static_cast<int32_t>(n);
      const auto node_index = static_cast<int32_t>(n);
      if (node.mNumMeshes == 1) {
        mesh_placed[node.mMeshes[0]] = true;
        FillMesh(node_index, *file.mMeshes[node.mMeshes[0]], object, motion);
      }
      // motions is pushed in step with objects, so motions[i] always describes objects[i].
      motions.push_back(std::move(motion));
      object_of_node[n] = static_cast<int32_t>(objects.size());
      objects.push_back(std::move(object));
      // A node with no mesh or exactly one mesh is a single object. With two or more meshes, each
      // mesh becomes a child object placed right after the node's object.
      if (node.mNumMeshes < 2) continue;
      for (unsigned m = 0; m < node.mNumMeshes; ++m) {
        const aiMesh& mesh = *file.mMeshes[node.mMeshes[m]];
        mesh_placed[node.mMeshes[m]] = true;
        SceneObject part;
        // Unnamed meshes take the node's name and their position, such as "Body.1".
        part.name = mesh.mName.length > 0
                        ? std::string(mesh.mName.C_Str())
                        : std::string(node.mName.C_Str()) + "." + std::to_string(m);
        part.parent = object_of_node[n];
        ObjectMotion part_motion;
        FillMesh(node_index, mesh, part, part_motion);
        motions.push_back(std::move(part_motion));
        objects.push_back(std::move(part));
      }
    }
    for (unsigned m = 0; m < file.mNumMeshes; ++m) {
      if (!mesh_placed[m]) {
        Warn("mesh " + Quoted(file.mMeshes[m]->mName) + " is not placed at any node; not exported");
      }
    }
    return objects;
  }

  void ReportUnused() {
    // The nodes that hold cameras and lights still become objects; only the camera and light data
    // is not carried over.
    if (file.mNumCameras > 0 || file.mNumLights > 0) {
      Warn(std::to_string(file.mNumCameras) + " cameras and " + std::to_string(file.mNumLights) +
           " lights are exported as plain nulls");
    }
    if (!animation) return;
    for (unsigned c = 0; c < animation->mNumMorphMeshChannels; ++c) {
      if (!morph_used[c]) {
        Warn("animation " + Quoted(animation->mName) + ": morph channel " +
             Quoted(animation->mMorphMeshChannels[c]->mName) +
             " matches no node or mesh with morph targets; ignored");
      }
    }
  }

  // Frame 0 to the animation's last frame at the scene's rate (frame 0 alone without animation).
  void SetTimeRange(Scene& scene) {
    double last_frame = 0;
    if (animation) {
      // The duration is in ticks, so it is divided by the rig's tick rate. For example, 50 ticks
      // at 25 per second is 2 s.
      const double seconds = animation->mDuration / rig->ticks_per_second;
      if (std::isfinite(seconds) && seconds > 0) {
        // A duration that is a whole number of frames up to rounding ends on that frame.
        last_frame = std::ceil(seconds * scene.fps - 1e-9);
      } else if (!(seconds == 0)) {
        Warn("animation " + Quoted(animation->mName) +
             " has a duration that is negative or not finite; only frame 0 is exported");
      }
    }
    // Times are held as a frame count together with the rate.
    scene.min_time = {0, static_cast<double>(scene.fps)};
    scene.max_time = {last_frame, static_cast<double>(scene.fps)};
  }
};

void Loader::Load(const aiScene& file, const aiAnimation* animation, int32_t fps,
                  const std::string& path, RiggedScene& out, std::vector<std::string>& warnings) {
  Loader loader(file, animation, path);
  loader.CollectNodes();
  loader.AttachTracks();  // needs the nodes
  // Its warnings land after the track warnings and before the mesh warnings, keeping the step
  // order.
  CheckGltfInterpolation(path, loader.warnings);
  Scene& scene = out.scene;
  // Needed before SetTimeRange, which converts the duration into frames at this rate.
  scene.fps = fps > 0 ? fps : FileFps(file, animation);
  scene.objects = loader.BuildObjects();  // needs the tracks
  loader.ReportUnused();                  // needs the objects' use of the morph channels
  // Needs scene.fps and the rig's ticks_per_second, both set above.
  loader.SetTimeRange(scene);
  out.rig = std::move(loader.rig);
  out.motions = std::move(loader.motions);
  // Appends to the caller's list and never clears what it already holds.
  warnings.insert(warnings.end(), loader.warnings.begin(), loader.warnings.end());
}

std::vector<AnimationEntry> ListAnimations(const aiScene& file) {
  std::vector<AnimationEntry> list;
  for (unsigned i = 0; i < file.mNumAnimations; ++i) {
    const aiAnimation& a = *file.mAnimations[i];
    // Durations are passed on as computed, even when they are negative or not finite.
    const double ticks = a.mTicksPerSecond > 0 ? a.mTicksPerSecond : kDefaultTicksPerSecond;
    list.push_back({a.mName.C_Str(), a.mDuration / ticks});
  }
  return list;
}

}  // namespace

bool ImportSceneAssimp(const std::string& path, const AssimpOptions& options, RiggedScene& rigged,
                       std::string& error, std::vector<std::string>* warnings) {
  // Zero is allowed and means the file's own rate; only negative values are rejected.
  if (options.fps < 0) {
    error = path + ": the sampling rate must be positive (or 0 for the file's own), not " +
            std::to_string(options.fps);
    return false;
  }
  Assimp::Importer importer;
  // Pivot helper nodes are folded into their node, so channels address the file's own nodes.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  // ValidateDataStructure is the only post-processing step, so meshes keep their own faces, which
  // ConvertMesh then splits.
  const aiScene* file = importer.ReadFile(path, aiProcess_ValidateDataStructure);
  if (!file || !file->mRootNode) {
    error = path + ": assimp cannot read the file: " + OneLine(importer.GetErrorString());
    return false;
  }
  // An incomplete scene is one without meshes, whatever stand-in assimp made to show its nodes.
  if (file->mNumMeshes == 0 || (file->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
    error = path + ": the file has no meshes";
    return false;
  }
  int32_t selected = -1;
  // SelectAnimation's message has no path, so the path is prefixed here.
  if (!SelectAnimation(*file, options.animation, selected, error)) {
    error = path + ": " + error;
    return false;
  }
  const aiAnimation* animation =
      selected >= 0 ? file->mAnimations[static_cast<size_t>(selected)] : nullptr;

  std::vector<std::string> found;
  RiggedScene out;
  Loader::Load(*file, animation, options.fps, path, out, found);
  out.animations = ListAnimations(*file);
  out.sampled = selected;
  // `rigged` and `warnings` are only touched on success; every failure leaves both as they were.
  rigged = std::move(out);
  if (warnings) warnings->insert(warnings->end(), found.begin(), found.end());
  return true;
}

bool LoadSceneAssimp(const std::string& path, const AssimpOptions& options, Scene& scene,
                     std::string& error, std::vector<std::string>* warnings) {
  RiggedScene rigged;
  if (!ImportSceneAssimp(path, options, rigged, error, warnings)) return false;
  // A failed import leaves `scene` unchanged.
  scene = MakeRiggedAnimators(std::move(rigged));
  return true;
}

Scene MakeRiggedAnimators(RiggedScene&& rigged) {
  Scene scene = std::move(rigged.scene);
  const std::shared_ptr<const Rig> rig = std::move(rigged.rig);
  // Bounded by both sizes, so extra entries on either side are ignored.
  for (size_t i = 0; i < scene.objects.size() && i < rigged.motions.size(); ++i) {
    ObjectMotion& motion = rigged.motions[i];
    // An object with no track, morph or skin gets no animator and keeps its rest matrix.
    if (motion.local_node < 0 && !motion.morph && !motion.skin) continue;
    // Every animator shares the one rig; each motion is moved out, leaving rigged.motions entries
    // emptied.
    motion.rig = rig;
    scene.objects[i].animator = assimp_rig::MakeRigAnimator(std::move(motion));
  }
  return scene;
}

}  // namespace quorhost
