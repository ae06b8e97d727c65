// Reference texts for the formatter tests: the C runtime's "%f" / "%i" and the standard library's
// fixed-precision to_chars, next to the formatter's own output. Not thread-safe (one buffer per
// object); the process must be in the "C" locale with round-to-nearest for the references to hold.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "obj_format.h"

namespace quortest {

inline std::string PrintfFixed6(double v) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%f", v);
  return std::string(buf, static_cast<size_t>(n));
}

inline std::string ToCharsFixed6(double v) {
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, result.ptr);
}

inline std::string PrintfInt32(int32_t v) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%i", v);
  return std::string(buf, static_cast<size_t>(n));
}

inline std::string PrintfVertexLine(double x, double y, double z) {
  char buf[1200];
  const int n = std::snprintf(buf, sizeof buf, "v %f %f %f \n", x, y, z);
  return std::string(buf, static_cast<size_t>(n));
}

inline std::string PrintfFaceLine(int32_t a, int32_t b, int32_t c, int32_t d) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "f %i %i %i %i\n", a, b, c, d);
  return std::string(buf, static_cast<size_t>(n));
}

// Formats into heap buffers of exactly the documented size, so that the sanitizer build reports
// any byte written past the bound. The buffers are filled with a guard byte first: a formatter
// that changes any byte after the end it returns gets " <wrote past its end>" appended to its
// text, which then differs from every reference.
class ExactBuffers {
 public:
  std::string Fixed6(double v) {
    Guard(fixed6_);
    return Text(fixed6_, ObjFormatFixed6(v, fixed6_.data()));
  }
  std::string Int32(int32_t v) {
    Guard(int32_);
    return Text(int32_, ObjFormatInt32(v, int32_.data()));
  }
  std::string VertexLine(double x, double y, double z) {
    Guard(vertex_line_);
    return Text(vertex_line_, ObjFormatVertexLine(x, y, z, vertex_line_.data()));
  }
  std::string FaceLine(int32_t a, int32_t b, int32_t c, int32_t d) {
    Guard(face_line_);
    return Text(face_line_, ObjFormatFaceLine(a, b, c, d, face_line_.data()));
  }

 private:
  static constexpr char kGuard = '#';  // never part of a formatter's text
  static void Guard(std::vector<char>& buffer) { std::fill(buffer.begin(), buffer.end(), kGuard); }
  static std::string Text(const std::vector<char>& buffer, const char* end) {
    std::string text(buffer.data(), end);
    for (const char* p = end; p != buffer.data() + buffer.size(); ++p) {
      if (*p != kGuard) return text + " <wrote past its end>";
    }
    return text;
  }

  std::vector<char> fixed6_ = std::vector<char>(kObjMaxFixed6Chars);
  std::vector<char> int32_ = std::vector<char>(kObjMaxInt32Chars);
  std::vector<char> vertex_line_ = std::vector<char>(kObjMaxVertexLineChars);
  std::vector<char> face_line_ = std::vector<char>(kObjMaxFaceLineChars);
};

}  // namespace quortest
