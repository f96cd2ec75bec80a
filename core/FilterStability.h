// Where the band-splitting filter is stable, for faces of the effect that run at any rate. The
// filter step (PlainKernel.h) maps the memories (L, B) of a silent input by
//     M = [[1 - f^2, f(1 - fq)], [-f, 1 - fq]],  trace 2 - f^2 - fq, determinant 1 - fq,
// with f the coefficient and q the QWidth. For f, q > 0 both poles lie inside the unit circle
// while f^2 + 2fq < 4, that is f < sqrt(q^2 + 4) - q; there a real pole reaches -1 and half the
// sample rate rings on undamped, and beyond it grows. At the rates the DLL takes and the editor's
// settings f stays far below (at QWidth 2 and 5900 Hz, 44001 Hz, the pole is at -0.96); at low
// rates it does not (QWidth 2 passes the bound at about 4350 Hz at 32 kHz, 1090 Hz at 8 kHz).
// The limit keeps that pole at -0.99 or nearer 0, so that a limited filter decays (within a few
// hundred samples) rather than ringing on: the pole is at -r where
//     r f^2 + (1 + r) q f - (1 + r)^2 = 0,  f = 2(1 + r) / (sqrt(q^2 + 4r) + q),  r = 0.99.
// A negative f (a frequency between the rate and twice it) makes the determinant exceed 1 and
// is taken as 0, where the filter holds still. QWidth 0 or below damps nothing, and no f helps.
// Portable: no Windows header.
#pragma once

namespace vemra {

// [any thread] f where it is stable for this QWidth (see above), else the limit: the largest
// float within it. f itself wherever QWidth is 0 or below, or either is NaN.
float StableCoefficient(float f, float qWidth);

}  // namespace vemra
