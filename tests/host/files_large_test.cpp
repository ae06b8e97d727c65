// BaseFile for files past 1 MiB, whose buffers the host writes on a thread of its own: the bytes
// arrive whole and in order, GetError and Close wait for them, and a failure the thread meets is
// reported for the same file with the system's reason.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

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
  // Writes pieces to `file` from `next` on until `expected` holds `until` bytes, expecting every
  // write to be taken (or, with `expect_ok` false, not checking).
  void WritePieces(void* file, std::string& expected, int& next, int64_t until, bool expect_ok) {
    while (static_cast<int64_t>(expected.size()) < until) {
      const std::string piece = Piece(next++);
      const int32_t ok = c().FileWrite(file, piece.data(), static_cast<int64_t>(piece.size()));
      if (expect_ok) {
        ASSERT_EQ(ok, 1) << "at byte " << expected.size();
      }
      expected += piece;
    }
  }
  // WritePieces for the one file of a test.
  void WriteUntil(void* file, int64_t until, bool expect_ok = true) {
    WritePieces(file, expected_, next_, until, expect_ok);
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

// One file of several written at once: its own pieces and the bytes it should hold.
struct OpenFile {
  std::string path;
  void* file = nullptr;
  std::string expected;
  int next = 0;
};

// The host keeps the threads and buffers of large files between files: each file still gets its
// own bytes, whether the files are written one after another (a thread serves the next file) or
// at the same time (each takes its own), and a refusal on one file is not reported for the next.
TEST_P(LargeFilesTest, ThreadsKeptBetweenFilesWriteEachFilesOwnBytes) {
  std::vector<OpenFile> files(4);
  for (size_t i = 0; i < files.size(); ++i) {
    files[i].path = dir_ / ("frame_" + std::to_string(i) + ".obj");
    files[i].next = static_cast<int>(i) * 1000;  // different bytes in every file
  }
  auto open = [&](OpenFile& f) {
    Name name(c(), f.path);
    f.file = c().FileAlloc();
    ASSERT_EQ(c().FileOpen(f.file, name.f), 1);
  };
  // Writes pieces to each of `some` in turn, 64 KiB at a time, until each holds `until` bytes;
  // with `expect_ok`, every write must be taken.
  auto write_until = [&](std::initializer_list<OpenFile*> some, int64_t until,
                         bool expect_ok = true) {
    for (int64_t step = 0; step < until;) {
      step = std::min(until, step + 64 * 1024);
      for (OpenFile* f : some) WritePieces(f->file, f->expected, f->next, step, expect_ok);
    }
  };
  auto free_and_check = [&](OpenFile& f) {
    c().FileFree(f.file);
    EXPECT_EQ(ReadFile(f.path), f.expected) << f.path;
  };

  // A file the system refuses past 2 MiB on its thread: the failure is its own.
  open(files[0]);
  {
    FileSizeLimit refuse_past(2 * kMiB + 777);
    write_until({&files[0]}, 4 * kMiB, false);
    EXPECT_EQ(c().FileError(files[0].file), quorhost::contract::file_error::kWrite);
  }
  c().FileFree(files[0].file);
  EXPECT_FALSE(fs::exists(files[0].path));
  host().AcknowledgeFailures();

  // The next file, on the thread that served the refused one. A small file opened first takes
  // the refused file's descriptor number, so the next gets another.
  OpenFile small;
  small.path = dir_ / "small.obj";
  open(small);
  write_until({&small}, 100);
  open(files[1]);
  write_until({&files[1]}, 3 * kMiB);
  EXPECT_EQ(c().FileError(files[1].file), 0) << "the refusal of the file before is not this file's";
  // A second file at the same time, then a third once the first of the two is done.
  open(files[2]);
  write_until({&files[1], &files[2]}, 5 * kMiB);
  free_and_check(files[1]);
  open(files[3]);
  write_until({&files[2], &files[3]}, 8 * kMiB + 5);
  EXPECT_EQ(c().FileError(files[2].file), 0);
  EXPECT_EQ(c().FileError(files[3].file), 0);
  free_and_check(files[3]);
  free_and_check(files[2]);
  free_and_check(small);
  EXPECT_TRUE(host().books().close_failures.empty());
}

HOST_TEST_P(LargeFilesTest);

}  // namespace
}  // namespace quortest
