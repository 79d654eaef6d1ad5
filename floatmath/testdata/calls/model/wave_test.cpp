// Tests may compare with the libm: not program code.
float t(float x) { return std::sin(x); }
