// Work run in a child process: each way it can end is told apart, and the answer arrives whole.
#include "isolated_call.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace objseqtest {
namespace {

using objseq::IsolatedResult;
using End = IsolatedResult::End;

#if defined(__SANITIZE_ADDRESS__)
// Compiled with AddressSanitizer, which defines __SANITIZE_ADDRESS__; IsToldApart then skips the
// OutOfMemory row.
constexpr bool kAddressSanitizer = true;  // its allocator dies on failure; no new-handler runs
#else
constexpr bool kAddressSanitizer = false;
#endif

// Gives fixed bytes that change with position, so a chunk of a large answer that is dropped,
// repeated or moved shows as a mismatch. The i / 251 term shifts the pattern once every 251 bytes,
// so it does not repeat on any power-of-two stride.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// One table row: the work the child runs, the limits passed with it, and the end RunIsolated must
// report. signal_or_status is not checked for Answered, TimedOut or OutOfMemory.
struct EndCase {
  const char* name;
  std::function<std::string()> work;
  objseq::IsolationLimits limits;
  End end;
  int signal_or_status;  // the signal for Crashed, the status for Exited
};

// Lets gtest name a row by its name instead of printing the std::function's bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// In the two-value limits, the first value is the one the timing rows lower to 0.2 and the second
// is the one the memory row lowers to 256 MiB (256 << 20). Rows with {} use the defaults.
const EndCase kEnds[] = {
    // Far more than a pipe holds: the parent must read while the child writes.
    {"LargeAnswer", [] { return Pattern(5 << 20); }, {}, End::Answered, 0},
    {"EmptyAnswer", [] { return std::string(); }, {}, End::Answered, 0},
    {"NoTimeLimit",
     [] { return std::string("in time"); },
     {std::numeric_limits<double>::infinity(), uint64_t{1} << 30},
     End::Answered,
     0},
    {"SegmentationFault",
     []() -> std::string {
       raise(SIGSEGV);
       return "unreached";
     },
     {},
     End::Crashed,
     SIGSEGV},
    {"Abort", []() -> std::string { std::abort(); }, {}, End::Crashed, SIGABRT},
    {"EndlessLoop",
     []() -> std::string {
       // The atomic increments keep the compiler from removing the loop, so the child really spins
       // until its limit ends it.
       std::atomic<unsigned> spin{0};
       for (;;) spin.fetch_add(1, std::memory_order_relaxed);
     },
     {0.2, uint64_t{1} << 30},
     End::TimedOut,
     0},
    {"SleepsPastTheLimit",
     []() -> std::string {
       sleep(60);
       return "late";
     },
     {0.2, uint64_t{1} << 30},
     End::TimedOut,
     0},
    {"AllocatesPastTheLimit",
     [] {
       std::vector<std::string> hoard;
       // Each push adds 16 MiB, so the 256 MiB limit is passed after about 16 strings. The return
       // below is never reached.
       for (;;) hoard.push_back(std::string(16 << 20, 'x'));
       return std::string();
     },
     {30, uint64_t{256} << 20},
     End::OutOfMemory,
     0},
    {"ExitsWithAStatus", []() -> std::string { _exit(3); }, {}, End::Exited, 3},
};

class IsolatedCallEnd : public testing::TestWithParam<EndCase> {};

TEST_P(IsolatedCallEnd, IsToldApart) {
  const EndCase& c = GetParam();
  if (kAddressSanitizer && c.end == End::OutOfMemory)
    GTEST_SKIP() << "the address sanitizer's allocator ends the child itself when memory runs out";
  const IsolatedResult r = objseq::RunIsolated(c.work, c.limits);
  EXPECT_EQ(static_cast<int>(r.end), static_cast<int>(c.end));
  if (c.end == End::Crashed) {
    EXPECT_EQ(r.signal, c.signal_or_status);
  }
  if (c.end == End::Exited) {
    EXPECT_EQ(r.status, c.signal_or_status);
  }
  if (c.end == End::Answered) {
    // Runs the Answered work again in the parent to get the expected bytes. This works only
    // because each Answered row's work gives the same bytes every time and has no side effects.
    const std::string expected = c.work();
    // Sizes are compared first so that a short answer reports its length, since the byte
    // comparison below prints nothing.
    EXPECT_EQ(r.bytes.size(), expected.size());
    EXPECT_TRUE(r.bytes == expected);  // not printed: megabytes
  } else {
    // Every end other than Answered must carry no bytes.
    EXPECT_EQ(r.bytes, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IsolatedCallEnd, testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsolatedCall, TheParentsStateIsUntouched) {
  int counter = 1;
  const IsolatedResult r = objseq::RunIsolated(
      [&] {
        counter = 99;  // the child's copy
        return std::to_string(counter);
      },
      {});
  EXPECT_EQ(r.bytes, "99");
  // The lambda captured counter by reference, yet the parent still sees 1. That holds only if the
  // work ran in a separate address space.
  EXPECT_EQ(counter, 1);
}

TEST(IsolatedCall, WordsForSignalsAndSizes) {
  EXPECT_EQ(objseq::SignalWords(SIGSEGV), "segmentation fault");
  EXPECT_EQ(objseq::SignalWords(SIGABRT), "abort");
  // A signal without a name of its own falls back to its number.
  EXPECT_EQ(objseq::SignalWords(SIGRTMIN + 1), "signal " + std::to_string(SIGRTMIN + 1));
  // Each size is named in the largest unit that divides it exactly. So 3 GiB + 1 MiB is 3073 MiB,
  // 1536 KiB is not 1.5 MiB, and 1000 is not a whole KiB.
  const std::pair<uint64_t, const char*> sizes[] = {
      {uint64_t{2} << 30, "2 GiB"}, {uint64_t{512} << 20, "512 MiB"},
      {1536 << 10, "1536 KiB"},     {(uint64_t{3} << 30) + (1 << 20), "3073 MiB"},
      {1000, "1000 bytes"},         {1, "1 byte"}};
  for (const auto& [bytes, words] : sizes) EXPECT_EQ(objseq::SizeWords(bytes), words) << bytes;
}

}  // namespace
}  // namespace objseqtest
