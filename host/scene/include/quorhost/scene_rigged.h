// An interchange scene before its animators are made: the objects, the rig they share and what
// drives each object, all plain data. It is what the importing child process sends objseq
// (quorhost/scene_transfer.h), and what becomes a Scene with MakeRiggedAnimators. Built with the
// interchange loader only (QUOR_WITH_ASSIMP).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quorhost/scene.h"
#include "quorhost/scene_assimp_rig.h"

namespace quorhost {

// One animation of the file, as listed to the user.
struct AnimationEntry {
  std::string name;
  double seconds = 0;  // duration; may be negative or not finite in a damaged file
};

struct RiggedScene {
  Scene scene;  // objects without animators
  std::shared_ptr<assimp_rig::Rig> rig = std::make_shared<assimp_rig::Rig>();  // never null
  // Per object of `scene`: what drives it (its `rig` member is left null; the scene's rig is
  // used). An entry with no local node, morph or skin leaves the object still.
  std::vector<assimp_rig::ObjectMotion> motions;
  std::vector<AnimationEntry> animations;  // every animation of the file, in its order
  int32_t sampled = -1;                    // index into `animations` of the one sampled, or -1
};

// The scene with an animator on every object that moves; `rigged` is consumed.
Scene MakeRiggedAnimators(RiggedScene&& rigged);

}  // namespace quorhost
