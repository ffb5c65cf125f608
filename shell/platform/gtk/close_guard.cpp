#include "close_guard.hpp"

#include "gobject_ptr.hpp"

#include <string>

namespace orbitcast::gtk {
namespace {

// True when the page cancelled the event, that is when it took the request over.
std::string closeRequestScript() {
    return std::string("!window.dispatchEvent(new Event('") + kCloseRequestEvent +
           "', { cancelable: true }))";
}

bool pageTookRequest(WebKitWebView* view, GAsyncResult* result) {
    GError* error = nullptr;
    const GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(view, result, &error));
    if (error != nullptr) {
        g_error_free(error);
    }
    return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

void onCloseRequestAnswered(GObject* source, GAsyncResult* result, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(source);
    // A page that does not take the request (still loading, or failed to start) gets the engine's own check:
    // its unload handlers run and the view closes unless one of them asks to stay.
    if (!pageTookRequest(view, result)) {
        webkit_web_view_try_close(view);
    }
}

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer view) {
    requestClose(WEBKIT_WEB_VIEW(view));
    return TRUE; // the window stays until the web view agrees to close
}

void onViewClose(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

} // namespace

void requestClose(WebKitWebView* view) {
    const std::string script = closeRequestScript();
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, onCloseRequestAnswered, nullptr);
}

void guardWindowClose(GtkWindow* window, WebKitWebView* view) {
    g_signal_connect(window, "delete-event", G_CALLBACK(onDeleteEvent), view);
    g_signal_connect(view, "close", G_CALLBACK(onViewClose), window);
}

} // namespace orbitcast::gtk
