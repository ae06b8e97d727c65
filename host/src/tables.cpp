/*
 * Lays out host tables: each filler serves entries into a TableBuilder, Build fills every gap and
 * a tail of kTrailingTraps positions with trap words, and BuildTables points the root slots at the
 * results. A trap word is the address of one of kTrapCount distinct functions Trap<K>. Calling it
 * looks up the table name and position registered for K and aborts with them. Traps are handed out
 * in order from g_traps_used, so ResetTraps must come before a new layout, and a layout needing
 * more than kTrapCount traps aborts.
 */
#include "tables.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quorhost {
namespace {

constexpr int kTrapCount = 4096;
constexpr int kTrailingTraps = 8;  // past the last served position of a sub-table
constexpr int kTrapTableEntries = 64;

struct TrapName {
  std::string table;
  int position = 0;
};
std::array<TrapName, kTrapCount>& TrapNames() {
  static std::array<TrapName, kTrapCount> names;
  return names;
}
int g_traps_used = 0;

[[noreturn]] void TrapHit(int index) {
  const TrapName& name = TrapNames()[index];
  std::fprintf(stderr, "quorhost: unserved entry %s %d\n", name.table.c_str(), name.position);
  std::fflush(stderr);
  std::abort();
}

// Each K instantiates its own function, so the function's address alone tells TrapHit which index
// was hit.
template <int K>
void Trap() {
  TrapHit(K);
}

template <int... K>
constexpr std::array<void (*)(), sizeof...(K)> MakeTraps(std::integer_sequence<int, K...>) {
  return {&Trap<K>...};
}
const auto kTraps = MakeTraps(std::make_integer_sequence<int, kTrapCount>{});

struct ServedTable {
  const contract::SubTable& table;
  void (*fill)(TableBuilder&);
};
constexpr ServedTable kServedTables[] = {
    {contract::general::kTable, FillGeneral},
    {contract::container::kTable, FillContainer},
    {contract::string::kTable, FillString},
    {contract::file_name::kTable, FillFilename},
    {contract::file::kTable, FillFile},
    {contract::resource::kTable, FillResource},
    {contract::list_element::kTable, FillListElement},
    {contract::object::kTable, FillObject},
    {contract::document::kTable, FillDocument},
    {contract::data::kTable, FillData},
    {contract::atom::kTable, FillAtom},
};

}  // namespace

abi::Word TakeTrap(const std::string& table, int position) {
  if (g_traps_used == kTrapCount) {
    std::fprintf(stderr, "quorhost: out of trap functions\n");
    std::abort();
  }
  // After ResetTraps the indexes are reused and their names overwritten, so a trap word kept from
  // an earlier layout reports the newer table and position.
  int index = g_traps_used++;
  TrapNames()[index] = {table, position};
  return abi::EntryWord(kTraps[index]);
}

void ResetTraps() { g_traps_used = 0; }

void TableBuilder::Put(int position, bool member, abi::Word word) {
  if (!entries_.emplace(position, Word{member, word}).second) {
    std::fprintf(stderr, "quorhost: %s position %d served twice\n", table_.name, position);
    std::abort();
  }
}

std::vector<abi::Word> TableBuilder::Build() const {
  // Example: served positions 0 and 2 give last 2, so positions 0..10 are written, with traps at 1
  // and at 3..10. An empty builder gives last -1 and eight traps.
  int last = entries_.empty() ? -1 : entries_.rbegin()->first;
  std::vector<abi::Word> words;
  for (int pos = 0; pos <= last + kTrailingTraps; ++pos) {
    auto it = entries_.find(pos);
    if (it == entries_.end()) {
      words.push_back(TakeTrap(table_.name, pos));
    } else if (it->second.member) {
      words.push_back(it->second.word);
      for (int w = 1; w < abi::kMemberWords; ++w) words.push_back(0);  // adjustment
    } else {
      words.push_back(it->second.word);
    }
  }
  return words;
}

void BuildTables(Tables& tables, Generation gen, int32_t api_version) {
  ResetTraps();
  tables.subtables.clear();
  tables.subtables.reserve(contract::root::kSlots);
  // Zero marks a root slot that no served table claimed; the second loop fills those slots.
  tables.root.assign(contract::root::kSlots, 0);
  tables.root[contract::root::kVersionSlot] = static_cast<uint32_t>(api_version);
  for (const ServedTable& served : kServedTables) {
    TableBuilder builder(served.table, gen);
    served.fill(builder);
    tables.subtables.push_back(builder.Build());
    tables.root[served.table.slot.In(gen)] =
        reinterpret_cast<abi::Word>(tables.subtables.back().data());
  }
  // Every slot except the version slot ends up nonzero: it holds either a served sub-table or a
  // trap table of kTrapTableEntries words named "root-slot-N", each word taking its own trap.
  for (int slot = 0; slot < contract::root::kSlots; ++slot) {
    if (slot == contract::root::kVersionSlot) continue;
    if (tables.root[slot] != 0) continue;
    std::string name = "root-slot-" + std::to_string(slot);
    std::vector<abi::Word> trap_table;
    for (int pos = 0; pos < kTrapTableEntries; ++pos) trap_table.push_back(TakeTrap(name, pos));
    tables.subtables.push_back(std::move(trap_table));
    tables.root[slot] = reinterpret_cast<abi::Word>(tables.subtables.back().data());
  }
}

}  // namespace quorhost
