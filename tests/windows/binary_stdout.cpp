// ctest lists this program's tests from `--gtest_list_tests` and splits that list at line feeds,
// but the Windows C runtime writes standard output in text mode, each line ending in CR LF. This
// test program (not objseq, not the plug-in) writes it in binary mode from before main.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

[[maybe_unused]] const int kStandardOutputBinary = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
