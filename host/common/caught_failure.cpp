/*
 * Sorts the exception being handled by rethrowing it: a failed allocation shows only in the return
 * value, any other cause is also written to stderr.
 */
#include "common/caught_failure.h"

#include <cstdio>
#include <exception>
#include <new>

namespace zaro {

const char* caughtFailureText(const char* doing, const char* noMemory, const char* failed) noexcept {
  return caughtNoMemory(doing) ? noMemory : failed;
}

bool caughtNoMemory(const char* doing) noexcept {
  const char* cause = "an exception of an unknown type";
  // A bare throw with no exception being handled would end the program through std::terminate.
  if (!std::current_exception()) {
    cause = "no exception";
  } else {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return true;
    } catch (const std::exception& e) {
      cause = e.what();
    } catch (...) {
    }
  }
  std::fprintf(stderr, "zaro-riroza: %s failed: %s\n", doing, cause);
  std::fflush(stderr);
  return false;
}

}  // namespace zaro
