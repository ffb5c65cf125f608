// A Beast body that sends a shared, immutable text without copying it: many answers can send one preset
// list while each keeps it alive only until its own reader has it.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace orbitcast {

struct SharedTextBody {
    // NOLINTNEXTLINE(readability-identifier-naming): the name Beast's Body concept asks for
    using value_type = std::shared_ptr<const std::string>;

    static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }

    // NOLINTNEXTLINE(readability-identifier-naming): the name Beast's Body concept asks for
    class writer {
    public:
        // NOLINTNEXTLINE(readability-identifier-naming): the name Beast's Body concept asks for
        using const_buffers_type = boost::asio::const_buffer;

        template <bool IsRequest, class Fields>
        writer(const boost::beast::http::header<IsRequest, Fields>&, const value_type& body) : body_(body) {}

        void init(boost::beast::error_code& error) { error = {}; }

        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& error) {
            error = {};
            if (!body_ || body_->empty()) {
                return boost::none;
            }
            return std::pair<const_buffers_type, bool>(const_buffers_type(body_->data(), body_->size()),
                                                       false);
        }

    private:
        const value_type& body_;
    };
};

} // namespace orbitcast
