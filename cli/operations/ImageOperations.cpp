// The image registry, transforms of stored and passed images, and the image and byte helpers.

#include "cli/operations/Surface.h"
#include "vistrel/image/Annotation.h"
#include "vistrel/image/DataUtils.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/image/ImageUtils.h"

namespace vistrel::cli {

std::vector<Operation> imageOperations() {
  using api::AutoApi;
  using platform::Bytes;
  using platform::ImagePtr;
  using surface::api;
  using Data = std::optional<Bytes>;
  return {
      surface::json("useOpencvMat", "matrix mode on for {\"use\":1}; \"ok\"",
                    &AutoApi::useOpencvMat),
      surface::json("setMatLog", "matrix engine log switch, {\"use\":1}; \"ok\"",
                    &AutoApi::setMatLog),
      bind("addImage", {"img"}, "stores the image; its id or \"\"",
           [](const ImagePtr& img) { return api().addImage(img); }),
      bind("getAutoImageData", {"uuid"}, "the stored image as JPEG bytes",
           [](const std::optional<std::string>& id) { return api().getAutoImageData(id); }),
      surface::optionalId("removeImage", "recycles the id; \"ok\"", &AutoApi::removeImage),
      surface::optionalId("recycleImage", "recycles the id; \"ok\"", &AutoApi::recycleImage),
      bind("removeAllImage", {}, "empties the registry; \"ok\"",
           [] { return api().removeAllImage(); }),
      surface::optionalId("isRecycled", "\"ok\" when the id is not stored", &AutoApi::isRecycled),
      surface::json("getWidth", "{\"imageId\"}: width", &AutoApi::getWidth),
      surface::json("getHeight", "{\"imageId\"}: height", &AutoApi::getHeight),
      surface::json("pixel", "{\"imageId\",\"x\",\"y\"}: packed colour", &AutoApi::pixel),
      surface::json("pixelRGB", "{\"imageId\",\"x\",\"y\"}: colour text #RRGGBB",
                    &AutoApi::pixelRGB),
      surface::json("base64", "{\"imageId\"}: the stored image as JPEG in Base64",
                    &AutoApi::base64),
      surface::json("clip", "{\"imageId\",\"x\",\"y\",\"w\",\"h\"}: id of the region as a new image",
                    &AutoApi::clip),
      surface::json("rotateImage", "{\"imageId\",\"degree\"}: \"0\", \"90\" or \"-90\"; new id",
                    &AutoApi::rotateImage),
      surface::json("binaryzationImage", "{\"imageId\",\"threshold\"}: id of a two-level image",
                    &AutoApi::binaryzationImage),
      surface::json("matToImageFormat", "{\"uuid\"}: a matrix image copied into a pixel image",
                    &AutoApi::matToImageFormat),
      surface::json("imageToMatFormat", "{\"uuid\"}: a stored image copied into a matrix image",
                    &AutoApi::imageToMatFormat),
      surface::json("binaryzationEx",
                    "{\"imageId\",\"diameter\",\"adaptiveMethod\",\"blockSize\",\"c\","
                    "\"thresholdType\",\"maxValue\"}: id of the adaptive two-level image",
                    &AutoApi::binaryzationEx),
      surface::json("grayImage", "{\"imageId\"}: id of the gray image", &AutoApi::grayImage),
      surface::image("clipImage", "a copy of the image", &AutoApi::clipImage),
      surface::image("toUpImage", "orientation mark dropped", &AutoApi::toUpImage),
      surface::image("toLeftImage", "turned a quarter counter-clockwise", &AutoApi::toLeftImage),
      surface::image("toRightImage", "turned a quarter clockwise", &AutoApi::toRightImage),
      bind("toUpImageFrom", {"data"}, "decoded, orientation up",
           [](const Data& data) { return api().toUpImageFrom(data); }),
      bind("toUpImageData", {"img"}, "orientation up, JPEG at quality 1",
           [](const ImagePtr& img) { return api().toUpImageData(img); }),
      bind("toUpImageData2", {"img", "q", "type"},
           "orientation up, PNG for type 2, otherwise JPEG at quality q",
           [](const ImagePtr& img, double q, std::int64_t type) {
             return api().toUpImageData2(img, static_cast<float>(q), type);
           }),
      bind("toUpImageData3", {"img", "q", "type"},
           "encoded (PNG for 2, JPEG for 1), decoded, orientation up",
           [](const ImagePtr& img, double q, std::int64_t type) {
             return api().toUpImageData3(img, static_cast<float>(q), type);
           }),
      bind("toUpImageDataFrom", {"data"}, "decoded, orientation up, JPEG at quality 1",
           [](const Data& data) { return api().toUpImageDataFrom(data); }),
      bind("ImageUtils.jpegData", {"img"}, "JPEG at quality 1.0",
           [](const ImagePtr& img) { return image::ImageUtils::jpegData(img); }),
      bind("ImageUtils.jpegData2", {"img", "q"}, "JPEG at quality q",
           [](const ImagePtr& img, double q) { return image::ImageUtils::jpegData2(img, q); }),
      bind("DataUtils.md5_22", {"data"}, "MD5 digest, 32 lower-case hex digits",
           [](const Data& data) -> Result {
             if (!data) return std::monostate{};
             return image::DataUtils::md5_22(*data);
           }),
      bind("DataUtils.toString", {"data"}, "the bytes as UTF-8 text, absent when invalid",
           [](const Data& data) -> Result {
             if (!data) return std::monostate{};
             return binding::toResult(image::DataUtils::toString(*data));
           }),
      bind("DataUtils.toDic", {"data"}, "the bytes as a JSON object (its compact text)",
           [](const Data& data) -> Result {
             const auto dic = data ? image::DataUtils::toDic(*data) : std::nullopt;
             if (!dic) return std::monostate{};
             return dic->dump();
           }),
      bind("DataUtils.toUIImage", {"data"}, "the bytes decoded as an image",
           [](const Data& data) -> Result {
             if (!data) return std::monostate{};
             return binding::toResult(image::DataUtils::toUIImage(*data));
           }),
      bind("DataUtils.appendString", {"data", "text"},
           "the bytes with the text's UTF-8 bytes appended",
           [](const Data& data, const std::string& text) {
             Bytes bytes = data.value_or(Bytes{});
             image::DataUtils::appendString(bytes, text);
             return bytes;
           }),
      bind("annotate", {"imageId", "result", "scale"},
           "a new image: the stored image with the places of a result drawn on it (points, "
           "windows, text lines, elements, matches; element bounds times scale); \"\" when the "
           "result has no place",
           [](const std::string& id, const JsonText& result, double scale) {
             auto& registry = image::ImageManager::sharedInstance();
             const auto drawn = image::annotate(registry.getUIImage(id), result.text,
                                                scale > 0 ? scale : 1.0);
             return drawn ? registry.storeByMode(drawn) : std::string();
           }),
  };
}

}  // namespace vistrel::cli
