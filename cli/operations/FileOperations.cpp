// Files, paths, the settings store and the configuration resource, text streams.

#include "cli/operations/Surface.h"
#include "vistrel/files/FileUtil.h"
#include "vistrel/files/FileUtils.h"
#include "vistrel/files/Path.h"
#include "vistrel/files/TextFile.h"
#include "vistrel/platform/Console.h"

namespace vistrel::cli {

template <>
struct HandleClass<files::TextFileStreamReader> {
  static constexpr const char* name = "TextFileStreamReader";
};
template <>
struct HandleClass<files::TextFileStreamWriter> {
  static constexpr const char* name = "TextFileStreamWriter";
};

namespace {

using files::FilePathUtils;
using files::FileUtil;
using files::FileUtils;
using files::Path;
using files::TextFileStreamReader;
using files::TextFileStreamWriter;
using Text = const std::string&;

// A base folder by name: documents, library, libraryCaches, temp; anything else is a path.
files::AppDirectories directoryNamed(const std::string& name) {
  if (name == "documents") return files::AppDirectories::documents();
  if (name == "library") return files::AppDirectories::library();
  if (name == "libraryCaches") return files::AppDirectories::libraryCaches();
  if (name == "temp") return files::AppDirectories::temp();
  return files::AppDirectories::customPath(name);
}

std::string listOf(const std::vector<std::string>& v) {
  return nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One operation taking a path (or key) text.
template <typename F>
Operation onText(std::string name, std::string summary, F f) {
  return bind(std::move(name), {"path"}, std::move(summary), std::move(f));
}

std::vector<Operation> pathOperations() {
  return {
      bind("Path.join", {"parts"}, "a JSON array of texts joined with single separators",
           [](const JsonText& parts) -> std::string {
             const auto parsed = nlohmann::json::parse(parts.text, nullptr, false);
             if (!parsed.is_array()) return {};
             std::vector<std::string> texts;
             for (const auto& p : parsed) {
               if (p.is_string()) texts.push_back(p.get<std::string>());
             }
             return Path::join(texts);
           }),
      onText("Path.split", "the components as a JSON array",
             [](Text p) { return listOf(Path::split(p)); }),
      bind("Path.basename", {"path", "ext"}, "the last component",
           [](Text p, const std::optional<std::string>& ext) { return Path::basename(p, ext); }),
      onText("Path.extname", "the extension, or null", [](Text p) { return Path::extname(p); }),
      onText("Path.dirname", "everything before the last separator",
             [](Text p) { return Path::dirname(p); }),
      onText("Path.isAbsolute", "starts with / or ~", [](Text p) { return Path::isAbsolute(p); }),
      onText("Path.isRelative", "not absolute", [](Text p) { return Path::isRelative(p); }),
      bind("Path.format", {"elements"}, "a path from {\"dir\",\"base\",\"ext\"}",
           [](const JsonText& elements) -> std::string {
             const auto parsed = nlohmann::json::parse(elements.text, nullptr, false);
             if (!parsed.is_object()) return {};
             std::map<files::PathElements, std::optional<std::string>> parts;
             const std::pair<const char*, files::PathElements> keys[] = {
                 {"dir", files::PathElements::dir},
                 {"base", files::PathElements::base},
                 {"ext", files::PathElements::ext}};
             for (const auto& [key, element] : keys) {
               if (parsed.contains(key) && parsed[key].is_string())
                 parts[element] = parsed[key].get<std::string>();
             }
             return Path::format(parts);
           }),
      onText("Path.exists", "something exists at the path", [](Text p) { return Path::exists(p); }),
      onText("Path.isFile", "a file (not a directory)", [](Text p) { return Path::isFile(p); }),
      onText("Path.isDir", "a directory", [](Text p) { return Path::isDir(p); }),
      bind("FilePathUtils.documentsDirectoryURL", {}, "file URL",
           [] { return FilePathUtils::documentsDirectoryURL(); }),
      bind("FilePathUtils.documentsDirectoryURL2", {}, "file URL",
           [] { return FilePathUtils::documentsDirectoryURL2(); }),
      bind("FilePathUtils.libraryDirectoryURL", {}, "file URL",
           [] { return FilePathUtils::libraryDirectoryURL(); }),
      bind("FilePathUtils.librayCachesURL", {}, "file URL",
           [] { return FilePathUtils::librayCachesURL(); }),
      bind("FilePathUtils.tempDirectoryURL", {}, "file URL",
           [] { return FilePathUtils::tempDirectoryURL(); }),
      bind("FilePathUtils.getURL", {"base"},
           "file URL of a base folder (documents, library, libraryCaches, temp, or a path)",
           [](Text base) { return FilePathUtils::getURL(directoryNamed(base)); }),
      bind("FilePathUtils.setupFilePath", {"base", "name"},
           "file URL of a name inside a base folder",
           [](Text base, Text name) {
             return FilePathUtils::setupFilePath(directoryNamed(base), name);
           }),
      bind("FilePathUtils.createFile", {"path"},
           "creates an empty file when nothing is there; true when the path then exists",
           [](Text p) { return FilePathUtils::createFile(p); }),
  };
}

std::vector<Operation> fileUtilsOperations() {
  return {
      bind("saveFile", {"data", "name"}, "bytes saved in the caches directory; the path or \"\"",
           [](const std::optional<platform::Bytes>& data, Text name) {
             return surface::api().saveFile(data, name);
           }),
      onText("FileUtils.readFileString", "the file as UTF-8 text, or null",
             [](Text p) { return FileUtils::readFileString(p); }),
      bind("FileUtils.writeFileString", {"content", "path"}, "writes the text; true when written",
           [](Text content, Text p) { return FileUtils::writeFileString(content, p); }),
      onText("FileUtils.exists", "something exists", [](Text p) { return FileUtils::exists(p); }),
      onText("FileUtils.isFile", "a file", [](Text p) { return FileUtils::isFile(p); }),
      onText("FileUtils.isDir", "a directory", [](Text p) { return FileUtils::isDir(p); }),
      onText("FileUtils.deleteFile", "removes the file or directory",
             [](Text p) { return FileUtils::deleteFile(p); }),
      onText("FileUtils.isReadable", "readable", [](Text p) { return FileUtils::isReadable(p); }),
      onText("FileUtils.isWritable", "writable", [](Text p) { return FileUtils::isWritable(p); }),
      onText("FileUtils.getSize", "size in bytes as decimal text",
             [](Text p) { return std::to_string(FileUtils::getSize(p)); }),
      onText("FileUtils.md5File", "MD5 of the content, or null",
             [](Text p) { return FileUtils::md5File(p); }),
      bind("FileUtils.createFolder", {"path", "createIntermediates"}, "creates the directory",
           [](Text p, bool intermediates) { return FileUtils::createFolder(p, intermediates); }),
      bind("FileUtils.createFolder", {"base", "folderName", "createIntermediates"},
           "creates the folder inside a base folder (documents, library, libraryCaches, temp, or "
           "a path)",
           [](Text base, Text folder, bool intermediates) {
             return FileUtils::createFolder(directoryNamed(base), folder, intermediates);
           }),
      bind("FileUtils.moveFile", {"fileName", "fromDirectory", "toDirectory"},
           "moves without replacing",
           [](Text name, Text from, Text to) { return FileUtils::moveFile(name, from, to); }),
      bind("FileUtils.copyFile", {"from", "to"}, "copies without replacing",
           [](Text from, Text to) { return FileUtils::copyFile(from, to); }),
      bind("FileUtils.copyFile", {"fileName", "fromDirectory", "toDirectory"},
           "copies the named file between folders without replacing",
           [](Text name, Text from, Text to) { return FileUtils::copyFile(name, from, to); }),
      bind("FileUtils.renameFile", {"base", "oldName", "newName"},
           "renames inside a base folder (documents, library, libraryCaches, temp, or a path) "
           "without replacing",
           [](Text base, Text from, Text to) {
             return FileUtils::renameFile(directoryNamed(base), from, to);
           }),
      bind("FileUtils.readLineEx", {"filePath", "lineNo"}, "the 1-based line, or null",
           [](Text p, std::int64_t line) { return FileUtils::readLineEx(p, line); }),
      bind("FileUtils.appendLineEx", {"filePath", "data"}, "appends a line",
           [](Text p, Text data) { return FileUtils::appendLineEx(p, data); }),
      bind("FileUtils.deleteLineEx", {"path", "lineNo", "text"},
           "removes lines by number or content; true when one went",
           [](Text p, std::int64_t line, Text text) {
             return FileUtils::deleteLineEx(p, line, text);
           }),
      onText("FileUtils.readFile", "the file's bytes, or null",
             [](Text p) { return FileUtils::readFile(p); }),
      bind("FileUtils.writeFile", {"data", "path", "atomic"},
           "writes the bytes (atomic: to a side file renamed into place); true when written",
           [](const std::optional<platform::Bytes>& data, Text p, bool atomic) {
             return data && FileUtils::writeFile(*data, p,
                                                 atomic ? files::WriteOptions::atomic
                                                        : files::WriteOptions::none);
           }),
      bind("TextFile.grep", {"path", "pattern", "include"},
           "the lines that contain (or do not contain) the pattern, as a JSON array",
           [](Text p, Text pattern, bool include) {
             return listOf(files::TextFile(p).grep(pattern, include));
           }),
  };
}

std::vector<Operation> settingsOperations() {
  return {
      bind("FileUtil.saveConfig", {"key", "value"},
           "stores the value as it is: a text, number, boolean, list or map",
           [](Text key, const nlohmann::json& value) { FileUtil::saveConfig(key, value); }),
      onText("FileUtil.removeConfig", "removes the key",
             [](Text key) { FileUtil::removeConfig(key); }),
      onText("FileUtil.getConfig", "the value as text, or null",
             [](Text key) { return FileUtil::getConfig(key); }),
      onText("FileUtil.getStringConfig", "the value as text, or null",
             [](Text key) { return FileUtil::getStringConfig(key); }),
      onText("FileUtil.hasConfigRmPre", "the key reads as text",
             [](Text key) { return FileUtil::hasConfigRmPre(key); }),
      onText("FileUtil.getValueFromSystemJson", "a member of system_config.json, or null",
             [](Text key) { return FileUtil::getValueFromSystemJson(key); }),
      bind("FileUtil.getMainColorFromSystemJson", {},
           "\"main_color\" of system_config.json, or null",
           [] { return FileUtil::getMainColorFromSystemJson(); }),
      bind("FileUtil.getAppNameFromSystemJson", {}, "\"appName\" of system_config.json, or null",
           [] { return FileUtil::getAppNameFromSystemJson(); }),
      bind("FileUtil.getShowHeaderBarFromSystemJson", {},
           "\"show_header_bar\" of system_config.json, or null",
           [] { return FileUtil::getShowHeaderBarFromSystemJson(); }),
      bind("FileUtil.getAgentPort", {}, "\"agent_port\" of system_config.json, or null",
           [] { return FileUtil::getAgentPort(); }),
      bind("FileUtil.getAgentUrlPrefix", {}, "\"agent_url_prefix\" of system_config.json, or null",
           [] { return FileUtil::getAgentUrlPrefix(); }),
      onText("Const.isSystemKey", "one of the six system keys",
             [](Text key) { return files::Const::isSystemKey(key); }),
      bind("Const.runningInApp", {}, "RUNNING_MODE is 2",
           [] { return files::Const::runningInApp(); }),
      onText("Const.member", "a constant by name, or null",
             [](Text key) { return files::Const::member(key); }),
      bind("Const.setRunningMode", {"mode"},
           "sets RUNNING_MODE (2: running in the application), as the host does before scripts "
           "run",
           [](std::int64_t mode) { files::Const::RUNNING_MODE = static_cast<int>(mode); }),
      bind("Const.RUNNING_MODE", {}, "RUNNING_MODE as decimal text",
           [] { return std::to_string(files::Const::RUNNING_MODE); }),
  };
}

// A stream opened for a handle; null (with the reason on standard error) when it cannot be.
template <typename Stream, typename Make>
Result opened(Make make) {
  try {
    return makeHandle(make());
  } catch (const std::exception& e) {
    platform::logErr(std::string("text stream: ") + e.what());
    return std::monostate{};
  }
}

// The operations of the stream base class, on either kind.
template <typename Stream>
void addStreamBase(std::vector<Operation>& ops) {
  const std::string cls = HandleClass<Stream>::name;
  ops.push_back(bind(cls + ".offset", {"stream"}, "the file position as decimal text (0 once closed)",
                     [](Stream& s) { return std::to_string(s.offset()); }));
  ops.push_back(bind(cls + ".seek", {"stream", "offset"}, "moves the file position",
                     [](Stream& s, std::int64_t offset) {
                       if (offset >= 0) s.seek(static_cast<std::uint64_t>(offset));
                     }));
  ops.push_back(bindClosing(cls + ".close", {"stream"}, "closes the file and releases the handle",
                            [](Stream& s) { s.close(); }));
}

std::vector<Operation> streamOperations() {
  std::vector<Operation> ops = {
      bind("TextFile.streamReader", {"path", "delimiter", "chunkSize"},
           "a reader of the file's lines (delimiter default \"\\n\", chunk size default 4096 for "
           "0); null when it cannot be opened",
           [](Text p, const std::optional<std::string>& delimiter, std::int64_t chunk) {
             return opened<TextFileStreamReader>([&] {
               const auto size = chunk > 0 ? std::min<std::int64_t>(chunk, 1 << 30) : 4096;
               return std::make_shared<TextFileStreamReader>(
                   p, delimiter.value_or("\n"), files::Encoding::utf8, static_cast<int>(size));
             });
           }),
      bind("TextFile.streamWriter", {"path", "delimiter", "append"},
           "a writer of lines (created when missing, never truncated); null when it cannot be "
           "opened",
           [](Text p, const std::optional<std::string>& delimiter, bool append) {
             return opened<TextFileStreamWriter>([&] {
               return std::make_shared<TextFileStreamWriter>(p, delimiter.value_or("\n"),
                                                             files::Encoding::utf8, append, true);
             });
           }),
      bind("TextFileStreamReader.nextLine", {"reader"}, "the next line, or null at the end",
           [](TextFileStreamReader& r) { return r.nextLine(); }),
      bind("TextFileStreamReader.rewind", {"reader"}, "back to the first line",
           [](TextFileStreamReader& r) { r.rewind(); }),
      bind("TextFileStreamWriter.write", {"writer", "line", "delim"},
           "writes the line (and the delimiter); false when closed",
           [](TextFileStreamWriter& w, Text line, bool delim) { return w.write(line, delim); }),
      bind("TextFileStreamWriter.writeDelimiter", {"writer"},
           "writes the delimiter; false when closed",
           [](TextFileStreamWriter& w) { return w.writeDelimiter(); }),
      bind("TextFileStreamWriter.synchronize", {"writer"}, "flushes the file to storage",
           [](TextFileStreamWriter& w) { return w.synchronize(); }),
  };
  addStreamBase<TextFileStreamReader>(ops);
  addStreamBase<TextFileStreamWriter>(ops);
  return ops;
}

}  // namespace

std::vector<Operation> fileOperations() {
  std::vector<Operation> ops;
  for (auto group : {pathOperations(), fileUtilsOperations(), settingsOperations(),
                     streamOperations()}) {
    for (auto& op : group) ops.push_back(std::move(op));
  }
  return ops;
}

}  // namespace vistrel::cli
