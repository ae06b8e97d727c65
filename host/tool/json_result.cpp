/*
 * Builds the common JSON envelope that each command's result shares, and writes a finished result
 * as one line. ResultEnvelope turns an empty command or file into null and an absent code into
 * null, and sets "ok" from a zero exit status.
 */
#include "json_result.h"

namespace objseq {

nlohmann::json ResultEnvelope(const std::string& command, int exit_status,
                              const std::optional<ResultError>& error,
                              const std::vector<std::string>& warnings) {
  nlohmann::json result = nlohmann::json::object();
  result["command"] = command.empty() ? nlohmann::json(nullptr) : nlohmann::json(command);
  result["ok"] = exit_status == 0;
  result["exit_status"] = exit_status;
  if (error) {
    nlohmann::json e = nlohmann::json::object();
    e["message"] = error->message;
    e["file"] = error->file.empty() ? nlohmann::json(nullptr) : nlohmann::json(error->file);
    e["code"] = error->code ? nlohmann::json(*error->code) : nlohmann::json(nullptr);
    result["error"] = std::move(e);
  } else {
    result["error"] = nullptr;
  }
  result["warnings"] = warnings;
  return result;
}

void WriteJsonResult(std::FILE* stream, const nlohmann::json& result) {
  // An indent of -1 gives a compact dump with no line breaks inside, so the object and the line
  // end added below form exactly one line; the flush makes the whole line reach the stream at
  // once.
  const std::string text = result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace objseq
