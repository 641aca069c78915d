// HTTP, the device services (album, audio, clipboard, URLs) and the gesture converter.

#include "cli/operations/Surface.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/touch/MultiTouchProcessArray.h"

namespace vistrel::cli {

template <>
struct HandleClass<touch::MultiTouchProcessArray> {
  static constexpr const char* name = "MultiTouchProcessArray";
};

namespace {
using api::AutoApi;
using surface::api;
using Text = const std::string&;
using Data = std::optional<platform::Bytes>;
}  // namespace

std::vector<Operation> httpOperations() {
  return {
      surface::json("requestEx", "general HTTP request; the response object, \"{}\" or \"\"",
                    &AutoApi::requestEx),
      bind("httpGet", {"url", "timeout"}, "GET; the body text or \"\"",
           [](Text url, Text timeout) { return api().httpGet(url, timeout); }),
      bind("httpPostJson", {"url", "timeout", "body"}, "POST of a JSON text; the body text or \"\"",
           [](Text url, Text timeout, const JsonText& body) {
             return api().httpPostJson(url, timeout, body.text);
           }),
      bind("HttpUtil.matchMimeType2", {"extens"}, "MIME type of an extension",
           [](const std::optional<std::string>& extension) {
             return http::HttpUtil::matchMimeType2(extension);
           }),
      bind("HttpUtil.mimeType2", {"path"}, "MIME type of a path's extension",
           [](Text path) { return http::HttpUtil::mimeType2(path); }),
      bind("HttpUtil.mimeType2Url", {"url"},
           "MIME type of the extension of a URL's path (mimeType2 on a URL)",
           [](Text url) { return http::HttpUtil::mimeType2OfUrl(url); }),
  };
}

std::vector<Operation> deviceServiceOperations() {
  return {
      surface::json("requestPhotoAuthorization", "\"ok\"; the status is logged",
                    &AutoApi::requestPhotoAuthorization),
      surface::json("deleteAllPhotos", "\"ok\"; deletes every album image",
                    &AutoApi::deleteAllPhotos),
      surface::json("deleteAllVideos", "\"ok\"; deletes every album video",
                    &AutoApi::deleteAllVideos),
      surface::json("saveImageToAlbumPath", "{\"imageId\": path}: \"ok\" when the save started",
                    &AutoApi::saveImageToAlbumPath),
      surface::json("saveVideoToAlbumPath", "{\"imageId\": path}: \"ok\" when the save started",
                    &AutoApi::saveVideoToAlbumPath),
      bind("savImageToAlbumPathForData", {"data"}, "image bytes to the album",
           [](const Data& data) { return api().savImageToAlbumPathForData(data); }),
      bind("saveVideoToAlbumPathForData", {"data"}, "video bytes to the album",
           [](const Data& data) { return api().saveVideoToAlbumPathForData(data); }),
      surface::json("playMp3", "{\"path\",\"loop\"}: \"ok\" when playback started",
                    &AutoApi::playMp3),
      bind("stopMp3", {}, "\"ok\"", [] { return api().stopMp3(); }),
      bind("PlayMp3.playMp3WaitEnd", {"path", "flag"},
           "plays the file once and answers after its duration; true when it played",
           [](Text path, bool flag) { return api().playMp3Ins().playMp3WaitEnd(path, flag); }),
      bind("setClipboardText", {"text", "kind"}, "kind 1 text, 2 URL",
           [](Text text, Text kind) { return api().setClipboardText(text, kind); }),
      bind("getClipboardText", {}, "the clipboard text", [] { return api().getClipboardText(); }),
      surface::json("operateClipboard", "{\"imageId\": \"1\"} reads, \"2\" writes \"firstColor\"",
                    &AutoApi::operateClipboard),
      bind("openUrl", {"url"}, "\"ok\" when the URL went to the opener",
           [](Text url) { return api().openUrl(url); }),
  };
}

std::vector<Operation> gestureOperations() {
  using touch::MultiTouchOrg;
  using touch::MultiTouchProcessArray;
  return {
      bind("MultiTouchProcessArray.parse", {"gesture", "scale"},
           "W3C WebDriver pointer actions of a gesture {\"finger1\": [...], ...}; \"\" when it "
           "does not decode",
           [](const JsonText& gesture, double scale) -> std::string {
             const auto decoded = MultiTouchOrg::decode(gesture.text);
             if (!decoded) return {};
             return MultiTouchProcessArray().parse(*decoded, scale);
           }),
      bind("MultiTouchProcessArray.new", {}, "a converter whose input sources accumulate across calls",
           [] { return makeHandle(std::make_shared<MultiTouchProcessArray>()); }),
      bind("MultiTouchProcessArray.parse", {"converter", "gesture", "scale"},
           "converts the gesture {\"finger1\": [...], ...}; every input source so far, or \"\" "
           "when it does not decode",
           [](MultiTouchProcessArray& converter, const JsonText& gesture,
              double scale) -> std::string {
             const auto decoded = MultiTouchOrg::decode(gesture.text);
             if (!decoded) return {};
             return converter.parse(*decoded, scale);
           }),
      bind("MultiTouchProcessArray.addMultiTouchProcess", {"converter", "steps", "fingerId"},
           "converts one finger's steps (a JSON list) at the converter's scale and appends them",
           [](MultiTouchProcessArray& converter, const JsonText& steps, std::int64_t finger) {
             const auto gesture = MultiTouchOrg::decode("{\"finger1\":" + steps.text + "}");
             if (!gesture || !gesture->finger1) return false;
             converter.addMultiTouchProcess(
                 MultiTouchProcessArray::convert(*gesture->finger1, converter.scale()),
                 static_cast<int>(finger));
             return true;
           }),
      bind("MultiTouchProcessArray.toAction", {"converter"},
           "every input source so far as compact JSON",
           [](MultiTouchProcessArray& converter) { return converter.toAction(); }),
      bindClosing("MultiTouchProcessArray.close", {"converter"}, "releases the handle",
                  [](MultiTouchProcessArray&) {}),
  };
}

}  // namespace vistrel::cli
