#include "testing/temp_dir.hpp"
#include "window_place.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace orbitcast {
namespace {

bool operator==(const ScreenRect& a, const ScreenRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(WindowPlace, ComesBackFromItsFileAsItWasStored) {
    const testing_support::TempDir dir;
    const auto file = windowPlacePath(dir.path());
    EXPECT_FALSE(loadWindowPlace(file)) << "no file yet";
    for (const WindowPlace& place :
         {WindowPlace{.normal = ScreenRect{-20, 35, 1024, 700}, .maximized = false},
          WindowPlace{.normal = ScreenRect{10, 10, 800, 600}, .maximized = true},
          WindowPlace{.normal = std::nullopt, .maximized = true}}) {
        ASSERT_TRUE(storeWindowPlace(file, place));
        const auto loaded = loadWindowPlace(file);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->maximized, place.maximized);
        ASSERT_EQ(loaded->normal.has_value(), place.normal.has_value());
        if (place.normal) {
            EXPECT_TRUE(*loaded->normal == *place.normal);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new")) << "the temporary file is left behind";
}

TEST(WindowPlace, PassesOverTextThatIsNoPlace) {
    for (const std::string_view text : {
             "",
             "{",
             "[]",
             R"({"normal": {"x": 0, "y": 0, "width": 800, "height": 600}})",
             R"({"maximized": "no"})",
             R"({"maximized": false, "normal": {"x": 0, "y": 0, "width": 800}})",
             R"({"maximized": false, "normal": {"x": 0, "y": 0, "width": 80, "height": 600}})",
             R"({"maximized": false, "normal": {"x": 0.5, "y": 0, "width": 800, "height": 600}})",
             R"({"maximized": false, "normal": {"x": 0, "y": 99999999999, "width": 800, "height": 600}})",
         }) {
        EXPECT_FALSE(readWindowPlace(text)) << text;
    }
}

TEST(FitToScreens, KeepsAPlaceOnlyWhereItsTitleBarCanBeReached) {
    const std::vector<ScreenRect> twoScreens{{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
    struct Case {
        ScreenRect stored;
        ScreenRect expected;
        bool positioned;
    };
    const Case cases[] = {
        {{100, 50, 1024, 700}, {100, 50, 1024, 700}, true},
        {{1500, 100, 1600, 1000}, {1500, 100, 1600, 1000}, true}, // on the second screen
        {{-900, 100, 948, 600}, {-900, 100, 948, 600}, true},     // 48 pixels of its top edge on the first
        {{-901, 100, 948, 600}, {-901, 100, 948, 600}, false},
        {{100, -10, 800, 600}, {100, -10, 800, 600}, false}, // its title bar above every screen
        {{4000, 100, 800, 600}, {4000, 100, 800, 600}, false},
        {{0, 0, 2500, 1500}, {0, 0, 1280, 800}, true}, // larger than the screen it opens on
    };
    for (const auto& [stored, expected, positioned] : cases) {
        const FittedPlace fitted = fitToScreens(stored, twoScreens);
        EXPECT_TRUE(fitted.rect == expected) << stored.x << "," << stored.y;
        EXPECT_EQ(fitted.positioned, positioned) << stored.x << "," << stored.y;
    }
}

} // namespace
} // namespace orbitcast
