// The wrappers of floatmath.hpp.  This file is compiled with -fno-builtin, so the compiler
// neither folds nor merges these calls (a sin and a cos of the same argument would otherwise
// become one sincosf, which could come from the shared libm: the sanitizers' runtimes intercept
// sincosf and pass it on to the libm, so no wrapper offers it either); each wrapper calls the C name
// that the static archive defines, and the link order puts that archive before the libm.  The
// double functions the archive lacks are built in double_functions.cpp.
#include "floatmath.hpp"

extern "C" {
float sinf(float);
float cosf(float);
float atanf(float);
float atan2f(float, float);
float expf(float);
float logf(float);
float log10f(float);
float powf(float, float);
float hypotf(float, float);
float sinhf(float);
float coshf(float);
double sin(double);
double cos(double);
double exp(double);
double log(double);
double log10(double);
double hypot(double, double);
}

namespace floatmath {

float sin(float x) { return ::sinf(x); }
float cos(float x) { return ::cosf(x); }
float atan(float x) { return ::atanf(x); }
float atan2(float y, float x) { return ::atan2f(y, x); }
float exp(float x) { return ::expf(x); }
float log(float x) { return ::logf(x); }
float log10(float x) { return ::log10f(x); }
float pow(float x, float y) { return ::powf(x, y); }
float hypot(float x, float y) { return ::hypotf(x, y); }
float sinh(float x) { return ::sinhf(x); }
float cosh(float x) { return ::coshf(x); }

double sin(double x) { return ::sin(x); }
double cos(double x) { return ::cos(x); }
double exp(double x) { return ::exp(x); }
double log(double x) { return ::log(x); }
double log10(double x) { return ::log10(x); }
double hypot(double x, double y) { return ::hypot(x, y); }

}  // namespace floatmath
