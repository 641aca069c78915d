#include "vistrel/platform/HttpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>

#include "vistrel/platform/Console.h"

namespace vistrel::platform {
namespace {

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// What the callbacks fill, with the bounds they keep.
struct Received {
  HttpResponse& response;
  std::size_t headerBytes = 0;
  bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  Bytes& body = received->response.body;
  if (body.size() + size * count > kMaxResponseBytes) {
    received->tooLarge = true;
    return 0;  // ends the transfer
  }
  body.insert(body.end(), data, data + size * count);
  return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  received->headerBytes += size * count;
  if (received->headerBytes > kMaxResponseHeaderBytes) {
    received->tooLarge = true;
    return 0;
  }
  auto* headers = &received->response.headers;
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.starts_with("HTTP/")) {
    headers->clear();  // a new response (after a redirect or an interim one)
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    const auto start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? "" : value.substr(start);
    // Repeated headers are merged, as HTTP allows: "a, b".
    const auto same = std::find_if(headers->begin(), headers->end(),
                                   [&](const auto& h) { return sameName(h.first, name); });
    if (same != headers->end()) {
      same->second += ", " + value;
    } else {
      headers->emplace_back(std::move(name), std::move(value));
    }
  }
  return size * count;
}

// Percent forms of every byte but ASCII letters, digits and - . _ ~ (libcurl's escaping).
std::string escaped(std::string_view text) {
  std::string out;
  // curl_easy_escape takes an int length: long texts go in slices.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  for (std::size_t at = 0; at < text.size(); at += kSlice) {
    const std::string_view slice = text.substr(at, kSlice);
    CurlText piece{curl_easy_escape(nullptr, slice.data(), static_cast<int>(slice.size()))};
    if (piece.text) out += piece.text;
  }
  return out;
}

std::string unescaped(const std::string& text) {
  int length = 0;
  CurlText plain{curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length)};
  return plain.text ? std::string(plain.text, std::size_t(length)) : text;
}

}  // namespace

double timeLimitMs(double requested) {
  if (std::isnan(requested) || requested <= 0) return kDefaultTimeoutMs;
  return std::clamp(requested, kMinTimeoutMs, kMaxTimeoutMs);
}

void HttpRequest::setHeader(const std::string& name, std::string value) {
  const auto same = std::find_if(headers.begin(), headers.end(),
                                 [&](const auto& h) { return sameName(h.first, name); });
  if (same != headers.end()) {
    same->second = std::move(value);
  } else {
    headers.emplace_back(name, std::move(value));
  }
}

namespace {

bool tokenCharacter(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
}

// Header names and methods are tokens; values hold no line break or NUL. Anything else could end
// the header early and smuggle in other headers, or a whole second request.
std::optional<std::string> unsafePart(const HttpRequest& request) {
  const auto token = [](const std::string& t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), tokenCharacter);
  };
  if (!request.method.empty() && !token(request.method)) return "method";
  for (const auto& [name, value] : request.headers) {
    if (!token(name)) return "header name";
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return "value of header " + name;
    }
  }
  return std::nullopt;
}

// The origin of a URL: scheme, host and port (the scheme's own port when none is written).
std::optional<std::string> origin(const std::string& url) {
  const std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  CurlText scheme, host, port;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string text = std::string(scheme.text) + "://" + host.text + ":" + port.text;
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool redirected(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct HttpConnection::Handle {
  std::unique_ptr<CURL, CurlFree> curl{curl_easy_init()};
};

HttpConnection::HttpConnection() {
  globalInit();
  handle_ = std::make_unique<Handle>();
}

HttpConnection::~HttpConnection() = default;

std::optional<HttpResponse> HttpConnection::send(const HttpRequest& asked, std::string* why) {
  const auto fail = [&](std::string reason) -> std::optional<HttpResponse> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (const auto part = unsafePart(asked)) {
    logErr("http: refused a request whose " + *part + " holds a line break, NUL or separator");
    return fail("the request's " + *part + " holds a line break, NUL or separator");
  }
  const std::lock_guard<std::mutex> hold(lock_);
  CURL* c = handle_->curl.get();
  if (!c) return fail("no transfer handle");
  HttpRequest request = asked;
  const bool sameOrigin = request.redirects == Redirects::sameOrigin;
  const auto home = sameOrigin ? origin(request.url) : std::nullopt;
  // Redirects within the origin are followed here, one exchange at a time (at most as many as
  // libcurl would follow); libcurl follows the others itself.
  for (int hop = 0;; ++hop) {
    curl_easy_reset(c);  // the connection stays open; the options start afresh
    HttpResponse response;
    Received received{response};
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, sameOrigin ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimitMs(request.timeoutMs)));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &received);
    if (!request.method.empty()) {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (request.body) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body->size()));
    }
    curl_slist* raw = nullptr;
    for (const auto& [name, value] : request.headers) {
      if (value.empty()) continue;  // empty headers are left out
      raw = curl_slist_append(raw, (name + ": " + value).c_str());
    }
    // curl adds "Expect: 100-continue" to large bodies (the server may not answer it) and a form
    // content type to every body; neither was asked for.
    raw = curl_slist_append(raw, "Expect:");
    const bool typed =
        std::any_of(request.headers.begin(), request.headers.end(), [](const auto& h) {
          return sameName(h.first, "Content-Type") && !h.second.empty();
        });
    if (!typed) raw = curl_slist_append(raw, "Content-Type:");
    const std::unique_ptr<curl_slist, SlistFree> headers(raw);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    const CURLcode outcome = curl_easy_perform(c);
    if (received.tooLarge) {
      logErr("http: response larger than " + std::to_string(kMaxResponseBytes >> 20) +
             " MiB (or its headers than " + std::to_string(kMaxResponseHeaderBytes >> 10) +
             " KiB) refused: " + request.url);
      return fail("the response is larger than " + std::to_string(kMaxResponseBytes >> 20) +
                  " MiB (or its headers than " + std::to_string(kMaxResponseHeaderBytes >> 10) +
                  " KiB)");
    }
    if (outcome != CURLE_OK) return fail(curl_easy_strerror(outcome));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    char* next = nullptr;
    if (!sameOrigin || !redirected(response.status) ||
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) {
      return response;
    }
    const std::string target = next;
    if (!home || origin(target) != home) {
      return fail("redirect to another origin refused: " + target);
    }
    if (hop >= 30) return fail("too many redirects");
    // As browsers do: 303 (and 301/302 after a POST) goes on as a GET without the body.
    if (response.status == 303 ||
        ((response.status == 301 || response.status == 302) && request.method == "POST")) {
      request.method = "GET";
      request.body.reset();
    }
    request.url = target;
  }
}

std::optional<HttpResponse> sendHttp(const HttpRequest& request, std::string* why) {
  HttpConnection connection;
  return connection.send(request, why);
}

bool UrlQuery::valid(const std::string& url) {
  const std::unique_ptr<CURLU, UrlFree> u(curl_url());
  return u && curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
}

std::optional<std::string> UrlQuery::path(const std::string& url) {
  const std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  CurlText text;
  if (curl_url_get(u.get(), CURLUPART_PATH, &text.text, 0) != CURLUE_OK || !text.text) {
    return std::nullopt;
  }
  return std::string(text.text);
}

std::optional<std::string> UrlQuery::withItems(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& extra) {
  const std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> items;
  {
    CurlText query;
    if (curl_url_get(u.get(), CURLUPART_QUERY, &query.text, 0) == CURLUE_OK && query.text) {
      std::string q = query.text;
      std::size_t at = 0;
      while (at <= q.size()) {
        const auto amp = q.find('&', at);
        const std::string item =
            q.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        if (!item.empty()) {
          const auto eq = item.find('=');
          if (eq == std::string::npos) {
            items.emplace_back(unescaped(item), std::nullopt);
          } else {
            items.emplace_back(unescaped(item.substr(0, eq)), unescaped(item.substr(eq + 1)));
          }
        }
        if (amp == std::string::npos) break;
        at = amp + 1;
      }
    }
  }
  for (const auto& [name, value] : extra) items.emplace_back(name, value);
  if (!items.empty()) {
    std::string query;
    for (const auto& [name, value] : items) {
      if (!query.empty()) query += '&';
      query += escaped(name);
      if (value) query += "=" + escaped(*value);
    }
    if (curl_url_set(u.get(), CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK) return std::nullopt;
  }
  CurlText full;
  if (curl_url_get(u.get(), CURLUPART_URL, &full.text, 0) != CURLUE_OK || !full.text) {
    return std::nullopt;
  }
  return std::string(full.text);
}

std::string UrlQuery::encodeQueryAllowed(const std::string& text) {
  // libcurl escapes all but the unreserved characters; the rest of what a query allows is put
  // back (the percent sign stays encoded).
  static constexpr std::string_view kQueryAllowed = "!$&'()*+,/:;=?@";
  const std::string all = escaped(text);
  std::string out;
  out.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '%' && i + 2 < all.size()) {
      const char byte = static_cast<char>(std::stoi(all.substr(i + 1, 2), nullptr, 16));
      if (kQueryAllowed.find(byte) != std::string_view::npos) {
        out += byte;
        i += 2;
        continue;
      }
    }
    out += all[i];
  }
  return out;
}

std::string escapePathSegment(const std::string& text) { return escaped(text); }

}  // namespace vistrel::platform
