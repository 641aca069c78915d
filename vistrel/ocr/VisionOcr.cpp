#include "vistrel/ocr/VisionOcr.h"

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "vistrel/ocr/PageReader.h"
#include "vistrel/platform/Console.h"

#include "vistrel/platform/JsonText.h"

namespace vistrel::ocr {

void VisionOcr::initOcr(const std::string& jsonString) {
  options_ = platform::RecognizerOptions{};
  const auto parsed = platform::parseJsonTree(jsonString);
  if (!parsed || !parsed->is_object()) {
    options_.fast = true;
    return;
  }
  const auto level = parsed->find("level");
  options_.fast =
      level != parsed->end() && level->is_string() && level->get<std::string>() == "fast";
  const auto languages = parsed->find("languages");
  if (languages != parsed->end() && languages->is_string() &&
      !languages->get<std::string>().empty()) {
    options_.languages.clear();
    const std::string text = languages->get<std::string>();
    std::size_t at = 0;
    while (true) {
      const auto comma = text.find(',', at);
      options_.languages.push_back(
          text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  options_.languageCorrection = true;
}

std::string VisionOcr::detectTextHandler(const std::vector<platform::TextObservation>& observations,
                                         double imageWidth, double imageHeight) {
  const double w = std::trunc(imageWidth), h = std::trunc(imageHeight);
  std::string result;
  for (const auto& o : observations) {
    const double x = o.x * w, y = o.y * h, width = o.width * w, height = o.height * h;
    nlohmann::json line;
    if (o.text) line["label"] = *o.text;
    line["confidence"] = o.confidence;
    line["x"] = static_cast<long long>(std::trunc(x));
    line["y"] = static_cast<long long>(std::trunc(h - y - height));
    line["width"] = static_cast<long long>(std::trunc(width));
    line["height"] = static_cast<long long>(std::trunc(height));
    if (!o.words.empty()) {
      auto& words = line["words"] = nlohmann::json::array();
      for (const auto& word : o.words) {
        const double wx = word.x * imageWidth, wy = word.y * imageHeight;
        const double ww = word.width * imageWidth, wh = word.height * imageHeight;
        words.push_back({{"text", word.text},
                         {"confidence", word.confidence},
                         {"x", static_cast<long long>(std::lround(wx))},
                         {"y", static_cast<long long>(std::lround(imageHeight - wy - wh))},
                         {"width", static_cast<long long>(std::lround(ww))},
                         {"height", static_cast<long long>(std::lround(wh))}});
      }
    }
    if (!result.empty()) result += ',';
    result += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return "[" + result + "]";
}

std::optional<std::vector<platform::TextObservation>> VisionOcr::recognize(
    const platform::Bitmap& bitmap, const platform::RecognizerOptions& options) {
  if (bitmap.width < 1 || bitmap.height < 1) return std::nullopt;
  const auto models = TextModels::shared();
  if (!models) {
    static std::once_flag told;
    std::call_once(told, [] {
      platform::logErr("text recognition: " + TextModels::problem() +
                       "; reading pages with Tesseract alone");
    });
    const auto image =
        platform::PlatformImage::over(std::make_shared<const platform::Bitmap>(bitmap));
    return platform::TextRecognizer::recognize(*image, options);
  }
  const cv::Mat rgba(bitmap.height, bitmap.width, CV_8UC4,
                     const_cast<std::uint8_t*>(bitmap.rgba.data()));
  cv::Mat bgr;
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  PageOptions page;
  page.fast = options.fast;
  page.languages = options.languages;
  page.languageCorrection = options.languageCorrection;
  page.workers = options.workers;
  const auto lines = PageReader::read(bgr, page, models);
  if (!lines) return std::nullopt;
  // Normalised boxes with the origin at the bottom left.
  const double w = bitmap.width, h = bitmap.height;
  const auto place = [&](const cv::Rect& box, auto& into) {
    into.x = box.x / w;
    into.width = box.width / w;
    into.height = box.height / h;
    into.y = (h - box.y - box.height) / h;
  };
  std::vector<platform::TextObservation> observations;
  for (const auto& line : *lines) {
    platform::TextObservation o;
    o.text = line.text;
    o.confidence = line.confidence;
    place(line.box, o);
    for (const auto& word : line.words) {
      platform::TextWord tw;
      tw.text = word.text;
      tw.confidence = word.confidence;
      place(word.box, tw);
      o.words.push_back(std::move(tw));
    }
    observations.push_back(std::move(o));
  }
  return observations;
}

std::string VisionOcr::ocr(const platform::ImagePtr& image) {
  if (!image || !image->bitmap()) return {};
  const auto observations = recognize(*image->bitmap(), options_);
  if (!observations) return {};
  return detectTextHandler(*observations, image->width(), image->height());
}

}  // namespace vistrel::ocr
