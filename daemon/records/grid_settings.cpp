/*
 * Reads the optional grid settings out of a request body. An absent setting stays empty in the
 * result instead of taking a default, while a present but invalid one fails the whole read.
 */
#include "records/grid_settings.hpp"

#include "records/reading.hpp"

namespace orbitcast {

Result<GridSettings> readGridSettings(const Json& body) {
    GridSettings grid;
    for (const auto& [key, field] :
         {std::pair{"widescreenGridSubdivisions", &GridSettings::widescreenGridSubdivisions},
          std::pair{"squareGridSubdivisions", &GridSettings::squareGridSubdivisions}}) {
        if (const Json* member = optionalMember(body, key)) {
            // The bare key serves as the path because these settings sit at the top level of the
            // body.
            auto count = readInteger(*member, key);
            if (!count) {
                return std::unexpected(count.error());
            }
            // Both bounds are themselves allowed.
            if (*count < limits::kGridSubdivisions.low || *count > limits::kGridSubdivisions.high) {
                return std::unexpected(std::string(key) + " must be a whole number " +
                                       rangeText(limits::kGridSubdivisions));
            }
            grid.*field = *count;
        }
    }
    if (const Json* member = optionalMember(body, "squareGrid")) {
        auto flag = readBool(*member, "squareGrid");
        if (!flag) {
            return std::unexpected(flag.error());
        }
        grid.squareGrid = *flag;
    }
    return grid;
}

} // namespace orbitcast
