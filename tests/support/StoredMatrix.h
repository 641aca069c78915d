#pragma once

#include <opencv2/imgproc.hpp>
#include <string>

#include "vistrel/api/AutoApi.h"
#include "vistrel/native/FindColorMatBridge.h"

namespace vistrel::test {

/// A BGR picture stored as a matrix image (as matrix mode stores them): its id.
inline std::string storeMatrix(const cv::Mat& bgr) {
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  auto& api = api::AutoApi::getInstance();
  const std::string pixel = api.addImage(native::FindColorMatBridge::matToUIImage(rgb));
  const std::string matrix = api.imageToMatFormat(R"({"uuid": ")" + pixel + R"("})");
  api.recycleImage(pixel);
  return matrix;
}

}  // namespace vistrel::test
