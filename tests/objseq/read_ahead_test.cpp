// objseq check's reading ahead: every byte of the file in order, in blocks of the size asked for,
// whatever the number of blocks ahead, and a stop before the end that does not wait for the rest.
#include "read_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace objseq {
namespace {

namespace fs = std::filesystem;

class ReadAheadTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ =
        fs::temp_directory_path() /
        ("quor_read_ahead_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin");
    for (int i = 0; i < 1000; ++i) bytes_ += std::to_string(i * 7919) + (i % 13 ? " " : "\n");
    std::ofstream(path_, std::ios::binary) << bytes_;
  }
  void TearDown() override { fs::remove(path_); }
  fs::path path_;
  std::string bytes_;
};

TEST_F(ReadAheadTest, GivesEveryByteInOrder) {
  struct Case {
    std::size_t block;
    int ahead;
  };
  for (const Case c : {Case{1, 2}, Case{7, 2}, Case{7, 8}, Case{4096, 3}, Case{1 << 20, 8}}) {
    SCOPED_TRACE(std::to_string(c.block) + " bytes, " + std::to_string(c.ahead) + " ahead");
    ReadAhead in(path_, c.block, c.ahead);
    ASSERT_TRUE(in.is_open());
    std::string read;
    std::string_view block;
    for (;;) {
      ASSERT_TRUE(in.Next(block));
      if (block.empty()) break;
      EXPECT_LE(block.size(), c.block);
      read += block;
    }
    EXPECT_EQ(read, bytes_);
    ASSERT_TRUE(in.Next(block)) << "the end stays the end";
    EXPECT_TRUE(block.empty());
  }
}

TEST_F(ReadAheadTest, StopsBeforeTheEnd) {
  ReadAhead in(path_, 16, 4);
  std::string_view block;
  ASSERT_TRUE(in.Next(block));
  EXPECT_EQ(block, std::string_view(bytes_).substr(0, 16));
  // Destroyed here with blocks read ahead and the thread waiting for room.
}

TEST_F(ReadAheadTest, AFileThatCannotBeOpened) {
  ReadAhead in(path_.string() + ".missing", 16, 4);
  EXPECT_FALSE(in.is_open());
  std::string_view block;
  EXPECT_FALSE(in.Next(block));
}

}  // namespace
}  // namespace objseq
