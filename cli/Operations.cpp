#include "cli/Operations.h"

#include <nlohmann/json.hpp>

#include "vistrel/api/AutoApi.h"
#include "vistrel/files/FileUtil.h"
#include "vistrel/files/FileUtils.h"
#include "vistrel/files/Path.h"
#include "vistrel/files/TextFile.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/image/Annotation.h"
#include "vistrel/image/DataUtils.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/image/ImageUtils.h"
#include "vistrel/node/NodeManager.h"
#include "vistrel/node/XpathSelect.h"
#include "vistrel/platform/Console.h"
#include "vistrel/touch/MultiTouchProcessArray.h"

namespace vistrel::cli {
namespace {

using api::AutoApi;
using K = ArgKind;

AutoApi& a() { return AutoApi::getInstance(); }

template <typename T>
const T* as(const std::vector<ArgValue>& values, std::size_t i) {
  return i < values.size() ? std::get_if<T>(&values[i]) : nullptr;
}

std::optional<std::string> fromOptional(std::optional<std::string> value) { return value; }

Result fromOptionalBytes(std::optional<platform::Bytes> bytes) {
  if (!bytes) return std::monostate{};
  return std::move(*bytes);
}

Result fromImage(platform::ImagePtr image) {
  if (!image) return std::monostate{};
  return image;
}

Result fromOptionalText(std::optional<std::string> text) {
  if (!text) return std::monostate{};
  return std::move(*text);
}

// An image operation of the call surface taking one image.
Operation imageOp(std::string name, std::string summary,
                  api::ImagePtr (AutoApi::*method)(const api::ImagePtr&)) {
  return {std::move(name),
          {{"img", K::image}},
          std::move(summary),
          [method](const Arguments& x) -> Result { return fromImage((a().*method)(x.image(0))); }};
}

// A text operation taking one JSON parameter text.
Operation jsonOp(std::string name, std::string summary,
                 std::string (AutoApi::*method)(const std::string&)) {
  return {std::move(name),
          {{"json", K::text}},
          std::move(summary),
          [method](const Arguments& x) -> Result { return (a().*method)(x.text(0)); }};
}

// A text operation taking one text that may be absent.
Operation idOp(std::string name, std::string summary,
               std::string (AutoApi::*method)(const std::optional<std::string>&)) {
  return {std::move(name),
          {{"uuid", K::optionalText}},
          std::move(summary),
          [method](const Arguments& x) -> Result {
            return (a().*method)(fromOptional(x.optionalText(0)));
          }};
}

// A node query taking the thread id and a nid that may be absent.
Operation nidOp(std::string name, std::string summary,
                std::string (AutoApi::*method)(const std::string&,
                                               const std::optional<std::string>&)) {
  return {std::move(name),
          {{"threadId", K::text}, {"nid", K::optionalText}},
          std::move(summary),
          [method](const Arguments& x) -> Result {
            return (a().*method)(x.text(0), x.optionalText(1));
          }};
}

// A node query taking the thread id and a selector list.
Operation selectOp(std::string name, std::string summary,
                   std::string (AutoApi::*method)(const std::string&, const std::string&)) {
  return {std::move(name),
          {{"threadId", K::text}, {"select", K::text}},
          std::move(summary),
          [method](const Arguments& x) -> Result { return (a().*method)(x.text(0), x.text(1)); }};
}

// A node query inside a node.
Operation forNodeOp(std::string name, std::string summary,
                    std::string (AutoApi::*method)(const std::string&,
                                                   const std::optional<std::string>&,
                                                   const std::string&)) {
  return {std::move(name),
          {{"threadId", K::text}, {"nid", K::optionalText}, {"select", K::text}},
          std::move(summary),
          [method](const Arguments& x) -> Result {
            return (a().*method)(x.text(0), x.optionalText(1), x.text(2));
          }};
}

// A base folder by name: documents, library, libraryCaches, temp; anything else is a path.
files::AppDirectories directoryNamed(const std::string& name) {
  if (name == "documents") return files::AppDirectories::documents();
  if (name == "library") return files::AppDirectories::library();
  if (name == "libraryCaches") return files::AppDirectories::libraryCaches();
  if (name == "temp") return files::AppDirectories::temp();
  return files::AppDirectories::customPath(name);
}

// Operations of the public file classes: texts, numbers and booleans in and out.
std::vector<Operation> fileOperations() {
  using files::FileUtil;
  using files::FileUtils;
  using files::Path;
  const auto text = [](const char* name, const char* summary, auto&& f) {
    return Operation{name, {{"path", K::text}}, summary, [f](const Arguments& x) -> Result {
                       return f(x.text(0));
                     }};
  };
  const auto optionalText = [](std::optional<std::string> v) -> Result {
    if (!v) return std::monostate{};
    return std::move(*v);
  };
  const auto list = [](const std::vector<std::string>& v) -> Result {
    return nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  return {
      {"saveFile",
       {{"data", K::bytes}, {"name", K::text}},
       "bytes saved in the caches directory; the path or \"\"",
       [](const Arguments& x) -> Result { return a().saveFile(x.bytes(0), x.text(1)); }},
      {"Path.join",
       {{"parts", K::text}},
       "a JSON array of texts joined with single separators",
       [](const Arguments& x) -> Result {
         const auto parts = nlohmann::json::parse(x.text(0), nullptr, false);
         if (!parts.is_array()) return std::string();
         std::vector<std::string> texts;
         for (const auto& p : parts) {
           if (p.is_string()) texts.push_back(p.get<std::string>());
         }
         return Path::join(texts);
       }},
      text("Path.split", "the components as a JSON array",
           [list](const std::string& p) { return list(Path::split(p)); }),
      {"Path.basename",
       {{"path", K::text}, {"ext", K::optionalText}},
       "the last component",
       [](const Arguments& x) -> Result { return Path::basename(x.text(0), x.optionalText(1)); }},
      text("Path.extname", "the extension, or null",
           [optionalText](const std::string& p) { return optionalText(Path::extname(p)); }),
      text("Path.dirname", "everything before the last separator",
           [](const std::string& p) -> Result { return Path::dirname(p); }),
      text("Path.isAbsolute", "starts with / or ~",
           [](const std::string& p) -> Result { return Path::isAbsolute(p); }),
      text("Path.isRelative", "not absolute",
           [](const std::string& p) -> Result { return Path::isRelative(p); }),
      {"Path.format",
       {{"elements", K::text}},
       "a path from {\"dir\",\"base\",\"ext\"}",
       [](const Arguments& x) -> Result {
         const auto parsed = nlohmann::json::parse(x.text(0), nullptr, false);
         if (!parsed.is_object()) return std::string();
         std::map<files::PathElements, std::optional<std::string>> elements;
         const std::pair<const char*, files::PathElements> keys[] = {
             {"dir", files::PathElements::dir},
             {"base", files::PathElements::base},
             {"ext", files::PathElements::ext}};
         for (const auto& [key, element] : keys) {
           if (parsed.contains(key) && parsed[key].is_string())
             elements[element] = parsed[key].get<std::string>();
         }
         return Path::format(elements);
       }},
      text("Path.exists", "something exists at the path",
           [](const std::string& p) -> Result { return Path::exists(p); }),
      text("Path.isFile", "a file (not a directory)",
           [](const std::string& p) -> Result { return Path::isFile(p); }),
      text("Path.isDir", "a directory",
           [](const std::string& p) -> Result { return Path::isDir(p); }),
      text("FileUtils.readFileString", "the file as UTF-8 text, or null",
           [optionalText](const std::string& p) {
             return optionalText(FileUtils::readFileString(p));
           }),
      {"FileUtils.writeFileString",
       {{"content", K::text}, {"path", K::text}},
       "writes the text; true when written",
       [](const Arguments& x) -> Result {
         return FileUtils::writeFileString(x.text(0), x.text(1));
       }},
      text("FileUtils.exists", "something exists",
           [](const std::string& p) -> Result { return FileUtils::exists(p); }),
      text("FileUtils.isFile", "a file",
           [](const std::string& p) -> Result { return FileUtils::isFile(p); }),
      text("FileUtils.isDir", "a directory",
           [](const std::string& p) -> Result { return FileUtils::isDir(p); }),
      text("FileUtils.deleteFile", "removes the file or directory",
           [](const std::string& p) -> Result { return FileUtils::deleteFile(p); }),
      text("FileUtils.isReadable", "readable",
           [](const std::string& p) -> Result { return FileUtils::isReadable(p); }),
      text("FileUtils.isWritable", "writable",
           [](const std::string& p) -> Result { return FileUtils::isWritable(p); }),
      text("FileUtils.getSize", "size in bytes as decimal text",
           [](const std::string& p) -> Result { return std::to_string(FileUtils::getSize(p)); }),
      text("FileUtils.md5File", "MD5 of the content, or null",
           [optionalText](const std::string& p) { return optionalText(FileUtils::md5File(p)); }),
      {"FileUtils.createFolder",
       {{"path", K::text}, {"createIntermediates", K::boolean}},
       "creates the directory",
       [](const Arguments& x) -> Result {
         return FileUtils::createFolder(x.text(0), x.boolean(1));
       }},
      {"FileUtils.moveFile",
       {{"fileName", K::text}, {"fromDirectory", K::text}, {"toDirectory", K::text}},
       "moves without replacing",
       [](const Arguments& x) -> Result {
         return FileUtils::moveFile(x.text(0), x.text(1), x.text(2));
       }},
      {"FileUtils.copyFile",
       {{"from", K::text}, {"to", K::text}},
       "copies without replacing",
       [](const Arguments& x) -> Result { return FileUtils::copyFile(x.text(0), x.text(1)); }},
      {"FileUtils.readLineEx",
       {{"filePath", K::text}, {"lineNo", K::integer}},
       "the 1-based line, or null",
       [optionalText](const Arguments& x) {
         return optionalText(FileUtils::readLineEx(x.text(0), x.integer(1)));
       }},
      {"FileUtils.appendLineEx",
       {{"filePath", K::text}, {"data", K::text}},
       "appends a line",
       [](const Arguments& x) -> Result { return FileUtils::appendLineEx(x.text(0), x.text(1)); }},
      {"FileUtils.deleteLineEx",
       {{"path", K::text}, {"lineNo", K::integer}, {"text", K::text}},
       "removes lines by number or content; true when one went",
       [](const Arguments& x) -> Result {
         return FileUtils::deleteLineEx(x.text(0), x.integer(1), x.text(2));
       }},
      {"FilePathUtils.documentsDirectoryURL",
       {},
       "file URL",
       [](const Arguments&) -> Result { return files::FilePathUtils::documentsDirectoryURL(); }},
      {"FilePathUtils.documentsDirectoryURL2",
       {},
       "file URL",
       [](const Arguments&) -> Result { return files::FilePathUtils::documentsDirectoryURL2(); }},
      {"FilePathUtils.libraryDirectoryURL",
       {},
       "file URL",
       [](const Arguments&) -> Result { return files::FilePathUtils::libraryDirectoryURL(); }},
      {"FilePathUtils.librayCachesURL",
       {},
       "file URL",
       [](const Arguments&) -> Result { return files::FilePathUtils::librayCachesURL(); }},
      {"FilePathUtils.tempDirectoryURL",
       {},
       "file URL",
       [](const Arguments&) -> Result { return files::FilePathUtils::tempDirectoryURL(); }},
      {"TextFile.grep",
       {{"path", K::text}, {"pattern", K::text}, {"include", K::boolean}},
       "the lines that contain (or do not contain) the pattern, as a JSON array",
       [list](const Arguments& x) {
         return list(files::TextFile(x.text(0)).grep(x.text(1), x.boolean(2)));
       }},
      {"FileUtil.saveConfig",
       {{"key", K::text}, {"value", K::any}},
       "stores the value as it is: a text, number, boolean, list or map",
       [](const Arguments& x) -> Result {
         FileUtil::saveConfig(x.text(0), x.any(1));
         return std::monostate{};
       }},
      text("FileUtil.removeConfig", "removes the key",
           [](const std::string& k) -> Result {
             FileUtil::removeConfig(k);
             return std::monostate{};
           }),
      text("FileUtil.getConfig", "the value as text, or null",
           [optionalText](const std::string& k) { return optionalText(FileUtil::getConfig(k)); }),
      text("FileUtil.getStringConfig", "the value as text, or null",
           [optionalText](const std::string& k) {
             return optionalText(FileUtil::getStringConfig(k));
           }),
      text("FileUtil.hasConfigRmPre", "the key reads as text",
           [](const std::string& k) -> Result { return FileUtil::hasConfigRmPre(k); }),
      text("FileUtil.getValueFromSystemJson", "a member of system_config.json, or null",
           [optionalText](const std::string& k) {
             return optionalText(FileUtil::getValueFromSystemJson(k));
           }),
      text("Const.isSystemKey", "one of the six system keys",
           [](const std::string& k) -> Result { return files::Const::isSystemKey(k); }),
      {"Const.runningInApp",
       {},
       "RUNNING_MODE is 2",
       [](const Arguments&) -> Result { return files::Const::runningInApp(); }},
      text("Const.member", "a constant by name, or null",
           [optionalText](const std::string& k) { return optionalText(files::Const::member(k)); }),
      {"Const.setRunningMode",
       {{"mode", K::integer}},
       "sets RUNNING_MODE (2: running in the application), as the host does before scripts run",
       [](const Arguments& x) -> Result {
         files::Const::RUNNING_MODE = static_cast<int>(x.integer(0));
         return std::monostate{};
       }},
      {"Const.RUNNING_MODE",
       {},
       "RUNNING_MODE as decimal text",
       [](const Arguments&) -> Result { return std::to_string(files::Const::RUNNING_MODE); }},
      {"FileUtil.getMainColorFromSystemJson",
       {},
       "\"main_color\" of system_config.json, or null",
       [optionalText](const Arguments&) {
         return optionalText(FileUtil::getMainColorFromSystemJson());
       }},
      {"FileUtil.getAppNameFromSystemJson",
       {},
       "\"appName\" of system_config.json, or null",
       [optionalText](const Arguments&) {
         return optionalText(FileUtil::getAppNameFromSystemJson());
       }},
      {"FileUtil.getShowHeaderBarFromSystemJson",
       {},
       "\"show_header_bar\" of system_config.json, or null",
       [optionalText](const Arguments&) {
         return optionalText(FileUtil::getShowHeaderBarFromSystemJson());
       }},
      {"FileUtil.getAgentPort",
       {},
       "\"agent_port\" of system_config.json, or null",
       [optionalText](const Arguments&) { return optionalText(FileUtil::getAgentPort()); }},
      {"FileUtil.getAgentUrlPrefix",
       {},
       "\"agent_url_prefix\" of system_config.json, or null",
       [optionalText](const Arguments&) { return optionalText(FileUtil::getAgentUrlPrefix()); }},
      {"FileUtils.readFile",
       {{"path", K::text}},
       "the file's bytes, or null",
       [](const Arguments& x) -> Result {
         return fromOptionalBytes(FileUtils::readFile(x.text(0)));
       }},
      {"FileUtils.writeFile",
       {{"data", K::bytes}, {"path", K::text}, {"atomic", K::boolean}},
       "writes the bytes (atomic: to a side file renamed into place); true when written",
       [](const Arguments& x) -> Result {
         const auto bytes = x.bytes(0);
         if (!bytes) return false;
         return FileUtils::writeFile(
             *bytes, x.text(1),
             x.boolean(2) ? files::WriteOptions::atomic : files::WriteOptions::none);
       }},
      {"FileUtils.renameFile",
       {{"base", K::text}, {"oldName", K::text}, {"newName", K::text}},
       "renames inside a base folder (documents, library, libraryCaches, temp, or a path) "
       "without replacing",
       [](const Arguments& x) -> Result {
         return FileUtils::renameFile(directoryNamed(x.text(0)), x.text(1), x.text(2));
       }},
      {"FileUtils.copyFile",
       {{"fileName", K::text}, {"fromDirectory", K::text}, {"toDirectory", K::text}},
       "copies the named file between folders without replacing",
       [](const Arguments& x) -> Result {
         return FileUtils::copyFile(x.text(0), x.text(1), x.text(2));
       }},
      {"FileUtils.createFolder",
       {{"base", K::text}, {"folderName", K::text}, {"createIntermediates", K::boolean}},
       "creates the folder inside a base folder (documents, library, libraryCaches, temp, or a "
       "path)",
       [](const Arguments& x) -> Result {
         return FileUtils::createFolder(directoryNamed(x.text(0)), x.text(1), x.boolean(2));
       }},
      {"FilePathUtils.getURL",
       {{"base", K::text}},
       "file URL of a base folder (documents, library, libraryCaches, temp, or a path)",
       [](const Arguments& x) -> Result {
         return files::FilePathUtils::getURL(directoryNamed(x.text(0)));
       }},
      {"FilePathUtils.setupFilePath",
       {{"base", K::text}, {"name", K::text}},
       "file URL of a name inside a base folder",
       [](const Arguments& x) -> Result {
         return files::FilePathUtils::setupFilePath(directoryNamed(x.text(0)), x.text(1));
       }},
      {"FilePathUtils.createFile",
       {{"path", K::text}},
       "creates an empty file when nothing is there; true when the path then exists",
       [](const Arguments& x) -> Result { return files::FilePathUtils::createFile(x.text(0)); }},
  };
}

// Text streams: reader and writer objects answered as handles.
std::vector<Operation> streamOperations() {
  using files::TextFileStreamReader;
  using files::TextFileStreamWriter;
  const std::string reader = "TextFileStreamReader", writer = "TextFileStreamWriter";
  const auto open = [](auto&& make) -> Result {
    try {
      return make();
    } catch (const std::exception& e) {
      platform::logErr(std::string("text stream: ") + e.what());
      return std::monostate{};
    }
  };
  std::vector<Operation> ops = {
      {"TextFile.streamReader",
       {{"path", K::text}, {"delimiter", K::optionalText}, {"chunkSize", K::integer}},
       "a reader of the file's lines (delimiter default \"\\n\", chunk size default 4096 for 0); "
       "null when it cannot be opened",
       [reader, open](const Arguments& x) {
         return open([&]() -> Result {
           const auto chunk = x.integer(2) > 0 ? x.integer(2) : 4096;
           return makeHandle(reader,
                             std::make_shared<TextFileStreamReader>(
                                 x.text(0), x.optionalText(1).value_or("\n"), files::Encoding::utf8,
                                 static_cast<int>(std::min<std::int64_t>(chunk, 1 << 30))));
         });
       }},
      {"TextFile.streamWriter",
       {{"path", K::text}, {"delimiter", K::optionalText}, {"append", K::boolean}},
       "a writer of lines (created when missing, never truncated); null when it cannot be opened",
       [writer, open](const Arguments& x) {
         return open([&]() -> Result {
           return makeHandle(writer, std::make_shared<TextFileStreamWriter>(
                                         x.text(0), x.optionalText(1).value_or("\n"),
                                         files::Encoding::utf8, x.boolean(2), true));
         });
       }},
      {"TextFileStreamReader.nextLine",
       {{"reader", K::handle, reader}},
       "the next line, or null at the end",
       [](const Arguments& x) -> Result {
         return fromOptionalText(x.object<TextFileStreamReader>(0).nextLine());
       }},
      {"TextFileStreamReader.rewind",
       {{"reader", K::handle, reader}},
       "back to the first line",
       [](const Arguments& x) -> Result {
         x.object<TextFileStreamReader>(0).rewind();
         return std::monostate{};
       }},
      {"TextFileStreamWriter.write",
       {{"writer", K::handle, writer}, {"line", K::text}, {"delim", K::boolean}},
       "writes the line (and the delimiter); false when closed",
       [](const Arguments& x) -> Result {
         return x.object<TextFileStreamWriter>(0).write(x.text(1), x.boolean(2));
       }},
      {"TextFileStreamWriter.writeDelimiter",
       {{"writer", K::handle, writer}},
       "writes the delimiter; false when closed",
       [](const Arguments& x) -> Result {
         return x.object<TextFileStreamWriter>(0).writeDelimiter();
       }},
      {"TextFileStreamWriter.synchronize",
       {{"writer", K::handle, writer}},
       "flushes the file to storage",
       [](const Arguments& x) -> Result {
         return x.object<TextFileStreamWriter>(0).synchronize();
       }},
  };
  // Operations of the stream base class, on either kind.
  for (const auto& [cls, base] : {std::pair{reader, 0}, std::pair{writer, 1}}) {
    const auto stream = [base](const Arguments& x) -> files::TextFileStream& {
      if (base == 0) return x.object<TextFileStreamReader>(0);
      return x.object<TextFileStreamWriter>(0);
    };
    ops.push_back(
        {cls + ".offset",
         {{"stream", K::handle, cls}},
         "the file position as decimal text (0 once closed)",
         [stream](const Arguments& x) -> Result { return std::to_string(stream(x).offset()); }});
    ops.push_back({cls + ".seek",
                   {{"stream", K::handle, cls}, {"offset", K::integer}},
                   "moves the file position",
                   [stream](const Arguments& x) -> Result {
                     if (x.integer(1) >= 0)
                       stream(x).seek(static_cast<std::uint64_t>(x.integer(1)));
                     return std::monostate{};
                   }});
    ops.push_back({cls + ".close",
                   {{"stream", K::handle, cls}},
                   "closes the file and releases the handle",
                   [stream](const Arguments& x) -> Result {
                     stream(x).close();
                     return std::monostate{};
                   },
                   true});
  }
  return ops;
}

// The gesture converter as an object: its input sources accumulate over its life.
std::vector<Operation> gestureOperations() {
  using touch::MultiTouchProcessArray;
  const std::string cls = "MultiTouchProcessArray";
  return {
      {"MultiTouchProcessArray.new",
       {},
       "a converter whose input sources accumulate across calls",
       [cls](const Arguments&) -> Result {
         return makeHandle(cls, std::make_shared<MultiTouchProcessArray>());
       }},
      {"MultiTouchProcessArray.parse",
       {{"converter", K::handle, cls}, {"gesture", K::text}, {"scale", K::real}},
       "converts the gesture {\"finger1\": [...], ...}; every input source so far, or \"\" when "
       "it does not decode",
       [](const Arguments& x) -> Result {
         const auto gesture = touch::MultiTouchOrg::decode(x.text(1));
         if (!gesture) return std::string();
         return x.object<MultiTouchProcessArray>(0).parse(*gesture, x.real(2));
       }},
      {"MultiTouchProcessArray.addMultiTouchProcess",
       {{"converter", K::handle, cls}, {"steps", K::text}, {"fingerId", K::integer}},
       "converts one finger's steps (a JSON list) at the converter's scale and appends them",
       [](const Arguments& x) -> Result {
         const auto gesture = touch::MultiTouchOrg::decode("{\"finger1\":" + x.text(1) + "}");
         if (!gesture || !gesture->finger1) return false;
         auto& converter = x.object<MultiTouchProcessArray>(0);
         converter.addMultiTouchProcess(
             MultiTouchProcessArray::convert(*gesture->finger1, converter.scale()),
             static_cast<int>(x.integer(2)));
         return true;
       }},
      {"MultiTouchProcessArray.toAction",
       {{"converter", K::handle, cls}},
       "every input source so far as compact JSON",
       [](const Arguments& x) -> Result { return x.object<MultiTouchProcessArray>(0).toAction(); }},
      {"MultiTouchProcessArray.close",
       {{"converter", K::handle, cls}},
       "releases the handle",
       [](const Arguments&) -> Result { return std::monostate{}; },
       true},
  };
}

std::multimap<std::string, Operation, std::less<>> build() {
  std::vector<Operation> list = {
      jsonOp("useOpencvMat", "matrix mode on for {\"use\":1}; \"ok\"", &AutoApi::useOpencvMat),
      jsonOp("setMatLog", "matrix engine log switch, {\"use\":1}; \"ok\"", &AutoApi::setMatLog),
      {"addImage",
       {{"img", K::image}},
       "stores the image; its id or \"\"",
       [](const Arguments& x) -> Result { return a().addImage(x.image(0)); }},
      {"getAutoImageData",
       {{"uuid", K::optionalText}},
       "the stored image as JPEG bytes",
       [](const Arguments& x) -> Result {
         return fromOptionalBytes(a().getAutoImageData(x.optionalText(0)));
       }},
      idOp("removeImage", "recycles the id; \"ok\"", &AutoApi::removeImage),
      idOp("recycleImage", "recycles the id; \"ok\"", &AutoApi::recycleImage),
      {"removeAllImage",
       {},
       "empties the registry; \"ok\"",
       [](const Arguments&) -> Result { return a().removeAllImage(); }},
      idOp("isRecycled", "\"ok\" when the id is not stored", &AutoApi::isRecycled),
      jsonOp("getWidth", "{\"imageId\"}: width", &AutoApi::getWidth),
      jsonOp("getHeight", "{\"imageId\"}: height", &AutoApi::getHeight),
      jsonOp("pixel", "{\"imageId\",\"x\",\"y\"}: packed colour", &AutoApi::pixel),
      jsonOp("pixelRGB", "{\"imageId\",\"x\",\"y\"}: colour text #RRGGBB", &AutoApi::pixelRGB),
      jsonOp("cmpColor", "{\"imageId\",\"firstColor\",\"threshold\"}: group index or -1",
             &AutoApi::cmpColor),
      jsonOp("cmpMultiColor", "{\"imageId\",\"firstColor\" (JSON list of groups),\"threshold\"}",
             &AutoApi::cmpMultiColor),
      jsonOp("findColor",
             "{\"imageId\",\"firstColor\",\"threshold\",\"x\",\"y\",\"w\",\"h\","
             "\"limit\",\"orz\"}: points or \"\"",
             &AutoApi::findColor),
      jsonOp("findNotColor", "as findColor plus \"allNotEquals\"", &AutoApi::findNotColor),
      jsonOp("findMultiColor", "as findColor plus \"colorPoints\"", &AutoApi::findMultiColor),
      jsonOp("findImageByColor",
             "{\"imageId\",\"templateId\",\"threshold\",\"x\",\"y\",\"w\",\"h\",\"limit\"}",
             &AutoApi::findImageByColor),
      jsonOp("findImageByColorEx", "as findImageByColor plus \"extra\"",
             &AutoApi::findImageByColorEx),
      jsonOp("findImage",
             "{\"imageId\",\"templateId\",\"weakThreshold\",\"threshold\",\"x\",\"y\",\"w\",\"h\","
             "\"limit\",\"method\"}: matches as rectangles",
             &AutoApi::findImage),
      jsonOp("matchTemplate", "as findImage plus \"maxLevel\": matches as points",
             &AutoApi::matchTemplate),
      jsonOp("binaryzationEx",
             "{\"imageId\",\"diameter\",\"adaptiveMethod\",\"blockSize\",\"c\","
             "\"thresholdType\",\"maxValue\"}: id of the adaptive two-level image",
             &AutoApi::binaryzationEx),
      jsonOp("grayImage", "{\"imageId\"}: id of the gray image", &AutoApi::grayImage),
      jsonOp("base64", "{\"imageId\"}: the stored image as JPEG in Base64", &AutoApi::base64),
      jsonOp("clip", "{\"imageId\",\"x\",\"y\",\"w\",\"h\"}: id of the region as a new image",
             &AutoApi::clip),
      jsonOp("rotateImage", "{\"imageId\",\"degree\"}: \"0\", \"90\" or \"-90\"; new id",
             &AutoApi::rotateImage),
      jsonOp("binaryzationImage", "{\"imageId\",\"threshold\"}: id of a two-level image",
             &AutoApi::binaryzationImage),
      jsonOp("matToImageFormat", "{\"uuid\"}: a matrix image copied into a pixel image",
             &AutoApi::matToImageFormat),
      jsonOp("imageToMatFormat", "{\"uuid\"}: a stored image copied into a matrix image",
             &AutoApi::imageToMatFormat),
      imageOp("clipImage", "a copy of the image", &AutoApi::clipImage),
      imageOp("toUpImage", "orientation mark dropped", &AutoApi::toUpImage),
      imageOp("toLeftImage", "turned a quarter counter-clockwise", &AutoApi::toLeftImage),
      imageOp("toRightImage", "turned a quarter clockwise", &AutoApi::toRightImage),
      {"toUpImageFrom",
       {{"data", K::bytes}},
       "decoded, orientation up",
       [](const Arguments& x) -> Result { return fromImage(a().toUpImageFrom(x.bytes(0))); }},
      {"toUpImageData",
       {{"img", K::image}},
       "orientation up, JPEG at quality 1",
       [](const Arguments& x) -> Result {
         return fromOptionalBytes(a().toUpImageData(x.image(0)));
       }},
      {"toUpImageData2",
       {{"img", K::image}, {"q", K::real}, {"type", K::integer}},
       "orientation up, PNG for type 2, otherwise JPEG at quality q",
       [](const Arguments& x) -> Result {
         return fromOptionalBytes(
             a().toUpImageData2(x.image(0), static_cast<float>(x.real(1)), x.integer(2)));
       }},
      {"toUpImageData3",
       {{"img", K::image}, {"q", K::real}, {"type", K::integer}},
       "encoded (PNG for 2, JPEG for 1), decoded, orientation up",
       [](const Arguments& x) -> Result {
         return fromImage(
             a().toUpImageData3(x.image(0), static_cast<float>(x.real(1)), x.integer(2)));
       }},
      {"toUpImageDataFrom",
       {{"data", K::bytes}},
       "decoded, orientation up, JPEG at quality 1",
       [](const Arguments& x) -> Result {
         return fromOptionalBytes(a().toUpImageDataFrom(x.bytes(0)));
       }},
      {"ImageUtils.jpegData2",
       {{"img", K::image}, {"q", K::real}},
       "JPEG at quality q",
       [](const Arguments& x) -> Result {
         return fromOptionalBytes(image::ImageUtils::jpegData2(x.image(0), x.real(1)));
       }},
      {"DataUtils.md5_22",
       {{"data", K::bytes}},
       "MD5 digest, 32 lower-case hex digits",
       [](const Arguments& x) -> Result {
         const auto bytes = x.bytes(0);
         if (!bytes) return std::monostate{};
         return image::DataUtils::md5_22(*bytes);
       }},
      {"DataUtils.toString",
       {{"data", K::bytes}},
       "the bytes as UTF-8 text, absent when invalid",
       [](const Arguments& x) -> Result {
         const auto bytes = x.bytes(0);
         if (!bytes) return std::monostate{};
         return fromOptionalText(image::DataUtils::toString(*bytes));
       }},
      {"DataUtils.toDic",
       {{"data", K::bytes}},
       "the bytes as a JSON object (its compact text)",
       [](const Arguments& x) -> Result {
         const auto bytes = x.bytes(0);
         if (!bytes) return std::monostate{};
         const auto dic = image::DataUtils::toDic(*bytes);
         if (!dic) return std::monostate{};
         return dic->dump();
       }},
      {"setDocument",
       {{"threadId", K::text}, {"doc", K::text}},
       "loads the thread's element tree; \"ok\", or \"error\" for the empty text",
       [](const Arguments& x) -> Result { return a().setDocument(x.text(0), x.text(1)); }},
      {"setCacheDocument",
       {{"threadId", K::text}, {"r", K::text}},
       "\"true\" marks the document cached; anything else drops it",
       [](const Arguments& x) -> Result { return a().setCacheDocument(x.text(0), x.text(1)); }},
      {"hasDocument",
       {{"threadId", K::text}},
       "a document is stored",
       [](const Arguments& x) -> Result { return a().hasDocument(x.text(0)); }},
      {"isCacheDocument",
       {{"threadId", K::text}},
       "cached and a document is stored",
       [](const Arguments& x) -> Result { return a().isCacheDocument(x.text(0)); }},
      selectOp("getOneNodeInfo", "first element matching the selector list",
               &AutoApi::getOneNodeInfo),
      selectOp("getNodeInfo", "all elements matching the selector list", &AutoApi::getNodeInfo),
      forNodeOp("getOneNodeInfoForNode", "first match inside the node",
                &AutoApi::getOneNodeInfoForNode),
      forNodeOp("getNodeInfoForNode", "all matches inside the node", &AutoApi::getNodeInfoForNode),
      nidOp("getNodeInfoParent", "the node's parent", &AutoApi::getNodeInfoParent),
      nidOp("getNodeInfoAllChildren", "the node's children", &AutoApi::getNodeInfoAllChildren),
      {"getNodeInfoChild",
       {{"threadId", K::text}, {"nid", K::optionalText}, {"index", K::optionalText}},
       "the child at the index (absent: 0)",
       [](const Arguments& x) -> Result {
         return a().getNodeInfoChild(x.text(0), x.optionalText(1), x.optionalText(2));
       }},
      nidOp("getPreviousSiblingNodeInfo", "siblings before the node",
            &AutoApi::getPreviousSiblingNodeInfo),
      nidOp("getNextSiblingNodeInfo", "siblings after the node", &AutoApi::getNextSiblingNodeInfo),
      nidOp("getSiblingNodeInfo", "the other siblings", &AutoApi::getSiblingNodeInfo),
      {"NodeManager.testXpath",
       {{"markup", K::text}, {"expression", K::text}},
       "descriptions of the elements the XPath finds in the markup, or \"\"",
       [](const Arguments& x) -> Result {
         return node::NodeManager().testXpath(x.text(0), x.text(1));
       }},
      {"NodeManager.parseNid",
       {{"markup", K::text}},
       "the markup rewritten with node ids",
       [](const Arguments& x) -> Result { return node::NodeManager().parseNid(x.text(0)); }},
      {"XpathSelect.xpath",
       {{"markup", K::text}, {"expression", K::text}},
       "the nodes found, as [{\"tag\":..,\"attributes\":{..}}], or \"\"",
       [](const Arguments& x) -> Result {
         const auto found = node::XpathSelect().xpath(x.text(0), x.text(1));
         if (!found) return std::string();
         nlohmann::ordered_json out = nlohmann::ordered_json::array();
         for (const auto& n : *found) {
           nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
           for (const auto& [k, v] : n->attributes()) attributes[k] = v;
           out.push_back({{"tag", n->name()}, {"attributes", attributes}});
         }
         return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
       }},
      jsonOp("setInitOcr", "{\"extra\": options text}: OCR options of later calls; \"ok\"",
             &AutoApi::setInitOcr),
      jsonOp("ocrImage", "{\"imageId\"}: recognised lines with their boxes", &AutoApi::ocrImage),
      jsonOp("setOcrType", "\"ok\"", &AutoApi::setOcrType),
      jsonOp("releaseAllOcr", "\"ok\"", &AutoApi::releaseAllOcr),
      jsonOp("getOcrErrorMsg", "\"\"", &AutoApi::getOcrErrorMsg),
      jsonOp("requestPhotoAuthorization", "\"ok\"; the status is logged",
             &AutoApi::requestPhotoAuthorization),
      jsonOp("deleteAllPhotos", "\"ok\"; deletes every album image", &AutoApi::deleteAllPhotos),
      jsonOp("deleteAllVideos", "\"ok\"; deletes every album video", &AutoApi::deleteAllVideos),
      jsonOp("saveImageToAlbumPath", "{\"imageId\": path}: \"ok\" when the save started",
             &AutoApi::saveImageToAlbumPath),
      jsonOp("saveVideoToAlbumPath", "{\"imageId\": path}: \"ok\" when the save started",
             &AutoApi::saveVideoToAlbumPath),
      {"savImageToAlbumPathForData",
       {{"data", K::bytes}},
       "image bytes to the album",
       [](const Arguments& x) -> Result { return a().savImageToAlbumPathForData(x.bytes(0)); }},
      {"saveVideoToAlbumPathForData",
       {{"data", K::bytes}},
       "video bytes to the album",
       [](const Arguments& x) -> Result { return a().saveVideoToAlbumPathForData(x.bytes(0)); }},
      jsonOp("playMp3", "{\"path\",\"loop\"}: \"ok\" when playback started", &AutoApi::playMp3),
      {"stopMp3", {}, "\"ok\"", [](const Arguments&) -> Result { return a().stopMp3(); }},
      {"setClipboardText",
       {{"text", K::text}, {"kind", K::text}},
       "kind 1 text, 2 URL",
       [](const Arguments& x) -> Result { return a().setClipboardText(x.text(0), x.text(1)); }},
      {"getClipboardText",
       {},
       "the clipboard text",
       [](const Arguments&) -> Result { return a().getClipboardText(); }},
      jsonOp("operateClipboard", "{\"imageId\": \"1\"} reads, \"2\" writes \"firstColor\"",
             &AutoApi::operateClipboard),
      {"openUrl",
       {{"url", K::text}},
       "\"ok\" when the URL went to the opener",
       [](const Arguments& x) -> Result { return a().openUrl(x.text(0)); }},
      jsonOp("requestEx", "general HTTP request; the response object, \"{}\" or \"\"",
             &AutoApi::requestEx),
      {"httpGet",
       {{"url", K::text}, {"timeout", K::text}},
       "GET; the body text or \"\"",
       [](const Arguments& x) -> Result { return a().httpGet(x.text(0), x.text(1)); }},
      {"httpPostJson",
       {{"url", K::text}, {"timeout", K::text}, {"body", K::text}},
       "POST of a JSON text; the body text or \"\"",
       [](const Arguments& x) -> Result {
         return a().httpPostJson(x.text(0), x.text(1), x.text(2));
       }},
      {"HttpUtil.matchMimeType2",
       {{"extens", K::optionalText}},
       "MIME type of an extension",
       [](const Arguments& x) -> Result {
         return http::HttpUtil::matchMimeType2(x.optionalText(0));
       }},
      {"HttpUtil.mimeType2",
       {{"path", K::text}},
       "MIME type of a path's extension",
       [](const Arguments& x) -> Result { return http::HttpUtil::mimeType2(x.text(0)); }},
      {"annotate",
       {{"imageId", K::text}, {"result", K::text}, {"scale", K::real}},
       "a new image: the stored image with the places of a result drawn on it (points, windows, "
       "text lines, elements; element bounds times scale); \"\" when the result has no place",
       [](const Arguments& x) -> Result {
         auto& registry = image::ImageManager::sharedInstance();
         const auto drawn = image::annotate(registry.getUIImage(x.text(0)), x.text(1),
                                            x.real(2) > 0 ? x.real(2) : 1.0);
         return drawn ? registry.storeByMode(drawn) : std::string();
       }},
      {"ImageUtils.jpegData",
       {{"img", K::image}},
       "JPEG at quality 1.0",
       [](const Arguments& x) -> Result {
         return fromOptionalBytes(image::ImageUtils::jpegData(x.image(0)));
       }},
      {"DataUtils.toUIImage",
       {{"data", K::bytes}},
       "the bytes decoded as an image",
       [](const Arguments& x) -> Result {
         const auto bytes = x.bytes(0);
         if (!bytes) return std::monostate{};
         return fromImage(image::DataUtils::toUIImage(*bytes));
       }},
      {"DataUtils.appendString",
       {{"data", K::bytes}, {"text", K::text}},
       "the bytes with the text's UTF-8 bytes appended",
       [](const Arguments& x) -> Result {
         auto bytes = x.bytes(0).value_or(platform::Bytes{});
         image::DataUtils::appendString(bytes, x.text(1));
         return bytes;
       }},
      {"PlayMp3.playMp3WaitEnd",
       {{"path", K::text}, {"flag", K::boolean}},
       "plays the file once and answers after its duration; true when it played",
       [](const Arguments& x) -> Result {
         return a().playMp3Ins().playMp3WaitEnd(x.text(0), x.boolean(1));
       }},
      {"HttpUtil.mimeType2Url",
       {{"url", K::text}},
       "MIME type of the extension of a URL's path (mimeType2 on a URL)",
       [](const Arguments& x) -> Result { return http::HttpUtil::mimeType2OfUrl(x.text(0)); }},
      {"MultiTouchProcessArray.parse",
       {{"gesture", K::text}, {"scale", K::real}},
       "W3C WebDriver pointer actions of a gesture {\"finger1\": [...], ...}; \"\" when it does "
       "not decode",
       [](const Arguments& x) -> Result {
         const auto gesture = touch::MultiTouchOrg::decode(x.text(0));
         if (!gesture) return std::string();
         return touch::MultiTouchProcessArray().parse(*gesture, x.real(1));
       }},
  };
  for (auto& op : fileOperations()) list.push_back(std::move(op));
  for (auto& op : streamOperations()) list.push_back(std::move(op));
  for (auto& op : gestureOperations()) list.push_back(std::move(op));
  for (auto& op : screenOperations()) list.push_back(std::move(op));
  std::multimap<std::string, Operation, std::less<>> table;
  for (auto& op : list) {
    std::string name = op.name;
    table.emplace(std::move(name), std::move(op));
  }
  return table;
}

}  // namespace

std::string_view kindName(ArgKind kind) {
  switch (kind) {
    case K::text:
      return "text";
    case K::optionalText:
      return "text?";
    case K::image:
      return "image";
    case K::bytes:
      return "bytes";
    case K::real:
      return "real";
    case K::integer:
      return "integer";
    case K::boolean:
      return "boolean";
    case K::any:
      return "any";
    case K::handle:
      return "handle";
  }
  return "?";
}

const std::string& Arguments::text(std::size_t i) const {
  static const std::string empty;
  const auto* v = as<std::string>(values_, i);
  return v ? *v : empty;
}

std::optional<std::string> Arguments::optionalText(std::size_t i) const {
  const auto* v = as<std::string>(values_, i);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

platform::ImagePtr Arguments::image(std::size_t i) const {
  const auto* v = as<platform::ImagePtr>(values_, i);
  return v ? *v : nullptr;
}

std::optional<platform::Bytes> Arguments::bytes(std::size_t i) const {
  const auto* v = as<platform::Bytes>(values_, i);
  return v ? std::optional<platform::Bytes>(*v) : std::nullopt;
}

double Arguments::real(std::size_t i) const {
  const auto* v = as<double>(values_, i);
  return v ? *v : 0.0;
}

std::int64_t Arguments::integer(std::size_t i) const {
  const auto* v = as<std::int64_t>(values_, i);
  return v ? *v : 0;
}

bool Arguments::boolean(std::size_t i) const {
  const auto* v = as<bool>(values_, i);
  return v && *v;
}

const nlohmann::json& Arguments::any(std::size_t i) const {
  static const nlohmann::json none;
  const auto* v = as<nlohmann::json>(values_, i);
  return v ? *v : none;
}

const HandleObject& Arguments::handle(std::size_t i) const {
  static const HandleObject none;
  const auto* v = as<HandleObject>(values_, i);
  return v ? *v : none;
}

const std::multimap<std::string, Operation, std::less<>>& operations() {
  static const auto table = build();
  return table;
}

const Operation* findOperation(std::string_view name, std::optional<std::size_t> arity) {
  const auto [first, last] = operations().equal_range(name);
  if (first == last) return nullptr;
  if (arity) {
    for (auto it = first; it != last; ++it) {
      if (it->second.params.size() == *arity) return &it->second;
    }
  }
  return &first->second;
}

}  // namespace vistrel::cli
