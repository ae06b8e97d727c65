// The interchange import's answer as bytes: what the importing child process writes to its pipe,
// and what objseq checks completely before it uses any of it. Both ends are the same executable,
// so numbers travel in the machine's own byte order and sizes. The size of the bytes is
// proportional to the scene's: every point, polygon, key and weight once. Built with the
// interchange loader only (QUOR_WITH_ASSIMP).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorhost/scene_rigged.h"

namespace quorhost {

struct ImportAnswer {
  bool ok = false;
  std::string error;                  // when !ok: one line, naming the file
  std::vector<std::string> warnings;  // in the order the loader gave them, whatever `ok` says
  RiggedScene scene;                  // when ok
};

// The answer as bytes. Objects must be Null or Polygon objects (the only kinds an interchange
// file gives); `scene.motions` has one entry per object.
std::string EncodeImportAnswer(const ImportAnswer& answer);

// Reads bytes made by EncodeImportAnswer. Returns false, with what is wrong in `problem` (one
// line), when anything is out of place: a length or count beyond the bytes, bytes left over, an
// index that points nowhere or forwards (parents precede children), a time, rate or key time
// that is not finite, keys out of order, morph weights that do not match the targets, or a skin
// whose ranges do not fit. An answer that passes can be made into animators and evaluated
// without any further check. `answer` is unspecified after a failure.
bool DecodeImportAnswer(std::string_view bytes, ImportAnswer& answer, std::string& problem);

}  // namespace quorhost
