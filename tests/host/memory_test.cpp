// The host allocator and its books.
#include <cstdio>

#include "host_fixture.h"

namespace quortest {
namespace {

using quorhost::FaultKind;

// Runs once per generation through HostTest, so every check below is made against both table
// layouts, and each test's books are checked at TearDown.
class MemoryTest : public HostTest {
 protected:
  // Both entries are plain words in the general table at positions that differ by generation (63
  // or 82 cleared, 106 or 126 plain), and both take the line and file the host records with the
  // block.
  void* Alloc(int64_t size, bool clear, int32_t line, const char* file) {
    return clear ? c().AllocateCleared(size, line, file) : c().Allocate(size, line, file);
  }
  void Release(void* block) { c().ReleaseMemory(block); }
};

// The books count requested sizes, so 100 + 8 gives 108 live bytes with no header or padding;
// leaks are listed in allocation order and Describe prints each as file:line.
TEST_P(MemoryTest, ClearedBlocksAreZeroAndCounted) {
  auto* a = static_cast<unsigned char*>(Alloc(100, true, 12, "/src/a.cpp"));
  void* b = Alloc(8, false, 34, "/src/b.cpp");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0) << i;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  quorhost::Books books = host().books();
  EXPECT_EQ(books.live_blocks, 2);
  EXPECT_EQ(books.live_bytes, 108);
  ASSERT_EQ(books.leaks.size(), 2u);
  EXPECT_EQ(books.leaks[0].file, "/src/a.cpp");
  EXPECT_EQ(books.leaks[0].line, 12);
  EXPECT_EQ(books.leaks[1].file, "/src/b.cpp");
  EXPECT_EQ(books.leaks[1].size, 8);
  EXPECT_NE(books.Describe().find("/src/b.cpp:34"), std::string::npos);
  Release(a);
  Release(b);
  EXPECT_EQ(host().books().live_blocks, 0);
}

// The caller's buffer is changed after allocating, and the leak still shows the old text, so the
// host must copy the text rather than keep the pointer.
TEST_P(MemoryTest, TheFileTextIsKeptNotThePointer) {
  char file[] = "/src/c.cpp";
  void* block = Alloc(1, true, 1, file);
  file[5] = 'X';
  EXPECT_EQ(host().books().leaks.at(0).file, "/src/c.cpp");
  Release(block);
}

// Size zero still yields a real block that must be released, while -1 yields null; a null file is
// accepted in both cases.
TEST_P(MemoryTest, SizeZeroGivesABlockNegativeGivesNull) {
  void* block = Alloc(0, true, 0, nullptr);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(Alloc(-1, true, 0, nullptr), nullptr);
  Release(block);
}

// Of four releases, only the stack address and the second release of `block` are counted as stray;
// the first is normal and null is ignored, giving 2. The failures are acknowledged before TearDown
// checks the books.
TEST_P(MemoryTest, ReleasingForeignOrTwiceReleasedBlocksIsRecorded) {
  int local = 0;
  Release(&local);
  void* block = Alloc(4, false, 1, "f");
  Release(block);
  Release(block);
  Release(nullptr);
  EXPECT_EQ(host().books().stray_releases.size(), 2u);
  host().AcknowledgeFailures();
}

TEST_P(MemoryTest, AnOverwrittenHeaderIsReportedAsAFault) {
  auto* block = static_cast<unsigned char*>(Alloc(16, true, 1, "f"));
  // The byte 32 below the block lies in the host's header; the release still happens, so one fault
  // is reported and nothing stays live.
  block[-32] ^= 0xFF;  // an underrun into the host's header
  Release(block);
  EXPECT_EQ(host().books().faults.size(), 1u);
  EXPECT_EQ(host().books().live_blocks, 0);
  host().AcknowledgeFailures();
}

// Arm with 2 fails only the second allocation, cleared or not; the count includes all three
// attempts.
TEST_P(MemoryTest, InjectedAllocationFailure) {
  host().faults().Arm(FaultKind::Allocation, 2);
  void* first = Alloc(1, true, 1, "f");
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(Alloc(1, false, 1, "f"), nullptr);
  void* third = Alloc(1, true, 1, "f");
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(host().faults().Count(FaultKind::Allocation), 3);
  Release(first);
  Release(third);
}

// Guarded blocks begin right after a page no one may read; they are served, counted and given
// back like the others.
TEST_P(MemoryTest, GuardedBlocksFollowAnUnreadablePage) {
  // Start replaces the session SetUp made, resetting the old host before the new one is built with
  // guard pages.
  quorhost::HostOptions options;
  options.guard_page_before_blocks = true;
  Start(options);
  auto* block = static_cast<unsigned char*>(Alloc(5000, false, 7, "/src/g.cpp"));
  ASSERT_NE(block, nullptr);
  // The block is not cleared yet reads as zero, and writing its last byte shows the whole 5000
  // bytes are usable.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(block[i], 0) << i;
  block[4999] = 1;
  ASSERT_EQ(host().books().leaks.size(), 1u);
  EXPECT_EQ(host().books().leaks[0].file, "/src/g.cpp");
  EXPECT_EQ(host().books().leaks[0].line, 7);
  EXPECT_EQ(host().books().live_bytes, 5000);
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
  // The read just before the block hits the guard page and must kill the child process; volatile
  // and printf keep the read from being dropped, and the check is skipped where death tests are
  // not available or on Windows.
  EXPECT_DEATH(
      {
        volatile unsigned char* before = block - 1;
        std::printf("%d", *before);
      },
      "");
#endif
  Release(block);
  EXPECT_EQ(host().books().live_blocks, 0);
  EXPECT_TRUE(host().books().stray_releases.empty());
}

HOST_TEST_P(MemoryTest);

}  // namespace
}  // namespace quortest
