// Reading a glTF, FBX or Collada file in a child process (isolated_call.h): the child runs the
// asset loader and sends the scene back as bytes (quorhost/scene_transfer.h), which are checked
// before anything is used. A child that crashes, runs past a limit or answers malformed bytes
// becomes one line naming the file. Built only when objseq has the asset loader.
#pragma once

#include <string>
#include <vector>

#include "isolated_call.h"
#include "quorhost/scene_assimp.h"
#include "quorhost/scene_rigged.h"

namespace objseq {

// On success fills `rigged` (with the file's animation list) and returns true. On failure returns
// false with one line in `error` that starts with `path`. The loader's warnings are appended to
// `warnings` in both cases, as far as the child got to send them.
bool ImportInterchange(const std::string& path, const quorhost::AssimpOptions& options,
                       const IsolationLimits& limits, quorhost::RiggedScene& rigged,
                       std::string& error, std::vector<std::string>& warnings);

}  // namespace objseq
