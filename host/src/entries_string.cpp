// The string table (docs/host-abi.md, section 4.3): String.
#include "session.h"

namespace quorhost {
namespace {

// Initialises the plug-in's String storage in place with empty text.
void StringInit(void* s) {
  S().journal.Record("String.Init", {P(s)});
  InitString(s, {});
}

void StringSetText(void* s, const char* text, int32_t length, int32_t encoding) {
  std::string_view bytes;
  // A negative length reads up to the terminating NUL. A null text leaves the bytes empty whatever
  // the length, so the String is cleared.
  if (text != nullptr) bytes = length < 0 ? std::string_view(text) : std::string_view(text, length);
  S().journal.Record("String.SetText", {P(s), length, encoding}, {bytes});
  // Every encoding is taken as UTF-8 bytes as they are; the plug-in passes 0 (8-bit).
  if (std::string* t = StringText(s, "String.SetText")) t->assign(bytes);
}

void StringRelease(void* s) {
  S().journal.Record("String.Release", {P(s)});
  ReleaseString(s);
}

int32_t StringGetLength(const void* s) {
  S().journal.Record("String.GetLength", {P(s)});
  std::string* t = StringText(s, "String.GetLength");
  // The length is in code points, not bytes: "é" in UTF-8 is two bytes but counts as 1. A String
  // StringText does not know answers 0.
  return t ? CodePointCount(*t) : 0;
}

// Inserts the code points [start, end) of `other` at code point `pos`; start -1 means 0, end
// -1 the end of `other`; positions outside the strings are clamped to them.
void InsertRange(void* s, int32_t pos, const void* other, int32_t start, int32_t end) {
  std::string* t = StringText(s, "String.Insert");
  std::string* o = StringText(other, "String.Insert");
  if (!t || !o) return;
  std::string piece = *o;  // `other` may be `s` itself
  int32_t count = CodePointCount(piece);
  if (start < 0) start = 0;
  // E.g. for `other` "héllo" (5 code points), start 1 and end 99: end becomes 5, so "éllo" is
  // inserted.
  if (end < 0 || end > count) end = count;
  // An inverted range collapses to an empty piece, so nothing is inserted.
  if (start > end) start = end;
  size_t from = CodePointOffset(piece, start), to = CodePointOffset(piece, end);
  t->insert(CodePointOffset(*t, pos), piece, from, to - from);
}

void StringInsert12(void* s, int32_t pos, const void* other, int32_t start, int32_t end) {
  // The text of `other` is read only when the journal will record it.
  if (S().journal.enabled())
    S().journal.Record("String.Insert", {P(s), pos, P(other), start, end},
                       {StringValue(other, "String.Insert")});
  InsertRange(s, pos, other, start, end);
}

void StringInsert115(void* s, int32_t pos, const void* other) {
  if (S().journal.enabled())
    S().journal.Record("String.Insert", {P(s), pos, P(other)},
                       {StringValue(other, "String.Insert")});
  // Passing -1 for both bounds always inserts the whole of `other`.
  InsertRange(s, pos, other, -1, -1);
}

void StringCopyTo(const void* source, void* destination) {
  S().journal.Record("String.CopyTo", {P(source), P(destination)});
  std::string* from = StringText(source, "String.CopyTo");
  std::string* to = StringText(destination, "String.CopyTo");
  // Nothing is copied unless both Strings are known; the destination must already be initialised.
  if (from && to) *to = *from;
}

void FreeString(void* s) {
  S().journal.Record("String.Free", {P(s)});
  if (s == nullptr) return;
  // Only Strings the host handed out, such as those from NewHandedOutString, are freed here; a
  // null pointer is ignored.
  if (!FreeHandedOutString(s))
    S().Stray("FreeString: " + Hex(s) + " is not a String the host handed out");
}

}  // namespace

void FillString(TableBuilder& t) {
  namespace entry = contract::string;
  t.Data(entry::kEmptyString, &S().empty_string);
  t.Serve<entry::kInit, StringInit>();
  t.Serve<entry::kSetText, StringSetText>();
  t.Serve<entry::kRelease, StringRelease>();
  t.Serve<entry::kGetLength, StringGetLength>();
  // Both Insert forms are given to Serve for the one entry.
  t.Serve<entry::kInsert, StringInsert12, StringInsert115>();
  t.Serve<entry::kCopyTo, StringCopyTo>();
  t.Serve<entry::kFreeString, FreeString>();
}

}  // namespace quorhost
