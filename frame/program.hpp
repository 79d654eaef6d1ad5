// The program frame: a program's body runs once, and a fault ends it with one diagnostic line
// on standard output and a non-zero exit status.
#pragma once

#include <functional>
#include <string_view>

namespace frame {

// The program frame: runs the body, and on a RunError prints its line on standard output
// and returns 1; returns 0 after a complete run.
int runProgram(const std::function<void()>& body);

// The closing console line of a program: one blank, then the text, on a line of its own.
void consoleLine(std::string_view text);

}  // namespace frame
