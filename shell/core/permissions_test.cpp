#include "commands.hpp"
#include "fatal.hpp"
#include "permissions.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace orbitcast {
namespace {

const PermissionSet& permissions() {
    return appConfig().permissions;
}

TEST(Permissions, TheMainWindowsOwnPageMayCallGrantedCommands) {
    for (const char* url :
         {"orbitcast://localhost", "orbitcast://localhost/", "orbitcast://localhost/index.html?x#y"}) {
        EXPECT_TRUE(authorize(permissions(), {"main", url, "window:toggle-maximize"}).has_value()) << url;
    }
}

TEST(Permissions, RefusesOtherOriginsOtherWindowsAndUngrantedCommands) {
    struct Case {
        CommandCall call;
        std::string error;
    };
    const std::string foreign =
        "command app:version not allowed: only the application's own page may call commands";
    const Case cases[] = {
        {{"main", "https://example.com/", "app:version"}, foreign},
        {{"main", "orbitcast://localhost.example.com/", "app:version"}, foreign},
        {{"main", "orbitcast://localhost:8080/", "app:version"}, foreign},
        {{"main", "", "app:version"}, foreign},
        {{"settings", "orbitcast://localhost/", "app:version"}, "command app:version not allowed"},
        {{"main", "orbitcast://localhost/", "shell:open"}, "command shell:open not allowed"},
        {{"main", "orbitcast://localhost/", "shell:execute"}, "command shell:execute not allowed"},
        {{"main", "orbitcast://localhost/", "window:close"}, "command window:close not allowed"},
        {{"main", "orbitcast://localhost/", "fs:read-file"}, "command fs:read-file not allowed"},
    };
    for (const Case& c : cases) {
        const auto result = authorize(permissions(), c.call);
        ASSERT_FALSE(result.has_value()) << c.call.command << " from " << c.call.pageUrl;
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(Permissions, TheGrantChangesNoWindowButToggleMaximiseAndGivesNoFileAccess) {
    ASSERT_EQ(permissions().grants.size(), 1u);
    const PermissionGrant& grant = permissions().grants[0];
    EXPECT_EQ(grant.window, "main");
    EXPECT_FALSE(grant.remoteOrigins);
    const std::set<std::string_view> commands(grant.commands.begin(), grant.commands.end());
    EXPECT_EQ(commands.size(), grant.commands.size()) << "no command is listed twice";
    EXPECT_EQ(commands.size(), 94u);
    EXPECT_TRUE(commands.contains("download:outcome"));
    EXPECT_TRUE(commands.contains("window:toggle-maximize"));
    EXPECT_TRUE(commands.contains("shell:spawn"));
    for (std::string_view refused : {"window:close",
                                     "window:destroy",
                                     "window:minimize",
                                     "window:maximize",
                                     "window:unmaximize",
                                     "window:hide",
                                     "window:show",
                                     "window:set-size",
                                     "window:set-position",
                                     "window:set-title",
                                     "window:set-fullscreen",
                                     "window:set-always-on-top",
                                     "window:start-dragging",
                                     "webview:navigate",
                                     "shell:open",
                                     "shell:execute",
                                     "shell:kill",
                                     "shell:stdin-write",
                                     "fs:read-file",
                                     "fs:write-file"}) {
        EXPECT_FALSE(commands.contains(refused)) << refused;
    }
}

TEST(AppCommands, AnswerIdentityAndRefuseEveryProgram) {
    EXPECT_EQ(answerAppCommand(appConfig(), "app:version"), CommandResult("\"" ORBITCAST_VERSION "\""));
    EXPECT_EQ(answerAppCommand(appConfig(), "app:name"), CommandResult("\"Orbitcast\""));
    EXPECT_EQ(answerAppCommand(appConfig(), "app:identifier"), CommandResult("\"com.orbitcast.desktop\""));
    const auto spawn = answerAppCommand(appConfig(), "shell:spawn");
    ASSERT_TRUE(spawn.has_value());
    EXPECT_EQ(*spawn,
              CommandResult(std::unexpected("program not allowed: no program may be started from the page")));
    EXPECT_FALSE(answerAppCommand(appConfig(), "window:title").has_value());
    EXPECT_EQ(unsupportedCommand("tray:new"), "command tray:new is not supported by this application");
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(jsonString("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
}

TEST(FatalExit, WritesTheMessageAndEndsWithStatus101) {
    EXPECT_EQ(setupHookFailure("No such file or directory"),
              "Failed to setup app: error encountered during setup hook: No such file or directory");
    EXPECT_EQ(windowFailure("no web view"), "Failed to setup app: no web view");
    EXPECT_EXIT(exitFatally(setupHookFailure("unknown path")), testing::ExitedWithCode(101),
                "^Failed to setup app: error encountered during setup hook: unknown path\n$");
    EXPECT_EXIT(exitFatally(kContextThreadFailure), testing::ExitedWithCode(101),
                "^unable to create thread with 8MiB stack\n$");
}

} // namespace
} // namespace orbitcast
