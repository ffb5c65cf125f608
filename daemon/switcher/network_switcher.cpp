#include "switcher/network_switcher.hpp"

#include "protocol/commands.hpp"
#include "switcher/box_frames.hpp"
#include "switcher/thread_check.hpp"

#include <algorithm>
#include <iterator>

namespace orbitcast::switcher {

namespace {

// Echoes of the last frames may trail the acks of the packets that caused them: held fields are resent
// only when the switcher has not confirmed them this long after the last send.
constexpr auto kEchoGrace = std::chrono::milliseconds(150);

// The SuperSource `id` of the model, added with its boxes numbered when it is new.
SuperSourceState& superSourceIn(SwitcherModel& model, int id) {
    auto [found, added] = model.superSources.try_emplace(id);
    if (added) {
        found->second.id = id;
        for (int n = 0; n < kBoxCount; ++n) {
            found->second.boxes[n].id = n;
        }
    }
    return found->second;
}

// Each reads one command the switcher sends into the model; false when it cannot be read.
struct CommandReader {
    std::string_view name;
    bool (*read)(SwitcherModel& model, ByteView body);
};

bool readVersion(SwitcherModel& model, ByteView body) {
    auto version = decodeVersionCommand(body);
    if (version) {
        model.version = *version;
    }
    return version.has_value();
}

bool readProduct(SwitcherModel& model, ByteView body) {
    auto product = decodeProductInfo(body);
    if (product) {
        model.product = product->name;
    }
    return product.has_value();
}

bool readSuperSourceConfig(SwitcherModel& model, ByteView body) {
    auto config = decodeSuperSourceConfig(body, model.version);
    if (config) {
        superSourceIn(model, config->superSource);
    }
    return config.has_value();
}

bool readVideoMode(SwitcherModel& model, ByteView body) {
    auto mode = decodeVideoMode(body);
    if (mode) {
        model.videoMode = *mode;
    }
    return mode.has_value();
}

bool readInput(SwitcherModel& model, ByteView body) {
    auto input = decodeInputProperties(body);
    if (input) {
        model.inputs[input->id] = *input;
    }
    return input.has_value();
}

bool readBox(SwitcherModel& model, ByteView body) {
    auto box = decodeBoxState(body, model.version);
    if (!box || box->box >= kBoxCount) {
        return false;
    }
    Box& shown = superSourceIn(model, box->superSource).boxes[box->box];
    std::optional<BoxBorder> border = shown.border;
    shown = boxOf(*box);
    shown.border = border;
    return true;
}

bool readSuperSourceProperties(SwitcherModel& model, ByteView body) {
    // Before 2.28 the one command of SuperSource 0 carries its border too.
    auto properties = decodeSuperSourceProperties(body, model.version);
    if (properties) {
        SuperSourceState& shown = superSourceIn(model, properties->art.superSource);
        shown.art = artOf(properties->art);
        if (properties->border) {
            shown.border = borderOf(*properties->border);
        }
    }
    return properties.has_value();
}

bool readBorder(SwitcherModel& model, ByteView body) {
    auto border = decodeBorderState(body);
    if (border) {
        superSourceIn(model, border->superSource).border = borderOf(*border);
    }
    return border.has_value();
}

bool readBoxBorder(SwitcherModel& model, ByteView body) {
    auto border = decodeBoxBorderState(body);
    if (!border || border->box >= kBoxCount) {
        return false;
    }
    superSourceIn(model, border->superSource).boxes[border->box].border = boxBorderOf(*border);
    return true;
}

bool readInitComplete(SwitcherModel& model, ByteView) {
    model.dumpComplete = true;
    return true;
}

constexpr std::array<CommandReader, 10> kReaders{{
    {"_ver", readVersion},
    {"_pin", readProduct},
    {"_SSC", readSuperSourceConfig},
    {"VidM", readVideoMode},
    {"InPr", readInput},
    {"SSBP", readBox},
    {"SSrc", readSuperSourceProperties},
    {"SSBd", readBorder},
    {"SSSB", readBoxBorder},
    {"InCm", readInitComplete},
}};

} // namespace

std::size_t applyPayload(SwitcherModel& model, ByteView payload) {
    const CommandList list = splitCommands(payload);
    std::size_t unreadable = list.malformed ? 1 : 0;
    for (const RawCommand& command : list.commands) {
        const auto reader = std::ranges::find(kReaders, command.nameView(), &CommandReader::name);
        if (reader != kReaders.end() && !reader->read(model, command.body)) {
            ++unreadable;
        }
    }
    return unreadable;
}

std::uint16_t NetworkSwitcher::firstSessionTemporaryId() {
    return static_cast<std::uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fff);
}

NetworkSwitcher::NetworkSwitcher(const Clock& clock, std::string host, std::uint16_t port,
                                 std::function<void(const Bytes&)> send, SessionTiming timing,
                                 std::uint16_t firstTemporaryId)
    : clock_(clock), host_(std::move(host)), port_(port), send_(std::move(send)),
      session_(SessionHooks{.send = [this](const Bytes& datagram) { send_(datagram); },
                            .payload = [this](ByteView payload) { onPayload(payload); },
                            .changed = [this](SessionState state,
                                              SessionFailure failure) { onSessionChanged(state, failure); }},
               timing, firstTemporaryId) {}

// NOLINTNEXTLINE(bugprone-exception-escape): the session's hooks and the waiters' callbacks do not throw
NetworkSwitcher::~NetworkSwitcher() {
    session_.close();
    settle(Link::Closed);
}

void NetworkSwitcher::open(Clock::TimePoint now) {
    assertSwitcherThread();
    session_.open(now);
}

void NetworkSwitcher::receive(ByteView datagram, Clock::TimePoint now) {
    assertSwitcherThread();
    session_.receive(datagram, now);
    flushFrame(now);
    repair(now);
}

std::optional<Clock::TimePoint> NetworkSwitcher::nextWakeAt() const {
    auto wake = session_.nextDeadline();
    if (const auto repairAt = nextRepairAt(clock_.now()); repairAt && wake) {
        wake = std::min(*wake, *repairAt);
    }
    for (const Waiter& waiter : waiters_) {
        wake = wake ? std::min(*wake, waiter.until) : waiter.until;
    }
    return wake;
}

void NetworkSwitcher::tick(Clock::TimePoint now) {
    assertSwitcherThread();
    session_.poll(now);
    flushFrame(now);
    repair(now);
    auto due = std::ranges::partition(waiters_, [now](const Waiter& waiter) { return waiter.until > now; });
    std::vector<Waiter> expired(std::make_move_iterator(due.begin()), std::make_move_iterator(due.end()));
    waiters_.erase(due.begin(), due.end());
    for (Waiter& waiter : expired) {
        waiter.settled(Link::Connecting);
    }
}

void NetworkSwitcher::reset(Clock::TimePoint now, const std::string&) {
    assertSwitcherThread();
    // Before the link is there, no session has started yet; the link's coming opens it.
    if (session_.state() != SessionState::Closed) {
        session_.reopen(now);
    }
}

void NetworkSwitcher::onPayload(ByteView payload) {
    const bool wasComplete = model_.dumpComplete;
    dropped_ += applyPayload(model_, payload);
    // Frames are diffed against what the switcher has once they arrive; while none are on their way,
    // that is what it reports, moves by other clients and the panel included.
    const auto shown = model_.superSources.find(driven_);
    if (shown != model_.superSources.end() &&
        (!wasComplete || (!holdingEchoes(clock_.now()) && !isHolding()))) {
        sent_ = shown->second;
        // The dump is what the switcher has; a later report may be older than the echoes of frames sent.
        reportsAdopted_ = wasComplete && lastFrameAt_ != Clock::TimePoint{};
    }
    if (!wasComplete && model_.dumpComplete) {
        settle(Link::Connected);
    }
}

void NetworkSwitcher::onSessionChanged(SessionState state, SessionFailure failure) {
    if (state == SessionState::Opening) {
        if (model_.dumpComplete) {
            ++linkLosses_;
        }
        // A new session brings a whole new dump.
        model_ = SwitcherModel{};
        pendingFrame_.reset();
        lastFrameAt_ = {};
        if (failure == SessionFailure::Rejected) {
            settle(Link::Rejected);
        }
    }
}

bool NetworkSwitcher::isHolding() const {
    return !held_.empty();
}

bool NetworkSwitcher::holdingEchoes(Clock::TimePoint now) const {
    return pendingFrame_ || session_.inFlight() > 0 || now - lastFrameAt_ < kEchoGrace;
}

Link NetworkSwitcher::link() const {
    if (model_.dumpComplete) {
        return Link::Connected;
    }
    return session_.lastFailure() == SessionFailure::Rejected ? Link::Rejected : Link::Connecting;
}

void NetworkSwitcher::whenSettled(std::chrono::milliseconds limit, std::function<void(Link)> settled) {
    assertSwitcherThread();
    if (link() != Link::Connecting) {
        return settled(link());
    }
    waiters_.push_back(Waiter{std::move(settled), clock_.now() + limit});
}

void NetworkSwitcher::settle(Link link) {
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (Waiter& waiter : waiters) {
        waiter.settled(link);
    }
}

std::string NetworkSwitcher::notAnswering() const {
    return "The switcher at " + host_ + " (UDP port " + std::to_string(port_) + ") is not answering";
}

std::vector<int> NetworkSwitcher::superSourceIds() const {
    std::vector<int> ids;
    if (model_.dumpComplete) {
        for (const auto& [id, superSource] : model_.superSources) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::expected<SuperSourceState, SwitcherError> NetworkSwitcher::readSuperSource(std::int64_t id) const {
    if (!model_.dumpComplete) {
        return std::unexpected(
            SwitcherError{SwitcherError::Kind::Unreachable,
                          notAnswering() + "; check that it is on and reachable, the daemon keeps trying"});
    }
    if (model_.superSources.empty()) {
        return std::unexpected(SwitcherError{SwitcherError::Kind::NoSuperSource,
                                             "The switcher " + model_.product + " has no SuperSource"});
    }
    auto found =
        id >= 0 && id <= 255 ? model_.superSources.find(static_cast<int>(id)) : model_.superSources.end();
    if (found == model_.superSources.end()) {
        return std::unexpected(unknownSuperSource(id, superSourceIds(), "The switcher " + model_.product));
    }
    return found->second;
}

void NetworkSwitcher::setSuperSource(const SuperSourceState& frame) {
    assertSwitcherThread();
    // Without a session the frame is lost; what is held is sent again once the switcher is back.
    const auto shown = model_.superSources.find(frame.id);
    if (!model_.dumpComplete || shown == model_.superSources.end()) {
        return;
    }
    if (frame.id != driven_) {
        // Frames for another SuperSource: what it has is what it reported.
        driven_ = frame.id;
        sent_ = shown->second;
        reportsAdopted_ = true;
        pendingFrame_.reset();
    }
    // A newer frame replaces the unsent one; the parts it leaves out stay as the unsent one had them.
    pendingFrame_ = pendingFrame_ ? afterFrame(*pendingFrame_, frame) : afterFrame(sent_, frame);
    flushFrame(clock_.now());
}

void NetworkSwitcher::hold(const SuperSourceTargets& targets) {
    assertSwitcherThread();
    held_ = targets;
    sendHeldWhole_ = reportsAdopted_;
    repair(clock_.now());
}

void NetworkSwitcher::release() {
    assertSwitcherThread();
    held_ = {};
    sendHeldWhole_ = false;
}

Result<void> NetworkSwitcher::confirms(const SuperSourceTargets& targets) const {
    const auto shown = readSuperSource(targets.id);
    if (!shown) {
        return std::unexpected(
            shown.error().kind == SwitcherError::Kind::Unreachable ? notAnswering() : shown.error().message);
    }
    if (std::string missing = unconfirmedParts(*shown, targets); !missing.empty()) {
        return std::unexpected("The switcher at " + host_ + " has not confirmed " + missing);
    }
    // What it reports may be older than what was sent last: only once that has been acknowledged does the
    // switcher have it.
    if (pendingFrame_ || sendHeldWhole_ || session_.inFlight() > 0) {
        return std::unexpected("The switcher at " + host_ +
                               " has not acknowledged the last changes sent to it");
    }
    return {};
}

void NetworkSwitcher::repair(Clock::TimePoint now) {
    const auto shown = model_.superSources.find(static_cast<int>(held_.id));
    if (!isHolding() || !model_.dumpComplete || shown == model_.superSources.end() || holdingEchoes(now) ||
        !session_.canSend()) {
        return;
    }
    // Only what the switcher does not show as held goes out, each field as its whole value; all of it when
    // what it reported may trail what was sent.
    const SuperSourceState& reported = shown->second;
    SuperSourceState wanted = reported;
    for (std::size_t i = 0; i < held_.boxes.size(); ++i) {
        if (held_.boxes[i] &&
            (sendHeldWhole_ || !differingFields(reported.boxes[i], *held_.boxes[i]).empty())) {
            wanted.boxes[i] = *held_.boxes[i];
        }
    }
    if (held_.art && (sendHeldWhole_ || reported.art != held_.art)) {
        wanted.art = held_.art;
    }
    if (held_.border && (sendHeldWhole_ || reported.border != held_.border)) {
        wanted.border = held_.border;
    }
    wanted = afterFrame(reported, wanted);
    driven_ = shown->first;
    const Bytes payload = sendHeldWhole_ ? heldValuesPayload(reported, held_, model_.version)
                                         : superSourceFramePayload(reported, wanted, model_.version);
    sendHeldWhole_ = false;
    if (!payload.empty()) {
        session_.sendReliable(payload, now);
        lastFrameAt_ = now;
        sent_ = wanted;
        reportsAdopted_ = true;
    }
}

std::optional<Clock::TimePoint> NetworkSwitcher::nextRepairAt(Clock::TimePoint now) const {
    const auto due = lastFrameAt_ + kEchoGrace;
    if (!isHolding() || !model_.dumpComplete || due <= now) {
        return std::nullopt;
    }
    return due;
}

void NetworkSwitcher::flushFrame(Clock::TimePoint now) {
    if (!pendingFrame_ || !session_.canSend()) {
        return;
    }
    const Bytes payload = superSourceFramePayload(sent_, *pendingFrame_, model_.version);
    sent_ = *pendingFrame_;
    pendingFrame_.reset();
    if (!payload.empty()) {
        session_.sendReliable(payload, now);
        lastFrameAt_ = now;
    }
}

Json NetworkSwitcher::stateJson() const {
    std::vector<Input> inputs;
    std::vector<SuperSourceState> superSources;
    if (model_.dumpComplete) {
        for (const auto& [id, input] : model_.inputs) {
            if (input.availability & kAvailableForSuperSourceBox) {
                inputs.push_back(Input{id, input.shortName, input.longName});
            }
        }
        for (const int id : superSourceIds()) {
            superSources.push_back(*readSuperSource(id));
        }
    }
    return switcherStateJson(inputs, superSources);
}

Json NetworkSwitcher::statusJson(const std::string& updatedAt) const {
    Json status = Json::object();
    status["mode"] = "connected";
    status["connection"] = model_.dumpComplete ? "connected" : "connecting";
    if (model_.dumpComplete) {
        status["productIdentifier"] = model_.product;
    }
    status["updatedAt"] = updatedAt;
    return status;
}

} // namespace orbitcast::switcher
