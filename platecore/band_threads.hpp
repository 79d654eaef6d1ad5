// The band kernels share their chunks with the suite's one thread team.
#pragma once

#include "team.hpp"

namespace platecore {

using team::shareChunks;
using team::threadCount;

}  // namespace platecore
