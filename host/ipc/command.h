#pragma once
// One call of the page over the command channel, and its answer.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "services/grant_table.h"

namespace zaro {

struct CommandRequest {
  std::string commandKey;  // "plugin:" group "|" command
  std::string invokeKey;
  std::string origin;  // Origin of the calling page
  std::optional<std::uint64_t> callback;
  std::optional<std::uint64_t> error;
  bool rawBody = false;  // body is raw bytes (octet stream), not JSON
  std::string body;
  std::map<std::string, std::string> headers;  // further headers by lower-case name ("path", "options")
};

// JSON text for the page. Every text in it is valid UTF-8: bytes that are not (a file
// name from the disk, a path decoded from a file URL) become U+FFFD instead of throwing.
std::string jsonText(const nlohmann::json& v);

struct CommandAnswer {
  bool ok = true;
  std::string body;  // JSON text, or raw bytes when raw
  bool raw = false;

  static CommandAnswer value(const nlohmann::json& v) { return {true, jsonText(v), false}; }
  static CommandAnswer bytes(std::string b) { return {true, std::move(b), true}; }
  static CommandAnswer failure(const std::string& text) { return {false, jsonText(text), false}; }
};

// What a service group's handler receives. `reply` must be called once, on the main thread.
struct CommandCall {
  std::string group;
  std::string command;
  nlohmann::json args;                      // the JSON record (null when absent or raw)
  CommandRequest* request = nullptr;  // valid until reply; a group may take its body
  CallOrigin origin;
};

using Reply = std::function<void(CommandAnswer)>;

// Splits "plugin:group|command"; nullopt when the key has another shape.
std::optional<std::pair<std::string, std::string>> splitCommandKey(std::string_view key);

// Command key from the address of an ipc request ("ipc://localhost/plugin%3Afs%7Cexists").
std::optional<std::string> commandKeyFromUri(std::string_view uri);

}  // namespace zaro
