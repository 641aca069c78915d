// The native side of the Python package: the call surface with its exact texts (released from the
// interpreter lock while it works), images to and from numpy arrays, and the helper classes and
// devices as Python classes.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "cli/Host.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/files/FileUtil.h"
#include "vistrel/files/FileUtils.h"
#include "vistrel/files/Path.h"
#include "vistrel/files/TextFile.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/native/FindColorMatBridge.h"
#include "vistrel/native/Matmap.h"
#include "vistrel/platform/BackgroundTasks.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/PlatformImage.h"
#include "vistrel/screens/DesktopDevice.h"
#include "vistrel/screens/WebDriverDevice.h"
#include "vistrel/script/Report.h"
#include "vistrel/script/Waits.h"
#include "vistrel/touch/MultiTouchProcessArray.h"

namespace py = pybind11;
using vistrel::api::AutoApi;
using vistrel::platform::Bytes;
using vistrel::platform::ImagePtr;

namespace {

using Array = py::array_t<std::uint8_t, py::array::c_style>;

AutoApi& api() { return AutoApi::getInstance(); }

// The largest image the engine takes (as a decoded file may be).
constexpr py::ssize_t kMaxPixels = py::ssize_t{1} << 26;
constexpr py::ssize_t kMaxSide = 65536;

bool rgbOrder(const std::string& order) {
  if (order == "bgr") return false;
  if (order == "rgb") return true;
  throw py::value_error("order must be \"bgr\" (OpenCV) or \"rgb\" (PIL)");
}

// An array's pixels: the array in C order (the one given when it already is) and a matrix header
// over its memory: H x W gray, H x W x 3 or 4. Its type and shape are checked before anything is
// copied: 8-bit pixels only (no silent cast), at most 2^26 pixels and 65536 a side.
struct Pixels {
  Array array;
  cv::Mat mat;
};

Pixels header(const py::array& any) {
  const py::dtype type = any.dtype();
  if (!type.is(py::dtype::of<std::uint8_t>())) {
    throw py::type_error("expected an array of 8-bit pixels (dtype uint8), not dtype " +
                         type.attr("name").cast<std::string>());
  }
  if (any.ndim() != 2 && any.ndim() != 3) {
    throw py::type_error("expected an H x W or H x W x C array, not " +
                         std::to_string(any.ndim()) + " dimensions");
  }
  const py::ssize_t rows = any.shape(0), cols = any.shape(1);
  const int channels = any.ndim() == 2 ? 1 : int(any.shape(2));
  if (channels != 1 && channels != 3 && channels != 4) {
    throw py::type_error("expected 1, 3 or 4 channels, not " + std::to_string(channels));
  }
  if (rows < 1 || cols < 1) throw py::value_error("the array holds no pixel");
  if (rows > kMaxSide || cols > kMaxSide || rows * cols > kMaxPixels) {
    throw py::value_error("an image of " + std::to_string(cols) + " x " + std::to_string(rows) +
                          " pixels is larger than the engine takes (2^26 pixels, 65536 a side)");
  }
  auto array = Array::ensure(any);  // a copy only when the layout is not C order
  if (!array) throw py::type_error("the array cannot be read as C-ordered 8-bit pixels");
  const auto info = array.request();
  const cv::Mat mat(int(rows), int(cols), CV_8UC(channels), info.ptr, std::size_t(info.strides[0]));
  return {std::move(array), mat};
}

// A platform image (straight RGBA) of an array in the given channel order.
ImagePtr toImage(const py::array& any, const std::string& order) {
  const bool rgb = rgbOrder(order);
  // Holding the array keeps its memory while the interpreter lock is let go.
  const Pixels pixels = header(any);
  const cv::Mat& m = pixels.mat;
  std::vector<std::uint8_t> rgba(m.total() * 4);
  cv::Mat target(m.rows, m.cols, CV_8UC4, rgba.data());
  {
    py::gil_scoped_release free;
    switch (m.channels()) {
      case 1:
        cv::cvtColor(m, target, cv::COLOR_GRAY2RGBA);
        break;
      case 3:
        cv::cvtColor(m, target, rgb ? cv::COLOR_RGB2RGBA : cv::COLOR_BGR2RGBA);
        break;
      default:
        if (rgb) {
          m.copyTo(target);
        } else {
          cv::cvtColor(m, target, cv::COLOR_BGRA2RGBA);
        }
    }
  }
  return vistrel::platform::PlatformImage::fromRgba(m.cols, m.rows, std::move(rgba));
}

// An array (H x W x 3, or 4 with alpha) of a platform image's pixels.
py::object fromImage(const ImagePtr& image, const std::string& order, bool alpha) {
  const bool rgb = rgbOrder(order);
  if (!image || !image->bitmap()) return py::none();
  const auto& bitmap = *image->bitmap();
  const int channels = alpha ? 4 : 3;
  py::array_t<std::uint8_t> out({bitmap.height, bitmap.width, channels});
  cv::Mat target(bitmap.height, bitmap.width, CV_8UC(channels), out.mutable_data());
  const cv::Mat source(bitmap.height, bitmap.width, CV_8UC4,
                       const_cast<std::uint8_t*>(bitmap.rgba.data()));
  py::gil_scoped_release free;
  if (alpha) {
    if (rgb) {
      source.copyTo(target);
    } else {
      cv::cvtColor(source, target, cv::COLOR_RGBA2BGRA);
    }
  } else {
    cv::cvtColor(source, target, rgb ? cv::COLOR_RGBA2RGB : cv::COLOR_RGBA2BGR);
  }
  return out;
}

// A stored image's pixels: a matrix image's without a copy and read-only (the array keeps the
// matrix alive), a pixel image's converted.
py::object storedArray(const std::string& id, const std::string& order) {
  const bool rgb = rgbOrder(order);
  if (vistrel::image::isMatId(id)) {
    const auto handle = vistrel::image::ImageManager::sharedInstance().matManager().getMat(id);
    const auto storeId = handle ? handle->getNativeAdr() : std::nullopt;
    if (!storeId) return py::none();
    cv::Mat m = vistrel::native::getMat(*storeId);
    if (m.empty()) return py::none();
    if (rgb && m.channels() >= 3) {
      cv::Mat converted;
      cv::cvtColor(m, converted, m.channels() == 4 ? cv::COLOR_BGRA2RGBA : cv::COLOR_BGR2RGB);
      m = converted;
    }
    auto* keep = new cv::Mat(m);
    const py::capsule owner(keep, [](void* p) { delete static_cast<cv::Mat*>(p); });
    std::vector<py::ssize_t> shape{m.rows, m.cols}, strides{py::ssize_t(m.step[0]), m.channels()};
    if (m.channels() > 1) {
      shape.push_back(m.channels());
      strides.push_back(1);
    }
    // Read-only: the engine keeps what it derived from these pixels (reduced levels of recent
    // searches) on the promise that stored images do not change in place.
    py::array view(py::dtype::of<std::uint8_t>(), shape, strides, keep->data, owner);
    view.attr("setflags")(py::arg("write") = false);
    return view;
  }
  return fromImage(vistrel::image::ImageManager::sharedInstance().getUIImage(id), order, false);
}

// Stores an array by matrix mode without an intermediate image where the layout allows.
std::string addArray(const py::array& any, const std::string& order) {
  auto& registry = vistrel::image::ImageManager::sharedInstance();
  const bool rgb = rgbOrder(order);
  if (!registry.opencvMat()) return registry.storeByMode(toImage(any, order));
  const Pixels pixels = header(any);
  const cv::Mat& m = pixels.mat;
  cv::Mat bgr;
  {
    py::gil_scoped_release free;
    if (m.channels() == 3 && !rgb) {
      bgr = m.clone();
    } else {
      const int code = m.channels() == 1   ? cv::COLOR_GRAY2BGR
                       : m.channels() == 3 ? cv::COLOR_RGB2BGR
                       : rgb               ? cv::COLOR_RGBA2BGR
                                           : cv::COLOR_BGRA2BGR;
      cv::cvtColor(m, bgr, code);
    }
  }
  return registry.matManager().addHandle(
      std::make_shared<vistrel::native::MatHandle>(vistrel::native::addMat(bgr)));
}

Bytes toBytes(const py::bytes& data) {
  const std::string text = data;
  return Bytes(text.begin(), text.end());
}
py::object fromBytes(const std::optional<Bytes>& bytes) {
  if (!bytes) return py::none();
  return py::bytes(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Deletes a device with the interpreter lock let go: its end (a WebDriver session's DELETE) may
// wait for a server, and garbage collection must not stop every other Python thread meanwhile.
template <typename T>
struct ReleasingDelete {
  void operator()(T* object) const {
    if (PyGILState_Check()) {
      py::gil_scoped_release free;
      delete object;
    } else {
      delete object;
    }
  }
};
template <typename T>
using Owned = std::unique_ptr<T, ReleasingDelete<T>>;
template <typename T>
Owned<T> owned(std::unique_ptr<T> object) {
  return Owned<T>(object.release());
}

// Calls the call surface with the interpreter lock let go.
template <typename F>
auto released(F&& f) {
  py::gil_scoped_release free;
  return f();
}

// The line protocol for the operations without a typed binding: requests are taken one at a time.
std::string protocol(const std::string& line) {
  static std::mutex lock;
  static vistrel::cli::Host host;
  py::gil_scoped_release free;
  const std::lock_guard<std::mutex> hold(lock);
  return host.handle(line);
}

// The engine's diagnostic lines, held for the package's logging (a thread of its own takes them:
// a line may come from any thread, with or without the interpreter lock).
struct LogLines {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::pair<bool, std::string>> lines;  // (a failure's reason, the line)
  bool stopped = false;
  static constexpr std::size_t kMaxHeld = 10000;  // beyond, the oldest are dropped

  void add(bool failure, std::string_view line) {
    {
      const std::lock_guard hold(lock);
      if (lines.size() >= kMaxHeld) lines.pop_front();
      lines.emplace_back(failure, std::string(line));
    }
    ready.notify_one();
  }
};

LogLines& logLines() {
  static LogLines* held = new LogLines();  // lives to the end of the process
  return *held;
}

// A target's JSON text read, or a TargetError.
vistrel::script::Target target(const std::string& text) {
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) throw vistrel::script::TargetError("target: no JSON");
  return vistrel::script::readTarget(parsed);
}

vistrel::script::Wait waitOf(double timeoutMs, double intervalMs) {
  const auto bad = [](double v) {
    return !std::isfinite(v) || v < 0 || v > vistrel::script::kMaxWaitMs;
  };
  if (bad(timeoutMs)) throw py::value_error("timeout must be from 0 to a day");
  if (bad(intervalMs)) throw py::value_error("interval must be from 0 to a day");
  return {timeoutMs, intervalMs};
}

// (match JSON text or "", why JSON text)
py::tuple outcome(const vistrel::script::Outcome& out) {
  return py::make_tuple(out.match ? out.match->toJson().dump() : std::string(),
                        out.match ? std::string() : out.why().dump());
}

std::string matchList(const std::vector<vistrel::script::Match>& found) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& m : found) list.push_back(m.toJson());
  return list.dump();
}

// The script layer's operations on a device class.
template <typename Device, typename Class>
void addTargets(Class& cls) {
  cls.def("find",
          [](Device& d, const std::string& t, double timeoutMs, double intervalMs, bool keep) {
            const auto read = target(t);
            const auto wait = waitOf(timeoutMs, intervalMs);
            return outcome(released([&] {
              const auto view = vistrel::script::deviceOf(d);
              return vistrel::script::find(*view, read, wait, keep);
            }));
          })
      .def("find_all",
           [](Device& d, const std::string& t) {
             const auto read = target(t);
             std::string failure;
             const auto found = released([&] {
               const auto view = vistrel::script::deviceOf(d);
               return vistrel::script::findAll(*view, read, &failure);
             });
             return py::make_tuple(matchList(found), failure);
           })
      .def("wait_gone",
           [](Device& d, const std::string& t, double timeoutMs, double intervalMs) {
             const auto read = target(t);
             const auto wait = waitOf(timeoutMs, intervalMs);
             const auto out = released([&] {
               const auto view = vistrel::script::deviceOf(d);
               return vistrel::script::waitGone(*view, read, wait);
             });
             const bool gone = !out.match && out.failure.empty();
             return py::make_tuple(gone, gone ? std::string() : out.why().dump());
           })
      .def("tap_on",
           [](Device& d, const std::string& t, double timeoutMs) {
             const auto read = target(t);
             const auto wait = waitOf(timeoutMs, 0);
             return outcome(released([&] {
               const auto view = vistrel::script::deviceOf(d);
               return vistrel::script::tapOn(*view, read, wait);
             }));
           })
      .def("long_press_on",
           [](Device& d, const std::string& t, double timeoutMs, double ms) {
             const auto read = target(t);
             const auto wait = waitOf(timeoutMs, 0);
             return outcome(released([&] {
               const auto view = vistrel::script::deviceOf(d);
               return vistrel::script::longPressOn(*view, read, wait, ms);
             }));
           });
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The native engine of vistrel: the call surface with its exact texts.";

  // --- images ----------------------------------------------------------------------------------
  m.def("add_array", &addArray, py::arg("array"), py::arg("order") = "bgr",
        "Stores an H x W (gray), H x W x 3 or H x W x 4 uint8 array; its id, or \"\".");
  m.def(
      "stored_array", &storedArray, py::arg("id"), py::arg("order") = "bgr",
      "A stored image's pixels as an array (a matrix image's without a copy); None when unknown.");
  m.def(
      "pixel_value",
      [](const std::string& id, std::int64_t x, std::int64_t y) {
        return vistrel::image::ImageManager::sharedInstance().pixel(id, x, y);
      },
      "The packed colour at a point (red in the low byte); -1 outside, 0 for an unknown id.");
  m.def(
      "image_from_file",
      [](const std::string& path) {
        return released(
            [&] { return api().addImage(vistrel::platform::PlatformImage::fromFile(path)); });
      },
      "Decodes and stores an image file; its id, or \"\".");

  // --- the call surface with its exact texts ---------------------------------------------------
  const auto json = [&](const char* name, std::string (AutoApi::*method)(const std::string&)) {
    m.def(name, [method](const std::string& text) {
      return released([&] { return (api().*method)(text); });
    });
  };
  json("useOpencvMat", &AutoApi::useOpencvMat);
  json("setMatLog", &AutoApi::setMatLog);
  json("getWidth", &AutoApi::getWidth);
  json("getHeight", &AutoApi::getHeight);
  json("pixel", &AutoApi::pixel);
  json("pixelRGB", &AutoApi::pixelRGB);
  json("base64", &AutoApi::base64);
  json("clip", &AutoApi::clip);
  json("rotateImage", &AutoApi::rotateImage);
  json("binaryzationImage", &AutoApi::binaryzationImage);
  json("matToImageFormat", &AutoApi::matToImageFormat);
  json("imageToMatFormat", &AutoApi::imageToMatFormat);
  json("cmpColor", &AutoApi::cmpColor);
  json("cmpMultiColor", &AutoApi::cmpMultiColor);
  json("findColor", &AutoApi::findColor);
  json("findNotColor", &AutoApi::findNotColor);
  json("findMultiColor", &AutoApi::findMultiColor);
  json("findImageByColor", &AutoApi::findImageByColor);
  json("findImageByColorEx", &AutoApi::findImageByColorEx);
  json("findImage", &AutoApi::findImage);
  json("matchTemplate", &AutoApi::matchTemplate);
  json("binaryzationEx", &AutoApi::binaryzationEx);
  json("grayImage", &AutoApi::grayImage);
  json("requestEx", &AutoApi::requestEx);
  json("setInitOcr", &AutoApi::setInitOcr);
  json("ocrImage", &AutoApi::ocrImage);
  json("saveImageToAlbumPath", &AutoApi::saveImageToAlbumPath);
  json("saveVideoToAlbumPath", &AutoApi::saveVideoToAlbumPath);
  json("playMp3", &AutoApi::playMp3);
  json("operateClipboard", &AutoApi::operateClipboard);
  json("requestPhotoAuthorization", &AutoApi::requestPhotoAuthorization);
  json("deleteAllPhotos", &AutoApi::deleteAllPhotos);
  json("deleteAllVideos", &AutoApi::deleteAllVideos);
  const auto optionalId = [&](const char* name,
                              std::string (AutoApi::*method)(const std::optional<std::string>&)) {
    m.def(name, [method](const std::optional<std::string>& id) {
      return released([&] { return (api().*method)(id); });
    });
  };
  optionalId("removeImage", &AutoApi::removeImage);
  optionalId("recycleImage", &AutoApi::recycleImage);
  optionalId("isRecycled", &AutoApi::isRecycled);
  m.def("removeAllImage", [] { return released([] { return api().removeAllImage(); }); });
  m.def(
      "addImage",
      [](const py::array& array, const std::string& order) {
        const auto image = toImage(array, order);
        return released([&] { return api().addImage(image); });
      },
      py::arg("array"), py::arg("order") = "bgr");
  m.def("getAutoImageData", [](const std::optional<std::string>& id) {
    return fromBytes(released([&] { return api().getAutoImageData(id); }));
  });
  const auto twoTexts = [&](const char* name, std::string (AutoApi::*method)(const std::string&,
                                                                             const std::string&)) {
    m.def(name, [method](const std::string& a, const std::string& b) {
      return released([&] { return (api().*method)(a, b); });
    });
  };
  twoTexts("setDocument", &AutoApi::setDocument);
  twoTexts("setCacheDocument", &AutoApi::setCacheDocument);
  twoTexts("getOneNodeInfo", &AutoApi::getOneNodeInfo);
  twoTexts("getNodeInfo", &AutoApi::getNodeInfo);
  twoTexts("httpGet", &AutoApi::httpGet);
  twoTexts("setClipboardText", &AutoApi::setClipboardText);
  m.def("hasDocument", [](const std::string& t) { return api().hasDocument(t); });
  m.def("isCacheDocument", [](const std::string& t) { return api().isCacheDocument(t); });
  const auto nodeOf =
      [&](const char* name,
          std::string (AutoApi::*method)(const std::string&, const std::optional<std::string>&)) {
        m.def(name, [method](const std::string& thread, const std::optional<std::string>& nid) {
          return released([&] { return (api().*method)(thread, nid); });
        });
      };
  nodeOf("getNodeInfoParent", &AutoApi::getNodeInfoParent);
  nodeOf("getNodeInfoAllChildren", &AutoApi::getNodeInfoAllChildren);
  nodeOf("getPreviousSiblingNodeInfo", &AutoApi::getPreviousSiblingNodeInfo);
  nodeOf("getNextSiblingNodeInfo", &AutoApi::getNextSiblingNodeInfo);
  nodeOf("getSiblingNodeInfo", &AutoApi::getSiblingNodeInfo);
  m.def("getNodeInfoChild", [](const std::string& t, const std::optional<std::string>& nid,
                               const std::optional<std::string>& index) {
    return released([&] { return api().getNodeInfoChild(t, nid, index); });
  });
  m.def("getOneNodeInfoForNode",
        [](const std::string& t, const std::optional<std::string>& nid, const std::string& select) {
          return released([&] { return api().getOneNodeInfoForNode(t, nid, select); });
        });
  m.def("getNodeInfoForNode",
        [](const std::string& t, const std::optional<std::string>& nid, const std::string& select) {
          return released([&] { return api().getNodeInfoForNode(t, nid, select); });
        });
  m.def("httpPostJson",
        [](const std::string& url, const std::string& timeout, const std::string& body) {
          return released([&] { return api().httpPostJson(url, timeout, body); });
        });
  m.def("saveFile", [](const py::bytes& data, const std::string& name) {
    const Bytes bytes = toBytes(data);
    return released([&] { return api().saveFile(bytes, name); });
  });
  m.def("getClipboardText", [] { return released([] { return api().getClipboardText(); }); });
  m.def("openUrl",
        [](const std::string& url) { return released([&] { return api().openUrl(url); }); });
  m.def("stopMp3", [] { return released([] { return api().stopMp3(); }); });
  m.def("playMp3WaitEnd", [](const std::string& path) {
    return released([&] { return api().playMp3Ins().playMp3WaitEnd(path); });
  });
  // --- the script layer ------------------------------------------------------------------------
  py::register_exception<vistrel::script::TargetError>(m, "TargetError", PyExc_ValueError);
  m.def(
      "locate",
      [](const std::string& imageId, const std::string& t, int limit) {
        const auto read = target(t);
        const auto found = released([&] {
          auto search = vistrel::script::locate(imageId, read, limit, std::nullopt, true);
          vistrel::script::Step step;
          step.action = "locate";
          step.target = read.toJson();
          step.found = !search.matches.empty();
          if (step.found) step.match = search.matches.front();
          else step.why = search.why();
          step.screenshot = imageId;
          vistrel::script::recordStep(step);
          return search;
        });
        return py::make_tuple(matchList(found.matches),
                              found.matches.empty() ? found.why().dump() : std::string());
      },
      py::arg("image_id"), py::arg("target"), py::arg("limit") = 0,
      "The matches of a target (its JSON text) on a stored image, best first, and why none.");
  m.def(
      "check_target", [](const std::string& t) { (void)target(t); }, py::arg("target"),
      "Reads a target (its JSON text) as a search would; TargetError naming what is wrong.");
  m.def(
      "save_image",
      [](const std::string& id, const std::string& path, double quality) -> std::string {
        const auto image = vistrel::image::ImageManager::sharedInstance().getUIImage(id);
        if (!image) return "no stored image " + id;
        std::string lower = path;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        const bool jpeg = lower.ends_with(".jpg") || lower.ends_with(".jpeg");
        if (!jpeg && !lower.ends_with(".png")) return "save as .png, .jpg or .jpeg: " + path;
        const auto bytes = released([&] { return jpeg ? image->jpegData(quality) : image->pngData(); });
        if (!bytes) return "the image cannot be encoded";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        if (!out.flush()) return "cannot write " + path;
        return {};
      },
      py::arg("image_id"), py::arg("path"), py::arg("quality") = 0.9,
      "Writes a stored image to a PNG or JPEG file (by the extension); \"\" or the reason.");
  using vistrel::script::Report;
  py::class_<Report, std::shared_ptr<Report>>(m, "Report")
      .def(py::init([](const std::string& dir, const std::string& title) {
        return std::make_shared<Report>(dir, title);
      }))
      .def("section", &Report::section)
      .def("write", &Report::write, py::call_guard<py::gil_scoped_release>())
      .def("page", [](const Report& r) { return r.page().string(); })
      .def_property_readonly("requests", &Report::requests)
      .def_property_readonly("failures", &Report::failures)
      .def_property_readonly("misses", &Report::misses);
  m.def(
      "set_recorder",
      [](std::shared_ptr<Report> report) {
        const auto previous = vistrel::script::setRecorder(report);
        return std::dynamic_pointer_cast<Report>(previous);
      },
      py::arg("report").none(true),
      "Records every find, wait and tap into the report (None: into none); the one before.");
  m.def(
      "capture_log",
      [](bool on) {
        if (!on) {
          vistrel::platform::setErrSink(nullptr);
          vistrel::platform::setOutSink(nullptr);
          return;
        }
        vistrel::platform::setErrSink([](std::string_view l) { logLines().add(true, l); });
        vistrel::platform::setOutSink([](std::string_view l) { logLines().add(false, l); });
      },
      "Holds the engine's diagnostic lines for next_log_lines instead of writing them.");
  m.def(
      "next_log_lines",
      [](double seconds) {
        auto& held = logLines();
        std::deque<std::pair<bool, std::string>> taken;
        {
          py::gil_scoped_release free;
          std::unique_lock hold(held.lock);
          held.ready.wait_for(hold, std::chrono::duration<double>(seconds),
                              [&] { return !held.lines.empty() || held.stopped; });
          taken.swap(held.lines);
        }
        py::list out;
        for (const auto& [failure, line] : taken) out.append(py::make_tuple(failure, line));
        return out;
      },
      "The diagnostic lines held so far as (is a failure's reason, line), waiting up to the "
      "given seconds for one.");
  m.def("stop_log", [] {
    auto& held = logLines();
    {
      const std::lock_guard hold(held.lock);
      held.stopped = true;
    }
    held.ready.notify_all();
  });
  m.def(
      "last_error", [] { return vistrel::platform::lastError(); },
      "The last diagnostic line the engine wrote on this thread: the reason of its last failure.");
  m.def("protocol", &protocol, py::arg("line"),
        "One request line of the vistrel line protocol (every operation, the helper classes "
        "and devices included); its response line.");
  m.def("wait_for_background_tasks", [] {
    released([] {
      vistrel::platform::BackgroundTasks::waitAll();
      return 0;
    });
  });

  // --- text streams ----------------------------------------------------------------------------
  using vistrel::files::TextFileStreamReader;
  using vistrel::files::TextFileStreamWriter;
  py::class_<TextFileStreamReader>(m, "TextFileStreamReader")
      .def(py::init([](const std::string& path, const std::string& delimiter, int chunkSize) {
             try {
               return std::make_unique<TextFileStreamReader>(
                   path, delimiter, vistrel::files::Encoding::utf8, chunkSize);
             } catch (const std::system_error& e) {
               throw py::value_error(std::string("cannot open ") + path + ": " + e.what());
             }
           }),
           py::arg("path"), py::arg("delimiter") = "\n", py::arg("chunk_size") = 4096)
      .def("next_line", &TextFileStreamReader::nextLine, py::call_guard<py::gil_scoped_release>())
      .def("rewind", &TextFileStreamReader::rewind)
      .def("offset", &TextFileStreamReader::offset)
      .def("seek", &TextFileStreamReader::seek)
      .def("close", &TextFileStreamReader::close)
      .def_property_readonly("closed", &TextFileStreamReader::isClosed);
  py::class_<TextFileStreamWriter>(m, "TextFileStreamWriter")
      .def(py::init([](const std::string& path, const std::string& delimiter, bool append) {
             try {
               return std::make_unique<TextFileStreamWriter>(
                   path, delimiter, vistrel::files::Encoding::utf8, append, true);
             } catch (const std::system_error& e) {
               throw py::value_error(std::string("cannot open ") + path + ": " + e.what());
             }
           }),
           py::arg("path"), py::arg("delimiter") = "\n", py::arg("append") = false)
      .def("write", &TextFileStreamWriter::write, py::arg("line"), py::arg("delim") = true)
      .def("write_delimiter", &TextFileStreamWriter::writeDelimiter)
      .def("synchronize", &TextFileStreamWriter::synchronize)
      .def("offset", &TextFileStreamWriter::offset)
      .def("seek", &TextFileStreamWriter::seek)
      .def("close", &TextFileStreamWriter::close)
      .def_property_readonly("closed", &TextFileStreamWriter::isClosed);

  // --- the gesture converter -------------------------------------------------------------------
  using vistrel::touch::MultiTouchProcessArray;
  py::class_<MultiTouchProcessArray>(m, "MultiTouchProcessArray")
      .def(py::init<>())
      .def(
          "parse",
          [](MultiTouchProcessArray& self, const std::string& gesture, double scale) -> py::object {
            const auto decoded = vistrel::touch::MultiTouchOrg::decode(gesture);
            if (!decoded) return py::none();
            return py::str(self.parse(*decoded, scale));
          })
      .def("to_action", &MultiTouchProcessArray::toAction);

  // --- devices ---------------------------------------------------------------------------------
  using vistrel::screens::DesktopDevice;
  using vistrel::screens::WebDriverDevice;
  const auto gesture = [](const std::string& text) {
    const auto decoded = vistrel::touch::MultiTouchOrg::decode(text);
    if (!decoded) throw py::value_error("not a gesture record {\"finger1\": [...], ...}");
    return *decoded;
  };
  // A device made, or None, with the reason it was not.
  const auto made = [](auto device, std::string why) {
    return py::make_tuple(device ? py::cast(owned(std::move(device))) : py::none(),
                          device ? py::none() : py::cast(why));
  };
  py::class_<WebDriverDevice, Owned<WebDriverDevice>> webDriver(m, "WebDriverDevice");
  addTargets<WebDriverDevice>(webDriver);
  webDriver
      .def_static("create",
                  [made](const std::string& endpoint, const std::string& capabilities,
                         double timeoutMs) {
                    vistrel::screens::WebDriverError why;
                    auto device = released([&] {
                      return WebDriverDevice::create(endpoint, capabilities, timeoutMs, &why);
                    });
                    return made(std::move(device), why.text());
                  })
      .def_static("attach",
                  [made](const std::string& endpoint, const std::string& session,
                         double timeoutMs) {
                    vistrel::screens::WebDriverError why;
                    auto device = released([&] {
                      return WebDriverDevice::attach(endpoint, session, timeoutMs, &why);
                    });
                    return made(std::move(device), why.text());
                  })
      .def("last_error",
           [](const WebDriverDevice& d) -> py::object {
             const auto error = d.lastError();
             if (!error) return py::none();
             return py::dict(py::arg("status") = error->status, py::arg("code") = error->code,
                             py::arg("message") = error->message, py::arg("text") = error->text(),
                             py::arg("unreachable") = error->unreachable());
           })
      .def_property_readonly("session_id", &WebDriverDevice::sessionId)
      .def("scale", &WebDriverDevice::scale, py::call_guard<py::gil_scoped_release>())
      .def("navigate", &WebDriverDevice::navigate, py::call_guard<py::gil_scoped_release>())
      .def("execute", &WebDriverDevice::execute, py::call_guard<py::gil_scoped_release>())
      .def("screenshot", &WebDriverDevice::screenshot, py::call_guard<py::gil_scoped_release>())
      .def("page_source", &WebDriverDevice::pageSource, py::call_guard<py::gil_scoped_release>())
      .def("perform",
           [gesture](WebDriverDevice& d, const std::string& g) {
             const auto decoded = gesture(g);
             return released([&] { return d.perform(decoded); });
           })
      .def("tap", &WebDriverDevice::tap, py::call_guard<py::gil_scoped_release>())
      .def("long_press", &WebDriverDevice::longPress, py::call_guard<py::gil_scoped_release>())
      .def("swipe", &WebDriverDevice::swipe, py::call_guard<py::gil_scoped_release>())
      .def("type", &WebDriverDevice::type, py::call_guard<py::gil_scoped_release>())
      .def("window_size", &WebDriverDevice::windowSize, py::call_guard<py::gil_scoped_release>())
      .def("close", &WebDriverDevice::close, py::call_guard<py::gil_scoped_release>());
  py::class_<DesktopDevice, Owned<DesktopDevice>> desktop(m, "DesktopDevice");
  addTargets<DesktopDevice>(desktop);
  desktop
      .def_static("open",
                  [made](const std::string& display, const std::string& window) {
                    vistrel::platform::clearLastError();
                    auto device = released([&] { return DesktopDevice::open(display, window); });
                    return made(std::move(device), vistrel::platform::lastError());
                  })
      .def("close", &DesktopDevice::close)
      .def("screenshot", &DesktopDevice::screenshot, py::call_guard<py::gil_scoped_release>())
      .def("windows", &DesktopDevice::windows)
      .def("window_size", &DesktopDevice::windowSize)
      .def("perform",
           [gesture](DesktopDevice& d, const std::string& g) {
             const auto decoded = gesture(g);
             return released([&] { return d.perform(decoded); });
           })
      .def("tap", &DesktopDevice::tap, py::call_guard<py::gil_scoped_release>())
      .def("long_press", &DesktopDevice::longPress, py::call_guard<py::gil_scoped_release>())
      .def("swipe", &DesktopDevice::swipe, py::call_guard<py::gil_scoped_release>())
      .def("move", &DesktopDevice::move, py::call_guard<py::gil_scoped_release>())
      .def("press", &DesktopDevice::press, py::call_guard<py::gil_scoped_release>())
      .def("release", &DesktopDevice::release, py::call_guard<py::gil_scoped_release>())
      .def("type", &DesktopDevice::type, py::call_guard<py::gil_scoped_release>())
      .def("key", &DesktopDevice::key, py::call_guard<py::gil_scoped_release>());
}
