#include "cli/Host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/TestImages.h"

namespace vistrel::cli {
namespace {

using nlohmann::json;

const std::string kScreen = VISTREL_EXAMPLES_DIR "/screen.png";

json answer(Host& host, const std::string& line) { return json::parse(host.handle(line)); }

TEST(Host, RegistryOperationsThroughRequests) {
  Host host;
  const json added =
      answer(host, R"({"op":"addImage","args":[{"file":")" + kScreen + R"("}],"as":"s","id":7})");
  ASSERT_TRUE(added.contains("result")) << added.dump();
  EXPECT_EQ(added["id"], 7);
  EXPECT_EQ(added["result"].get<std::string>().size(), 32u);
  EXPECT_TRUE(added["ms"].is_number());
  EXPECT_EQ(answer(host, R"({"op":"getWidth","args":["{\"imageId\":\"${s}\"}"]})")["result"],
            "1170");
  EXPECT_EQ(answer(host, R"({"op":"getHeight","args":["{\"imageId\":\"${s}\"}"]})")["result"],
            "2532");
  EXPECT_EQ(
      answer(
          host,
          R"({"op":"pixelRGB","args":["{\"imageId\":\"${s}\",\"x\":100,\"y\":1420}"]})")["result"],
      "#FF3B30");
  EXPECT_EQ(
      answer(host,
             R"({"op":"pixel","args":["{\"imageId\":\"${s}\",\"x\":100,\"y\":1420}"]})")["result"],
      "4281351167");
  EXPECT_EQ(answer(host, R"({"op":"isRecycled","args":["${s}"]})")["result"], "");
  EXPECT_EQ(answer(host, R"({"op":"removeImage","args":["${s}"]})")["result"], "ok");
  EXPECT_EQ(answer(host, R"({"op":"isRecycled","args":["${s}"]})")["result"], "ok");
  EXPECT_EQ(answer(host, R"({"op":"isRecycled","args":[null]})")["result"], "");
  EXPECT_EQ(answer(host, R"({"op":"removeAllImage"})")["result"], "ok");
}

TEST(Host, PictureSearchOptionsThroughRequests) {
  // The verified default, the unverified pyramid answer, and a search over scales.
  Host host;
  answer(host, R"({"op":"addImage","args":[{"file":")" + kScreen + R"("}],"as":"s"})");
  answer(
      host,
      R"({"op":"clip","args":["{\"imageId\":\"${s}\",\"x\":61,\"y\":883,\"w\":120,\"h\":80}"],"as":"t"})");
  const auto find = [&](const std::string& extra) {
    const json a =
        answer(host, R"({"op":"findImage","args":["{\"imageId\":\"${s}\",\"templateId\":\"${t}\")" +
                         extra + R"(}"]})");
    return json::parse(a["result"].get<std::string>());
  };
  EXPECT_EQ(find("")[0]["left"], 61);
  EXPECT_EQ(find("")[0]["top"], 883);
  // Decided at level 2 (smaller side 80), where blur lowers the score: multiples of 4.
  const json unverified = find(R"(,\"verify\":false,\"threshold\":0.5,\"weakThreshold\":0.5)");
  EXPECT_EQ(unverified[0]["left"].get<int>() % 4, 0);
  const json scaled = find(R"(,\"scales\":[0.5,2])");
  EXPECT_EQ(scaled[0]["left"], 61);
  EXPECT_DOUBLE_EQ(scaled[0]["scale"].get<double>(), 1.0);
}

TEST(Host, ResultsDrawnOnTheirScreenshot) {
  Host host;
  answer(host, R"({"op":"addImage","args":[{"file":")" + kScreen + R"("}],"as":"s"})");
  const auto path = std::filesystem::temp_directory_path() / "vistrel_annotated.png";
  const json found = answer(
      host,
      R"({"op":"findColor","args":["{\"imageId\":\"${s}\",\"firstColor\":\"FF3B30\",\"limit\":1,\"orz\":1}"],"annotate":")" +
          path.string() + R"("})");
  EXPECT_EQ(found["annotated"], path.string());
  const auto drawn = platform::PlatformImage::fromFile(path.string());
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->bitmap()->width, 1170);
  // The crosshair covers the point found (80, 1400), which was red.
  const auto at = [&](int x, int y) {
    const auto& b = *drawn->bitmap();
    const std::size_t i = (std::size_t(y) * std::size_t(b.width) + std::size_t(x)) * 4;
    return std::array<int, 3>{b.rgba[i], b.rgba[i + 1], b.rgba[i + 2]};
  };
  EXPECT_NE(at(80, 1400), (std::array<int, 3>{0xFF, 0x3B, 0x30}));
  std::filesystem::remove(path);
  // Nothing found: nothing written. Element bounds scaled onto the screenshot by the operation.
  const json none = answer(
      host,
      R"({"op":"findColor","args":["{\"imageId\":\"${s}\",\"firstColor\":\"FF00FF\",\"orz\":1}"],"annotate":")" +
          path.string() + R"("})");
  EXPECT_FALSE(none.contains("annotated"));
  EXPECT_FALSE(std::filesystem::exists(path));
  const json box = answer(
      host,
      R"({"op":"annotate","args":["${s}","{\"bounds\":{\"left\":13,\"top\":120,\"right\":377,\"bottom\":170},\"name\":\"Wi-Fi\"}",3]})");
  EXPECT_EQ(box["result"].get<std::string>().size(), 32u);
  EXPECT_EQ(answer(host, R"({"op":"annotate","args":["${s}","[]",1]})")["result"], "");
}

TEST(Host, UnusableRequestsAnswerAnErrorAndKeepTheState) {
  Host host;
  answer(host, R"({"op":"addImage","args":[{"file":")" + kScreen + R"("}],"as":"s"})");
  const char* bad[] = {
      "not json",
      "[1,2]",
      R"({"args":[]})",
      R"({"op":"noSuchOperation"})",
      R"({"op":"getWidth"})",
      R"({"op":"getWidth","args":[1]})",
      R"({"op":"getWidth","args":["a","b"]})",
      R"({"op":"getWidth","args":["${unknown}"]})",
      R"({"op":"addImage","args":["screen.png"]})",
      R"({"op":"addImage","args":[{"base64":"$$$"}]})",
      R"({"op":"getWidth","args":"x"})",
  };
  for (const char* line : bad) {
    const json response = answer(host, line);
    EXPECT_TRUE(response.contains("error")) << line;
    EXPECT_FALSE(response.contains("result")) << line;
  }
  EXPECT_EQ(answer(host, R"({"op":"getWidth","args":["{\"imageId\":\"${s}\"}"]})")["result"],
            "1170");
}

TEST(Host, AbsentImagesAreAbsentArgumentsAndUndecodableOnesErrors) {
  Host host;
  EXPECT_EQ(answer(host, R"({"op":"addImage","args":[null]})")["result"], "");
  // A path that cannot be read is an error of the request, naming the path.
  const json missing = answer(host, R"({"op":"addImage","args":[{"file":"/nonexistent.png"}]})");
  EXPECT_NE(missing["error"].get<std::string>().find("/nonexistent.png"), std::string::npos);
  // Bytes that are no image: an error naming the argument (it was a silent absent argument).
  const json text = answer(host, R"({"op":"addImage","args":[{"base64":"aGVsbG8="}]})");
  EXPECT_EQ(text["error"].get<std::string>().rfind("argument img: the base64 text does not "
                                                   "decode as an image",
                                                   0),
            0u)
      << text;
}

TEST(Host, BytesResultsAsBase64OrSaved) {
  Host host;
  answer(host, R"({"op":"addImage","args":[{"file":")" + kScreen + R"("}],"as":"s"})");
  const json inline_ = answer(host, R"({"op":"getAutoImageData","args":["${s}"]})");
  EXPECT_GT(inline_["result"]["size"].get<int>(), 1000);
  EXPECT_TRUE(inline_["result"]["base64"].get<std::string>().starts_with("/9j/"));  // JPEG
  const auto path = std::filesystem::temp_directory_path() / "vistrel_host_test.jpg";
  const json saved = answer(
      host, R"({"op":"getAutoImageData","args":["${s}"],"save":")" + path.string() + R"("})");
  EXPECT_EQ(saved["result"]["file"], path.string());
  EXPECT_EQ(std::filesystem::file_size(path), saved["result"]["size"].get<std::size_t>());
  std::filesystem::remove(path);
  EXPECT_TRUE(answer(host, R"({"op":"getAutoImageData","args":[null]})")["result"].is_null());
}

TEST(Host, SearchesOnTheBundledScreenshot) {
  Host host;
  answer(host, R"({"op":"addImage","args":[{"file":")" + kScreen + R"("}],"as":"s"})");
  answer(host,
         R"({"op":"addImage","args":[{"file":")" VISTREL_EXAMPLES_DIR R"(/icon.png"}],"as":"i"})");
  EXPECT_EQ(
      answer(
          host,
          R"({"op":"findColor","args":["{\"imageId\":\"${s}\",\"firstColor\":\"FF3B30\",\"limit\":1,\"orz\":1}"]})")
          ["result"],
      R"([{"x":80,"y":1400,"index":0}])");
  EXPECT_EQ(
      answer(
          host,
          R"({"op":"findImageByColor","args":["{\"imageId\":\"${s}\",\"templateId\":\"${i}\",\"limit\":5}"]})")
          ["result"],
      R"([{"x":94,"y":942,"index":0}])");
  EXPECT_EQ(
      answer(
          host,
          R"({"op":"cmpColor","args":["{\"imageId\":\"${s}\",\"firstColor\":\"945|420|34C759\"}"]})")
          ["result"],
      "0");
}

// The command itself: standard output carries only response lines, in order.
TEST(VistrelCommand, ServeAnswersEveryLineInOrder) {
  const auto input = std::filesystem::temp_directory_path() / "vistrel_serve_input.jsonl";
  {
    std::ofstream out(input);
    out << R"({"op":"addImage","args":[{"file":")" << kScreen << R"("}],"as":"s"})" << '\n'
        << "garbage\n"
        << R"({"op":"removeAllImage"})" << '\n'
        << R"({"op":"getWidth","args":["{\"imageId\":\"${s}\"}"]})" << '\n';
  }
  const std::string command =
      std::string(VISTREL_BINARY) + " serve < " + input.string() + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::vector<json> lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) lines.push_back(json::parse(buffer));
  EXPECT_EQ(pclose(pipe), 0);
  std::filesystem::remove(input);
  ASSERT_EQ(lines.size(), 4u);  // the removal's log line went to standard error
  EXPECT_EQ(lines[0]["result"].get<std::string>().size(), 32u);
  EXPECT_TRUE(lines[1].contains("error"));
  EXPECT_EQ(lines[2]["result"], "ok");
  EXPECT_EQ(lines[3]["result"], "0");
}

TEST(VistrelCommand, CallExitsWithOneOnAnError) {
  const struct {
    std::string args;
    int status;
  } cases[] = {{"getWidth", 1},                    // wrong number of arguments
               {"addImage @/nonexistent.png", 1},  // unreadable file
               {"noSuchOperation", 1},             // unknown operation
               {"getWidth '{}'", 0}};              // a usable request
  for (const auto& c : cases) {
    const std::string command =
        std::string(VISTREL_BINARY) + " call " + c.args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
  }
}

TEST(VistrelCommand, CallTakesFilesForImageArguments) {
  const std::string command = std::string(VISTREL_BINARY) + " call addImage @" + kScreen;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char buffer[4096] = {};
  ASSERT_TRUE(std::fgets(buffer, sizeof buffer, pipe));
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(json::parse(buffer)["result"].get<std::string>().size(), 32u);
}

// Several scenarios, each in an engine of its own: the response lines of each in the order the
// files were given, whatever order they end in; `--set` names a text for ${NAME}; one report page
// for all; exit status 1 when any scenario had an error.
TEST(VistrelCommand, RunsScenariosSideBySide) {
  const auto dir = std::filesystem::temp_directory_path() / "vistrel_parallel_run";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto scenario = [&](const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(dir / name);
    for (const auto& l : lines) out << l << '\n';
    return (dir / name).string();
  };
  const std::string slow =
      scenario("slow.jsonl",
               {R"({"op":"addImage","args":[{"file":")" + std::string(kScreen) + R"("}],"as":"s"})",
                R"({"op":"ocrImage","args":["{\"imageId\":\"${s}\"}"]})",
                R"({"op":"getWidth","args":["{\"imageId\":\"${s}\"}"]})"});
  const std::string quick =
      scenario("quick.jsonl", {R"({"op":"Path.basename","args":["${screen}",null]})"});
  const std::string broken = scenario(
      "broken.jsonl", {R"({"op":"noSuchOperation"})", R"({"op":"getWidth","args":["{}"]})"});
  const auto run = [&](const std::vector<std::string>& files, const std::string& extra,
                       std::vector<json>& lines) {
    std::string command = std::string(VISTREL_BINARY) + " run";
    for (const auto& f : files) command += " " + f;
    command += " --parallel 2 --set screen=" + std::string(kScreen) + extra + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe)) lines.push_back(json::parse(buffer));
    return WEXITSTATUS(pclose(pipe));
  };
  std::vector<json> lines;
  EXPECT_EQ(run({slow, quick}, " --report " + (dir / "report").string(), lines), 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["result"].get<std::string>().size(), 32u);  // the slow one first
  EXPECT_NE(lines[2]["result"], "0");
  EXPECT_EQ(lines[3]["result"], "screen.png");
  std::ifstream page(dir / "report" / "index.html");
  const std::string html{std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()};
  for (const char* part :
       {"slow.jsonl", "quick.jsonl", "01-slow/index.html", "02-quick/index.html"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "report" / "01-slow" / "summary.json"));
  lines.clear();
  EXPECT_EQ(run({quick, broken, quick}, "", lines), 1);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[1].contains("error"));
  // Standard input cannot be shared; a --set without a name is refused.
  EXPECT_EQ(WEXITSTATUS(std::system(
                (std::string(VISTREL_BINARY) + " run - " + quick + " </dev/null >/dev/null 2>&1")
                    .c_str())),
            2);
  EXPECT_EQ(
      WEXITSTATUS(std::system(
          (std::string(VISTREL_BINARY) + " run " + quick + " --set =x >/dev/null 2>&1").c_str())),
      2);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vistrel::cli
