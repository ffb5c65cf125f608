// The settings, and the switcher in use: one on the network, or the simulation.
#include "api/answers.hpp"
#include "api/handlers.hpp"

#include <boost/asio/post.hpp>
#include <chrono>

namespace orbitcast {

namespace {

// A duration as messages give it: "5 seconds", "0.5 seconds", "1 second".
std::string secondsText(std::chrono::milliseconds duration) {
    // Whole seconds and the remainder are worked out in integers, so no floating-point rounding
    // reaches the text.
    const auto ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros of the fraction: for 1050 ms the remainder 50
        // becomes "1050", then "050", and without its trailing zero "05", giving "1.05". The
        // remainder is not zero here, so a digit other than 0 is always found.
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text + (ms == 1000 ? " second" : " seconds");
}

// The answer to a connection request once the switcher settled; on the switcher's thread.
HttpResponse connectionAnswer(const ApiContext& api, switcher::Link link, const std::string& host,
                              const std::string& port) {
    // Connecting means that the time limit ran out with no decision; it leaves the switch for the
    // 504 below. With no default case, a compiler can warn when Link gains a value.
    switch (link) {
    case switcher::Link::Connected:
        return jsonAnswer(200, api.status());
    case switcher::Link::Rejected:
        return errorAnswer(502, "The switcher at " + host +
                                    " refused the connection: all its connection slots "
                                    "are in use. Close another program that controls it, then connect again");
    case switcher::Link::Closed:
        return errorAnswer(409, "The connection to " + host +
                                    " was closed or replaced before the switcher answered");
    case switcher::Link::Connecting:
        break;
    }
    return errorAnswer(504, "No switcher answered at " + host + " on UDP port " + port + " within " +
                                secondsText(api.parts().connectionAnswerLimit) +
                                ". Check the address, that the switcher is on "
                                "and on this network, and that no firewall blocks UDP port " +
                                port + "; the daemon keeps trying in the background");
}

} // namespace

HttpResponse getSettings(ApiContext& api, const ApiCall& /*call*/) {
    return jsonAnswer(200, api.parts().settings.toJson());
}

HttpResponse putSettings(ApiContext& api, const ApiCall& call) {
    // On success the answer is read back from the settings, not echoed from the body, so the
    // caller sees what is now in force.
    if (auto updated = api.parts().settings.update(call.body); !updated) {
        return storeErrorAnswer(updated.error());
    }
    return jsonAnswer(200, api.parts().settings.toJson());
}

// Checks and stores the host, then starts the connection and returns without waiting for the
// switcher. Each early exit has to reply first, as nothing later would answer the request.
void postConnection(ApiContext& api, const ApiCall& call, Reply reply) {
    DaemonParts& parts = api.parts();
    auto typed = readMember(call.body, "", "host", readString);
    // An error from reading the member is carried over into host, so the single test below covers
    // a missing or mistyped member as well as a refused host.
    Result<std::string> host = typed ? checkSwitcherHost(*typed) : std::unexpected(typed.error());
    if (!host) {
        return reply(errorAnswer(400, host.error()));
    }
    // Stored before the attempt, so the host stays in the settings even when the switcher then
    // refuses or does not answer.
    if (auto stored = parts.settings.setAtemHost(*host); !stored) {
        return reply(storeErrorAnswer(stored.error()));
    }
    // The answer is made on the switcher's thread once the switcher settles, and sent from this loop.
    auto replyHere = [&io = parts.io, reply = std::move(reply)](HttpResponse response) {
        // The lambda is mutable because the response is moved out of it when the posted task runs.
        boost::asio::post(io,
                          [reply, response = std::move(response)]() mutable { reply(std::move(response)); });
    };
    api.onSwitcher([&] {
        // The animation is stopped before the switcher is exchanged, so that it does not run on
        // into the new connection.
        parts.animator.stop();
        switcher::NetworkSwitcher& network = parts.switcher.connect(*host);
        // The callback can run after postConnection has returned, so it owns the reply and its
        // copies of the host and port. It holds api by reference, which must therefore outlive it.
        network.whenSettled(api.parts().connectionAnswerLimit,
                            [&api, reply = std::move(replyHere), host = *host,
                             port = std::to_string(network.port())](switcher::Link link) {
                                reply(connectionAnswer(api, link, host, port));
                            });
    });
}

HttpResponse deleteConnection(ApiContext& api, const ApiCall& /*call*/) {
    // The return to the simulation.
    return jsonAnswer(200, api.onSwitcher([&] {
        // Stopping, disconnecting and reading the status share one onSwitcher call, in this order,
        // so the answer describes the state after the return to the simulation.
        api.parts().animator.stop();
        api.parts().switcher.disconnect();
        return api.status();
    }));
}

} // namespace orbitcast
