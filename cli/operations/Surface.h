#pragma once

// Shorthands for the operations of the call surface, shared by the operation groups.

#include "cli/Binding.h"
#include "vistrel/api/AutoApi.h"

namespace vistrel::cli::surface {

inline api::AutoApi& api() { return api::AutoApi::getInstance(); }

/// An operation of the call surface taking one JSON parameter text.
inline Operation json(std::string name, std::string summary,
                      std::string (api::AutoApi::*method)(const std::string&)) {
  return bind(std::move(name), {"json"}, std::move(summary),
              [method](const JsonText& j) { return (api().*method)(j.text); });
}

/// An operation of the call surface taking one text that may be absent.
inline Operation optionalId(std::string name, std::string summary,
                            std::string (api::AutoApi::*method)(const std::optional<std::string>&)) {
  return bind(std::move(name), {"uuid"}, std::move(summary),
              [method](const std::optional<std::string>& id) { return (api().*method)(id); });
}

/// An operation of the call surface taking one platform image.
inline Operation image(std::string name, std::string summary,
                       api::ImagePtr (api::AutoApi::*method)(const api::ImagePtr&)) {
  return bind(std::move(name), {"img"}, std::move(summary),
              [method](const platform::ImagePtr& img) { return (api().*method)(img); });
}

}  // namespace vistrel::cli::surface
