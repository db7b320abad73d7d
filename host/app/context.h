#pragma once
// Everything fixed at build time: configuration, window, assets and policy.
#include <string>
#include <vector>

#include "assets/asset_table.h"

namespace zaro {

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;  // asset key the window shows
  bool dragDropEnabled = true;
  bool center = true;
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
  bool resizable = true;
  std::string title;
  bool focus = true;
  bool visible = true;
  bool decorations = true;
  bool incognito = false;  // true: nothing is kept on disk (no database between runs)
  bool zoomHotkeysEnabled = false;
  bool devtools = false;   // the web inspector
};

struct SecurityPolicy {
  std::string contentSecurityPolicy;
};

struct SemanticVersion {
  int major = 0, minor = 0, patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH" with no leading zeros; throws Failure otherwise.
SemanticVersion parseSemanticVersion(const std::string& text);

struct ApplicationConfig {
  std::string applicationName;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityPolicy security;
};

struct ProductInfo {
  std::string applicationName;
  std::string version;
};

struct ApplicationContext {
  ApplicationConfig config;
  ProductInfo product;
  SemanticVersion version;
  const AssetTableData* assets = nullptr;
};

ApplicationContext buildApplicationContext();

}  // namespace zaro
