// Colours, pictures and text on stored images.

#include "cli/operations/Surface.h"

namespace vistrel::cli {

std::vector<Operation> recognitionOperations() {
  using api::AutoApi;
  return {
      surface::json("cmpColor", "{\"imageId\",\"firstColor\",\"threshold\"}: group index or -1",
                    &AutoApi::cmpColor),
      surface::json("cmpMultiColor",
                    "{\"imageId\",\"firstColor\" (JSON list of groups),\"threshold\"}",
                    &AutoApi::cmpMultiColor),
      surface::json("findColor",
                    "{\"imageId\",\"firstColor\",\"threshold\",\"x\",\"y\",\"w\",\"h\",\"limit\","
                    "\"orz\"}: points or \"\"; orz is the scan order (vistrel --help orders)",
                    &AutoApi::findColor),
      surface::json("findNotColor", "as findColor plus \"allNotEquals\"", &AutoApi::findNotColor),
      surface::json("findMultiColor", "as findColor plus \"colorPoints\"",
                    &AutoApi::findMultiColor),
      surface::json("findImageByColor",
                    "{\"imageId\",\"templateId\",\"threshold\",\"x\",\"y\",\"w\",\"h\",\"limit\"}",
                    &AutoApi::findImageByColor),
      surface::json("findImageByColorEx", "as findImageByColor plus \"extra\"",
                    &AutoApi::findImageByColorEx),
      surface::json("findImage",
                    "{\"imageId\",\"templateId\",\"weakThreshold\",\"threshold\",\"x\",\"y\",\"w\","
                    "\"h\",\"limit\",\"method\",\"verify\",\"scales\" ([lo, hi] or a list of "
                    "factors),\"from\" ([w, h] of the screen the template was cut from),\"best\"}: "
                    "matches as rectangles; a template with transparent pixels is matched on its "
                    "opaque ones",
                    &AutoApi::findImage),
      surface::json("matchTemplate", "as findImage plus \"maxLevel\": matches as points",
                    &AutoApi::matchTemplate),
      surface::json("setInitOcr", "{\"extra\": options text}: OCR options of later calls; \"ok\"",
                    &AutoApi::setInitOcr),
      surface::json("ocrImage", "{\"imageId\"}: recognised lines with their boxes",
                    &AutoApi::ocrImage),
      surface::json("setOcrType", "\"ok\"", &AutoApi::setOcrType),
      surface::json("releaseAllOcr", "\"ok\"", &AutoApi::releaseAllOcr),
      surface::json("getOcrErrorMsg", "\"\"", &AutoApi::getOcrErrorMsg),
  };
}

}  // namespace vistrel::cli
