// Laying out host tables from entry positions and kinds, with traps in every unserved place.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "abi.h"
#include "quorhost/contract.h"

namespace quorhost {

// Collects the served positions of one sub-table in one generation, then lays it out: position k
// starts at the sum of the widths of positions 0..k-1 (abi::kPlainWidth plain, abi::kMemberWidth
// member).
class TableBuilder {
 public:
  TableBuilder(const contract::SubTable& table, Generation gen) : table_(table), gen_(gen) {}
  bool r12() const { return gen_ == Generation::R12; }

  // Serves entry `E` with `Fn`, a plain function taking the object or receiver first, as a plain
  // or a member entry as this generation has it. An entry this generation lacks stays a trap.
  template <contract::Entry E, auto Fn>
  void Serve() {
    const contract::Place place = E.In(gen_);
    if (place.absent()) return;
    // Only an entry that is a member entry in some generation makes a member word.
    if constexpr (E.r12.member || E.r11_5.member) {
      if (place.member) {
        Put(place.position, true, abi::MemberWord<Fn>());
        return;
      }
    }
    Put(place.position, false, abi::EntryWord(Fn));
  }
  // Serves entry `E` with `Fn12` in generation 12 and `Fn115` in generation 11.5.
  template <contract::Entry E, auto Fn12, auto Fn115>
  void Serve() {
    if (r12())
      Serve<E, Fn12>();
    else
      Serve<E, Fn115>();
  }
  // A data word at entry `E` (the string table's empty String).
  void Data(contract::Entry e, const void* p) {
    Put(e.In(gen_).position, false, reinterpret_cast<abi::Word>(p));
  }

  // The table's words: served positions, then traps up to a few positions past the last one.
  std::vector<abi::Word> Build() const;

 private:
  // Stops the process when `position` is served twice: two entries of the contract disagree.
  void Put(int position, bool member, abi::Word word);

  struct Word {
    bool member;
    abi::Word word;
  };
  contract::SubTable table_;
  Generation gen_;
  std::map<int, Word> entries_;
};

// A trap word that stops the process naming `table` and `position` when called.
abi::Word TakeTrap(const std::string& table, int position);
// Forgets every trap handed out (a new session lays its tables out again).
void ResetTraps();

// The root table and the sub-tables it points to.
struct Tables {
  std::vector<abi::Word> root;
  std::vector<std::vector<abi::Word>> subtables;  // served ones and the trap tables
};
void BuildTables(Tables& tables, Generation gen, int32_t api_version);

// Sub-table fillers, one per entry file.
void FillGeneral(TableBuilder& t);
void FillContainer(TableBuilder& t);
void FillString(TableBuilder& t);
void FillFilename(TableBuilder& t);
void FillFile(TableBuilder& t);
void FillResource(TableBuilder& t);
void FillListElement(TableBuilder& t);
void FillObject(TableBuilder& t);
void FillDocument(TableBuilder& t);
void FillData(TableBuilder& t);
void FillAtom(TableBuilder& t);
// The description library's entries: the served ones, traps in the others.
void FillDescriptionLibrary(abi::Word (&entries)[contract::description_library::kEntries]);

}  // namespace quorhost
