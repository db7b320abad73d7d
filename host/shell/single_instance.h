#pragma once
// One running copy per data folder. The first copy holds a lock on a file in the data
// folder for its whole run and listens on a local socket beside it; a later start finds
// the lock taken, asks the first copy through the socket to bring its window to the
// front, and ends. This needs no session bus, and copies on different data folders (the
// tests' throw-away folders) never meet. A start that cannot make sure it is alone (the lock
// cannot be used, or the copy holding it does not answer or cannot be called) does not run.
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gobject_ptr.h"

namespace zaro {

// How long a later start waits for the running copy to answer (or, while it is starting or
// closing, for its lock) before it gives up and says so.
inline constexpr std::chrono::seconds kAnswerPatience{5};

class DataFolderClaim {
 public:
  enum class Outcome {
    First,        // this copy owns the folder
    Presented,    // a running copy was asked to show its window: end with 0
    NotAnswered,  // a running copy holds the folder but did not answer in time: do not run
    Unreachable,  // a running copy holds the folder, but there is no socket to call it on
                  // (something else in its place): do not run
    Unusable,     // the lock cannot be used (a folder or link in its place, an unwritable
                  // folder, a file system that refuses locks) and no copy answered: do not run
  };

  // Takes the folder, or asks its owner to present its window, passing the desktop's
  // startup id so the window manager lets it come to the front.
  static std::unique_ptr<DataFolderClaim> claim(const std::string& folder, const std::string& startupId,
                                                std::chrono::milliseconds patience = kAnswerPatience);
  DataFolderClaim(const DataFolderClaim&) = delete;
  DataFolderClaim& operator=(const DataFolderClaim&) = delete;
  ~DataFolderClaim();

  Outcome outcome() const { return outcome_; }
  const std::string& folder() const { return folder_; }
  // For the standard error stream: why the lock could not be used (Unusable), why there is
  // no socket to call the running copy on (Unreachable), or why later starts cannot call
  // this copy (First; empty when they can).
  const std::string& problem() const { return problem_; }

  // First copy: from now on every later start calls present(startupId) on the main loop.
  void listen(std::function<void(const std::string& startupId)> present);
  // The window is closing: later starts wait for the lock instead of being answered.
  void stopListening();

 private:
  DataFolderClaim(std::string folder, Outcome outcome) : folder_(std::move(folder)), outcome_(outcome) {}
  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

  std::string folder_;
  Outcome outcome_;
  std::string problem_;
  int lockFd_ = -1;
  int socketFd_ = -1;  // bound and listening from the claim on; accepted once listen() runs
  std::shared_ptr<std::function<void(const std::string&)>> present_;  // requests being read hold it weakly
  GObjectPtr<GSocketService> service_;
  SignalConnection incoming_;
};

// Whether flock() failing with this errno means another copy holds the lock.
bool heldByAnotherCopy(int lockErrno);

// "present" and the startup id, as one line; the id is cut to what a startup id may hold.
std::string presentRequest(const std::string& startupId);
// The startup id of a request line, or nullopt when the line is no request.
std::optional<std::string> parsePresentRequest(std::string_view line);

}  // namespace zaro
