#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::platform {

/// Bytes read from a file that is not a regular file (a device, a pipe, a socket) at most: such a
/// file may never end.
inline constexpr std::uint64_t kMaxStreamBytes = std::uint64_t{64} << 20;
/// Bytes of one file taken into memory at most.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

/// Receives the content of a file piece by piece; false stops the reading.
using ChunkSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

/// Reads a file from its start, handing each piece to `sink`. False, with the reason in `why`,
/// when the path cannot be opened or names a directory, when reading fails, when a file that is
/// not a regular file goes on past kMaxStreamBytes, or when the sink stops it.
bool readFileChunks(const std::string& path, const ChunkSink& sink, std::string* why = nullptr);

/// The whole content of a file; absent (with the reason in `why`) when readFileChunks fails or the
/// file holds more than kMaxFileBytes.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path,
                                                       std::string* why = nullptr);

/// Whether the path names something other than a regular file or a directory (a device, a pipe,
/// a socket), whose reading may never end.
bool isStreamFile(const std::string& path);

}  // namespace vistrel::platform
