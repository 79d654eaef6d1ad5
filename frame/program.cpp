#include "program.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "run_error.hpp"

namespace frame {

bool runBody(const std::function<void()>& body, const std::function<void(std::string_view line)>& onFault) {
  try {
    body();
  } catch (const RunError& e) {
    onFault(e.what());
    return false;
  } catch (const std::bad_alloc&) {
    onFault("not enough memory for this deck");
    return false;
  } catch (const std::exception& e) {
    // A guard of the model's routines caught what no deck check did: the run stops with one
    // line, as for any other fault, rather than aborting.
    onFault("internal error: " + std::string(e.what()) + "; please report the deck that gave it");
    return false;
  }
  return true;
}

int runProgram(const std::function<void()>& body) {
  const bool complete = runBody(body, [](std::string_view line) {
    std::fflush(stdout);
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
  });
  if (!complete) return 1;
  if (std::fflush(stdout) != 0) return 1;
  return 0;
}

void consoleLine(std::string_view text) {
  std::printf(" %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace frame
