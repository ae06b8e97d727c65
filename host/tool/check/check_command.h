// `objseq check`: checks an OBJ sequence on disk and prints what it found, one line per problem,
// or one JSON object with --json (the lines then go to standard error).
#pragma once

#include <string>

#include "sequence_check.h"

namespace objseq {

struct CheckArguments {
  std::string target;  // the name as given to export ("out/shot.obj"), or the folder with `name`
  std::string name;    // the sequence's name in the folder `target` ("shot" or "shot.obj"); or ""
  bool json = false;
  bool quiet = false;  // print nothing when the sequence is sound
  CheckOptions options;
};

// Returns the exit status: 0 when the sequence is sound, 1 when it has a problem, 2 when the
// arguments name no sequence.
int RunCheck(const CheckArguments& arguments);

}  // namespace objseq
