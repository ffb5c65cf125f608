#include "automation.hpp"

#include <string>

namespace orbitcast::gtk {
namespace {

struct Automation {
    WebKitWebView* view;
    const AppConfig* config;
};

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer data) {
    // The client drives the application's own window: a new window or tab is never opened for it.
    return static_cast<Automation*>(data)->view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const AppConfig& config = *static_cast<Automation*>(data)->config;
    // The driver reports these as the session's browser name and version.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(config.identity.identifier).c_str());
    const SemanticVersion& version = config.package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor),
                                        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), data);
}

} // namespace

void allowAutomation(WebKitWebContext* context, WebKitWebView* view, const AppConfig& config) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Lives as long as the view, which the context's sessions never outlive.
    auto* automation = new Automation{view, &config};
    g_object_set_data_full(G_OBJECT(view), "orbitcast-automation", automation,
                           [](gpointer data) { delete static_cast<Automation*>(data); });
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), automation);
}

} // namespace orbitcast::gtk
