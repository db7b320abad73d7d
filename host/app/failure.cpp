/*
 * Words an exception for the error stream, adding the source position only when the exception is a
 * Failure.
 */
#include "app/failure.h"

namespace zaro {

std::string failureReport(const std::string& threadName, const std::exception& e) {
  std::string out = "thread '" + threadName + "' failed";
  if (const auto* f = dynamic_cast<const Failure*>(&e)) {
    out += " at ";
    out += f->where().file_name();
    out += ':' + std::to_string(f->where().line());
  }
  out += ":\n";
  out += e.what();
  out += '\n';
  return out;
}

}  // namespace zaro
