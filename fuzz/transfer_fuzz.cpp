// objseq's check of the importing child's answer, on arbitrary bytes. The bytes come from a
// process that may have been taken over by a hostile file, so the check must never crash, and
// what it accepts must be safe to animate: accepted bytes are made into animators and evaluated
// at times before, inside and after any keys. Accepted bytes are also exactly what the encoder
// writes for the answer they hold (nothing ignored, nothing guessed).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorhost/scene_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quorhost::ImportAnswer answer;
  std::string problem;
  if (!quorhost::DecodeImportAnswer(bytes, answer, problem)) {
    if (problem.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (quorhost::EncodeImportAnswer(answer) != bytes) __builtin_trap();
  if (!answer.ok) return 0;
  const quorhost::Scene scene = quorhost::MakeRiggedAnimators(std::move(answer.scene));
  for (double seconds : {-1.0, 0.0, 0.25, 1.0, 1e6}) {
    for (const auto& object : scene.objects) {
      quorhost::EvaluatedState state{object.matrix, object.points};
      if (object.animator) object.animator->Evaluate(seconds, state);
    }
  }
  return 0;
}
