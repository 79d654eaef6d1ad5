// The one error type of the suite for deck and file faults, and the diagnostic lines of a file
// that cannot be opened.
#pragma once

#include <stdexcept>
#include <string>

namespace frame {

// The one error type of the suite for file and deck faults.  what() is the whole diagnostic
// line as printed (without its line end).
class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& line) : std::runtime_error(line) {}
};

// The words a file that cannot be opened is named with, from the system's error number:
// "permission to access file denied" for a file the user may not read or write (EACCES,
// EPERM), "open failure" for every other cause.
const char* openFailureReason(int error);

// "WHAT, unit U, file F": the diagnostic line of a fault of one file.
std::string diagnostic(const char* what, int unit, const std::string& file);

// Throws the RunError of a file that cannot be opened (openFailureReason of the error number).
[[noreturn]] void openFailure(int unit, const std::string& file, int error);

// True when the name stands for a directory (which no program reads or writes as a file).
bool isDirectory(const std::string& name);

}  // namespace frame
