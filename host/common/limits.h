#pragma once
// The largest body the page may send and the largest file the host reads: far above any
// real backup, small enough that one transfer cannot use up the machine's memory.
#include <cstdint>
#include <string>

namespace zaro {

inline constexpr std::uint64_t kTransferLimit = std::uint64_t(1) << 30;

// The limit as the refusal texts name it ("1 GiB").
inline std::string transferLimitText() { return std::to_string(kTransferLimit >> 30) + " GiB"; }

}  // namespace zaro
