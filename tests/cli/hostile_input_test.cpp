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
#include <thread>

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
       [](const json& r) { return resultIs(r, ""); }},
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
  fs::remove_all(work);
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
