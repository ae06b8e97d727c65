// Every line objseq writes for a person goes through here, so that text taken from files, paths
// and plug-ins cannot put bytes on the terminal that are not printable UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace objseq {

// `text` with every byte that is not part of a printable UTF-8 character written as \xNN
// (upper-case hex): bytes of malformed, overlong or surrogate sequences and of code points past
// U+10FFFF; control characters (C0, DEL, C1, tabs and line ends unless `keep_newlines` keeps
// '\n'); and the line and paragraph separators and bidirectional controls (U+2028, U+2029,
// U+202A..U+202E, U+2066..U+2069), which would make a line show what it does not hold. A
// backslash stays as it is (paths on Windows). Valid, printable text is returned unchanged.
std::string PrintableText(std::string_view text, bool keep_newlines = false);

// "1 frame", "3 frames": `count` and the word for it.
std::string CountText(int64_t count, const char* one, const char* many);

// Writes PrintableText(line) and a line end to `stream`.
void PrintLine(std::FILE* stream, std::string_view line);

}  // namespace objseq
