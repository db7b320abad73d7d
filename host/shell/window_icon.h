#pragma once
// The default window icon: a gold coin resting on an open hand beside a small bar
// chart, drawn at any square size (RGBA, rows from the top).
#include <cstdint>
#include <vector>

namespace zaro {

std::vector<std::uint8_t> renderWindowIcon(int size);

}  // namespace zaro
