// Returns the cosine of x through the float overload of std::cos.
float t(float x) { return std::cos(x); }
