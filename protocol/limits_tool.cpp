// Prints the table of limits.hpp as JSON, {"box": {"x": {"min": -4800, "max": 4800}, ...}, ...}, for
// the test that compares it with the page's table and the API description (frontend/model/limits.test.ts).
#include "protocol/limits.hpp"

#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

int main() {
    try {
        nlohmann::ordered_json table = nlohmann::ordered_json::object();
        for (const orbitcast::limits::Limit& limit : orbitcast::limits::kTable) {
            table[std::string(limit.part)][std::string(limit.member)] = {{"min", limit.range.low},
                                                                         {"max", limit.range.high}};
        }
        std::cout << table.dump(2) << '\n';
        return std::cout ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "orbitcast-switcher-limits: " << error.what() << '\n';
        return 1;
    }
}
