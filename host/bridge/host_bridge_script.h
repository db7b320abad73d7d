#pragma once
// The page scripts that build hostBridge (the hostApiScripts), injected into every
// page at document start: the core script first, then the groups' scripts.
#include <string>
#include <string_view>

namespace zaro {

// Name of the script-message handler of the fallback channel.
inline constexpr std::string_view kIpcMessageHandler = "zaroIpc";

// hostBridge with its eight services and invoke(); the run's invoke key and the ipc
// address ("ipc://localhost/") are written into it.
std::string coreBridgeScript(std::string_view invokeKeyHex, std::string_view ipcBaseUrl);

// alert becomes a message box that is not awaited; confirm returns a promise.
std::string dialogInitScript();

// Clicks on links with target "_blank" of the allowed schemes go to shell|open.
std::string shellInitScript();

}  // namespace zaro
