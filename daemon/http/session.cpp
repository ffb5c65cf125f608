#include "http/session.hpp"

#include "http/framing.hpp"
#include "http/shared_text_body.hpp"
#include "json/json_input.hpp"

#include <array>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <optional>

namespace orbitcast {

namespace beast = boost::beast;
namespace http = beast::http;
using boost::asio::ip::tcp;

namespace {

constexpr std::size_t kMaxHeaderBytes = std::size_t{16} * 1024;
constexpr std::size_t kReadBytes = 4096;
constexpr std::string_view kNotHttp = "The request is not well-formed HTTP/1.1";
constexpr auto kLingerTime = std::chrono::seconds(1);

std::optional<std::string> headerValue(const http::request<http::string_body>& request, http::field field) {
    const auto found = request.find(field);
    if (found == request.end()) {
        return std::nullopt;
    }
    return std::string(found->value());
}

// A field sent on several lines means the same as one line of their values joined by commas.
std::optional<std::string> joinedHeaderValue(const http::request<http::string_body>& request,
                                             beast::string_view name) {
    std::optional<std::string> joined;
    for (const auto& field : request) {
        if (beast::iequals(field.name_string(), name)) {
            joined = joined ? *joined + ", " + std::string(field.value()) : std::string(field.value());
        }
    }
    return joined;
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, HttpHandler& handler, std::chrono::milliseconds timeout,
            std::shared_ptr<ConnectionTable> connections)
        : stream_(std::move(socket)), handler_(handler), timeout_(timeout),
          connections_(std::move(connections)) {}

    ~Session() { connections_->remove(id_); }

    void start() {
        id_ = connections_->add([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->evict();
            }
        });
        readHeader();
    }

private:
    void readHeader() {
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        // The declared length is judged with the head (413); the limit below guards chunked bodies.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(timeout_);
        headScanned_ = 0;
        readHead();
    }

    // The head is read whole before the parser sees it, so that its framing is judged on the very bytes
    // the parser reads.
    void readHead() {
        const std::string_view received(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        connections_->setPhase(id_, received.empty() ? ConnectionPhase::Idle : ConnectionPhase::Reading);
        const std::size_t end = received.find("\r\n\r\n", headScanned_);
        if (end != std::string_view::npos) {
            return onHead(received.substr(0, end + 4));
        }
        headScanned_ = received.size() < 3 ? 0 : received.size() - 3;
        if (received.size() > kMaxHeaderBytes) {
            return answerMalformed("The request's header is larger than 16 KiB");
        }
        stream_.async_read_some(buffer_.prepare(kReadBytes),
                                [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                    self->buffer_.commit(bytes);
                                    self->onHeadBytes(error);
                                });
    }

    void onHeadBytes(beast::error_code error) {
        if (error == beast::error::timeout || (error && buffer_.size() == 0)) {
            return closeNow();
        }
        if (error) {
            return answerMalformed(kNotHttp);
        }
        readHead();
    }

    void onHead(std::string_view head) {
        if (auto refusal = framingRefusal(head)) {
            return answerMalformed(*refusal);
        }
        beast::error_code error;
        const std::size_t used = parser_->put(boost::asio::buffer(head.data(), head.size()), error);
        if (error || !parser_->is_header_done()) {
            return answerMalformed(kNotHttp);
        }
        buffer_.consume(used);
        onHeader();
    }

    void onHeader() {
        const auto& request = parser_->get();
        head_ = HttpRequest{
            .method = std::string(request.method_string()),
            .target = std::string(request.target()),
            .host = headerValue(request, http::field::host),
            .origin = headerValue(request, http::field::origin),
            .contentType = headerValue(request, http::field::content_type),
            .ifMatch = joinedHeaderValue(request, "If-Match"),
            .idempotencyKey = joinedHeaderValue(request, "Idempotency-Key"),
            .body = {},
        };
        std::optional<std::uint64_t> length;
        if (auto declared = parser_->content_length()) {
            length = *declared;
        }
        if (auto refused = handler_.screen(head_, length)) {
            return send(std::move(*refused), true);
        }
        parser_->body_limit(handler_.bodyLimit(head_));
        if (parser_->is_done()) {
            return onBody({});
        }
        const auto expect = request.find(http::field::expect);
        if (expect != request.end() && beast::iequals(expect->value(), "100-continue")) {
            // Clients that wait for this (curl with large bodies) would otherwise pause before sending.
            continue_.emplace(http::status::continue_, request.version());
            stream_.expires_after(timeout_);
            return http::async_write(stream_, *continue_,
                                     [self = shared_from_this()](beast::error_code writeError, std::size_t) {
                                         if (writeError) {
                                             return self->closeNow();
                                         }
                                         self->readBody();
                                     });
        }
        readBody();
    }

    void readBody() {
        stream_.expires_after(timeout_);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onBody(error); });
    }

    void onBody(beast::error_code error) {
        if (error == http::error::body_limit) {
            return send(handler_.bodyTooLarge(head_), true);
        }
        if (error && error.category() == http::make_error_code(http::error::bad_chunk).category() &&
            error != http::error::partial_message) {
            return answerMalformed("The request body is not valid chunked encoding");
        }
        if (error) {
            return closeNow();
        }
        auto& request = parser_->get();
        head_.body = std::move(request.body());
        const bool keepAlive = request.keep_alive();
        connections_->setPhase(id_, ConnectionPhase::Handling);
        handler_.handle(head_, [self = shared_from_this(), keepAlive](HttpResponse answer) {
            self->send(std::move(answer), !keepAlive);
        });
    }

    void answerMalformed(std::string_view message) {
        Json body = Json::object();
        body["error"] = message;
        send(HttpResponse{400, dumpJson(body), {{"Content-Type", "application/json"}}}, true);
    }

    void send(HttpResponse answer, bool close) {
        // A show's body may be tens of MiB: not kept while the connection waits for its next request.
        std::string().swap(head_.body);
        if (!stream_.socket().is_open()) {
            return; // evicted while the handler was busy with the request
        }
        response_ = {};
        response_.version(11);
        response_.result(answer.status);
        for (const auto& [name, value] : answer.headers) {
            response_.set(name, value);
        }
        response_.body() = answer.sharedBody ? std::move(answer.sharedBody)
                                             : std::make_shared<const std::string>(std::move(answer.body));
        response_.keep_alive(!close);
        response_.prepare_payload();
        serializer_.emplace(response_);
        closeAfterAnswer_ = close;
        // Counted before the first byte goes out, so that other slow readers make room for this answer.
        connections_->startAnswer(id_, SharedTextBody::size(response_.body()));
        stream_.expires_after(timeout_);
        writeAnswer();
    }

    // The answer goes out in as many writes as its reader needs, each counted, so that the daemon knows
    // which readers are slow. The head goes with the first bytes of the body (one packet for most answers)
    // and counts against the body: a head's worth of bytes is negligible next to the limit.
    void writeAnswer() {
        http::async_write_some(stream_, *serializer_,
                               [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                   self->onAnswerWritten(error, bytes);
                               });
    }

    void onAnswerWritten(beast::error_code error, std::size_t bytes) {
        if (error) {
            return closeNow();
        }
        connections_->sent(id_, bytes);
        if (!serializer_->is_done()) {
            return writeAnswer();
        }
        serializer_.reset();
        response_ = {};
        if (closeAfterAnswer_) {
            return lingerAndClose();
        }
        readHeader();
    }

    // After an early answer the client may still be sending its body; closing at once would reset the
    // connection and could destroy the answer before the client reads it.
    void lingerAndClose() {
        connections_->setPhase(id_, ConnectionPhase::Closing);
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerTime);
        drain();
    }

    void drain() {
        stream_.async_read_some(boost::asio::buffer(drainBuffer_),
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    if (error) {
                                        return self->closeNow();
                                    }
                                    self->drain();
                                });
    }

    // Closed to make room for others: reset, so that the kernel drops what it still holds for this client.
    void evict() {
        beast::error_code ignored;
        stream_.socket().set_option(tcp::socket::linger(true, 0), ignored);
        closeNow();
    }

    void closeNow() {
        connections_->remove(id_);
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::size_t headScanned_ = 0; // where the search for the head's end goes on
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::empty_body>> continue_;
    http::response<SharedTextBody> response_;
    std::optional<http::response_serializer<SharedTextBody>> serializer_;
    bool closeAfterAnswer_ = false;
    std::array<char, 4096> drainBuffer_{};
    HttpRequest head_;
    HttpHandler& handler_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<ConnectionTable> connections_;
    ConnectionTable::Id id_ = 0;
};

} // namespace

void startHttpSession(tcp::socket socket, HttpHandler& handler, std::chrono::milliseconds timeout,
                      std::shared_ptr<ConnectionTable> connections) {
    std::make_shared<Session>(std::move(socket), handler, timeout, std::move(connections))->start();
}

} // namespace orbitcast
