#include "vistrel/image/Annotation.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "vistrel/native/FindColorMatBridge.h"
#include "vistrel/platform/Text.h"

namespace vistrel::image {
namespace {

using nlohmann::json;

// One place of a result: a point (zero size) or a rectangle, with its label.
struct Place {
  cv::Rect2d box;
  std::string label;
};

std::optional<double> number(const json& o, const char* key) {
  const auto found = o.find(key);
  if (found == o.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::string shortNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// The places of one element of a result.
std::optional<Place> placeOf(const json& e, double scale) {
  if (!e.is_object()) return std::nullopt;
  // A miss: the best candidate seen ({"best": ..., "threshold"}, also inside a failure's "why").
  if (e.contains("best") && e["best"].is_object()) {
    auto p = placeOf(e["best"], scale);
    if (!p) return std::nullopt;
    const auto threshold = number(e, "threshold");
    const auto score = number(e["best"], "score") ? number(e["best"], "score")
                                                  : number(e["best"], "similarity");
    p->label = "best" + (score ? " " + shortNumber(*score) : std::string()) +
               (threshold ? " < " + shortNumber(*threshold) : std::string());
    return p;
  }
  // Matches of targets: kind, x, y, width, height, score (and the words read).
  if (e.contains("kind") && e["kind"].is_string()) {
    const auto x = number(e, "x"), y = number(e, "y"), w = number(e, "width"),
               h = number(e, "height");
    if (x && y && w && h) {
      const auto s = number(e, "score");
      std::string name = e.contains("text") && e["text"].is_string() ? e["text"].get<std::string>()
                                                                     : e["kind"].get<std::string>();
      if (s) name += " " + shortNumber(*s);
      // A colour's pixel is a point.
      const bool point = *w <= 1 && *h <= 1;
      return Place{{*x, *y, point ? 0 : *w, point ? 0 : *h}, name};
    }
  }
  // Rectangles of picture searches: left, top, right, bottom (and a similarity).
  if (const auto l = number(e, "left"), t = number(e, "top"), r = number(e, "right"),
      b = number(e, "bottom");
      l && t && r && b) {
    const auto s = number(e, "similarity");
    return Place{{*l, *t, *r - *l, *b - *t}, s ? shortNumber(*s) : ""};
  }
  // Template points: {"point": {x, y}, "similarity"}.
  if (e.contains("point") && e["point"].is_object()) {
    const auto x = number(e["point"], "x"), y = number(e["point"], "y");
    if (x && y) {
      const auto s = number(e, "similarity");
      return Place{{*x, *y, 0, 0}, s ? shortNumber(*s) : ""};
    }
  }
  // Text lines: label, x, y, width, height.
  if (e.contains("label") && e["label"].is_string()) {
    const auto x = number(e, "x"), y = number(e, "y"), w = number(e, "width"),
               h = number(e, "height");
    if (x && y && w && h) return Place{{*x, *y, *w, *h}, e["label"].get<std::string>()};
  }
  // Elements: bounds {left, top, right, bottom} in points, named by name, label or type.
  if (e.contains("bounds") && e["bounds"].is_object()) {
    const json& b = e["bounds"];
    const auto l = number(b, "left"), t = number(b, "top"), r = number(b, "right"),
               bo = number(b, "bottom");
    if (l && t && r && bo) {
      std::string name;
      for (const char* key : {"name", "label", "type"}) {
        if (e.contains(key) && e[key].is_string() && !e[key].get<std::string>().empty()) {
          name = e[key].get<std::string>();
          break;
        }
      }
      return Place{{*l * scale, *t * scale, (*r - *l) * scale, (*bo - *t) * scale}, name};
    }
  }
  // Points of colour searches: x, y (and the index of what matched).
  if (const auto x = number(e, "x"), y = number(e, "y"); x && y) {
    const auto index = number(e, "index");
    return Place{{*x, *y, 0, 0}, index ? std::to_string(std::lround(*index)) : ""};
  }
  return std::nullopt;
}

std::vector<Place> placesOf(const std::string& text, double scale) {
  std::vector<Place> places;
  if (!platform::jsonDepthAllowed(text, "annotate")) return places;
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_array()) {
    for (const auto& e : parsed) {
      if (auto p = placeOf(e, scale)) places.push_back(std::move(*p));
    }
  } else if (auto p = placeOf(parsed, scale)) {
    places.push_back(std::move(*p));
  }
  return places;
}

// Readable on any screen: a coloured line between two dark edges, labels on a dark plate.
const cv::Scalar kPalette[] = {{255, 0, 255}, {255, 255, 0}, {0, 255, 255},
                               {0, 255, 0},   {0, 128, 255}, {255, 128, 0}};
const cv::Scalar kEdge(20, 20, 20);

void label(cv::Mat& m, const std::string& text, cv::Point at, double size,
           const cv::Scalar& colour) {
  if (text.empty()) return;
  // Hershey fonts draw ASCII only: other characters become "?".
  std::string ascii;
  for (const char c : text) ascii += (c >= 32 && c < 127) ? c : '?';
  if (ascii.size() > 40) ascii = ascii.substr(0, 37) + "...";
  int baseline = 0;
  const int thickness = std::max(1, int(std::lround(size * 2)));
  const cv::Size extent =
      cv::getTextSize(ascii, cv::FONT_HERSHEY_SIMPLEX, size, thickness, &baseline);
  const int pad = std::max(2, extent.height / 4);
  at.x = std::clamp(at.x, 0, std::max(0, m.cols - extent.width - 2 * pad));
  at.y = std::clamp(at.y, extent.height + 2 * pad, std::max(extent.height + 2 * pad, m.rows - 1));
  const cv::Rect plate(at.x, at.y - extent.height - 2 * pad, extent.width + 2 * pad,
                       extent.height + baseline + 2 * pad);
  cv::rectangle(m, plate & cv::Rect(0, 0, m.cols, m.rows), kEdge, cv::FILLED);
  cv::putText(m, ascii, {at.x + pad, at.y - pad}, cv::FONT_HERSHEY_SIMPLEX, size, colour, thickness,
              cv::LINE_AA);
}

}  // namespace

int placesIn(const std::string& resultText) {
  return static_cast<int>(placesOf(resultText, 1.0).size());
}

platform::ImagePtr annotate(const platform::ImagePtr& image, const std::string& resultText,
                            double scale) {
  if (!image || !image->bitmap() || !std::isfinite(scale) || scale <= 0) return nullptr;
  const auto places = placesOf(resultText, scale);
  if (places.empty()) return nullptr;
  const auto& bitmap = *image->bitmap();
  cv::Mat m;
  cv::cvtColor(
      cv::Mat(bitmap.height, bitmap.width, CV_8UC4, const_cast<std::uint8_t*>(bitmap.rgba.data())),
      m, cv::COLOR_RGBA2BGR);
  // Sizes follow the image: a phone screenshot of 1170 pixels gets lines of about 4 pixels.
  const double unit = std::max(1.0, std::min(m.cols, m.rows) / 400.0);
  const int line = std::max(2, int(std::lround(unit * 1.4)));
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    const cv::Scalar colour = kPalette[i % std::size(kPalette)];
    if (p.box.width <= 0 && p.box.height <= 0) {
      const cv::Point at(int(std::lround(p.box.x)), int(std::lround(p.box.y)));
      const int arm = int(std::lround(unit * 12));
      for (const auto& [thickness, c] : {std::pair{line + 2, kEdge}, std::pair{line, colour}}) {
        cv::line(m, at - cv::Point(arm, 0), at + cv::Point(arm, 0), c, thickness, cv::LINE_AA);
        cv::line(m, at - cv::Point(0, arm), at + cv::Point(0, arm), c, thickness, cv::LINE_AA);
      }
      label(m, p.label, at + cv::Point(arm / 2, -arm / 2), unit * 0.35, colour);
    } else {
      const cv::Rect box(int(std::lround(p.box.x)), int(std::lround(p.box.y)),
                         std::max(1, int(std::lround(p.box.width))),
                         std::max(1, int(std::lround(p.box.height))));
      cv::rectangle(m, box, kEdge, line + 2, cv::LINE_AA);
      cv::rectangle(m, box, colour, line, cv::LINE_AA);
      label(m, p.label, {box.x, box.y - line}, unit * 0.35, colour);
    }
  }
  cv::Mat rgb;
  cv::cvtColor(m, rgb, cv::COLOR_BGR2RGB);
  return native::FindColorMatBridge::matToUIImage(rgb);
}

}  // namespace vistrel::image
