// Build step: reads the staged page folder, compresses every file as one brotli
// stream, computes the script digests and the policy of each HTML page, builds the
// perfect-hash lookup and writes the C++ source of the asset table plus a manifest
// that the page tests read.
//   zaro-assetgen PAGE_DIR OUT_CPP OUT_BLOB OUT_MANIFEST [CACHE_DIR]
#include <brotli/encode.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "assets/perfect_hash.h"
#include "assets/policy.h"
#include "digest.h"

namespace fs = std::filesystem;
using namespace zaro;

namespace {

struct Asset {
  std::string key;
  std::string bytes;
  std::string compressed;
  std::uint32_t offset = 0;
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes only when the content differs, so unchanged assets do not trigger recompiles.
void writeIfChanged(const fs::path& p, const std::string& content) {
  if (fs::exists(p) && readFile(p) == content) return;
  fs::create_directories(p.parent_path());
  fs::path tmp = p;
  tmp += ".tmp" + std::to_string(::getpid());  // two builds may share the cache
  {
    std::ofstream out(tmp, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, p);
}

std::string compress(const std::string& bytes, const fs::path& cacheDir) {
  fs::path cached;
  if (!cacheDir.empty()) {
    cached = cacheDir / (sha256Hex(bytes) + ".br");
    if (fs::exists(cached)) return readFile(cached);
  }
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  if (!cached.empty()) writeIfChanged(cached, out);
  return out;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string cppString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 5) {
    std::cerr << "usage: zaro-assetgen PAGE_DIR OUT_CPP OUT_BLOB OUT_MANIFEST [CACHE_DIR]\n";
    return 2;
  }
  const fs::path pageDir = argv[1], outCpp = argv[2], outBlob = argv[3], outManifest = argv[4];
  const fs::path cacheDir = argc > 5 ? fs::path(argv[5]) : fs::path();
  if (!cacheDir.empty()) fs::create_directories(cacheDir);

  std::vector<Asset> assets;
  for (const auto& entry : fs::recursive_directory_iterator(pageDir)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), pageDir).generic_string();
    bool hidden = false;
    for (const auto& part : fs::path(rel)) hidden = hidden || part.string().starts_with(".");
    if (hidden) continue;
    assets.push_back({"/" + rel, readFile(entry.path()), {}, 0});
  }
  if (assets.empty()) throw std::runtime_error("page folder is empty: " + pageDir.string());
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });

  std::string blob;
  for (auto& a : assets) {
    a.compressed = compress(a.bytes, cacheDir);
    a.offset = static_cast<std::uint32_t>(blob.size());
    blob += a.compressed;
  }

  std::vector<std::string> scriptDigests;
  for (const auto& a : assets) {
    if (endsWith(a.key, ".js")) scriptDigests.push_back(scriptDigest(a.bytes));
  }
  nlohmann::ordered_json pageDigests = nlohmann::ordered_json::object();
  nlohmann::ordered_json policies = nlohmann::ordered_json::object();
  std::vector<std::pair<std::string, std::vector<std::string>>> pages;
  for (const auto& a : assets) {
    if (!endsWith(a.key, ".html")) continue;
    std::vector<std::string> digests;
    for (const auto& s : inlineScripts(a.bytes)) digests.push_back(scriptDigest(s));
    pages.emplace_back(a.key, digests);
    pageDigests[a.key] = digests;
    auto all = scriptDigests;
    all.insert(all.end(), digests.begin(), digests.end());
    auto directives = parsePolicy(basePolicy());
    addSources(directives, "script-src", all);
    policies[a.key] = joinPolicy(directives);
  }

  std::vector<std::string> keys;
  for (const auto& a : assets) keys.push_back(a.key);
  auto phf = buildPerfectHash(keys);
  if (!phf) throw std::runtime_error("could not build the perfect hash");
  std::vector<const Asset*> slots(assets.size());
  for (std::size_t i = 0; i < assets.size(); ++i) slots[phf->slotOfKey[i]] = &assets[i];

  const std::string blobPath = fs::absolute(outBlob).string();
  if (blobPath.find_first_of("\"\\\n") != std::string::npos) throw std::runtime_error("unusable build path");
  std::ostringstream cpp;
  cpp << "// Generated by zaro-assetgen from the staged page folder. Do not edit.\n"
      << "// blob " << sha256Hex(blob) << "\n"
      << "#include <string_view>\n\n#include \"assets/asset_table.h\"\n\n"
      << "asm(R\"ZARO(\n.section .rodata\n.balign 16\n.global zaro_asset_blob\n.hidden zaro_asset_blob\n"
      << "zaro_asset_blob:\n.incbin \"" << blobPath << "\"\n.byte 0\n.previous\n)ZARO\");\n"
      << "extern \"C\" const unsigned char zaro_asset_blob[];\n\nnamespace zaro {\nnamespace {\n\n"
      << "using namespace std::string_view_literals;\n\n"
      << "constexpr Displacement kDisps[] = {\n";
  for (const auto& d : phf->disps) cpp << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
  cpp << "};\n\nconstexpr AssetRecord kSlots[] = {\n";
  for (const Asset* a : slots) {
    cpp << "    {" << cppString(a->key) << "sv, " << a->offset << "u, " << a->compressed.size() << "u, "
        << a->bytes.size() << "u},\n";
  }
  cpp << "};\n\nconstexpr std::string_view kScriptDigests[] = {\n";
  for (const auto& d : scriptDigests) cpp << "    " << cppString(d) << "sv,\n";
  if (scriptDigests.empty()) cpp << "    \"\"sv,\n";
  cpp << "};\n\n";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    cpp << "constexpr std::string_view kPage" << p << "[] = {\n";
    for (const auto& d : pages[p].second) cpp << "    " << cppString(d) << "sv,\n";
    if (pages[p].second.empty()) cpp << "    \"\"sv,\n";
    cpp << "};\n";
  }
  cpp << "\nconstexpr PageDigests kPages[] = {\n";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    cpp << "    {" << cppString(pages[p].first) << "sv, kPage" << p << ", " << pages[p].second.size()
        << "u},\n";
  }
  if (pages.empty()) cpp << "    {\"\"sv, nullptr, 0u},\n";
  cpp << "};\n\n}  // namespace\n\nconst AssetTableData& builtInAssets() {\n"
      << "  static const AssetTableData data{" << phf->seed << "ull, kDisps, " << phf->disps.size()
      << "u, kSlots, " << slots.size() << "u, zaro_asset_blob, kScriptDigests, " << scriptDigests.size()
      << "u, kPages, " << pages.size() << "u};\n  return data;\n}\n\n}  // namespace zaro\n";

  nlohmann::ordered_json manifest;
  manifest["assets"] = nlohmann::ordered_json::array();
  for (const auto& a : assets) {
    manifest["assets"].push_back({{"key", a.key}, {"size", a.bytes.size()}});
  }
  manifest["assetScriptDigests"] = scriptDigests;
  manifest["pageScriptDigests"] = pageDigests;
  manifest["policies"] = policies;

  writeIfChanged(outBlob, blob);
  writeIfChanged(outCpp, cpp.str());
  writeIfChanged(outManifest, manifest.dump(2) + "\n");
  return 0;
} catch (const std::exception& e) {
  std::cerr << "zaro-assetgen: " << e.what() << "\n";
  return 1;
}
