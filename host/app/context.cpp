/*
 * Builds the application's fixed configuration with its single window, and parses the version text
 * in it into numbers, so a malformed version stops the build with a Failure.
 */
#include "app/context.h"

#include <charconv>

#include "app/failure.h"
#include "assets/policy.h"

namespace zaro {

SemanticVersion parseSemanticVersion(const std::string& text) {
  int parts[3] = {0, 0, 0};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    // Requiring a digit also keeps out the minus sign from_chars would accept. A zero must stand
    // alone: "0" passes, "01" does not.
    if (p == end || *p < '0' || *p > '9' || (*p == '0' && p + 1 != end && p[1] != '.')) {
      throw Failure("invalid version: " + text);
    }
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    // Catches a number too large for int, such as 2147483648.
    if (ec != std::errc() || next == p) throw Failure("invalid version: " + text);
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') throw Failure("invalid version: " + text);
      ++p;
    }
  }
  if (p != end) throw Failure("invalid version: " + text);
  return {parts[0], parts[1], parts[2]};
}

ApplicationContext buildApplicationContext() {
  ApplicationContext ctx;
  auto& c = ctx.config;
  c.applicationName = "ZARO Riroza";
  c.version = "5.0.0";
  c.identifier = "com.zaro-radiva.pro";
  c.security.contentSecurityPolicy = basePolicy();

  WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.width = 1280;
  w.height = 720;
  w.minWidth = 940;
  w.minHeight = 650;
  w.title = "ZARO Riroza - Sistema de Gestão Pessoal";
  c.windows.push_back(w);

  ctx.product = {c.applicationName, c.version};
  ctx.version = parseSemanticVersion(c.version);
  ctx.assets = &builtInAssets();
  return ctx;
}

}  // namespace zaro
