/*
 * Words a failed open as one line: openFailure picks the reason from the error number, diagnostic
 * adds unit and file, and the result is thrown as RunError.
 */
#include "run_error.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace frame {

const char* openFailureReason(int error) {
  return error == EACCES || error == EPERM ? "permission to access file denied" : "open failure";
}

std::string diagnostic(const char* what, int unit, const std::string& file) {
  return std::string(what) + ", unit " + std::to_string(unit) + ", file " + file;
}

// The error number is a parameter because cleanup before the throw, such as close, may overwrite
// errno.
[[noreturn]] void openFailure(int unit, const std::string& file, int error) {
  throw RunError(diagnostic(openFailureReason(error), unit, file));
}

bool isDirectory(const std::string& name) {
  // With an error_code, a missing or unreachable name gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(name, ec);
}

}  // namespace frame
