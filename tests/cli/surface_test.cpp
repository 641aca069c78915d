// The public helper classes through the host: handles for objects, any values, overloads by the
// number of arguments.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/Host.h"
#include "vistrel/platform/Base64.h"

namespace vistrel::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json answer(Host& host, const json& request) { return json::parse(host.handle(request.dump())); }
// Arguments as a list, so that a single object is one argument rather than the list itself.
json result(Host& host, const std::string& op, const std::vector<json>& args) {
  const json r = answer(host, {{"op", op}, {"args", json(args)}});
  EXPECT_TRUE(r.contains("result")) << op << ": " << r.dump();
  return r.value("result", json());
}

class Surface : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vistrel_surface_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("VISTREL_HOME", (dir / "home").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VISTREL_HOME");
    fs::remove_all(dir);
  }
  fs::path dir;
  Host host;
};

TEST_F(Surface, TextStreamsAsHandles) {
  const std::string path = (dir / "lines.txt").string();
  const json writer = result(host, "TextFile.streamWriter", {path, nullptr, false});
  ASSERT_TRUE(writer.contains("handle"));
  for (const char* line : {"alpha", "", "gamma"}) {
    EXPECT_EQ(result(host, "TextFileStreamWriter.write", {writer, line, true}), true);
  }
  EXPECT_EQ(result(host, "TextFileStreamWriter.synchronize", {writer}), true);
  EXPECT_EQ(result(host, "TextFileStreamWriter.offset", {writer}), "13");
  EXPECT_TRUE(result(host, "TextFileStreamWriter.close", {writer}).is_null());
  // Closed: the handle is gone.
  EXPECT_TRUE(answer(host, {{"op", "TextFileStreamWriter.write"},
                            {"args", json::array({writer, "x", true})}})
                  .contains("error"));

  const json reader = answer(host, {{"op", "TextFile.streamReader"},
                                    {"args", json::array({path, nullptr, 2})},
                                    {"as", "r"}})["result"];
  std::vector<json> lines;
  for (int i = 0; i < 4; ++i)
    lines.push_back(result(host, "TextFileStreamReader.nextLine", {"${r}"}));
  EXPECT_EQ(json(lines), json::parse(R"(["alpha","","gamma",null])"));
  result(host, "TextFileStreamReader.rewind", {reader});
  EXPECT_EQ(result(host, "TextFileStreamReader.nextLine", {reader}), "alpha");
  result(host, "TextFileStreamReader.seek", {reader, 0});
  EXPECT_EQ(result(host, "TextFileStreamReader.offset", {reader}), "0");
  // A handle of the wrong class, one never given, and a file that cannot be opened.
  EXPECT_TRUE(answer(host, {{"op", "TextFileStreamWriter.write"},
                            {"args", json::array({reader, "x", true})}})
                  .contains("error"));
  EXPECT_TRUE(
      answer(host, {{"op", "TextFileStreamReader.nextLine"}, {"args", json::array({"h999"})}})
          .contains("error"));
  EXPECT_TRUE(
      result(host, "TextFile.streamReader", {(dir / "none").string(), nullptr, 0}).is_null());
  EXPECT_EQ(host.openHandles(), 1u);
  result(host, "TextFileStreamReader.close", {reader});
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST_F(Surface, GestureConverterAccumulates) {
  const json converter = result(host, "MultiTouchProcessArray.new", {});
  const std::string tap = R"({"finger1":[{"action":0,"x":10,"y":20},{"action":1,"x":10,"y":20}]})";
  const json first = json::parse(
      result(host, "MultiTouchProcessArray.parse", {converter, tap, 2.0}).get<std::string>());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["actions"][0]["x"], 5.0);  // divided by the scale
  const json second = json::parse(
      result(host, "MultiTouchProcessArray.parse", {converter, tap, 2.0}).get<std::string>());
  EXPECT_EQ(second.size(), 2u);  // the first call's finger, then the new one
  EXPECT_EQ(result(host, "MultiTouchProcessArray.addMultiTouchProcess",
                   {converter, R"([{"action":3,"delay":50}])", 3}),
            true);
  const json all =
      json::parse(result(host, "MultiTouchProcessArray.toAction", {converter}).get<std::string>());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]["id"], "finger3");
  // The two-argument form keeps a fresh converter per request.
  EXPECT_EQ(json::parse(result(host, "MultiTouchProcessArray.parse", {tap, 1.0}).get<std::string>())
                .size(),
            1u);
  result(host, "MultiTouchProcessArray.close", {converter});
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST_F(Surface, SettingsTakeAnyValue) {
  const json values[] = {5, 2.5, true, "5", json::array({1, "a"}), json({{"k", {1, 2}}}), "text"};
  for (const auto& v : values) {
    result(host, "FileUtil.saveConfig", {"key", v});
    const json stored = result(host, "FileUtil.getConfig", {"key"});
    if (v.is_string()) {
      EXPECT_EQ(stored, v);  // the text "5" stays a text
    } else if (v.is_number() || v.is_boolean()) {
      EXPECT_TRUE(stored.is_string()) << v;
    }
  }
}

TEST_F(Surface, FilesAndFoldersByBase) {
  const std::string file = (dir / "data.bin").string();
  const json bytes = {{"base64", platform::base64Encode(platform::Bytes{0, 1, 2, 250})}};
  EXPECT_EQ(result(host, "FileUtils.writeFile", {bytes, file, true}), true);
  EXPECT_EQ(result(host, "FileUtils.readFile", {file})["size"], 4);
  EXPECT_TRUE(result(host, "FileUtils.readFile", {(dir / "none").string()}).is_null());
  // Three-argument copy, rename and folder creation inside a base folder given as a path.
  fs::create_directories(dir / "to");
  EXPECT_EQ(result(host, "FileUtils.copyFile", {"data.bin", dir.string(), (dir / "to").string()}),
            true);
  EXPECT_TRUE(fs::exists(dir / "to" / "data.bin"));
  EXPECT_EQ(result(host, "FileUtils.renameFile", {(dir / "to").string(), "data.bin", "moved.bin"}),
            true);
  EXPECT_TRUE(fs::exists(dir / "to" / "moved.bin"));
  EXPECT_EQ(result(host, "FileUtils.createFolder", {dir.string(), "a/b", true}), true);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  EXPECT_EQ(result(host, "FileUtils.createFolder", {(dir / "c").string(), false}), true);
  // Base folders by name.
  EXPECT_EQ(result(host, "FilePathUtils.getURL", {"documents"}),
            "file://" + (dir / "home" / "Documents").string());
  EXPECT_EQ(result(host, "FilePathUtils.setupFilePath", {"libraryCaches", "x.txt"}),
            "file://" + (dir / "home" / "Library" / "Caches" / "x.txt").string());
  EXPECT_EQ(result(host, "FilePathUtils.createFile", {(dir / "new.txt").string()}), true);
  EXPECT_TRUE(fs::is_regular_file(dir / "new.txt"));
}

TEST_F(Surface, ConfigurationResourceAndRunningMode) {
  const fs::path resources = dir / "resources";
  fs::create_directories(resources);
  setenv("VISTREL_RESOURCES", resources.c_str(), 1);
  const std::string config =
      R"({"main_color":"#FF0000","appName":"Kite","show_header_bar":"1","agent_port":"8100","agent_url_prefix":"/wd"})";
  std::ofstream(resources / "system_config.json")
      << platform::base64Encode(platform::Bytes(config.begin(), config.end()));
  const std::pair<const char*, const char*> readers[] = {
      {"FileUtil.getMainColorFromSystemJson", "#FF0000"},
      {"FileUtil.getAppNameFromSystemJson", "Kite"},
      {"FileUtil.getShowHeaderBarFromSystemJson", "1"},
      {"FileUtil.getAgentPort", "8100"},
      {"FileUtil.getAgentUrlPrefix", "/wd"}};
  for (const auto& [op, want] : readers) EXPECT_EQ(result(host, op, {}), want) << op;
  unsetenv("VISTREL_RESOURCES");

  EXPECT_EQ(result(host, "Const.runningInApp", {}), true);
  result(host, "Const.setRunningMode", {1});
  EXPECT_EQ(result(host, "Const.RUNNING_MODE", {}), "1");
  EXPECT_EQ(result(host, "Const.runningInApp", {}), false);
  result(host, "Const.setRunningMode", {2});
}

TEST_F(Surface, ImagesBytesAndMimeTypes) {
  const json image = {{"file", VISTREL_EXAMPLES_DIR "/icon.png"}};
  const json jpeg = result(host, "ImageUtils.jpegData", {image});
  EXPECT_TRUE(jpeg["base64"].get<std::string>().starts_with("/9j/"));
  const json decoded = result(host, "DataUtils.toUIImage", {{{"base64", jpeg["base64"]}}});
  EXPECT_GT(decoded["width"].get<double>(), 0);
  const json appended = result(host, "DataUtils.appendString", {{{"base64", "YWI="}}, "cé"});
  EXPECT_EQ(appended["base64"], platform::base64Encode(platform::Bytes{'a', 'b', 'c', 0xC3, 0xA9}));
  EXPECT_EQ(result(host, "HttpUtil.mimeType2Url", {"https://example.org/a/b.png?x=1.txt"}),
            "image/png");
  EXPECT_EQ(result(host, "HttpUtil.mimeType2Url", {"not a url"}),
            result(host, "HttpUtil.mimeType2", {"file"}));
}

TEST_F(Surface, EveryOperationIsListedAndReachable) {
  // Overloads share a name: both forms are reachable.
  EXPECT_NE(findOperation("FileUtils.copyFile", 2), findOperation("FileUtils.copyFile", 3));
  EXPECT_EQ(findOperation("FileUtils.copyFile", 3)->params.size(), 3u);
  EXPECT_EQ(findOperation("noSuchOperation"), nullptr);
  // Every operation: listed by `vistrel --help` with each argument, found by its name and arity,
  // and answering a request with its arguments' count (of the wrong kind) with an error naming
  // the argument, never a crash or a silent default.
  FILE* pipe = popen((std::string(VISTREL_BINARY) + " --help 2>&1").c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string help;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) help += buffer;
  pclose(pipe);
  ASSERT_GT(operations().size(), 150u);
  for (const auto& [name, op] : operations()) {
    std::string listed = "  " + name + "(";
    for (std::size_t i = 0; i < op.params.size(); ++i) {
      listed += (i ? ", " : "") + op.params[i].name + ": " + std::string(kindName(op.params[i].kind));
    }
    EXPECT_NE(help.find(listed + ")"), std::string::npos) << listed;
    EXPECT_EQ(findOperation(name, op.params.size())->params.size(), op.params.size()) << name;
    if (op.params.empty()) continue;
    // A JSON object fits the kinds any and JSON text; everything else refuses it.
    json args = json::array();
    for (const auto& p : op.params) {
      args.push_back(p.kind == ArgKind::any || p.kind == ArgKind::jsonText ? json(true)
                                                                           : json::object());
    }
    const json r = answer(host, {{"op", name}, {"args", args}});
    ASSERT_TRUE(r.contains("error")) << name << ": " << r.dump();
    EXPECT_NE(r["error"].get<std::string>().find("argument " + op.params[0].name), std::string::npos)
        << name << ": " << r.dump();
  }
}

}  // namespace
}  // namespace vistrel::cli
