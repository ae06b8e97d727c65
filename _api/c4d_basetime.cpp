#include "c4d_basetime.h"

#include <cmath>
#include <cstdint>

#include "c4d_general.h"

void BaseTime::SetDenominator(Real d) {
#if QUOR_GEN12
  if (d < 1) {
    _GeDebugBreak(gen::kDenominatorReportLine, __FILE__);
    d = 1;
  }
#endif
  denominator_ = d;
}

void BaseTime::SetFrame(Int32 frame, Int32 fps) {
#if QUOR_GEN12
  SetNumerator(Real(frame));
  SetDenominator(Real(fps));
#else
  SetNominator(Real(frame));
  // This generation's SetDenominator keeps any value: a rate below 1 would set the document to
  // an infinite or undefined time, so the frame time uses 1 there, as generation 12 does.
  SetDenominator(fps < 1 ? Real(1) : Real(fps));
#endif
}

Int32 BaseTime::GetFrame(Real fps) const {
  // Only the product is formed in the generation's precision; the floors and the quotient are
  // exact steps of the formula, taken in double (a float quotient of two floors from 2^24 up
  // can round up to the next frame).
  const Real product = numerator_ * fps;
  const double frames = std::floor(double(product)) / std::floor(double(denominator_));
  if (std::isnan(frames)) return 0;
  if (frames >= double(INT32_MAX)) return INT32_MAX;
  if (frames <= double(INT32_MIN)) return INT32_MIN;
  return Int32(frames);
}
