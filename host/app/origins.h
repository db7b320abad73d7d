#pragma once
// Fixed origins of the application. The page is served from a custom scheme on a
// fixed host so that the web view finds the same IndexedDB on every run.
#include <string_view>

namespace zaro {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kAppStartUrl = "app://localhost/index.html";

// The two origins of the command channel, listed in connect-src.
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";
inline constexpr std::string_view kIpcHttpOrigin = "http://ipc.localhost";

}  // namespace zaro
