#include "program.hpp"

#include <cstdio>
#include <exception>
#include <new>

#include "run_error.hpp"

namespace frame {

int runProgram(const std::function<void()>& body) {
  try {
    body();
  } catch (const RunError& e) {
    std::fflush(stdout);
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    return 1;
  } catch (const std::bad_alloc&) {
    std::printf("not enough memory for this deck\n");
    std::fflush(stdout);
    return 1;
  } catch (const std::exception& e) {
    // A guard of the model's routines caught what no deck check did: the run stops with one
    // line, as for any other fault, rather than aborting.
    std::fflush(stdout);
    std::printf("internal error: %s; please report the deck that gave it\n", e.what());
    std::fflush(stdout);
    return 1;
  }
  if (std::fflush(stdout) != 0) return 1;
  return 0;
}

void consoleLine(std::string_view text) {
  std::printf(" %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace frame
