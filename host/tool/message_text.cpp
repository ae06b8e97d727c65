#include "message_text.h"

#include <cstdint>

namespace objseq {
namespace {

// The length of the UTF-8 sequence starting at `at` and its code point, or 0 when the bytes there
// are not a well-formed, shortest-form sequence of a scalar value.
size_t DecodeOne(std::string_view text, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t least = 0;  // the smallest code point this length may carry
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1fu, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0fu, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3fu);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

bool Printable(uint32_t code, bool keep_newlines) {
  if (code == '\n') return keep_newlines;
  if (code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f)) return false;
  if (code == 0x2028 || code == 0x2029) return false;
  if ((code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069)) return false;
  return true;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

}  // namespace

std::string PrintableText(std::string_view text, bool keep_newlines) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    const size_t length = DecodeOne(text, at, code);
    if (length == 0) {  // one stray byte; the next may start a good sequence
      AppendEscaped(out, static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (Printable(code, keep_newlines)) {
      out.append(text.substr(at, length));
    } else {
      for (size_t i = 0; i < length; ++i)
        AppendEscaped(out, static_cast<unsigned char>(text[at + i]));
    }
    at += length;
  }
  return out;
}

std::string CountText(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void PrintLine(std::FILE* stream, std::string_view line) {
  const std::string text = PrintableText(line);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

}  // namespace objseq
