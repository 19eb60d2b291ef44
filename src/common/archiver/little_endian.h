#pragma once

// The little-endian integers of ZIP records. Callers check that the bytes
// they name lie inside `bytes`.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace archiver {

inline std::uint16_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Le16(bytes, at)) | static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

inline std::uint64_t Le64(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint64_t>(Le32(bytes, at)) | static_cast<std::uint64_t>(Le32(bytes, at + 4)) << 32;
}

}  // namespace archiver
