#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/caught_failure.h"

namespace zaro {

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr std::size_t kLongestStartupId = 256;

using Clock = std::chrono::steady_clock;

// The socket's address in the folder; through the folder's descriptor when the whole
// path would not fit in an address.
bool socketAddress(int dirFd, const std::string& folder, sockaddr_un& addr, socklen_t& length) {
  std::string path = folder + "/" + kSocketName;
  if (path.size() >= sizeof addr.sun_path)
    path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + kSocketName;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// The listening socket, or -1 and why not in `problem`.
int bindSocket(int dirFd, const std::string& folder, std::string& problem) {
  auto failed = [&problem](const char* what) {
    const char* text = ::strerrordesc_np(errno);
    problem = std::string(what) + ": " + (text ? text : std::to_string(errno));
    return -1;
  };
  sockaddr_un addr{};
  socklen_t length = 0;
  if (!socketAddress(dirFd, folder, addr, length)) {
    problem = "the folder's path is too long for a socket address";
    return -1;
  }
  // left by a copy that ended without cleaning up
  if (::unlinkat(dirFd, kSocketName, 0) != 0 && errno != ENOENT) return failed("cannot replace instance.sock");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed("cannot make a socket");
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(fd, 8) != 0) {
    failed("cannot listen on instance.sock");
    ::close(fd);
    return -1;
  }
  return fd;
}

enum class Call {
  Answered,
  NoAnswer,  // connected, and nothing came back in time
  Refused,   // a socket nobody listens on (a copy closing, or just starting)
  NoSocket,  // nothing at the path, or something other than a socket
};

// What is at the socket's path when it is no socket, for the standard error stream.
std::string notASocket(int dirFd) {
  struct stat st {};
  if (::fstatat(dirFd, kSocketName, &st, 0) != 0) return "there is no instance.sock";
  if (S_ISSOCK(st.st_mode)) return {};
  return S_ISDIR(st.st_mode) ? "instance.sock is a folder" : "instance.sock is not a socket";
}

// Asks the copy listening in the folder to present its window.
Call askToPresent(int dirFd, const std::string& folder, const std::string& request, Clock::time_point deadline) {
  sockaddr_un addr{};
  socklen_t length = 0;
  if (!socketAddress(dirFd, folder, addr, length)) return Call::NoSocket;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Call::NoAnswer;
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() < 1000) left = std::chrono::microseconds(1000);
  timeval wait{time_t(left.count() / 1000000), suseconds_t(left.count() % 1000000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  Call call = Call::NoAnswer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    call = notASocket(dirFd).empty() ? Call::Refused : Call::NoSocket;
  } else if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
    char reply[8] = {};
    ssize_t n = ::recv(fd, reply, sizeof reply - 1, 0);
    if (n >= 2 && std::strncmp(reply, "ok", 2) == 0) call = Call::Answered;
  }
  ::close(fd);
  return call;
}

// One request read from a later start; it may take a few seconds, then it is dropped.
struct Incoming {
  std::weak_ptr<std::function<void(const std::string&)>> present;
  GObjectPtr<GSocketConnection> connection;
  GObjectPtr<GCancellable> cancel = adopt(g_cancellable_new());
  guint timeout = 0;
  char buffer[512] = {};
};

// Runs in a GLib callback, which nothing may leave: a request that cannot be handled (no
// memory) is dropped unanswered, and the later start reports that.
void answer(std::unique_ptr<Incoming> in, gssize n) noexcept {
  // only the timeout cancels, and it is gone once it has
  if (!g_cancellable_is_cancelled(in->cancel.get())) g_source_remove(in->timeout);
  try {
    auto present = in->present.lock();
    std::optional<std::string> startupId;
    if (n > 0) startupId = parsePresentRequest(std::string_view(in->buffer, std::size_t(n)));
    if (present && startupId) {
      (*present)(*startupId);
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(in->connection.get()));
      g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr);
    }
  } catch (...) {
    (void)caughtNoMemory("answering a later start");
  }
  g_io_stream_close(G_IO_STREAM(in->connection.get()), nullptr, nullptr);
}

}  // namespace

std::string presentRequest(const std::string& startupId) {
  std::string id;
  for (char c : startupId)
    if (c > ' ' && c < 0x7f && id.size() < kLongestStartupId) id.push_back(c);
  return id.empty() ? "present\n" : "present " + id + "\n";
}

std::optional<std::string> parsePresentRequest(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  constexpr std::string_view kWord = "present";
  if (line.substr(0, kWord.size()) != kWord) return std::nullopt;
  line.remove_prefix(kWord.size());
  if (line.empty()) return std::string();
  if (line.front() != ' ' || line.size() - 1 > kLongestStartupId) return std::nullopt;
  line.remove_prefix(1);
  for (char c : line)
    if (c <= ' ' || c >= 0x7f) return std::nullopt;
  return std::string(line);
}

bool heldByAnotherCopy(int lockErrno) { return lockErrno == EWOULDBLOCK || lockErrno == EAGAIN; }

std::unique_ptr<DataFolderClaim> DataFolderClaim::claim(const std::string& folder, const std::string& startupId,
                                                        std::chrono::milliseconds patience) {
  auto make = [&folder](Outcome o) { return std::unique_ptr<DataFolderClaim>(new DataFolderClaim(folder, o)); };
  const std::string request = presentRequest(startupId);
  const auto deadline = Clock::now() + patience;
  std::string problem;
  auto failed = [&problem](const char* what, const char* name = "") {
    const int error = errno;
    const char* text = ::strerrordesc_np(error);  // not translated: a line for the standard error stream
    problem = std::string(what) + name + ": " + (text ? text : std::to_string(error));
  };

  int dir = -1;
  int lock = -1;
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    failed("cannot create the folder");
  } else if ((dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) {
    failed("cannot open the folder");
  } else if ((lock = ::openat(dir, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)) < 0) {
    failed("cannot open ", kLockName);
  } else {
    struct stat st {};
    if (::fstat(lock, &st) != 0)
      failed("cannot read ", kLockName);
    else if (!S_ISREG(st.st_mode))
      problem = std::string(kLockName) + " is not a regular file";
  }

  std::unique_ptr<DataFolderClaim> out;
  int noSocketSeen = 0;
  while (!out && problem.empty()) {
    Call call = Call::NoAnswer;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      out = make(Outcome::First);
      out->lockFd_ = lock;
      // later starts queue here until listen()
      out->socketFd_ = bindSocket(dir, folder, out->problem_);
      lock = -1;
    } else if (errno == EINTR) {
      continue;
    } else if (!heldByAnotherCopy(errno)) {
      failed("cannot lock ", kLockName);
    } else if ((call = askToPresent(dir, folder, request, deadline)) == Call::Answered) {
      out = make(Outcome::Presented);
    } else if (call == Call::NoSocket && ++noSocketSeen >= 2) {
      // Seen twice: not the moment between a starting copy's lock and its socket. The copy
      // holding the lock cannot be called, and waiting would not change that.
      out = make(Outcome::Unreachable);
      out->problem_ = notASocket(dir);
    } else if (Clock::now() >= deadline) {
      out = make(Outcome::NotAnswered);
    } else {
      // the running copy is still starting, or closing: its lock goes with it
      if (call != Call::NoSocket) noSocketSeen = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (!out) {
    // A copy that took the folder before its lock became unusable still answers.
    if (dir >= 0 && askToPresent(dir, folder, request, deadline) == Call::Answered) {
      out = make(Outcome::Presented);
    } else {
      out = make(Outcome::Unusable);
      out->problem_ = problem;
    }
  }
  if (lock >= 0) ::close(lock);
  if (dir >= 0) ::close(dir);
  return out;
}

DataFolderClaim::~DataFolderClaim() {
  stopListening();
  if (lockFd_ >= 0) ::close(lockFd_);  // the lock goes with its descriptor
}

void DataFolderClaim::listen(std::function<void(const std::string&)> present) {
  if (socketFd_ < 0) return;
  GSocket* socket = g_socket_new_from_fd(socketFd_, nullptr);
  if (!socket) return;
  socketFd_ = -1;  // the socket object closes it
  service_ = adopt(g_socket_service_new());
  bool added = g_socket_listener_add_socket(G_SOCKET_LISTENER(service_.get()), socket, nullptr, nullptr);
  g_object_unref(socket);
  if (!added) {
    service_.reset();
    return;
  }
  present_ = std::make_shared<std::function<void(const std::string&)>>(std::move(present));
  incoming_ = connectSignal(service_.get(), "incoming", onIncoming, this);
  g_socket_service_start(service_.get());
}

void DataFolderClaim::stopListening() {
  incoming_.reset();
  present_.reset();  // requests still being read are dropped
  if (service_) {
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    service_.reset();
  }
  if (socketFd_ >= 0) ::close(socketFd_);
  socketFd_ = -1;
}

gboolean DataFolderClaim::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  auto* claim = static_cast<DataFolderClaim*>(self);
  // Only the same user may ask (the folder is private to them anyway).
  GCredentials* peer = g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr);
  bool sameUser = peer && g_credentials_get_unix_user(peer, nullptr) == ::getuid();
  if (peer) g_object_unref(peer);
  if (!sameUser) return TRUE;

  std::unique_ptr<Incoming> in;
  try {
    in = std::make_unique<Incoming>();
  } catch (...) {
    // nothing may leave a GLib callback: without memory the request is not read
    (void)caughtNoMemory("taking a later start's request");
    return TRUE;
  }
  in->present = claim->present_;
  in->connection.reset(G_SOCKET_CONNECTION(g_object_ref(connection)));
  in->timeout = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, 5,
      [](gpointer cancel) {
        g_cancellable_cancel(G_CANCELLABLE(cancel));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(in->cancel.get()), g_object_unref);
  GInputStream* stream = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  GCancellable* cancel = in->cancel.get();
  char* buffer = in->buffer;
  g_input_stream_read_async(
      stream, buffer, sizeof in->buffer, G_PRIORITY_DEFAULT, cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Incoming> in(static_cast<Incoming*>(data));
        answer(std::move(in), g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr));
      },
      in.release());
  return TRUE;
}

}  // namespace zaro
