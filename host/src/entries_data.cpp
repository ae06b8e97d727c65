// The data table (docs/host-abi.md, section 4.10): GeData.
#include "session.h"
#include "value_layouts.h"

namespace quorhost {
namespace {

void DataRelease(void* d) {
  // The type is journaled before SetDataEmpty clears it, so the log shows what was released.
  S().journal.Record("Data.Release", {P(d), DataType(d)});
  SetDataEmpty(d);
}

void DataSetTime(void* d, const void* time) {
  S().journal.Record("Data.SetTime", {P(d), P(time)});
  // The data is emptied before the null check, so a null time leaves it empty instead of holding
  // its old value.
  SetDataEmpty(d);
  if (time == nullptr) return;
  // The kDataTime tag goes at the start of d. The time bytes follow at kGeDataValueOffset, and
  // their count depends on the session's generation.
  std::memcpy(d, &kDataTime, sizeof kDataTime);
  std::memcpy(static_cast<char*>(d) + kGeDataValueOffset, time,
              contract::value::kBaseTimeBytes.In(S().gen));
}

int32_t DataGetLong(const void* d) {
  int32_t value = 0;
  // Any type other than kDataLong yields 0, and the journal records the value actually returned.
  if (DataType(d) == kDataLong)
    std::memcpy(&value, static_cast<const char*>(d) + kGeDataValueOffset, sizeof value);
  S().journal.Record("Data.GetLong", {P(d), value});
  return value;
}

const void* DataGetTime(const void* d) {
  S().journal.Record("Data.GetTime", {P(d), DataType(d)});
  // The returned pointer points into d itself.
  if (DataType(d) == kDataTime) return static_cast<const char*>(d) + kGeDataValueOffset;
  // Not a time: a default 0 over 1 in the generation's Real.
  static const double zero12[2] = {0, 1};
  // These are static so the returned pointer stays valid after the call. r12 sessions get the
  // double pair and others get the float pair.
  static const float zero115[2] = {0, 1};
  return S().r12() ? static_cast<const void*>(zero12) : static_cast<const void*>(zero115);
}

}  // namespace

void FillData(TableBuilder& t) {
  namespace entry = contract::data;
  t.Serve<entry::kRelease, DataRelease>();
  t.Serve<entry::kSetTime, DataSetTime>();
  t.Serve<entry::kGetLong, DataGetLong>();
  t.Serve<entry::kGetTime, DataGetTime>();
}

}  // namespace quorhost
