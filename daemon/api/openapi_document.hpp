// The API description, daemon/openapi.yaml, as JSON text; the build converts it (api-contract/embed.mjs).
#pragma once

#include <string_view>

namespace orbitcast {

/// The JSON form of openapi.yaml, served at GET /api/v1/openapi.json.
std::string_view openApiDocument();

} // namespace orbitcast
