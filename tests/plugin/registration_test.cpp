// The saver's registration record, read as the host reads it, and the node class behind it.
#include "support.h"

namespace quortest {
namespace {

// Runs once per generation case; R12() selects the R12 side of each expected value, and every
// other generation expects the second.
class RegistrationTest : public testing::TestWithParam<GenerationCase> {
 protected:
  bool R12() const { return GetParam().generation == quorhost::Generation::R12; }
};

TEST_P(RegistrationTest, RecordHoldsExactlyTheSaversMembers) {
  Session session(GetParam());
  ASSERT_EQ(session.start_result, 1);
  // Exactly one registration must exist, since registration() is read from here on.
  ASSERT_EQ(session.host().registrations().size(), 1u);
  const quorhost::Registration& r = session.registration();
  EXPECT_EQ(r.api, R12() ? 12000 : 11500);
  EXPECT_EQ(r.type, R12() ? 16 : 25);
  EXPECT_EQ(r.id, 1026826);
  EXPECT_EQ(r.name, "Quorvan OBJ Sequence");
  // 72 cells as wide as a member pointer: two words in the Itanium ABI, one in the MSVC ABI.
  const int record_size = 72 * quorhost::Registration::kCellBytes;
  EXPECT_EQ(r.size, record_size);
  ASSERT_EQ(r.record.size(), static_cast<size_t>(record_size));
  EXPECT_TRUE(r.has_suffix);
  EXPECT_EQ(r.suffix, "obj");

  // The ABI is inferred from the cell width; only Itanium cells carry a second, adjustment word,
  // so MSVC cells check it as 0.
  const bool itanium = quorhost::Registration::kCellBytes == 2 * sizeof(void*);
  // Callback cells run from 6 to 21 in R12 and to 22 otherwise, matching the 16 or 17 callbacks
  // the node test below expects.
  const int callbacks = R12() ? 16 : 17;
  for (int cell = 0; cell < 72; ++cell) {
    SCOPED_TRACE(cell);
    const uint64_t code = r.Word(cell, 0), adjustment = itanium ? r.Word(cell, 1) : 0;
    if (cell == 4) {
      EXPECT_NE(code, 0u);  // allocation hook, a plain function
      EXPECT_EQ(adjustment, 0u);
    } else if (cell == 5) {
      EXPECT_NE(code, 0u);  // BaseData::Destructor, not virtual
      if (itanium) {
        // Under Itanium an even code is a function address, while virtual members are encoded with
        // the low bit set.
        EXPECT_EQ(code & 1, 0u);
      }
      EXPECT_EQ(adjustment, 0u);
    } else if ((cell >= 6 && cell < 6 + callbacks) || cell == 33) {
      // A virtual function: 1 + its virtual-table offset (Itanium), or the address of the
      // plug-in's dispatch thunk (MSVC).
      if (itanium) {
        EXPECT_EQ(code & 1, 1u);
      } else {
        EXPECT_NE(code, 0u);
      }
      EXPECT_EQ(adjustment, 0u);
    } else if (cell == 32) {
      EXPECT_NE(code, 0u);  // the suffix string
      EXPECT_EQ(adjustment, 0u);
    } else {
      EXPECT_EQ(code, 0u);  // info 0, disk level 0, data, icon and everything unused
      EXPECT_EQ(adjustment, 0u);
    }
  }
  // Virtual-table offsets grow in the record's order except where the slot order differs.
  if (itanium) {
    EXPECT_GT(r.Word(33), r.Word(6));
  }
}

TEST_P(RegistrationTest, NodeDefaultsAnswerThroughTheRecord) {
  Session session(GetParam());
  std::string error;
  auto node = quorhost::SaverNode::Create(session.registration(), &error);
  ASSERT_TRUE(node) << error;
  // The record's callback order with each default result; R12 lacks GetBranchInfoEx, so it has 12
  // + 4 = 16 entries and other generations 17.
  std::vector<std::pair<std::string, int64_t>> expected = {
      {"Init", 1},          {"Free", 0},          {"Read", 1},
      {"Write", 1},         {"CopyTo", 1},        {"Message", 1},
      {"GetDocument", 0},   {"GetBubbleHelp", 0}, {"GetDDescription", 0},
      {"GetDParameter", 1}, {"SetDParameter", 1}, {"GetDEnabling", 1},
  };
  if (!R12()) expected.push_back({"GetBranchInfoEx", 0});
  expected.insert(expected.end(), {{"IsInstanceOf", 0},
                                   {"GetBranchInfo", 0},
                                   {"TranslateDescID", 0},
                                   {"IsDocumentRelated", 0}});
  std::vector<std::pair<std::string, int64_t>> got;
  for (const auto& result : node->CallNodeCallbacks()) got.push_back({result.name, result.value});
  EXPECT_EQ(got, expected);
  // The node is freed before shutdown so its host block is gone when the books are checked.
  node.reset();
  session.Shutdown();
  EXPECT_TRUE(BooksClean(session.host()));
}

TEST_P(RegistrationTest, DestructorHookIgnoresANullObject) {
  Session session(GetParam());
  const auto before = session.host().books().live_blocks;
  // A null object must neither allocate nor free a host block.
  quorhost::CallDestructorHook(session.registration(), nullptr);
  EXPECT_EQ(session.host().books().live_blocks, before);
}

TEST_P(RegistrationTest, ExhaustedMemoryGivesNoNode) {
  Session session(GetParam());
  // With an allocation fault armed, Create must fail and the shutdown must still leave no blocks
  // behind.
  session.host().faults().Arm(quorhost::FaultKind::Allocation, 1);
  std::string error;
  EXPECT_FALSE(quorhost::SaverNode::Create(session.registration(), &error));
  session.Shutdown();
  EXPECT_TRUE(BooksClean(session.host()));
}

TEST_P(RegistrationTest, NodeObjectComesFromTheHostWithItsSourceLine) {
  Session session(GetParam());
  const auto before = session.host().books();
  std::string error;
  auto node = quorhost::SaverNode::Create(session.registration(), &error);
  ASSERT_TRUE(node) << error;
  const auto during = session.host().books();
  // The one new live block is the node object itself.
  ASSERT_EQ(during.live_blocks, before.live_blocks + 1);
  bool found = false;
  // Live blocks are listed in leaks; one must be tagged with the saver's source file and a
  // positive line.
  for (const auto& block : during.leaks) {
    found = found || (block.file.find("obj_saver.cpp") != std::string::npos && block.line > 0);
  }
  EXPECT_TRUE(found);
  node.reset();
  EXPECT_EQ(session.host().books().live_blocks, before.live_blocks);
}

// Each suite runs once per entry of Generations(), named by GenerationName.
INSTANTIATE_TEST_SUITE_P(Generations, RegistrationTest, testing::ValuesIn(Generations()),
                         GenerationName);

}  // namespace
}  // namespace quortest
