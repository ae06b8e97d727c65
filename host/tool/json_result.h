// The one JSON object that objseq's commands print on stdout with --json, for scripts: a common
// envelope that every command fills the same way, and each command's own keys beside it.
// Keys are snake_case; numbers are JSON numbers, seconds a floating number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace objseq {

// Why a command failed: the message as printed without "objseq: ", the file it is about ("" =
// none, written as null) and the host's file error code (nullopt = none, written as null).
struct ResultError {
  std::string message;
  std::string file;
  std::optional<int64_t> code;
};

// {"command" (null when "": no command was recognised), "ok" (exit status 0), "exit_status",
// "error" (null or {"message", "file", "code"}), "warnings" (the warning lines without "objseq:
// warning: ")}.
nlohmann::json ResultEnvelope(const std::string& command, int exit_status,
                              const std::optional<ResultError>& error,
                              const std::vector<std::string>& warnings);

// Writes `result` and a line end to `stream`. Text that is not valid UTF-8 (file names are
// bytes) has its malformed bytes replaced by U+FFFD, so the output always parses.
void WriteJsonResult(std::FILE* stream, const nlohmann::json& result);

}  // namespace objseq
