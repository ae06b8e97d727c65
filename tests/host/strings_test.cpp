// Strings and file names through the string and file-name tables.
#include "host_fixture.h"

namespace quortest {
namespace {

// Exercises the host's String and Filename tables through the client: setting and measuring text
// in code points, inserting, the generation-specific Insert range and CopyTo entries, suffix and
// directory handling, copying, and the host's tracking of live values and misuse. Cases are
// table-driven and traced by their text. R12 and R11_5 hand back GetString and GetDirectory
// results differently, so GetStringOf and GetDirectoryOf hide that and let one case table serve
// both generations.
class StringsTest : public HostTest {};

TEST_P(StringsTest, LengthCountsCodePoints) {
  struct Case {
    const char* text;
    int32_t length;  // bytes passed, -1 for up to the zero
    int32_t code_points;
    std::string stored;
  };
  const Case cases[] = {
      {"", -1, 0, ""},
      {"obj", -1, 3, "obj"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       -1, 5,
       "Gr\xC3\xBC\xC3\x9F"
       "e"},  // two-byte characters
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", -1, 2, "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"abcdef", 3, 3, "abc"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    Str s(c(), nullptr);
    // A length of -1 reads up to the terminating zero; a positive length is a byte count, so 3 on
    // abcdef stores abc.
    c().StringSet(s.s, k.text, k.length);
    // Grüße is 7 bytes and 5 code points; the euro sign plus the emoji is 3 + 4 bytes and 2 code
    // points.
    EXPECT_EQ(c().StringLength(s.s), k.code_points);
    EXPECT_EQ(s.text(), k.stored);
  }
}

TEST_P(StringsTest, InsertAtCodePointPositions) {
  struct Case {
    const char* base;
    int32_t pos;
    const char* other;
    std::string result;
  };
  const Case cases[] = {
      {"shot", 4, "_000.obj", "shot_000.obj"},  // append, as operator+= does
      {"shot", 0, ">", ">shot"},
      {"\xC3\xBC\xC3\xBC", 1, "-", "\xC3\xBC-\xC3\xBC"},  // inside multi-byte text
      {"ab", 2, "", "ab"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.result);
    Str s(c(), k.base);
    Str o(c(), k.other);
    // Position counts code points: 1 in two ü characters falls after the first two bytes.
    c().StringInsert(s.s, k.pos, o.s);
    EXPECT_EQ(s.text(), k.result);
  }
}

TEST_P(StringsTest, R12InsertTakesARangeOfTheOtherString) {
  if (!r12()) GTEST_SKIP() << "R11_5 Insert has no range";
  Str s(c(), "[]");
  Str o(c(), "abcdef");
  // The range 1, 3 of abcdef selects bc, which lands between the brackets.
  c().StringInsertRange(s.s, 1, o.s, 1, 3);
  EXPECT_EQ(s.text(), "[bc]");
}

TEST_P(StringsTest, R11_5CopyToAndFreeString) {
  if (r12()) GTEST_SKIP() << "R12 has no CopyTo/FreeString entries";
  Str from(c(), "text");
  Str to(c(), "old");
  c().StringCopyTo(from.s, to.s);
  EXPECT_EQ(to.text(), "text");
  // Freeing null must not count as a stray release.
  c().FreeString(nullptr);  // null accepted
  EXPECT_TRUE(host().books().stray_releases.empty());
}

TEST_P(StringsTest, EmptyStringAtPositionZero) {
  const void* empty = c().EmptyString();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(c().StringLength(empty), 0);
}

TEST_P(StringsTest, UsingRawStorageIsRecordedNotTrusted) {
  alignas(8) unsigned char raw[16] = {};
  // Zeroed storage that never went through StringInit answers length 0 and is recorded as a fault
  // rather than read.
  EXPECT_EQ(c().StringLength(raw), 0);
  ASSERT_EQ(host().books().faults.size(), 1u);
  EXPECT_NE(host().books().faults[0].find("not an initialised String"), std::string::npos);
  host().AcknowledgeFailures();
}

TEST_P(StringsTest, ClearSuffixRemovesOnlyTheLastNamesSuffix) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/a.b/shot.obj", "/a.b/shot"},
      {"/a.b/shot", "/a.b/shot"},
      {"shot.obj", "shot"},
      {"shot", "shot"},
      {"/x/.hidden", "/x/.hidden"},
      {".hidden.obj", ".hidden"},
      {"/x/shot.tar.gz", "/x/shot.tar"},
      {"", ""},
      {"/x/..", "/x/.."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    Name f(c(), k.path);
    // Only a dot in the last path component counts, and a leading dot marks a hidden name, not a
    // suffix: /a.b/shot and /x/.hidden stay, .hidden.obj loses .obj, shot.tar.gz loses only .gz.
    c().FilenameClearSuffix(f.f);
    EXPECT_EQ(f.path(), k.expected);
  }
}

// GetString and GetDirectory come back as class values in R12 and as host-owned values the
// caller frees in R11_5.
std::string GetStringOf(const Client& c, const void* f) {
  if (c.r12()) {
    // R12 writes the String into this caller-provided 16-byte value and returns its address; the
    // caller releases it in place.
    alignas(8) unsigned char result[16] = {};
    void* back = c.FilenameGetString12(result, f);
    EXPECT_EQ(back, static_cast<void*>(result));
    std::string text = quorhost::ReadString(result);
    c.StringRelease(result);
    return text;
  }
  // R11_5 hands back a host-owned String that must be freed with FreeString.
  void* s = c.FilenameGetString115(f);
  EXPECT_NE(s, nullptr);
  std::string text = quorhost::ReadString(s);
  c.FreeString(s);
  return text;
}

std::string GetDirectoryOf(const Client& c, const void* f) {
  if (c.r12()) {
    // An R12 Filename value takes 32 bytes.
    alignas(8) unsigned char result[32] = {};
    void* back = c.FilenameGetDirectory12(result, f);
    EXPECT_EQ(back, static_cast<void*>(result));
    std::string path = quorhost::ReadFilename(result);
    c.FilenameRelease(result);
    return path;
  }
  void* d = c.FilenameGetDirectory115(f);
  EXPECT_NE(d, nullptr);
  std::string path = quorhost::ReadFilename(d);
  c.FreeFilename(d);
  return path;
}

TEST_P(StringsTest, GetStringAndGetDirectory) {
  struct Case {
    const char* path;
    const char* directory;
  };
  const Case cases[] = {
      {"/exports/shot.obj", "/exports"}, {"/a.b/c/", "/a.b"}, {"/shot.obj", "/"}, {"shot.obj", ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    Name f(c(), k.path);
    EXPECT_EQ(GetStringOf(c(), f.f), k.path);
    EXPECT_EQ(GetDirectoryOf(c(), f.f), k.directory);
  }
}

TEST_P(StringsTest, CopyGivesAnIndependentFilename) {
  Name a(c(), "/x/a.obj");
  Name b(c(), "");
  // Clearing the copy's suffix leaves the source intact, showing the copy shares no storage with
  // it.
  c().FilenameCopy(a.f, b.f);
  c().FilenameClearSuffix(b.f);
  EXPECT_EQ(a.path(), "/x/a.obj");
  EXPECT_EQ(b.path(), "/x/a");
}

TEST_P(StringsTest, ValuesNotReleasedShowInTheBooks) {
  alignas(8) unsigned char s[16] = {};
  // Raw storage counts as a live value only from StringInit until StringRelease.
  c().StringInit(s);
  EXPECT_EQ(host().books().live_values, 1);
  c().StringRelease(s);
  EXPECT_EQ(host().books().live_values, 0);
}

TEST_P(StringsTest, R12FilenameNeedsItsEmbeddedStringFirst) {
  if (!r12()) GTEST_SKIP() << "R11_5 file names have no embedded String";
  alignas(8) unsigned char f[32] = {};
  // f is all zeros, so the String embedded in the R12 Filename was never initialised and the host
  // records one fault; the value is still released.
  c().FilenameEntryInit(f);  // embedded String not initialised
  EXPECT_EQ(host().books().faults.size(), 1u);
  c().FilenameEntryRelease(f);
  host().AcknowledgeFailures();
}

HOST_TEST_P(StringsTest);

}  // namespace
}  // namespace quortest
