// BaseFile for files past 1 MiB, whose buffers the host writes on a thread of the file's own:
// the bytes arrive whole and in order, GetError and Close wait for them, and a failure the thread
// meets is reported for the same file with the system's reason.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include "host_fixture.h"
#include "quorhost/temporary_files.h"
#include "test_files.h"

namespace quortest {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = 1 << 20;

// Line-like pieces of every length from 0 to 96 bytes, so that writes end exactly at, or straddle,
// every buffer boundary; piece i of a file is always the same.
std::string Piece(int i) {
  std::string piece(static_cast<size_t>(i % 97), '\0');
  for (size_t j = 0; j < piece.size(); ++j) piece[j] = static_cast<char>('a' + (i + j) % 26);
  return piece + "\n";
}

// The file size limit makes the system refuse bytes past `limit` (EFBIG) without a signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = before_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit before_{};
  void (*previous_handler_)(int) = nullptr;
};

class LargeFilesTest : public HostTest {
 protected:
  // Writes pieces from `next` on until `expected` holds `until` bytes, expecting every write to
  // be taken (or, with `expect_ok` false, not checking).
  void WriteUntil(void* file, int64_t until, bool expect_ok = true) {
    while (static_cast<int64_t>(expected_.size()) < until) {
      const std::string piece = Piece(next_++);
      const int32_t ok = c().FileWrite(file, piece.data(), static_cast<int64_t>(piece.size()));
      if (expect_ok) {
        ASSERT_EQ(ok, 1) << "at byte " << expected_.size();
      }
      expected_ += piece;
    }
  }
  std::string Temporary(const std::string& path) const {
    return quorhost::TemporaryPathFor(path, getpid());
  }
  void ExpectRefusedWriteReported(rlim_t limit);

  TempDir dir_;
  std::string expected_;
  int next_ = 0;
};

TEST_P(LargeFilesTest, BytesArriveWholeAndInOrderAndGetErrorWaitsForThem) {
  const std::string path = dir_ / "large.obj";
  Name name(c(), path);
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  WriteUntil(file, 5 * kMiB / 2);
  EXPECT_EQ(c().FileError(file), 0);
  EXPECT_EQ(ReadFile(Temporary(path)), expected_) << "GetError leaves every byte in the file";
  WriteUntil(file, 6 * kMiB + 3);
  c().FileFree(file);  // closes: the last buffers are written before the rename
  EXPECT_EQ(ReadFile(path), expected_);
  EXPECT_FALSE(fs::exists(Temporary(path)));
}

// Writes 6 MiB to a file while the system refuses bytes past `limit`, then 1 MiB more that the
// system takes: GetError reports the write error with the system's reason (a refusal is never
// forgotten because later writes succeed), and the file never gets its name.
void LargeFilesTest::ExpectRefusedWriteReported(rlim_t limit) {
  const std::string path = dir_ / "refused.obj";
  Name name(c(), path);
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  {
    FileSizeLimit refuse_past(limit);
    WriteUntil(file, 6 * kMiB, false);
  }
  WriteUntil(file, 7 * kMiB, false);
  EXPECT_EQ(c().FileError(file), quorhost::contract::file_error::kWrite);
  ASSERT_TRUE(host().last_file_failure().has_value());
  EXPECT_EQ(host().last_file_failure()->path, path);
  EXPECT_EQ(host().last_file_failure()->error_number, EFBIG);
  c().FileFree(file);
  EXPECT_FALSE(fs::exists(path)) << "a file whose write failed never gets its name";
  EXPECT_FALSE(fs::exists(Temporary(path)));
  EXPECT_TRUE(host().books().close_failures.empty()) << "the failure was reported by GetError";
  host().AcknowledgeFailures();
}

// Below 1 MiB the host writes the file itself; past it, the file's thread does.
TEST_P(LargeFilesTest, ARefusedWriteBeforeTheThreadStartsIsReportedByGetError) {
  ExpectRefusedWriteReported(512 * 1024);
}

TEST_P(LargeFilesTest, ARefusedWriteOnTheFilesThreadIsReportedByGetError) {
  ExpectRefusedWriteReported(2 * kMiB + 12345);
}

TEST_P(LargeFilesTest, AStopRequestedWhileTheThreadWritesCancelsTheFile) {
  std::atomic<int> stop{0};
  quorhost::HostOptions options;
  options.stop_request = &stop;
  Start(options);
  const std::string path = dir_ / "stopped.obj";
  Name name(c(), path);
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  WriteUntil(file, 3 * kMiB);
  stop = SIGINT;
  WriteUntil(file, 5 * kMiB, false);
  EXPECT_EQ(c().FileError(file), quorhost::contract::file_error::kCancelled);
  c().FileFree(file);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(Temporary(path)));
  host().AcknowledgeFailures();
}

HOST_TEST_P(LargeFilesTest);

}  // namespace
}  // namespace quortest
