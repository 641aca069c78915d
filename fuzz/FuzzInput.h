#pragma once

// Splits one fuzz input into the texts a target needs: parts are separated by NUL bytes; missing
// parts are empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::fuzz {

inline std::vector<std::string> parts(const std::uint8_t* data, std::size_t size, std::size_t n) {
  std::vector<std::string> out(n);
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t end = i + 1 == n ? all.size() : all.find('\0', at);
    if (end == std::string_view::npos) {
      out[i] = std::string(all.substr(at));
      break;
    }
    out[i] = std::string(all.substr(at, end - at));
    at = end + 1;
    if (at > all.size()) break;
  }
  return out;
}

}  // namespace vistrel::fuzz
