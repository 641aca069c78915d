#include "vistrel/platform/Base64.h"

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace vistrel::platform {

std::optional<Bytes> base64Decode(std::string_view text) {
  if (text.size() > std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
  const std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> context(
      EVP_ENCODE_CTX_new(), &EVP_ENCODE_CTX_free);
  if (!context) return std::nullopt;
  // OpenSSL reads '-' as the end of the text (a PEM footer) and ignores what follows, and lets
  // other control characters through; refuse anything outside the alphabet first.
  for (const char c : text) {
    const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!inAlphabet && c != '\n' && c != '\r' && c != ' ' && c != '\t') return std::nullopt;
  }
  EVP_DecodeInit(context.get());
  // Line breaks and blanks are skipped; anything else outside the alphabet, text after the
  // padding and an incomplete last group fail.
  Bytes out(text.size() / 4 * 3 + 3);
  int written = 0, last = 0;
  if (EVP_DecodeUpdate(context.get(), out.data(), &written,
                       reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size())) < 0 ||
      EVP_DecodeFinal(context.get(), out.data() + written, &last) < 0) {
    return std::nullopt;
  }
  out.resize(std::size_t(written + last));
  return out;
}

std::string base64Encode(const Bytes& bytes) {
  // One block call per slice that an int counts, each a multiple of three bytes.
  constexpr std::size_t kSlice = std::size_t{3} << 28;
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  std::size_t read = 0, written = 0;
  while (read < bytes.size()) {
    const std::size_t n = std::min(kSlice, bytes.size() - read);
    written += std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                           bytes.data() + read, static_cast<int>(n)));
    read += n;
  }
  out.resize(written);
  return out;
}

}  // namespace vistrel::platform
