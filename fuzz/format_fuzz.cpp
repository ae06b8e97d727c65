// Feeds the formatter doubles, widened floats and 32-bit integers taken from the input bytes, one
// by one and as whole vertex and face lines, and aborts on the first text that differs from the
// C runtime's "%f" / "%i" in the "C" locale.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "obj_format.h"

namespace {

void Fail(const char* what, const void* value, size_t size, const char* ours, size_t ours_size,
          const char* ref) {
  // Zeroed first so that a 4-byte integer prints with its upper bits zero.
  uint64_t bits = 0;
  std::memcpy(&bits, value, size);
  std::fprintf(stderr, "%s mismatch for bits 0x%llx: ours \"%.*s\", reference \"%s\"\n", what,
               static_cast<unsigned long long>(bits), static_cast<int>(ours_size), ours, ref);
  std::abort();
}

void CheckFixed6(double v, const char* what) {
  // Large enough for "%f" of any double: the largest is 309 digits, a sign and ".000000", 317
  // characters.
  char ref[400];
  const int n = std::snprintf(ref, sizeof ref, "%f", v);
  char ours[kObjMaxFixed6Chars];  // exact bound: an overrun is an ASan report
  const size_t size = static_cast<size_t>(ObjFormatFixed6(v, ours) - ours);
  // Both the length and the bytes must match, and n < 0 catches an snprintf failure.
  if (n < 0 || size != static_cast<size_t>(n) || std::memcmp(ours, ref, size) != 0) {
    Fail(what, &v, sizeof v, ours, size, ref);
  }
}

void CheckInt32(int32_t v) {
  char ref[32];
  const int n = std::snprintf(ref, sizeof ref, "%i", v);
  char ours[kObjMaxInt32Chars];
  const size_t size = static_cast<size_t>(ObjFormatInt32(v, ours) - ours);
  if (n < 0 || size != static_cast<size_t>(n) || std::memcmp(ours, ref, size) != 0) {
    Fail("int32", &v, sizeof v, ours, size, ref);
  }
}

void FailLine(const char* what, const char* ours, size_t ours_size, const char* ref) {
  std::fprintf(stderr, "%s mismatch: ours \"%.*s\", reference \"%s\"\n", what,
               static_cast<int>(ours_size), ours, ref);
  std::abort();
}

void CheckVertexLine(double x, double y, double z) {
  // Three numbers of at most 317 characters plus "v ", the spaces and the newline is 957 bytes,
  // inside 1200.
  char ref[1200];
  const int n = std::snprintf(ref, sizeof ref, "v %f %f %f \n", x, y, z);
  char ours[kObjMaxVertexLineChars];
  const size_t size = static_cast<size_t>(ObjFormatVertexLine(x, y, z, ours) - ours);
  if (n < 0 || size != static_cast<size_t>(n) || std::memcmp(ours, ref, size) != 0) {
    FailLine("vertex line", ours, size, ref);
  }
}

void CheckFaceLine(const int32_t (&v)[4]) {
  char ref[64];
  const int n = std::snprintf(ref, sizeof ref, "f %i %i %i %i\n", v[0], v[1], v[2], v[3]);
  char ours[kObjMaxFaceLineChars];
  const size_t size = static_cast<size_t>(ObjFormatFaceLine(v[0], v[1], v[2], v[3], ours) - ours);
  if (n < 0 || size != static_cast<size_t>(n) || std::memcmp(ours, ref, size) != 0) {
    FailLine("face line", ours, size, ref);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In the "C" locale "%f" uses '.' as the decimal point, matching the formatter's output.
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // For example, a 3-byte input leaves bytes 3 to 23 zero.
  unsigned char bytes[24] = {};  // shorter inputs are zero-padded
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  double d;
  // The same leading bytes are read as a double, a float and an int32, so one input tests all
  // three.
  std::memcpy(&d, bytes, sizeof d);
  CheckFixed6(d, "double");
  float f;
  std::memcpy(&f, bytes, sizeof f);
  // Widening a float to double is exact, so the test covers every float value through the double
  // path.
  CheckFixed6(static_cast<double>(f), "float");
  int32_t i;
  std::memcpy(&i, bytes, sizeof i);
  CheckInt32(i);
  double line[3];
  // 24 bytes fill three doubles exactly; the face takes the first 16 as four int32 values.
  std::memcpy(line, bytes, sizeof line);
  CheckVertexLine(line[0], line[1], line[2]);
  int32_t face[4];
  std::memcpy(face, bytes, sizeof face);
  CheckFaceLine(face);
  return 0;
}
