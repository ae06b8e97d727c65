// The root table and the layout of the sub-tables.
#include "host_fixture.h"

namespace quortest {
namespace {

// Checks the host's root table and sub-tables at the binary level: the version word in root slot
// 0, the shape of pointer-to-member entries at chosen positions of each table, and that calling an
// unserved position kills the process with a message naming the table and position. Positions
// differ between R12 and R11_5, so each case carries one per generation.
class TablesTest : public HostTest {};

TEST_P(TablesTest, RootSlotZeroHoldsTheConfiguredVersion) {
  struct Case {
    int32_t configured, expected;
  };
  // A configured 0 gives the generation's default, 12000 or 11500; any other value, even one below
  // that default, is served as configured.
  for (Case k : {Case{0, r12() ? 12000 : 11500}, Case{11499, 11499}, Case{11500, 11500},
                 Case{11999, 11999}, Case{12000, 12000}}) {
    quorhost::HostOptions options;
    options.api_version = k.configured;
    Start(options);
    uint64_t slot0;
    // Slot 0 is read as one 8-byte word whose lower 4 bytes hold the version.
    std::memcpy(&slot0, host().root_table(), sizeof slot0);
    EXPECT_EQ(c().Version(), k.expected);
    EXPECT_EQ(slot0 >> 32, 0u) << "the upper four bytes of slot 0 are 0";
  }
}

TEST_P(TablesTest, MemberEntriesAreEvenCodesWithoutAdjustment) {
  struct Entry {
    Table table;
    int pos12, pos115;
  };
  const Entry entries[] = {{Table::Container, 5, 37},  {Table::String, 15, 6},
                           {Table::String, 19, 12},    {Table::File, 4, 2},
                           {Table::File, 14, 12},      {Table::Object, 9, 16},
                           {Table::Document, 82, 100}, {Table::Atom, 1, 1},
                           {Table::Atom, 15, 15},      {Table::Atom, 37, 38}};
  for (const Entry& e : entries) {
    int pos = r12() ? e.pos12 : e.pos115;
    SCOPED_TRACE(testing::Message()
                 << "table " << static_cast<int>(e.table) << " position " << pos);
    // A member position holds a pointer-to-member pair; under the Itanium C++ ABI a non-zero even
    // code is a plain function address, an odd one would be a virtual offset, and the this
    // adjustment must be 0.
    if (IsMember(e.table, pos, r12())) {
      Member m = c().MemberAt(e.table, pos);
      EXPECT_NE(m.code, 0u);
      EXPECT_EQ(m.code & 1, 0u);
      EXPECT_EQ(m.adjustment, 0);
    } else {
      // A plain position holds one pointer, which must also be even.
      EXPECT_EQ(c().Word(e.table, pos) & 1, 0u);
    }
  }
}

using TablesDeathTest = TablesTest;

TEST_P(TablesDeathTest, UnservedPositionsStopTheProcessNamingTableAndPosition) {
  EXPECT_DEATH(c().Plain<void>(Table::String, 1), "quorhost: unserved entry string 1");
  EXPECT_DEATH(c().Plain<void>(Table::General, r12() ? 2 : 3),
               r12() ? "unserved entry general 2" : "unserved entry general 3");
  // Root slot 2 is not served: its trap table names the slot.
  EXPECT_DEATH(reinterpret_cast<void (*)()>(
                   reinterpret_cast<void**>(reinterpret_cast<void**>(host().root_table())[2])[5])(),
               "quorhost: unserved entry root-slot-2 5");
  // So are the description library's unserved entries.
  void* entry1;
  // Entry 1 is the second 8-byte pointer after the description library's 8-byte header.
  std::memcpy(&entry1, c().DescriptionLibrary() + 8 + 8 * 1, sizeof entry1);
  EXPECT_DEATH(reinterpret_cast<void (*)()>(entry1)(),
               "quorhost: unserved entry description-library 1");
}

HOST_TEST_P(TablesTest);
HOST_TEST_P(TablesDeathTest);

}  // namespace
}  // namespace quortest
