// The threads and 1 MiB buffers that large files are written with, kept between files. An export
// writes one large file per frame; starting a thread and faulting in 2 MiB of fresh buffers for
// each would cost the thread that calls the plug-in that much per frame. The session owns one;
// its idle threads end with it. Not thread-safe: the plug-in calls the host from one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "background_writer.h"

namespace quorhost {

class FileWriters {
 public:
  // The size of every buffer handed out, and of each writer's own.
  static constexpr size_t kBufferBytes = size_t{1} << 20;

  FileWriters() = default;
  FileWriters(const FileWriters&) = delete;
  FileWriters& operator=(const FileWriters&) = delete;

  // An idle writer, or a new one; null when no thread can be started.
  std::unique_ptr<BackgroundWriter> TakeWriter();
  // Takes `writer` back once its buffer in flight is written. Any error it still holds belongs to
  // the file it served, which has reported it or no longer wants it: dropped. Null is ignored.
  void GiveBack(std::unique_ptr<BackgroundWriter> writer);

  // A buffer of kBufferBytes, its contents unspecified.
  std::vector<char> TakeBuffer();
  // Takes back a buffer from TakeBuffer; any other size is freed.
  void GiveBack(std::vector<char> buffer);

 private:
  // Files written at once are rare (the plug-in writes one frame at a time): a few of each are
  // kept, the rest freed, so the memory kept stays bounded.
  static constexpr size_t kKept = 2;

  std::vector<std::unique_ptr<BackgroundWriter>> writers_;
  std::vector<std::vector<char>> buffers_;
};

}  // namespace quorhost
