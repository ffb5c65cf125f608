#include "main_window.hpp"

#include "automation.hpp"
#include "close_guard.hpp"
#include "command_channel.hpp"
#include "core/data_dir.hpp"
#include "core/permissions.hpp"
#include "core/window_place.hpp"
#include "downloads.hpp"
#include "gobject_ptr.hpp"
#include "menu_bar.hpp"
#include "page_scheme.hpp"
#include "remembered_place.hpp"

#include <webkit2/webkit2.h>

namespace orbitcast::gtk {
namespace {

// Web data (local storage above all) lives under the application data directory so that it survives restarts.
GObjectPtr<WebKitWebsiteDataManager> persistentDataManager(const AppConfig& config) {
    const auto dataDir = resolveAppDataDir(kThisPlatform, processEnvironment(), config.identity.identifier);
    if (!dataDir) { // the set-up hook reports the missing home directory and ends the application
        return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
    }
    // Created here already so that the web engine, which creates its folders as private ones, does not set
    // the data directory's mode first; a failure is the set-up hook's to report.
    (void)createAppDataDir(*dataDir);
    const auto webData = *dataDir / "webview";
    return GObjectPtr<WebKitWebsiteDataManager>(
        webkit_website_data_manager_new("base-data-directory", webData.c_str(), "base-cache-directory",
                                        (webData / "cache").c_str(), nullptr));
}

bool mayShow(std::string_view uri) {
    // blob: addresses of the page's own origin carry the files the page generates for download.
    return isPageOriginUrl(uri) || uri == "about:blank" || uri == "about:srcdoc" ||
           (uri.starts_with("blob:") && isPageOriginUrl(uri.substr(5)));
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr && mayShow(uri)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;
    }
}

std::string pageUrl(const WindowConfig& window, const std::string& query) {
    return std::string(kPageOrigin) + "/" + std::string(window.page) + query;
}

constexpr const char* kViewKey = "orbitcast-web-view";

} // namespace

std::expected<GtkWindow*, std::string> createMainWindow(const AppContext& context,
                                                        const LaunchOptions& options, SandboxProbe& sandbox) {
    const AppConfig& config = *context.config;
    const WindowConfig& windowConfig = config.mainWindow;

    // The context and the view hold references of their own to what they are made with.
    const GObjectPtr<WebKitWebContext> webContext(
        webkit_web_context_new_with_website_data_manager(persistentDataManager(config).get()));
    sandboxWebProcesses(webContext.get(), sandbox);
    registerPageScheme(webContext.get(), *context.assets);

    const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // Floating, like every new widget: the layout below sinks it and owns it from then on.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", webContext.get(), "user-content-manager", content.get(),
        "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
    if (view == nullptr) {
        return std::unexpected("the web view could not be created");
    }
    if (options.automation) {
        allowAutomation(webContext.get(), view, config);
    }
    // The page is a 2D editor that the CPU renders well; compositing through GL costs about 50 MiB more
    // (measured under Xvfb, where it falls back to a software GL driver) and slows the start.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, std::string(windowConfig.title).c_str());
    gtk_window_set_resizable(window, windowConfig.resizable);
    if (const auto dataDir =
            resolveAppDataDir(kThisPlatform, processEnvironment(), config.identity.identifier)) {
        rememberWindowPlace(window, windowConfig, windowPlacePath(*dataDir));
    } else {
        gtk_window_set_default_size(window, windowConfig.width, windowConfig.height);
        if (windowConfig.maximized) {
            gtk_window_maximize(window);
        }
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    guardWindowClose(window, view);

    auto* downloads = new DownloadLedger();
    g_object_set_data_full(G_OBJECT(window), "orbitcast-download-ledger", downloads,
                           [](gpointer owned) { delete static_cast<DownloadLedger*>(owned); });
    answerDownloads(webContext.get(), window, options, *downloads);
    connectCommandChannel(content.get(), view, window, windowConfig, config, *downloads);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(layout), createMenuBar(window, view, config), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), layout);

    g_object_set_data(G_OBJECT(window), kViewKey, view);
    webkit_web_view_load_uri(view, pageUrl(windowConfig, options.pageQuery).c_str());
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_widget_show_all(GTK_WIDGET(window));
    return window;
}

void reloadPage(GtkWindow* window, const AppConfig& config, const std::string& query) {
    auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kViewKey));
    if (view != nullptr) {
        webkit_web_view_load_uri(view, pageUrl(config.mainWindow, query).c_str());
    }
}

} // namespace orbitcast::gtk
