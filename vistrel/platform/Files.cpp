#include "vistrel/platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vistrel::platform {
namespace {

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

void tell(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

}  // namespace

bool readFileChunks(const std::string& path, const ChunkSink& sink, std::string* why) {
  // Not blocking on open: a pipe without a writer would otherwise hold the caller forever.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) {
    tell(why, std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) {
    tell(why, std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    tell(why, "is a directory");
    return false;
  }
  const bool regular = S_ISREG(info.st_mode);
  if (!regular) {
    // Reads of a device or pipe wait for data like any blocking read.
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
  std::uint64_t total = 0;
  while (true) {
    const ssize_t n = ::read(file.fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      tell(why, std::strerror(errno));
      return false;
    }
    if (n == 0) return true;
    total += static_cast<std::uint64_t>(n);
    if (!regular && total > kMaxStreamBytes) {
      tell(why,
           "not a regular file and longer than " + std::to_string(kMaxStreamBytes >> 20) + " MiB");
      return false;
    }
    if (!sink(chunk.data(), static_cast<std::size_t>(n))) {
      tell(why, "stopped");
      return false;
    }
  }
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::string* why) {
  std::vector<std::uint8_t> bytes;
  bool tooLong = false;
  const bool read = readFileChunks(
      path,
      [&](const std::uint8_t* data, std::size_t size) {
        if (bytes.size() + size > kMaxFileBytes) {
          tooLong = true;
          return false;
        }
        bytes.insert(bytes.end(), data, data + size);
        return true;
      },
      why);
  if (tooLong) tell(why, "longer than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
  if (!read) return std::nullopt;
  return bytes;
}

bool isStreamFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace vistrel::platform
