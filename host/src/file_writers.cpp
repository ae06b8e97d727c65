/*
 * Pools idle background writers and full-size buffers. Take hands out a kept one or makes a new
 * one, and GiveBack keeps up to kKept of each.
 */
#include "file_writers.h"

#include <system_error>
#include <utility>

namespace quorhost {

std::unique_ptr<BackgroundWriter> FileWriters::TakeWriter() {
  if (!writers_.empty()) {
    std::unique_ptr<BackgroundWriter> writer = std::move(writers_.back());
    writers_.pop_back();
    return writer;
  }
  try {
    return std::make_unique<BackgroundWriter>(kBufferBytes);
  } catch (const std::system_error&) {
    return nullptr;  // no thread to be had
  }
}

void FileWriters::GiveBack(std::unique_ptr<BackgroundWriter> writer) {
  if (!writer) return;
  // Waiting first ensures a kept writer has no buffer in flight when it is handed out again.
  writer->Wait();
  if (writers_.size() < kKept) writers_.push_back(std::move(writer));
}

std::vector<char> FileWriters::TakeBuffer() {
  if (buffers_.empty()) return std::vector<char>(kBufferBytes);
  std::vector<char> buffer = std::move(buffers_.back());
  buffers_.pop_back();
  return buffer;
}

void FileWriters::GiveBack(std::vector<char> buffer) {
  // Only full-size buffers are kept, so TakeBuffer always answers kBufferBytes.
  if (buffer.size() == kBufferBytes && buffers_.size() < kKept) {
    buffers_.push_back(std::move(buffer));
  }
}

}  // namespace quorhost
