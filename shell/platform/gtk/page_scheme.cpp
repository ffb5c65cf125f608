/*
 * Serves the page's own URI scheme from the embedded assets. registerPageScheme gives the web
 * context a handler and one AssetCache for all requests; `answer` looks each address up there and
 * wraps the result in a WebKit response without copying the body.
 */
#include "page_scheme.hpp"

#include "gobject_ptr.hpp"

#include <memory>
#include <string>

namespace orbitcast::gtk {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
    auto* assets = static_cast<AssetCache*>(data);
    AssetResponse served = serveAssetRequest(*assets, webkit_uri_scheme_request_get_uri(request));

    // The stream holds its own share of the bytes, which outlives the cache if it must.
    using Body = std::shared_ptr<const std::string>;
    // A heap copy of the shared pointer, not of the bytes. The GBytes deletes it when its last
    // reference goes, and until then the data it points to stays in place.
    auto* body = new Body(std::move(served.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        (*body)->data(), (*body)->size(), [](gpointer owned) { delete static_cast<Body*>(owned); }, body);
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    const GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(served.status),
                                          served.status == 200 ? "OK" : "Internal Server Error");
    // Without an explicit content type WebKit treats the page as a download.
    webkit_uri_scheme_response_set_content_type(response.get(), served.contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps several headers of the same name, where replacing would leave only the last.
    for (const auto& [name, value] : served.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    // Drops only this function's reference; the stream keeps its own while WebKit is still
    // reading.
    g_bytes_unref(bytes);
}

} // namespace

void registerPageScheme(WebKitWebContext* webContext, const AssetTable& assets) {
    // The context owns the cache from here on and deletes it through the callback.
    webkit_web_context_register_uri_scheme(webContext, kPageScheme, answer, new AssetCache(assets),
                                           [](gpointer cache) { delete static_cast<AssetCache*>(cache); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext);
    // Marked secure, so the page is not treated as insecure content; marked CORS-enabled, so
    // cross-origin requests to the scheme are possible under the CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

} // namespace orbitcast::gtk
