#include "vistrel/platform/TextRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "vistrel/platform/internal/TextPage.h"

namespace vistrel::platform {
namespace {

// Pages are prepared so that their glyphs have one size; Tesseract is told a resolution that
// makes that size plausible text.
constexpr int kSourceResolution = 96;

std::string tessdata() {
  static const std::string dir = [] {
    if (const char* env = std::getenv("TESSDATA_PREFIX"); env && *env) return std::string(env);
    for (const char* candidate :
         {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
          "/usr/share/tessdata"}) {
      if (std::filesystem::exists(std::string(candidate) + "/eng.traineddata"))
        return std::string(candidate);
    }
    return std::string("/usr/share/tesseract-ocr/5/tessdata");
  }();
  return dir;
}

std::string tesseractName(std::string code) {
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> names[] = {
      {"zh-hans", "chi_sim"}, {"zh-cn", "chi_sim"}, {"zh-hant", "chi_tra"}, {"zh-tw", "chi_tra"},
      {"zh-hk", "chi_tra"},   {"en", "eng"},        {"ja", "jpn"},          {"ko", "kor"},
      {"fr", "fra"},          {"de", "deu"},        {"es", "spa"},          {"it", "ita"},
      {"pt", "por"},          {"ru", "rus"},        {"uk", "ukr"},          {"vi", "vie"},
      {"th", "tha"},          {"ar", "ara"},        {"nl", "nld"},          {"pl", "pol"},
      {"tr", "tur"},          {"sv", "swe"},        {"da", "dan"},          {"fi", "fin"},
      {"no", "nor"},          {"nb", "nor"},        {"cs", "ces"},          {"hu", "hun"},
      {"el", "ell"},          {"he", "heb"},        {"id", "ind"},          {"ms", "msa"},
  };
  for (const auto& [prefix, name] : names) {
    const std::string p = prefix;
    if (code == p || code.starts_with(p + "-") || code.starts_with(p + "_")) return name;
  }
  return {};
}

// One initialised Tesseract instance; used by one thread at a time.
struct Engine {
  tesseract::TessBaseAPI api;
};

// Initialised engines kept for reuse, per language set and correction; never destroyed (Tesseract
// engines must not outlive the library's own statics at exit).
class EnginePool {
 public:
  static EnginePool& instance() {
    static auto* pool = new EnginePool;
    return *pool;
  }

  EnginePool() {
    // Leptonica, under Tesseract's layout analysis, reports boxes it clips on standard error;
    // nothing of it reaches a caller.
    setMsgSeverity(L_SEVERITY_NONE);
  }

  std::unique_ptr<Engine> take(const std::string& languages, bool correction) {
    const std::string key = languages + (correction ? "" : ":plain");
    {
      std::lock_guard lock(mutex_);
      auto& idle = idle_[key];
      if (!idle.empty()) {
        auto engine = std::move(idle.back());
        idle.pop_back();
        return engine;
      }
    }
    auto engine = std::make_unique<Engine>();
    std::vector<std::string> names{"debug_file"}, values{"/dev/null"};
    if (!correction) {
      names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
      values.insert(values.end(), {"0", "0"});
    }
    if (engine->api.Init(tessdata().c_str(), languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0,
                         &names, &values, false) != 0) {
      return nullptr;
    }
    return engine;
  }

  void give(const std::string& languages, bool correction, std::unique_ptr<Engine> engine) {
    if (!engine) return;
    engine->api.Clear();
    std::lock_guard lock(mutex_);
    idle_[languages + (correction ? "" : ":plain")].push_back(std::move(engine));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::unique_ptr<Engine>>> idle_;
};

// OpenMP regions of the process run on one thread while any page is read. The runtime is found
// where Tesseract loaded it; without one there is nothing to do.
class SerialOpenMp {
 public:
  SerialOpenMp() {
    const auto& runtime = Runtime::instance();
    if (!runtime.set) return;
    std::lock_guard lock(mutex());
    if (holders()++ == 0) saved() = runtime.get();
    runtime.set(0);
  }
  ~SerialOpenMp() {
    const auto& runtime = Runtime::instance();
    if (!runtime.set) return;
    std::lock_guard lock(mutex());
    if (--holders() == 0) runtime.set(saved());
  }
  SerialOpenMp(const SerialOpenMp&) = delete;
  SerialOpenMp& operator=(const SerialOpenMp&) = delete;

 private:
  struct Runtime {
    int (*get)() = nullptr;
    void (*set)(int) = nullptr;
    static const Runtime& instance() {
      static const Runtime runtime = [] {
        Runtime r;
        if (void* lib = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
          r.get = reinterpret_cast<int (*)()>(dlsym(lib, "omp_get_max_active_levels"));
          r.set = reinterpret_cast<void (*)(int)>(dlsym(lib, "omp_set_max_active_levels"));
          if (!r.get) r.set = nullptr;
        }
        return r;
      }();
      return runtime;
    }
  };
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static int& holders() {
    static int n = 0;
    return n;
  }
  static int& saved() {
    static int levels = 1;
    return levels;
  }
};

// The size, in pixels, that the median glyph of a page is brought to; strokes up to this wide
// count as text when the ground is measured (the bold strokes of headings up to three times the
// body size; icons, switches and buttons are wider and become ground).
constexpr int kGlyphHeight = 14;
constexpr int kStroke = 9;
// How far each level enlarges small text (low-density screens) at most.
constexpr double kFastLargest = 1.5;
constexpr double kAccurateLargest = 3.0;

// A recognised line, its box in the pixels of the image read.
struct Line {
  std::string text;
  float confidence = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// An engine of the pool for the time of one reading; OpenMP stays serial meanwhile.
class Lease {
 public:
  Lease(const std::string& languages, bool correction)
      : languages_(languages),
        correction_(correction),
        engine_(EnginePool::instance().take(languages, correction)) {}
  ~Lease() { EnginePool::instance().give(languages_, correction_, std::move(engine_)); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  tesseract::TessBaseAPI* operator->() const { return &engine_->api; }
  explicit operator bool() const { return engine_ != nullptr; }

  void setImage(const cv::Mat& gray, tesseract::PageSegMode mode) {
    engine_->api.SetPageSegMode(mode);
    engine_->api.SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
    engine_->api.SetSourceResolution(kSourceResolution);
  }

 private:
  SerialOpenMp serial_;
  std::string languages_;
  bool correction_;
  std::unique_ptr<Engine> engine_;
};

// The lines of what the engine has just recognised.
std::vector<Line> recognisedLines(tesseract::TessBaseAPI& api) {
  std::vector<Line> lines;
  const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return lines;
  do {
    if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
    Line line;
    if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right,
                         &line.bottom)) {
      continue;
    }
    const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (text) line.text = internal::pronounI(text.get());
    while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == ' ')) {
      line.text.pop_back();
    }
    if (line.text.empty()) continue;
    line.confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
    lines.push_back(std::move(line));
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return lines;
}

// Reads an image in one go.
std::optional<std::vector<Line>> readWhole(const cv::Mat& gray, tesseract::PageSegMode mode,
                                           const std::string& languages, bool correction) {
  Lease engine(languages, correction);
  if (!engine) return std::nullopt;
  engine.setImage(gray, mode);
  if (engine->Recognize(nullptr) != 0) return std::nullopt;
  return recognisedLines(*engine.operator->());
}

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Runs work(0 .. count-1) on this thread and up to one helper per further core.
void inParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::jthread> helpers;
  const std::size_t extra = std::min<std::size_t>(count, static_cast<std::size_t>(cores())) - 1;
  for (std::size_t i = 0; i < extra; ++i) helpers.emplace_back(worker);
  worker();
}

// Reads a page as sparse text (every line found on its own, whatever the layout around it), in
// bands cut where no text is, side by side: each worker with an engine of its own.
std::optional<std::vector<Line>> readPage(const cv::Mat& page, int workers,
                                          const std::string& languages, bool correction) {
  std::vector<int> edges{0};
  for (const int cut : internal::bandCuts(page, workers, 6 * kGlyphHeight)) edges.push_back(cut);
  edges.push_back(page.rows);
  const std::size_t count = edges.size() - 1;
  std::vector<std::optional<std::vector<Line>>> bands(count);
  inParallel(count, [&](std::size_t i) {
    bands[i] = readWhole(page.rowRange(edges[i], edges[i + 1]), tesseract::PSM_SPARSE_TEXT,
                         languages, correction);
    if (!bands[i]) return;
    for (Line& line : *bands[i]) {
      line.top += edges[i];
      line.bottom += edges[i];
    }
  });
  std::vector<Line> lines;
  for (auto& band : bands) {
    if (!band) return std::nullopt;
    std::move(band->begin(), band->end(), std::back_inserter(lines));
  }
  return lines;
}

// Lines in reading order.
void readingOrder(std::vector<Line>& lines) {
  std::vector<cv::Rect> boxes;
  for (const Line& l : lines) boxes.emplace_back(l.left, l.top, l.right - l.left, l.bottom - l.top);
  std::vector<Line> ordered;
  for (const std::size_t i : internal::readingOrder(boxes)) ordered.push_back(std::move(lines[i]));
  lines = std::move(ordered);
}

// The scale that brings the page's median glyph to `glyphHeight` pixels (measured on a half-size
// copy, enough for glyphs of a few pixels up), enlarging at most `largest` times.
double pageScale(const cv::Mat& gray, int glyphHeight, double largest) {
  cv::Mat half;
  const bool halve = gray.cols >= 400 && gray.rows >= 400;
  if (halve) {
    cv::resize(gray, half, {gray.cols / 2, gray.rows / 2}, 0, 0, cv::INTER_AREA);
  } else {
    half = gray;
  }
  const int glyph = internal::medianGlyphHeight(half) * (halve ? 2 : 1);
  if (glyph <= 0) return 1.0;
  const double scale = std::clamp(static_cast<double>(glyphHeight) / glyph, 0.25, largest);
  return std::abs(scale - 1.0) < 0.08 ? 1.0 : scale;
}

cv::Mat scaled(const cv::Mat& gray, double scale) {
  if (scale == 1.0) return gray.clone();
  cv::Mat out;
  const cv::Size size(std::max(1, static_cast<int>(std::lround(gray.cols * scale))),
                      std::max(1, static_cast<int>(std::lround(gray.rows * scale))));
  cv::resize(gray, out, size, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
  return out;
}

}  // namespace

bool TextRecognizer::installed(const std::string& language) {
  return std::filesystem::exists(tessdata() + "/" + language + ".traineddata");
}

std::string TextRecognizer::tesseractLanguages(const std::vector<std::string>& codes) {
  std::string out;
  for (const auto& code : codes) {
    const std::string name = tesseractName(code);
    if (name.empty() || !installed(name) || out.find(name) != std::string::npos) continue;
    out += (out.empty() ? "" : "+") + name;
  }
  return out.empty() ? "eng" : out;
}

std::optional<LineReading> TextRecognizer::readLine(const std::uint8_t* gray, int width,
                                                    int height, std::size_t step,
                                                    const std::vector<std::string>& languages,
                                                    bool correction) {
  if (!gray || width < 1 || height < 1) return LineReading{};
  Lease engine(tesseractLanguages(languages), correction);
  if (!engine) return std::nullopt;
  engine->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  engine->SetImage(gray, width, height, 1, static_cast<int>(step));
  engine->SetSourceResolution(kSourceResolution);
  if (engine->Recognize(nullptr) != 0) return std::nullopt;
  LineReading line;
  const std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
  if (!it) return line;
  double total = 0;
  do {
    if (it->Empty(tesseract::RIL_WORD)) continue;
    LineReading::Word word;
    if (!it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom)) {
      continue;
    }
    const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!text || text[0] == '\0') continue;
    word.text = text.get();
    word.confidence = std::clamp(it->Confidence(tesseract::RIL_WORD) / 100.0f, 0.0f, 1.0f);
    total += static_cast<double>(word.confidence);
    line.words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  for (const auto& word : line.words) line.text += (line.text.empty() ? "" : " ") + word.text;
  line.text = internal::pronounI(line.text);
  // The words as restored (each word is one run of the line without spaces).
  std::size_t at = 0;
  for (auto& word : line.words) {
    const std::size_t end = std::min(line.text.find(' ', at), line.text.size());
    word.text = line.text.substr(at, end - at);
    at = end + 1;
  }
  if (!line.words.empty()) line.confidence = static_cast<float>(total / static_cast<double>(line.words.size()));
  return line;
}

std::optional<std::vector<TextObservation>> TextRecognizer::recognize(
    const PlatformImage& image, const RecognizerOptions& options) {
  const auto& bitmap = image.bitmap();
  if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return std::nullopt;
  const std::string languages = tesseractLanguages(options.languages);

  cv::Mat pixels(bitmap->height, bitmap->width, CV_8UC4,
                 const_cast<std::uint8_t*>(bitmap->rgba.data()));
  cv::Mat gray;
  cv::cvtColor(pixels, gray, cv::COLOR_RGBA2GRAY);
  const double scale =
      pageScale(gray, kGlyphHeight, options.fast ? kFastLargest : kAccurateLargest);
  cv::Mat page = scaled(gray, scale);
  internal::darkTextOnLight(page, kStroke);

  int workers = options.workers;
  if (workers <= 0) workers = page.total() >= 300'000 ? cores() : 1;
  auto read = readPage(page, std::clamp(workers, 1, 8), languages, options.languageCorrection);
  if (!read) return std::nullopt;
  std::vector<Line> found = std::move(*read);
  readingOrder(found);
  for (Line& l : found) {
    // Back to the image's pixels.
    l.left = static_cast<int>(l.left / scale), l.right = static_cast<int>(l.right / scale);
    l.top = static_cast<int>(l.top / scale), l.bottom = static_cast<int>(l.bottom / scale);
  }

  std::vector<TextObservation> lines;
  const double width = gray.cols, height = gray.rows;
  for (const Line& l : found) {
    TextObservation line;
    line.text = l.text;
    line.confidence = l.confidence;
    // Normalised, with the origin at the bottom left.
    line.x = l.left / width;
    line.width = (l.right - l.left) / width;
    line.height = (l.bottom - l.top) / height;
    line.y = (height - l.bottom) / height;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vistrel::platform
