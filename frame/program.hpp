// The program frame: a program's body runs once, and a fault ends it with one diagnostic line
// on standard output and a non-zero exit status.
#pragma once

#include <functional>
#include <string_view>

namespace frame {

// Runs the body and returns true when it completed.  When a fault ends it, hands the fault's
// diagnostic line (without its line end) to onFault and returns false: a RunError gives its own
// line; a refused allocation "not enough memory for this deck" (handed on without allocating);
// any other exception, which only a guard of the model's routines throws, "internal error:
// WHAT; please report the deck that gave it".
bool runBody(const std::function<void()>& body, const std::function<void(std::string_view line)>& onFault);

// The program frame: runs the body (runBody), and on a fault prints its line on standard
// output and returns 1; returns 0 after a complete run.
int runProgram(const std::function<void()>& body);

// The closing console line of a program: one blank, then the text, on a line of its own.
void consoleLine(std::string_view text);

}  // namespace frame
