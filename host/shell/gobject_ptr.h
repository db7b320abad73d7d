#pragma once
// Ownership helpers for GObject references and signal handlers.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace zaro {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes ownership of a reference the caller already holds.
template <typename T>
GObjectPtr<T> adopt(T* p) {
  return GObjectPtr<T>(p);
}

// A signal handler that is disconnected when this object goes, unless the
// instance has already been finalized.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : id_(id) { g_weak_ref_init(&instance_, instance); }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& o) noexcept { *this = std::move(o); }
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    if (this != &o) {
      reset();
      gpointer inst = g_weak_ref_get(&o.instance_);
      g_weak_ref_set(&instance_, inst);
      if (inst) g_object_unref(inst);
      id_ = std::exchange(o.id_, 0);
      g_weak_ref_set(&o.instance_, nullptr);
    }
    return *this;
  }
  ~SignalConnection() {
    reset();
    g_weak_ref_clear(&instance_);
  }

  void reset() {
    if (id_ == 0) return;
    if (gpointer inst = g_weak_ref_get(&instance_)) {
      if (g_signal_handler_is_connected(inst, id_)) g_signal_handler_disconnect(inst, id_);
      g_object_unref(inst);
    }
    id_ = 0;
  }

 private:
  GWeakRef instance_{};
  gulong id_ = 0;
};

// Connects a plain function (or captureless lambda) and owns the connection.
template <typename Fn>
SignalConnection connectSignal(gpointer instance, const char* signal, Fn* callback, gpointer data,
                               GConnectFlags flags = GConnectFlags(0)) {
  return SignalConnection(instance,
                          g_signal_connect_data(instance, signal, G_CALLBACK(callback), data, nullptr, flags));
}

}  // namespace zaro
