// Hostile inputs through `vistrel serve`: each answered with its failure value in bounded time and
// memory, the session answering afterwards.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <thread>

#include "tests/support/HostileWebDriver.h"
#include "tests/support/ServeProcess.h"
#include "vistrel/platform/Base64.h"
#include "vistrel/platform/HttpTransport.h"

namespace vistrel::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kScreen = VISTREL_EXAMPLES_DIR "/screen.png";
constexpr std::uint64_t kMemoryBound = std::uint64_t{1536} << 20;

// A raw TCP server on loopback: answers every request with "ok", never answers, or streams an
// endless body; it records every connection's bytes.
class RawServer {
 public:
  enum class Mode { answer, silent, flood };

  explicit RawServer(Mode mode) : mode_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 16);
    thread_ = std::thread([this] { run(); });
  }

  ~RawServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }

  std::string url(const std::string& path = "/x") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> connections() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }

 private:
  void run() {
    while (!stop_) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string bytes;
      char chunk[4096];
      timeval wait{0, 200000};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      while (true) {  // everything the client sends before it goes quiet
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
      }
      {
        const std::lock_guard<std::mutex> hold(lock_);
        seen_.push_back(bytes);
      }
      if (mode_ == Mode::answer) {
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      } else if (mode_ == Mode::flood) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n";
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string zeros(1 << 16, '\0');
        while (!stop_ && ::send(client, zeros.data(), zeros.size(), MSG_NOSIGNAL) > 0) {
        }
      } else {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::close(client);
    }
  }

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string request(const std::string& op, const json& args) {
  return json({{"op", op}, {"args", args}}).dump();
}

// A PNG whose header declares `side` x `side` pixels, with no real picture behind it.
std::string pngDeclaring(std::uint32_t side) {
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (const std::uint32_t v : {side, side}) {
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  }
  png += std::string("\x08\x02\0\0\0\0\0\0\0", 9);
  return png;
}

struct Hostile {
  const char* what;
  std::string line;
  // Whether the response is the expected failure.
  std::function<bool(const json&)> failed;
};

bool resultIs(const json& r, const json& value) {
  return r.contains("result") && r["result"] == value;
}
bool isError(const json& r) { return r.contains("error"); }

TEST(HostileInput, EveryOneAnsweredInBoundedTimeAndMemory) {
  const fs::path work =
      fs::temp_directory_path() / ("vistrel_hostile_" + std::to_string(::getpid()));
  fs::create_directories(work / "folder" / "inner");
  std::ofstream(work / "folder" / "inner" / "f.txt") << "x\n";
  std::ofstream(work / "target.txt") << "one\ntwo\nthree\n";
  fs::create_symlink(work / "target.txt", work / "link.txt");
  std::ofstream(work / "bomb.png", std::ios::binary) << pngDeclaring(30000);
  ::mkfifo((work / "fifo").c_str(), 0600);

  RawServer silent(RawServer::Mode::silent), flood(RawServer::Mode::flood);
  test::ServeProcess serve(
      VISTREL_BINARY, kMemoryBound,
      {"VISTREL_HOME=" + (work / "home").string(), "VISTREL_ALBUM=" + (work / "album").string()});
  const auto screen = json::parse(
      *serve.ask(R"({"op":"addImage","args":[{"file":")" + kScreen + R"("}],"as":"s"})"))["result"];

  std::string elements = "<hierarchy>";
  for (int i = 0; i < 1000; ++i) {
    elements += "<e bounds=\"[0,0][1,1]\" name=\"" + std::string(30, 'a') + "!\"/>";
  }
  elements += "</hierarchy>";
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY " + std::string(1, char('a' + i)) + " \"" + [&] {
      std::string ten;
      for (int k = 0; k < 10; ++k) ten += std::string("&") + char('a' + i - 1) + ";";
      return ten;
    }() + "\">";
  }
  laughs += "]><l>&j;</l>";

  const std::string deepText = nested(90000);
  const std::vector<Hostile> table = {
      {"request id nested 70,000 deep",
       R"({"op":"getWidth","args":["{}"],"id":)" + nested(70000) + "}", isError},
      {"saveConfig of a value nested 90,000 deep",
       R"({"op":"FileUtil.saveConfig","args":["k",)" + deepText + "]}", isError},
      {"toDic of bytes nested 90,000 deep",
       request("DataUtils.toDic", {{{"base64", platform::base64Encode(platform::Bytes(
                                                   deepText.begin(), deepText.end()))}}}),
       [](const json& r) { return resultIs(r, nullptr); }},
      {"a document 300,000 elements deep",
       request("setDocument", {"t",
                               [] {
                                 std::string d;
                                 for (int i = 0; i < 300000; ++i) d += "<div>";
                                 return d;
                               }()}),
       [](const json& r) { return resultIs(r, "error"); }},
      {"a later document", request("setDocument", {"t", "<a/>"}),
       [](const json& r) { return resultIs(r, "ok"); }},
      {"timeout below a millisecond", request("httpGet", {silent.url(), "0.5"}),
       [](const json& r) { return resultIs(r, ""); }},
      {"timeout 1e-300", request("httpGet", {silent.url(), "1e-300"}),
       [](const json& r) { return resultIs(r, ""); }},
      {"a response body of a gigabyte", request("httpGet", {flood.url(), "20000"}),
       [](const json& r) { return resultIs(r, ""); }},
      {"a PNG declaring 30000 x 30000 pixels",
       request("addImage", {{{"file", (work / "bomb.png").string()}}}),
       [](const json& r) {
         return isError(r) && r["error"].get<std::string>().find("pixels") != std::string::npos;
       }},
      {"a file argument that never ends", request("addImage", {{{"file", "/dev/zero"}}}), isError},
      {"a directory as a file argument", request("addImage", {{{"file", work.string()}}}),
       [](const json& r) {
         return isError(r) && r["error"].get<std::string>().find("directory") != std::string::npos;
       }},
      {"readFileString of /dev/zero", request("FileUtils.readFileString", {"/dev/zero"}),
       [](const json& r) { return resultIs(r, nullptr); }},
      {"readLineEx of /dev/zero", request("FileUtils.readLineEx", {"/dev/zero", 1}),
       [](const json& r) { return resultIs(r, nullptr); }},
      {"md5File of /dev/zero", request("FileUtils.md5File", {"/dev/zero"}),
       [](const json& r) { return resultIs(r, nullptr); }},
      {"album save of /dev/zero", request("saveImageToAlbumPath", {R"({"imageId":"/dev/zero"})"}),
       [](const json& r) { return resultIs(r, ""); }},
      {"album save of a directory",
       request("saveImageToAlbumPath", {json({{"imageId", work.string()}}).dump()}),
       [](const json& r) { return resultIs(r, ""); }},
      {"an upload of /dev/zero",
       request("requestEx", {json({{"url", flood.url()},
                                   {"method", "POST"},
                                   {"timeout", "2000"},
                                   {"data", {{"a", "1"}}},
                                   {"file", {{"f", "/dev/zero"}}}})
                                 .dump()}),
       [](const json& r) { return r.contains("result"); }},
      {"entities that expand a billion times",
       request("XpathSelect.xpath", {laughs, "//*[contains(., 'x')]"}),
       [](const json& r) { return resultIs(r, ""); }},
      {"a pathological pattern over 1,000 elements (load)", request("setDocument", {"p", elements}),
       [](const json& r) { return resultIs(r, "ok"); }},
      {"a pathological pattern over 1,000 elements",
       request("getNodeInfo", {"p", R"([{"nameMatch":"^(a|a)*$"}])"}),
       [](const json& r) { return resultIs(r, ""); }},
      {"binaryzationEx with diameter 1000",
       request("binaryzationEx", {json({{"imageId", screen}, {"diameter", 1000}}).dump()}),
       [](const json& r) { return resultIs(r, ""); }},
      {"binaryzationEx with blockSize 2^31-1",
       request("binaryzationEx", {json({{"imageId", screen}, {"blockSize", 2147483647}}).dump()}),
       [](const json& r) { return resultIs(r, ""); }},
      {"a template for the next row",
       R"({"op":"clip","args":["{\"imageId\":\"${s}\",\"x\":61,\"y\":883,\"w\":120,\"h\":80}"],"as":"c"})",
       [](const json& r) { return r.contains("result"); }},
      {"matchTemplate at level 40",
       R"({"op":"matchTemplate","args":["{\"imageId\":\"${s}\",\"templateId\":\"${c}\",\"maxLevel\":40}"]})",
       [](const json& r) {
         const json found = json::parse(r["result"].get<std::string>(), nullptr, false);
         return found.is_array() && found[0]["point"] == json({{"x", 61}, {"y", 883}});
       }},
      {"a kept text of 1 MiB", R"({"op":"DataUtils.toString","args":[{"base64":")" +
                         platform::base64Encode(platform::Bytes(std::size_t(1) << 20, 'a')) +
                         R"("}],"as":"mib"})",
       [](const json& r) { return r.contains("result"); }},
      {"${NAME} used 1000 times in one short request",
       request("Path.basename", {[] {
                                   std::string t;
                                   for (int i = 0; i < 1000; ++i) t += "${mib}";
                                   return t;
                                 }(),
                                 nullptr}),
       [](const json& r) {
         return isError(r) && r["error"].get<std::string>().find("MiB") != std::string::npos;
       }},
      {"${NAME} 1000 times inside a colour search text",
       request("findColor", {[] {
                               std::string t = R"({"imageId":"${s}","firstColor":")";
                               for (int i = 0; i < 1000; ++i) t += "${mib}";
                               return t + "\"}";
                             }()}),
       isError},
      {"$${ is a literal ${", request("Path.basename", {"a$${mib}", nullptr}),
       [](const json& r) { return resultIs(r, "a${mib}"); }},
      {"annotating to an empty path",
       R"({"op":"findColor","args":["{\"imageId\":\"${s}\",\"firstColor\":\"FF3B30\",\"limit\":1,\"orz\":1}"],"annotate":""})",
       isError},
      {"annotating to a pipe nobody reads",
       R"({"op":"findColor","args":["{\"imageId\":\"${s}\",\"firstColor\":\"FF3B30\",\"limit\":1,\"orz\":1}"],"annotate":")" +
           (work / "fifo").string() + R"("})",
       [](const json& r) {
         return isError(r) && r["error"].get<std::string>().find("not a regular file") !=
                                  std::string::npos;
       }},
      {"annotating to standard output",
       R"({"op":"findColor","args":["{\"imageId\":\"${s}\",\"firstColor\":\"FF3B30\",\"limit\":1,\"orz\":1}"],"annotate":"/dev/stdout"})",
       isError},
      {"saving to an empty path", R"({"op":"clip","args":["{\"imageId\":\"${s}\",\"w\":9,\"h\":9}"],"save":""})",
       isError},
      {"saving an image id answered as text",
       R"({"op":"clip","args":["{\"imageId\":\"${s}\",\"w\":9,\"h\":9}"],"save":")" +
           (work / "clip.png").string() + R"("})",
       [](const json& r) { return r.contains("file") && r["result"].get<std::string>().size() == 32; }},
      {"copyFile of a folder into itself",
       request("FileUtils.copyFile",
               {(work / "folder").string(), (work / "folder" / "inner" / "copy").string()}),
       [](const json& r) { return resultIs(r, false); }},
      {"deleteLineEx through a link",
       request("FileUtils.deleteLineEx", {(work / "link.txt").string(), 2, ""}),
       [](const json& r) { return resultIs(r, true); }},
  };
  for (const auto& h : table) {
    const auto start = std::chrono::steady_clock::now();
    const auto response = serve.ask(h.line, std::chrono::seconds(30));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(response) << h.what << ": no answer (a hang or a crash)";
    const json r = json::parse(*response, nullptr, false);
    EXPECT_TRUE(h.failed(r)) << h.what << ": " << response->substr(0, 300);
    EXPECT_LT(seconds, test::ServeProcess::sanitized() ? 60 : 10) << h.what;
  }
  // Still answering, state kept.
  const json width =
      json::parse(*serve.ask(R"({"op":"getWidth","args":["{\"imageId\":\"${s}\"}"]})"));
  EXPECT_EQ(width["result"], "1170");
  EXPECT_EQ(serve.finish(), 0);

  // The link is still a link, and the line went from the file it leads to.
  EXPECT_TRUE(fs::is_symlink(work / "link.txt"));
  std::ifstream target(work / "target.txt");
  const std::string text((std::istreambuf_iterator<char>(target)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "one\nthree\n");
  EXPECT_FALSE(fs::exists(work / "folder" / "inner" / "copy"));
  EXPECT_GT(fs::file_size(work / "clip.png"), 50u);
  fs::remove_all(work);
}

// A WebDriver server whose answers each case spoils: every case answered with its failure value,
// nothing sent where the answer could not be trusted, the session still answering.
TEST(HostileInput, WebDriverServersThatSpoilTheirAnswers) {
  using Spoils = test::HostileWebDriver::Spoils;
  const auto S = [](auto change) { return test::HostileWebDriver::spoiled(change); };
  test::HostileWebDriver server, elsewhere;
  test::ServeProcess serve(VISTREL_BINARY, kMemoryBound);
  const std::string endpoint = server.endpoint();
  const auto create = [&](const std::string& as) {
    return json({{"op", "WebDriverDevice.create"},
                 {"args", {endpoint, json::object(), 5000}},
                 {"as", as}})
        .dump();
  };
  const auto on = [](const std::string& op, const std::string& device, json args = json::array()) {
    args.insert(args.begin(), "${" + device + "}");
    return json({{"op", op}, {"args", args}}).dump();
  };
  const auto any = [](const std::vector<std::string>& seen, const std::string& part) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
  };
  struct Case {
    const char* what;
    Spoils spoils;
    std::vector<std::string> lines;
    // Whether the last response and what the server saw are the sound outcome.
    std::function<bool(const json&, const std::vector<std::string>&)> sound;
  };
  const std::vector<Case> table = {
      {"a session id that climbs out of the session path",
       S([](Spoils& s) { s.sessionId = "../../admin?x=1"; }),
       {create("a"), on("WebDriverDevice.screenshot", "a")},
       [&](const json& r, const std::vector<std::string>& seen) {
         return r.contains("result") && !any(seen, "/admin") &&
                any(seen, "GET /session/..%2F..%2Fadmin%3Fx%3D1/screenshot");
       }},
      {"a session id with a fragment",
       S([](Spoils& s) { s.sessionId = "a#frag"; }),
       {create("b"), on("WebDriverDevice.close", "b")},
       [&](const json& r, const std::vector<std::string>& seen) {
         return r["result"] == true && any(seen, "DELETE /session/a%23frag") &&
                !any(seen, "DELETE /session/a ");
       }},
      {"an empty session id",
       S([](Spoils& s) { s.sessionId = ""; }),
       {create("c")},
       [](const json& r, const std::vector<std::string>&) {
         return r["result"].is_null() && r.contains("why");
       }},
      {"a session id that is no text",
       S([](Spoils& s) { s.sessionId = 42; }),
       {create("c")},
       [](const json& r, const std::vector<std::string>&) { return r["result"].is_null(); }},
      {"attaching to the session ..",
       {},
       {json({{"op", "WebDriverDevice.attach"}, {"args", {endpoint, "..", 5000}}}).dump()},
       [&](const json& r, const std::vector<std::string>& seen) {
         return r["result"].is_null() && seen.empty();
       }},
      {"a viewport of 1e308 x 1e308",
       S([](Spoils& s) { s.viewport = json::array({1e308, 1e308}); }),
       {create("d"), on("WebDriverDevice.tap", "d", {10, 10})},
       [&](const json& r, const std::vector<std::string>& seen) {
         return r["result"] == false && !any(seen, "/actions");
       }},
      {"a viewport of 390 x 1e20",
       S([](Spoils& s) { s.viewport = json::array({390, 1e20}); }),
       {create("d"), on("WebDriverDevice.windowSize", "d")},
       [](const json& r, const std::vector<std::string>&) { return r["result"] == ""; }},
      {"a negative viewport",
       S([](Spoils& s) { s.viewport = json::array({-390, -844}); }),
       {create("d"), on("WebDriverDevice.scale", "d")},
       [](const json& r, const std::vector<std::string>&) { return r["result"] == ""; }},
      {"a viewport 1e-308 wide",
       S([](Spoils& s) { s.viewport = json::array({1e-308, 844}); }),
       {create("d"), on("WebDriverDevice.scale", "d")},
       [](const json& r, const std::vector<std::string>&) { return r["result"] == ""; }},
      {"a viewport with a text in it",
       S([](Spoils& s) { s.viewport = json::array({390, "x"}); }),
       {create("d"), on("WebDriverDevice.windowSize", "d")},
       [](const json& r, const std::vector<std::string>&) {
         return r["result"] == "" && r.contains("why");
       }},
      {"a window width that is a text",
       S([](Spoils& s) { s.viewport = nullptr; s.windowRect = {{"width", "abc"}, {"height", 844}}; }),
       {create("d"), on("WebDriverDevice.windowSize", "d")},
       [](const json& r, const std::vector<std::string>&) { return r["result"] == ""; }},
      {"a redirect to another origin",
       S([&](Spoils& s) { s.redirectTo = elsewhere.endpoint(); }),
       {create("e"), on("WebDriverDevice.screenshot", "e")},
       [&](const json& r, const std::vector<std::string>&) {
         return r["result"] == "" && elsewhere.seen().empty() &&
                r["why"].get<std::string>().find("another origin") != std::string::npos;
       }},
      {"typing a text of 1 MiB, a slice at a time",
       {},
       {create("f"), on("WebDriverDevice.type", "f", {std::string(std::size_t(1) << 20, 'k')})},
       [&](const json& r, const std::vector<std::string>& seen) {
         return r["result"] == true &&
                std::count_if(seen.begin(), seen.end(), [](const std::string& s) {
                  return s.starts_with("POST") && s.ends_with("/actions");
                }) == 256;
       }},
  };
  for (const auto& c : table) {
    server.spoil(c.spoils);
    server.forget();
    std::optional<std::string> last;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& line : c.lines) {
      last = serve.ask(line, std::chrono::seconds(60));
      ASSERT_TRUE(last) << c.what << ": no answer (a hang or a crash)";
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const json r = json::parse(*last, nullptr, false);
    EXPECT_TRUE(c.sound(r, server.seen())) << c.what << ": " << last->substr(0, 300);
    EXPECT_LT(seconds, test::ServeProcess::sanitized() ? 120 : 30) << c.what;
  }
  EXPECT_TRUE(serve.ask(R"({"op":"Path.basename","args":["/a/b",null]})"));
  EXPECT_EQ(serve.finish(), 0);
}

TEST(HostileInput, HandlesOfSilentServersCloseSideBySideAtTheEnd) {
  // Regression: the handles left open at the end of a session were closed one after another,
  // each waiting for its server's time limit.
  test::HostileWebDriver server;
  server.spoil(test::HostileWebDriver::spoiled(
      [](auto& s) { s.deleteDelay = std::chrono::milliseconds(3000); }));
  test::ServeProcess serve(VISTREL_BINARY, kMemoryBound);
  for (int i = 0; i < 6; ++i) {
    const json made = json::parse(*serve.ask(
        json({{"op", "WebDriverDevice.create"}, {"args", {server.endpoint(), "{}", 2000}}}).dump()));
    ASSERT_TRUE(made["result"].contains("handle")) << made;
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(serve.finish(), 0);
  // One after another: six time limits of two seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(HostileInput, HeadersNeverCarryAnotherRequest) {
  RawServer server(RawServer::Mode::answer);
  test::ServeProcess serve(VISTREL_BINARY, kMemoryBound);
  const std::string smuggled = "x\r\n\r\nGET /second HTTP/1.1\r\nHost: evil\r\n\r\n";
  const json attempts[] = {
      {{"url", server.url()}, {"method", "GET"}, {"header", {{"X-A", smuggled}}}},
      {{"url", server.url()}, {"method", "GET"}, {"header", {{"X-A\r\nHost: evil\r\nX-B", "1"}}}},
      {{"url", server.url()}, {"method", "GET"}, {"header", {{"X-A", std::string("a\0b", 3)}}}},
      {{"url", server.url()}, {"method", "GET"}, {"userAgent", smuggled}},
      {{"url", server.url()}, {"method", "GET"}, {"cookie", {{"c", smuggled}}}},
      {{"url", server.url()}, {"method", "GET / HTTP/1.1\r\nHost: evil\r\n\r\nGET"}},
  };
  for (const auto& options : attempts) {
    const json r = json::parse(*serve.ask(request("requestEx", {options.dump()})));
    EXPECT_TRUE(r.contains("result")) << options.dump();
    EXPECT_NE(r["result"], "") << "refused requests answer the transport failure \"{}\"";
    EXPECT_EQ(json::parse(r["result"].get<std::string>()), json::object()) << options.dump();
  }
  // A clean request gets through, alone.
  const json clean = json::parse(*serve.ask(request(
      "requestEx",
      {json({{"url", server.url()}, {"method", "GET"}, {"header", {{"X-A", "b"}}}}).dump()})));
  EXPECT_EQ(json::parse(clean["result"].get<std::string>())["body"], "ok");
  const auto seen = server.connections();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].find("/second"), std::string::npos);
  EXPECT_EQ(seen[0].find("evil"), std::string::npos);
}

TEST(HostileInput, TimeLimitsStayBetweenAMillisecondAndTenMinutes) {
  const struct {
    double asked, used;
  } cases[] = {{0.5, 1},   {1e-300, 1},        {0, 10000},    {-5, 10000}, {std::nan(""), 10000},
               {250, 250}, {INFINITY, 600000}, {1e12, 600000}};
  for (const auto& c : cases) EXPECT_EQ(platform::timeLimitMs(c.asked), c.used) << c.asked;
}

TEST(HostileInput, AlbumSaveThroughCallLeavesItsFileAndExits0) {
  const fs::path album =
      fs::temp_directory_path() / ("vistrel_album_" + std::to_string(::getpid()));
  fs::remove_all(album);
  const std::string command = "VISTREL_ALBUM=" + album.string() + " " + VISTREL_BINARY +
                              " call saveImageToAlbumPath '" + json({{"imageId", kScreen}}).dump() +
                              "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char buffer[4096] = {};
  ASSERT_TRUE(std::fgets(buffer, sizeof buffer, pipe));
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(json::parse(buffer)["result"], "ok");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(album)) {
    ++files;
    EXPECT_GT(fs::file_size(entry.path()), 10000u);
  }
  EXPECT_EQ(files, 1);
  fs::remove_all(album);
}

}  // namespace
}  // namespace vistrel::cli
