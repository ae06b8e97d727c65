// Whole-file goldens: a produced text against its reviewed copy in the source tree.
//
// On a mismatch the report names the first differing line (its number and both lines) and the
// produced text is kept under the build tree for a diff. With QUOR_UPDATE_GOLDENS=1 in the
// environment the golden is rewritten instead and the check fails with "goldens updated", so an
// intended change of output is one command and a reviewed diff.
//
// Used by the test suites (through MatchesGolden) and by quor_golden_check, the
// command the scripts call, so both compare and report alike.
#pragma once

#include <string>

namespace quortest {

// "" when the texts are equal; else where they first differ: "line N, column C" and both lines
// quoted with their line ends and control characters escaped, or "(end of file)" for the text
// that has no such line.
std::string FirstDifference(const std::string& expected, const std::string& actual);

struct GoldenResult {
  bool ok = false;
  std::string message;  // what went wrong, "" when ok
};

// Checks `actual` against the golden file at `golden_path` (UTF-8). Does not match when the
// golden is missing or unreadable. On a mismatch the produced text is written to KeptPath(); on a
// match a copy kept there before is removed.
// With QUOR_UPDATE_GOLDENS=1 a golden that differs (or is missing) is rewritten with `actual`
// and the result fails with "goldens updated: ..."; one that matches passes.
GoldenResult CheckGolden(const std::string& golden_path, const std::string& actual);

// Where a mismatching produced text for `golden_path` is kept: the golden's path below the
// source tree, under the build tree's golden-mismatches folder (a relative path stays relative;
// one outside the source tree keeps its file name alone).
std::string KeptPath(const std::string& golden_path);

// True when QUOR_UPDATE_GOLDENS=1.
bool UpdatingGoldens();

}  // namespace quortest
