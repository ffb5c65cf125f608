/*
 * Lets the page call commands of the application and receive their answers. The injected script
 * posts a command name and arguments to the "orbitcast" message handler; onMessage reads the name,
 * has it authorized and sends the reply. Results travel as JSON text and become JavaScript values
 * only when the reply is sent. The outcome of a download is answered later, from a callback left
 * with the download ledger, while the other commands are answered before the handler returns. The
 * handlers share one Channel, which belongs to the window.
 */
#include "command_channel.hpp"

#include "core/commands.hpp"
#include "core/permissions.hpp"
#include "gobject_ptr.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace orbitcast::gtk {

// Links with target "_blank" to web, mail or phone addresses are handed to the opener command, which is not
// granted, so they open nothing; the window itself never leaves the application's page either.
const char* const kPageScript = R"js(
(() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orbitcast;
  if (!channel) return;
  const invoke = (command, args = {}) => channel.postMessage({ command, args });
  Object.defineProperty(window, '__ORBITCAST__', { value: Object.freeze({ invoke }) });
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    invoke('shell:open', { path: url.href }).catch(() => {});
  }, true);
})();
)js";

namespace {

// None of these pointers owns its object. The two configurations and the ledger come in by
// reference through connectCommandChannel, so the caller must keep them alive as long as messages
// can arrive.
struct Channel {
    WebKitWebView* view;
    GtkWindow* window;
    const WindowConfig* windowConfig;
    const AppConfig* config;
    DownloadLedger* downloads;
};

// The one command answered later: when the download it asks about has ended.
constexpr std::string_view kDownloadOutcomeCommand = "download:outcome";

// Callers pass GTK's gboolean or a masked state flag; the conversion to bool turns any non-zero
// value into true.
std::string jsonBool(bool value) {
    return value ? "true" : "false";
}

std::string jsonSize(int width, int height) {
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

std::string jsonPosition(int x, int y) {
    return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
}

// A window that is not realized yet has no surface. It then counts as having no state flags, so it
// is answered as neither minimized nor fullscreen.
GdkWindowState windowState(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
}

// Sizes and positions are answered in physical pixels.
using WindowCommand = std::function<std::string(const Channel&)>;

// The table is built once, on the first call. Its entries capture nothing and get the window
// through the Channel argument, and each returns JSON text, so a new entry must quote its strings
// with jsonString.
const std::map<std::string, WindowCommand, std::less<>>& windowCommands() {
    static const std::map<std::string, WindowCommand, std::less<>> commands{
        {"window:get-all-windows",
         [](const Channel& c) { return "[" + jsonString(c.windowConfig->label) + "]"; }},
        {"webview:get-all-webviews",
         [](const Channel& c) { return "[" + jsonString(c.windowConfig->label) + "]"; }},
        {"window:title", [](const Channel& c) { return jsonString(gtk_window_get_title(c.window)); }},
        {"window:is-maximized", [](const Channel& c) { return jsonBool(gtk_window_is_maximized(c.window)); }},
        {"window:is-minimized",
         [](const Channel& c) { return jsonBool(windowState(c.window) & GDK_WINDOW_STATE_ICONIFIED); }},
        {"window:is-fullscreen",
         [](const Channel& c) { return jsonBool(windowState(c.window) & GDK_WINDOW_STATE_FULLSCREEN); }},
        {"window:is-focused", [](const Channel& c) { return jsonBool(gtk_window_is_active(c.window)); }},
        {"window:is-decorated",
         [](const Channel& c) { return jsonBool(gtk_window_get_decorated(c.window)); }},
        {"window:is-resizable",
         [](const Channel& c) { return jsonBool(gtk_window_get_resizable(c.window)); }},
        {"window:is-maximizable", [](const Channel&) { return jsonBool(true); }},
        {"window:is-minimizable", [](const Channel&) { return jsonBool(true); }},
        {"window:is-closable", [](const Channel& c) { return jsonBool(gtk_window_get_deletable(c.window)); }},
        {"window:is-visible",
         [](const Channel& c) { return jsonBool(gtk_widget_is_visible(GTK_WIDGET(c.window))); }},
        {"window:is-enabled",
         [](const Channel& c) { return jsonBool(gtk_widget_is_sensitive(GTK_WIDGET(c.window))); }},
        {"window:is-always-on-top", [](const Channel&) { return jsonBool(false); }},
        {"window:scale-factor",
         [](const Channel& c) { return std::to_string(gtk_widget_get_scale_factor(GTK_WIDGET(c.window))); }},
        {"window:inner-size",
         [](const Channel& c) {
             // GTK measures in logical pixels, so the scale factor is applied last: a window of
             // 800 by 600 at scale 2 is answered as 1600 by 1200.
             const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(c.window));
             int width = 0;
             int height = 0;
             gtk_window_get_size(c.window, &width, &height);
             return jsonSize(width * scale, height * scale);
         }},
        {"window:outer-size",
         [](const Channel& c) {
             const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(c.window));
             // The frame includes the window manager's decorations, unlike window:inner-size. It
             // starts zeroed, so a window without a surface is answered as 0 by 0.
             GdkRectangle frame{};
             if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(c.window))) {
                 gdk_window_get_frame_extents(surface, &frame);
             }
             return jsonSize(frame.width * scale, frame.height * scale);
         }},
        {"window:inner-position",
         [](const Channel& c) {
             const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(c.window));
             int x = 0;
             int y = 0;
             if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(c.window))) {
                 // The origin is the surface's own corner on the screen, without the frame around
                 // it that window:outer-position reports.
                 gdk_window_get_origin(surface, &x, &y);
             }
             return jsonPosition(x * scale, y * scale);
         }},
        {"window:outer-position",
         [](const Channel& c) {
             const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(c.window));
             GdkRectangle frame{};
             if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(c.window))) {
                 gdk_window_get_frame_extents(surface, &frame);
             }
             // Takes the corner of the same rectangle that window:outer-size measures: a frame at
             // 10, 20 with scale 2 is answered as 20, 40.
             return jsonPosition(frame.x * scale, frame.y * scale);
         }},
        {"webview:size",
         [](const Channel& c) {
             const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(c.view));
             // This is the space GTK has allotted to the view, which is smaller than the window's
             // when other widgets share it.
             return jsonSize(gtk_widget_get_allocated_width(GTK_WIDGET(c.view)) * scale,
                             gtk_widget_get_allocated_height(GTK_WIDGET(c.view)) * scale);
         }},
        {"webview:position",
         [](const Channel& c) {
             const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(c.view));
             int x = 0;
             int y = 0;
             // Maps the view's top left corner into the window's coordinates, so the answer is
             // relative to the window and not to the screen. If GTK cannot translate, x and y stay
             // 0.
             gtk_widget_translate_coordinates(GTK_WIDGET(c.view), GTK_WIDGET(c.window), 0, 0, &x, &y);
             return jsonPosition(x * scale, y * scale);
         }},
        {"window:toggle-maximize",
         [](const Channel& c) {
             // GTK passes the change on as a request to the window manager, so window:is-maximized
             // may still give the old state right after this. The command has no result of its
             // own, hence the JSON null.
             if (gtk_window_is_maximized(c.window)) {
                 gtk_window_unmaximize(c.window);
             } else {
                 gtk_window_maximize(c.window);
             }
             return std::string("null");
         }},
    };
    return commands;
}

// Application commands come first, so a name known to both sides never reaches the window table.
// Permission is not checked here: onMessage does that before it calls.
CommandResult answer(const Channel& channel, std::string_view command) {
    if (auto answered = answerAppCommand(*channel.config, command)) {
        return *answered;
    }
    const auto& commands = windowCommands();
    if (const auto found = commands.find(command); found != commands.end()) {
        return found->second(channel);
    }
    return std::unexpected(unsupportedCommand(command));
}

// Gives an empty string when the value is not an object, or when the property is missing or not a
// string. Both uses rely on this: an empty command name is refused, and an empty url fails the
// blob: test.
std::string stringProperty(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) {
        return {};
    }
    const GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    std::string text;
    if (jsc_value_is_string(value.get())) {
        // The characters are a new allocation that the caller must release with g_free, so they
        // are copied into the string first.
        char* chars = jsc_value_to_string(value.get());
        text = chars;
        g_free(chars);
    }
    return text;
}

std::string commandName(JSCValue* message) {
    return stringProperty(message, "command");
}

// An error rejects the promise the page holds, and a value resolves it. The result must be valid
// JSON, and the context must be the one the message came from, since the value is created inside
// it.
void returnResult(WebKitScriptMessageReply* reply, JSCContext* context, const CommandResult& result) {
    if (!result) {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
        return;
    }
    const GObjectPtr<JSCValue> value(jsc_value_new_from_json(context, result->c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

// A reply kept until its answer is known; let go of, unanswered, if the application ends first.
struct LaterReply {
    // Holds one reference, which the destructor gives back. Copying is deleted because a second
    // copy would give the same reference back twice.
    WebKitScriptMessageReply* reply;
    GObjectPtr<JSCContext> context;
    // Takes over a reference the caller has already added; it does not add one itself.
    LaterReply(WebKitScriptMessageReply* kept, GObjectPtr<JSCContext> keptContext)
        : reply(kept), context(std::move(keptContext)) {}
    ~LaterReply() { webkit_script_message_reply_unref(reply); }
    LaterReply(const LaterReply&) = delete;
    LaterReply& operator=(const LaterReply&) = delete;
};

// Answers when the download of the page's file at args.url has ended: where it was saved, or that it was not.
void answerDownloadOutcome(const Channel& channel, JSCValue* message, WebKitScriptMessageReply* reply) {
    // The message is known to be an object by now, because onMessage has read a command name from
    // it. Missing args come back as undefined, which stringProperty turns into an empty url.
    const GObjectPtr<JSCValue> args(jsc_value_object_get_property(message, "args"));
    const std::string url = stringProperty(args.get(), "url");
    // A blob address carries the origin of its creator after "blob:", so dropping those 5
    // characters leaves an address whose origin can be checked. The prefix test runs first, which
    // guarantees that substr has 5 characters to skip.
    if (!url.starts_with("blob:") || !isPageOriginUrl(std::string_view(url).substr(5))) {
        webkit_script_message_reply_return_error_message(
            reply, "download:outcome needs the blob: address of a file the page handed over");
        return;
    }
    // The reply and the context both get an extra reference, since they are used after the message
    // handler has returned. The shared_ptr lets the callback be copied although LaterReply cannot
    // be; the last copy to go releases both.
    auto later = std::make_shared<LaterReply>(
        webkit_script_message_reply_ref(reply),
        GObjectPtr<JSCContext>(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message)))));
    channel.downloads->ask(url, [later](const DownloadOutcome& outcome) {
        returnResult(later->reply, later->context.get(), outcomeAnswer(outcome));
    });
}

// Returns TRUE on each path, which tells WebKit that the reply is taken care of, either sent
// already or kept for later.
gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
    const auto* channel = static_cast<const Channel*>(data);
    const std::string command = commandName(message);
    if (command.empty()) {
        webkit_script_message_reply_return_error_message(reply, "a command call needs a command name");
        return TRUE;
    }
    // The address is null while the view has loaded nothing; an empty string takes its place, as a
    // string_view must not be built from null.
    const char* pageUrl = webkit_web_view_get_uri(channel->view);
    // Permission is settled before the command is looked up, so a name that is not granted gets
    // the refusal and not the message for an unsupported command.
    const auto allowed =
        authorize(channel->config->permissions, {.window = channel->windowConfig->label,
                                                 .pageUrl = pageUrl != nullptr ? pageUrl : "",
                                                 .command = command});
    // Branches off before returnResult, because this reply must stay open until the download ends.
    // It also needs the message's args, which answer does not receive.
    if (allowed && command == kDownloadOutcomeCommand) {
        answerDownloadOutcome(*channel, message, reply);
        return TRUE;
    }
    returnResult(reply, jsc_value_get_context(message),
                 allowed ? answer(*channel, command) : CommandResult(std::unexpected(allowed.error())));
    return TRUE;
}

} // namespace

// Must run before the page is loaded: the injected script looks for the message handler once, when
// it starts, and defines nothing if there is none.
void connectCommandChannel(WebKitUserContentManager* content, WebKitWebView* view, GtkWindow* window,
                           const WindowConfig& windowConfig, const AppConfig& config,
                           DownloadLedger& downloads) {
    // The window owns the Channel and deletes it together with its other attached data, so it
    // stays valid while the window exists.
    auto* channel = new Channel{view, window, &windowConfig, &config, &downloads};
    g_object_set_data_full(G_OBJECT(window), "orbitcast-command-channel", channel,
                           [](gpointer owned) { delete static_cast<Channel*>(owned); });
    // Connected before the handler is registered, so no message can arrive without a receiver. The
    // signal detail after "::" must match the name registered below and the one the page script
    // uses.
    g_signal_connect(content, "script-message-with-reply-received::orbitcast", G_CALLBACK(onMessage),
                     channel);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "orbitcast", nullptr);
    // Injected at document start, so window.__ORBITCAST__ is there before the page's own scripts
    // run.
    WebKitUserScript* script =
        webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference to the script, so the local one is dropped.
    webkit_user_script_unref(script);
}

} // namespace orbitcast::gtk
