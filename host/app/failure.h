#pragma once
// Failures carry the source position they were raised at, for the failure report.
#include <source_location>
#include <stdexcept>
#include <string>

namespace zaro {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, std::source_location where = std::source_location::current())
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

// "thread '<name>' failed at <file>:<line>:\n<message>\n"
std::string failureReport(const std::string& threadName, const std::exception& e);

}  // namespace zaro
