// Reading one frame file from the disk with the strict reader (frame_reader.h): the file is read
// ahead on a thread of its own, and a large one read by two processors, the second reading the
// plain vertex and face lines of every other stretch of the file for the first to take.
#pragma once

#include <filesystem>

#include "frame_reader.h"

namespace objseq {

// Reads one frame file strictly; a file that cannot be read is a format problem at line 0. With
// `second_core`, a file of kSplitFrom bytes or more is read by two threads (as by one, to the
// byte: the second only reads lines the first would read the same way).
FrameSummary ReadFrameFile(const std::filesystem::path& path, bool second_core = true);

// The size of the stretches the file is read in: the blocks of the reading ahead.
inline constexpr std::size_t kFrameFileStretch = std::size_t(1) << 20;
// The smallest file that is read by two threads.
inline constexpr int64_t kSplitFrom = 4 * int64_t(kFrameFileStretch);

}  // namespace objseq
