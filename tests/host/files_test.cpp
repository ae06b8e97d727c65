// BaseFile through the file table: real files, error codes, buffering and injected faults.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_fixture.h"
#include "quorhost/temporary_files.h"

namespace quortest {
namespace {

namespace fs = std::filesystem;
using quorhost::FaultKind;

// Each test gets its own directory, named from the process id and the test name, so concurrent
// processes and tests do not collide. Leftovers from an earlier run are removed before the test,
// and the whole directory after it.
class FilesFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    dir_ =
        fs::temp_directory_path() / ("quorhost_files_" + std::to_string(getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    HostFixture::TearDown();
    fs::remove_all(dir_);
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Where this process writes `path` until the file is closed.
  static std::string Temporary(const std::string& path) {
    return quorhost::TemporaryPathFor(path, getpid());
  }
  static std::string Contents(const std::string& path) {
    // The file is read in binary so that bytes such as 0xE9 come back unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};
using FilesTest = PerGeneration<FilesFixture>;

TEST_P(FilesTest, WritesBytesAndCharsInOrder) {
  std::string path = PathOf("out.obj");
  { std::ofstream(path) << "old content that must be truncated"; }
  Name name(c(), path);
  void* file = c().FileAlloc();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  EXPECT_EQ(c().FileWrite(file, "v 1", 3), 1);
  EXPECT_EQ(c().FileWriteChar(file, '\n'), 1);
  EXPECT_EQ(c().FileWriteChar(file, static_cast<char>(0xE9)), 1);  // sign-extended on the way
  EXPECT_EQ(c().FileError(file), 0);
  // The open file is counted in the books until FileFree.
  EXPECT_EQ(host().books().open_files, 1);
  c().FileFree(file);
  EXPECT_EQ(Contents(path), "v 1\n\xE9");
}

TEST_P(FilesTest, WritesLargerThanTheBufferArriveWhole) {
  std::string path = PathOf("big.obj");
  // The letter pattern makes misplaced or lost bytes visible. The first 5 bytes go into the
  // buffer, and the rest arrives in one write much larger than it.
  std::string data(200 * 1024 + 17, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  Name name(c(), path);
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  EXPECT_EQ(c().FileWrite(file, data.data(), 5), 1);
  EXPECT_EQ(c().FileWrite(file, data.data() + 5, static_cast<int64_t>(data.size() - 5)), 1);
  c().FileFree(file);
  EXPECT_EQ(Contents(path), data);
}

TEST_P(FilesTest, ManySmallWritesAcrossBufferBoundariesArriveInOrderAndAreCounted) {
  // Line-sized writes of every length from 0 to 96 bytes, mixed with single bytes, so that many
  // writes end exactly at, or straddle, the host buffer's end.
  std::string path = PathOf("small.obj");
  Name name(c(), path);
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  // Counts start at zero here, so they cover only the writes in the loop.
  host().faults().ResetCounts();
  std::string expected;
  int64_t calls = 0;
  for (int i = 0; expected.size() < 300 * 1024; ++i) {
    std::string piece(static_cast<size_t>(i % 97), '\0');
    for (size_t j = 0; j < piece.size(); ++j) piece[j] = static_cast<char>('a' + (i + j) % 26);
    // An empty piece is passed as nullptr with length 0, and the write must still return 1.
    ASSERT_EQ(c().FileWrite(file, piece.empty() ? nullptr : piece.data(),
                            static_cast<int64_t>(piece.size())),
              1);
    ASSERT_EQ(c().FileWriteChar(file, '\n'), 1);
    expected += piece + "\n";
    calls += 2;
  }
  // Each FileWrite and each FileWriteChar counts as one write call, even when it writes nothing.
  EXPECT_EQ(host().faults().Count(FaultKind::Write), calls);
  EXPECT_EQ(host().faults().WrittenBytes(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(c().FileError(file), 0);
  c().FileFree(file);
  EXPECT_EQ(Contents(path), expected);
}

// Handles a write must refuse as contract faults. The last handle written to is remembered by the
// host; freeing it must forget it, so a write right after the free is refused like one through a
// handle that never was a file.
enum class NotAFile { FreedRightAfterAWrite, Null, AStackInt };
struct NotAFileCase {
  const char* name;
  NotAFile handle;
};
void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

const NotAFileCase kNotAFile[] = {
    {"FreedRightAfterAWrite", NotAFile::FreedRightAfterAWrite},
    {"Null", NotAFile::Null},
    {"AStackInt", NotAFile::AStackInt},
};

using WriteThroughNotAFileTest = PerGenerationAndRow<FilesFixture, NotAFileCase>;

TEST_P(WriteThroughNotAFileTest, IsAContractFault) {
  std::string path = PathOf("freed.obj");
  Name name(c(), path);
  void* freed = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(freed, name.f), 1);
  // Every row first writes through a real file and frees it, so the freed handle is the last one
  // written to.
  ASSERT_EQ(c().FileWrite(freed, "abc", 3), 1);
  c().FileFree(freed);
  int not_a_file = 0;
  void* handle = nullptr;
  switch (row().handle) {
    case NotAFile::FreedRightAfterAWrite:
      handle = freed;
      break;
    case NotAFile::Null:
      handle = nullptr;
      break;
    case NotAFile::AStackInt:
      handle = &not_a_file;
      break;
  }
  // Both writes are refused, and each records one fault that names its method.
  EXPECT_EQ(c().FileWrite(handle, "x", 1), 0);
  EXPECT_EQ(c().FileWriteChar(handle, 'y'), 0);
  const std::vector<std::string> faults = host().books().faults;
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("BaseFile::WriteBytes"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("is not a live BaseFile"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("BaseFile::WriteChar"), std::string::npos) << faults[1];
  host().AcknowledgeFailures();
  // Only the bytes written before the free are in the file; the refused writes added nothing.
  EXPECT_EQ(Contents(path), "abc");

  // A new file, perhaps at the freed address, is served as usual.
  void* again = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(again, name.f), 1);
  // Opening the same path again truncates it, so only "de" remains.
  EXPECT_EQ(c().FileWrite(again, "de", 2), 1);
  c().FileFree(again);
  EXPECT_TRUE(host().books().faults.empty());
  EXPECT_EQ(Contents(path), "de");
}

HOST_ROWS_TEST_P(WriteThroughNotAFileTest, kNotAFile);

TEST_P(FilesTest, OpenInAMissingFolderFailsWithMinusOne) {
  std::string path = PathOf("missing/out.obj");
  Name name(c(), path);
  void* file = c().FileAlloc();
  // The open fails with 0, GetError gives -1, and the failure records the path, the code, errno
  // ENOENT and its strerror text.
  EXPECT_EQ(c().FileOpen(file, name.f), 0);
  EXPECT_EQ(c().FileError(file), -1);
  auto failure = host().last_file_failure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->path, path);
  EXPECT_EQ(failure->code, -1);
  EXPECT_EQ(failure->error_number, ENOENT);
  EXPECT_EQ(failure->reason, std::strerror(ENOENT));
  EXPECT_EQ(c().FileWrite(file, "x", 1), 0) << "writing to a file that is not open fails";
  c().FileFree(file);
}

TEST_P(FilesTest, GetErrorFlushesSoAFullDeviceShowsMinusFour) {
  Name name(c(), "/dev/full");
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  // /dev/full accepts the open but fails every write with ENOSPC. The bytes wait in the buffer
  // until GetError flushes them and reports -4.
  EXPECT_EQ(c().FileWrite(file, "abc", 3), 1) << "buffered: the device is not asked yet";
  EXPECT_EQ(c().FileError(file), -4);
  EXPECT_EQ(host().last_file_failure()->error_number, ENOSPC);
  c().FileFree(file);
  EXPECT_TRUE(host().books().close_failures.empty()) << "the failure was reported by GetError";
}

TEST_P(FilesTest, FailureWhileFreeFlushesIsRecordedInTheBooks) {
  Name name(c(), "/dev/full");
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  c().FileWrite(file, "abc", 3);
  // No GetError was called, so the flush in FileFree meets the failure and records it as a close
  // failure with code -4. The books stay unclean until the failure is acknowledged.
  c().FileFree(file);
  quorhost::Books books = host().books();
  ASSERT_EQ(books.close_failures.size(), 1u);
  EXPECT_EQ(books.close_failures[0].path, "/dev/full");
  EXPECT_EQ(books.close_failures[0].code, -4);
  EXPECT_EQ(books.close_failures[0].error_number, ENOSPC);
  EXPECT_FALSE(books.Clean());
  host().AcknowledgeFailures();
}

TEST_P(FilesTest, InjectedWriteFailureStoresTheBytesUpToN) {
  std::string path = PathOf("partial.obj");
  Name name(c(), path);
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  // With the fault armed at byte 5, "abc" fits. "defg" stores d and e, the bytes up to 5, and then
  // fails, so after 'h' the temporary file holds "abcdeh".
  host().faults().Arm(FaultKind::Write, 5);
  EXPECT_EQ(c().FileWrite(file, "abc", 3), 1);
  EXPECT_EQ(c().FileWrite(file, "defg", 4), 0) << "this write crosses byte 5";
  EXPECT_EQ(c().FileError(file), -4);
  EXPECT_EQ(c().FileWriteChar(file, 'h'), 1) << "a one-time fault fails one write";
  c().FileError(file);  // flushes
  EXPECT_EQ(Contents(Temporary(path)), "abcdeh");
  c().FileFree(file);
  // At free, the failed file is removed, leaving neither the final name nor the temporary.
  EXPECT_FALSE(std::filesystem::exists(path)) << "a file whose write failed never gets its name";
  EXPECT_FALSE(std::filesystem::exists(Temporary(path)));
}

TEST_P(FilesTest, PersistentWriteFailureFailsEveryLaterWrite) {
  std::string path = PathOf("persistent.obj");
  Name name(c(), path);
  void* file = c().FileAlloc();
  ASSERT_EQ(c().FileOpen(file, name.f), 1);
  // A persistent fault at byte 2 cuts "abc" to "ab" and keeps failing: 'd' is refused as well.
  host().faults().Arm(FaultKind::Write, 2, true);
  EXPECT_EQ(c().FileWrite(file, "abc", 3), 0);
  EXPECT_EQ(c().FileWriteChar(file, 'd'), 0);
  c().FileError(file);
  EXPECT_EQ(Contents(Temporary(path)), "ab");
  c().FileFree(file);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(Temporary(path)));
}

TEST_P(FilesTest, InjectedOpenCloseAndAllocFaults) {
  std::string path = PathOf("faults.obj");
  Name name(c(), path);
  host().faults().Arm(FaultKind::FileAllocation, 1);
  // The failed allocation and the failed open each count as calls, which is why both counts are 2.
  EXPECT_EQ(c().FileAlloc(), nullptr);
  void* file = c().FileAlloc();
  ASSERT_NE(file, nullptr);
  host().faults().Arm(FaultKind::Open, 1);
  EXPECT_EQ(c().FileOpen(file, name.f), 0);
  EXPECT_EQ(c().FileError(file), -1);
  // A successful retry resets GetError from -1 to 0.
  EXPECT_EQ(c().FileOpen(file, name.f), 1) << "a one-time fault";
  EXPECT_EQ(c().FileError(file), 0);
  host().faults().Arm(FaultKind::Close, 1);
  c().FileFree(file);
  quorhost::Books books = host().books();
  ASSERT_EQ(books.close_failures.size(), 1u);
  // An injected close failure is recorded with code -2.
  EXPECT_EQ(books.close_failures[0].code, -2);
  EXPECT_EQ(host().faults().Count(FaultKind::FileAllocation), 2);
  EXPECT_EQ(host().faults().Count(FaultKind::Open), 2);
  host().AcknowledgeFailures();
}

// A host may refuse an open and leave the error state at 0.
TEST_P(FilesTest, InjectedOpenFailureLeavesTheChosenErrorState) {
  quorhost::HostOptions options;
  // Start must run with these options before any file call, so the injected open failure leaves
  // GetError at 0.
  options.injected_open_error = 0;
  Start(options);
  Name name(c(), PathOf("refused.obj"));
  void* file = c().FileAlloc();
  host().faults().Arm(FaultKind::Open, 1);
  EXPECT_EQ(c().FileOpen(file, name.f), 0);
  EXPECT_EQ(c().FileError(file), 0);
  c().FileFree(file);
}

TEST_P(FilesTest, FreeAcceptsNullAndRecordsStrayHandles) {
  // Freeing null is a no-op, while freeing an address that was never a file is recorded as a stray
  // release.
  c().FileFree(nullptr);
  EXPECT_TRUE(BooksClean(host()));
  int not_a_file = 0;
  c().FileFree(&not_a_file);
  EXPECT_EQ(host().books().stray_releases.size(), 1u);
  host().AcknowledgeFailures();
}

TEST_P(FilesTest, JournalRecordsTheOpenArgumentsAndPath) {
  std::string path = PathOf("journal.obj");
  Name name(c(), path);
  void* file = c().FileAlloc();
  // Only calls made while the journal is enabled are recorded. That is the Open and the
  // WriteBytes, not the WriteChar after disabling it or the Free.
  host().journal().Enable(true);
  c().FileOpen(file, name.f);
  c().FileWrite(file, "ab", 2);
  host().journal().Enable(false);
  c().FileWriteChar(file, 'c');
  c().FileFree(file);
  const auto& entries = host().journal().entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].op, "File.Open");
  // Open records the file handle and the name pointer, followed by the remaining values exactly as
  // the host journals them.
  EXPECT_EQ(entries[0].values, (std::vector<int64_t>{reinterpret_cast<intptr_t>(file),
                                                     reinterpret_cast<intptr_t>(name.f), 2, 0, 2,
                                                     0x43344443, 0x43344431}));
  EXPECT_EQ(entries[0].texts, std::vector<std::string>{path});
  EXPECT_EQ(entries[1].op, "File.WriteBytes");
  // The last value recorded for WriteBytes is the byte count.
  EXPECT_EQ(entries[1].values.back(), 2);
}

HOST_TEST_P(FilesTest);

}  // namespace
}  // namespace quortest
