/*
 * Runs a function on a thread with a chosen stack size and blocks until it ends. The caller and
 * the thread share one slot: the thread writes a context or a failure text into it, and the caller
 * reads it after the join, so no lock is needed.
 */
#include "app/context_thread.h"

#include <pthread.h>

#include <cstring>

#include "app/failure.h"

namespace zaro {

namespace {

struct ThreadSlot {
  const std::function<ApplicationContext()>* body;
  std::string name;
  std::optional<ApplicationContext> result;
  std::string failure;
};

void* contextThreadMain(void* arg) {
  auto* slot = static_cast<ThreadSlot*>(arg);
  // The result is ignored: a name over the limit is refused and the thread runs on without it.
  pthread_setname_np(pthread_self(), slot->name.c_str());
  // Nothing may leave the thread, not even a failure to word its report: the report is
  // then left empty and the caller words it.
  try {
    try {
      slot->result = (*slot->body)();
    } catch (const std::exception& e) {
      slot->failure = failureReport(slot->name, e);
    } catch (...) {
      slot->failure = "thread '" + slot->name + "' failed:\nunknown failure\n";
    }
  } catch (...) {
    slot->failure.clear();
  }
  return nullptr;
}

}  // namespace

ContextOutcome runContextThread(const std::function<ApplicationContext()>& body, std::size_t stackSize,
                                const char* threadName) {
  using Status = ContextOutcome::Status;
  // Lives on this stack frame, which the join below keeps in place for as long as the thread runs.
  ThreadSlot slot{&body, threadName, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stackSize);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, contextThreadMain, &slot);
  pthread_attr_destroy(&attr);
  // The pthread calls return their error code instead of setting errno. A stack size below the
  // system minimum ends here too, with no thread to join.
  if (rc != 0) return {Status::ThreadNotStarted, std::nullopt, std::strerror(rc)};
  pthread_join(thread, nullptr);
  if (!slot.result) return {Status::Failed, std::nullopt, slot.failure};
  return {Status::Built, std::move(slot.result), {}};
}

}  // namespace zaro
