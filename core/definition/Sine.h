// The sine in the filter coefficient, f = 2 sin(pi Frequency / rate), the same in both trees.
//
// glibc's sin (the native tree) reduces its argument exactly and is within an ulp of the sine
// everywhere. libmingwex's sin (the Windows tree) is the x87's fsin, which reduces by a pi of
// 66 bits, and beyond 2^63 by fprem1 against a 2 pi of 64: from an argument of about 10^12
// (Frequency near 1e17 Hz at 48 kHz) the error of that reduction reaches f's last bit, and
// further on every bit. The Windows tree therefore reduces every argument beyond pi/4 itself,
// exactly, and hands the platform only what it computes well.
// Portable: no Windows header.
#pragma once

namespace vemra {

// [any thread] sin(x): ReducedSine in the Windows tree, the C library's sin elsewhere.
double Sine(double x);

// [any thread] sin(x), x reduced exactly modulo pi/2 by our own means (the bits of 2/pi times
// x's, in integers) and the platform's sin and cos taking the rest, |r| <= pi/4; within about an
// ulp of the true sine for every double. NaN and the infinities go to the platform's sin as
// they are.
double ReducedSine(double x);

}  // namespace vemra
