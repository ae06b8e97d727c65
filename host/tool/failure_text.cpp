/*
 * Turns a host file failure into one line: the code's words, the path, the reason when one is
 * given, and the numeric code.
 */
#include "failure_text.h"

#include "quorhost/contract.h"

namespace objseq {

std::string FileErrorWords(int32_t code) { return quorhost::contract::file_error::WordsOf(code); }

std::string DescribeFileFailure(const quorhost::FileFailure& failure) {
  std::string line = FileErrorWords(failure.code) + " " + failure.path;
  if (!failure.reason.empty()) line += ": " + failure.reason;
  line += " (file error " + std::to_string(failure.code) + ")";
  return line;
}

}  // namespace objseq
