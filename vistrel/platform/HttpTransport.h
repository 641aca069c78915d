#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vistrel/platform/PlatformImage.h"

namespace vistrel::platform {

/// Time limits of one exchange: a limit that is no positive number takes the default; others are
/// kept between the least and the most (libcurl reads 0 as "no limit", so nothing may round down
/// to it, and a server that never answers must not hold the caller for days).
inline constexpr double kDefaultTimeoutMs = 10000;
inline constexpr double kMinTimeoutMs = 1;
inline constexpr double kMaxTimeoutMs = 10 * 60 * 1000;
/// The time limit an exchange runs with, for the one asked.
double timeLimitMs(double requested);

/// A response body (and its headers) may hold this much at most; a larger one fails the exchange.
inline constexpr std::size_t kMaxResponseBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxResponseHeaderBytes = std::size_t{1} << 20;

/// Which redirects an exchange follows: any (http and https), or only those that stay on the
/// request's origin (scheme, host and port); one to another origin then fails the exchange.
enum class Redirects { follow, sameOrigin };

/// One HTTP exchange for the transport.
struct HttpRequest {
  std::string url;
  std::string method = "GET";
  /// In the order set; a later header of the same name (case ignored) replaces an earlier one.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<Bytes> body;
  double timeoutMs = 10000;
  Redirects redirects = Redirects::follow;

  void setHeader(const std::string& name, std::string value);
};

struct HttpResponse {
  long status = 0;
  /// In the order received (of the final response after redirects).
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
};

/// A connection kept open between exchanges (HTTP keep-alive) to the servers it talked to;
/// exchanges on one connection run one at a time.
class HttpConnection {
 public:
  HttpConnection();
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  /// Sends the request once, http and https only, following redirects as the request says;
  /// blocks the caller until the exchange is over (at most its time limit). Absent on a transport
  /// failure, a timeout, a redirect it may not follow, or a response beyond the bounds, with the
  /// reason in `why` when given; absent too, with one line on standard error and nothing sent,
  /// when the method or a header name is no HTTP token or a header value holds CR, LF or NUL.
  /// Headers whose value is empty are left out.
  std::optional<HttpResponse> send(const HttpRequest& request, std::string* why = nullptr);

 private:
  struct Handle;
  std::mutex lock_;
  std::unique_ptr<Handle> handle_;
};

/// One exchange on a connection of its own (see HttpConnection::send).
std::optional<HttpResponse> sendHttp(const HttpRequest& request, std::string* why = nullptr);

/// A text percent-encoded as one path segment of a URL (every byte but ASCII letters, digits
/// and - . _ ~).
std::string escapePathSegment(const std::string& text);

/// URL parsing and query items (libcurl's URL interface).
struct UrlQuery {
  /// Whether the text is a valid absolute URL.
  static bool valid(const std::string& url);
  /// The path of a valid absolute URL (without query or fragment).
  static std::optional<std::string> path(const std::string& url);
  /// The URL with its query replaced by its existing items followed by `extra`, names and values
  /// percent-encoded for a query; absent when the URL does not parse.
  static std::optional<std::string> withItems(
      const std::string& url, const std::vector<std::pair<std::string, std::string>>& extra);
  /// Every character other than ASCII letters, digits and ! $ & ' ( ) * + , - . / : ; = ? @ _ ~
  /// as percent forms of its UTF-8 bytes (the percent sign included).
  static std::string encodeQueryAllowed(const std::string& text);
};

}  // namespace vistrel::platform
