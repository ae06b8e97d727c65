// Cost of one vertex line of three coordinates, and of one face line of four indices, formatted
// three ways into a stack buffer.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "obj_format.h"

namespace {

struct Point {
  double x, y, z;
};

// Modelling-scale coordinates: a few integer digits and a full fraction.
const std::vector<Point>& Points() {
  // The vector is built once, on the first call, and the fixed seed 7 gives every run the same
  // coordinates in the same order.
  static const std::vector<Point> points = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    // 4096 is a power of two, which the index mask in RunLines relies on to wrap.
    std::vector<Point> p(4096);
    for (Point& q : p) q = {coordinate(rng), coordinate(rng), coordinate(rng)};
    return p;
  }();
  return points;
}

template <typename LineWriter>
void RunLines(benchmark::State& state, LineWriter write_line) {
  const std::vector<Point>& points = Points();
  // The snprintf and to_chars writers are told this buffer holds 1024 bytes.
  char line[1024];
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the running counter into the table, e.g. i = 4097 gives 4097 & 4095 = 1, so
    // the loop cycles through all 4096 points.
    const Point& p = points[i++ & (points.size() - 1)];
    const size_t length = write_line(line, p);
    // Marking both the buffer and the length as used keeps the compiler from dropping the
    // formatting as dead work.
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(length);
  }
}

void BM_VertexLineObjFormat(benchmark::State& state) {
  RunLines(state, [](char* line, const Point& p) {
    // Builds the line around one call per coordinate, with the same trailing space before the
    // newline as the "v %f %f %f \n" format, so all writers produce the same bytes.
    char* out = line;
    *out++ = 'v';
    for (double c : {p.x, p.y, p.z}) {
      *out++ = ' ';
      out = ObjFormatFixed6(c, out);
    }
    *out++ = ' ';
    *out++ = '\n';
    return static_cast<size_t>(out - line);
  });
}

void BM_VertexLineObjFormatWholeLine(benchmark::State& state) {
  RunLines(state, [](char* line, const Point& p) {
    // Same bytes as the previous writer in a single call, so the gap between the two is the cost
    // of calling per coordinate.
    return static_cast<size_t>(ObjFormatVertexLine(p.x, p.y, p.z, line) - line);
  });
}

void BM_VertexLineSnprintf(benchmark::State& state) {
  RunLines(state, [](char* line, const Point& p) {
    // With a 1024-byte bound that these lines do not reach, the count snprintf returns is the
    // length it wrote.
    return static_cast<size_t>(std::snprintf(line, 1024, "v %f %f %f \n", p.x, p.y, p.z));
  });
}

void BM_VertexLineToChars(benchmark::State& state) {
  RunLines(state, [](char* line, const Point& p) {
    char* out = line;
    char* end = line + 1024;
    *out++ = 'v';
    for (double c : {p.x, p.y, p.z}) {
      *out++ = ' ';
      // Fixed notation with precision 6 gives the "%f" digit layout.
      out = std::to_chars(out, end, c, std::chars_format::fixed, 6).ptr;
    }
    *out++ = ' ';
    *out++ = '\n';
    return static_cast<size_t>(out - line);
  });
}

// Face lines of a mesh of a million points: indices of six and seven digits.
template <typename LineWriter>
void RunFaceLines(benchmark::State& state, LineWriter write_line) {
  char line[64];
  int32_t base = 1;
  for (auto _ : state) {
    const size_t length = write_line(line, base);
    // The base runs from 1 to 1000000 and wraps, so i + 3 reaches 1000003 and the indices cover
    // both six and seven digits.
    base = base == 1000000 ? 1 : base + 1;
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(length);
  }
}

void BM_FaceLineObjFormat(benchmark::State& state) {
  RunFaceLines(state, [](char* line, int32_t i) {
    return static_cast<size_t>(ObjFormatFaceLine(i, i + 1, i + 2, i + 3, line) - line);
  });
}

void BM_FaceLineSnprintf(benchmark::State& state) {
  RunFaceLines(state, [](char* line, int32_t i) {
    return static_cast<size_t>(std::snprintf(line, 64, "f %i %i %i %i\n", i, i + 1, i + 2, i + 3));
  });
}

void BM_FaceLineToChars(benchmark::State& state) {
  RunFaceLines(state, [](char* line, int32_t i) {
    char* out = line;
    *out++ = 'f';
    for (int32_t v : {i, i + 1, i + 2, i + 3}) {
      *out++ = ' ';
      out = std::to_chars(out, line + 64, v).ptr;
    }
    *out++ = '\n';
    return static_cast<size_t>(out - line);
  });
}

// The rare path: integers beyond 2^64 printed from the stack big integer.
void BM_HugeValueObjFormat(benchmark::State& state) {
  char out[kObjMaxFixed6Chars];
  // The largest finite double: its fixed form has 309 integer digits before ".000000".
  double v = 1.7976931348623157e308;
  for (auto _ : state) {
    // Hiding v from the optimizer on each pass keeps the call from being folded for a known
    // constant.
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(ObjFormatFixed6(v, out));
  }
}

}  // namespace

BENCHMARK(BM_VertexLineObjFormat);
BENCHMARK(BM_VertexLineObjFormatWholeLine);
BENCHMARK(BM_VertexLineSnprintf);
BENCHMARK(BM_VertexLineToChars);
BENCHMARK(BM_FaceLineObjFormat);
BENCHMARK(BM_FaceLineSnprintf);
BENCHMARK(BM_FaceLineToChars);
BENCHMARK(BM_HugeValueObjFormat);
