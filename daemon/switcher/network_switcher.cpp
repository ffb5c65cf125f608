/*
 * Keeps a model of the switcher from the commands it reports, and sends frames and held values as
 * the commands of what differs. A datagram goes from receive() into the session, which hands its
 * payload to onPayload() and applyPayload(); flushFrame() and repair() then send what may go out,
 * and rearm() sets the poll timer for the next step. Frames are compared with `sent_`, the state
 * last sent or adopted from the reports, and held values with the model. Sending frames or held
 * values needs a complete dump, and a new session starts over with an empty model. Nothing here
 * takes a lock, so calls and handlers must not run at the same time.
 */
#include "switcher/network_switcher.hpp"

#include "protocol/commands.hpp"
#include "switcher/box_frames.hpp"

namespace orbitcast::switcher {

namespace {

using boost::asio::ip::udp;

// Echoes of the last frames may trail the acks of the packets that caused them: held fields are resent
// only when the switcher has not confirmed them this long after the last send.
constexpr auto kEchoGrace = std::chrono::milliseconds(150);
// Used after a failed lookup and after a failed connect alike, and without a limit on tries, so a
// host name that becomes known later is still found.
constexpr auto kResolveRetry = std::chrono::seconds(2);

// Takes the low 15 bits of the clock's count, so the id lies between 0 and 0x7fff and tends to
// differ from one start to the next. A count ending in 0x8765, for example, gives 0x0765.
std::uint16_t firstTemporaryId() {
    return static_cast<std::uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fff);
}

// The SuperSource `id` of the model, added with its boxes numbered when it is new.
SuperSourceState& superSourceIn(SwitcherModel& model, int id) {
    // try_emplace leaves an entry that exists untouched, so numbering happens once and what was
    // already reported for the SuperSource is kept.
    auto [found, added] = model.superSources.try_emplace(id);
    if (added) {
        found->second.id = id;
        for (int n = 0; n < kBoxCount; ++n) {
            found->second.boxes[n].id = n;
        }
    }
    return found->second;
}

} // namespace

// Applies the commands in order and returns how many could not be read, plus one if the payload
// itself was malformed; the commands that could be split off are applied even then. A command with
// an unknown name is skipped and does not count. One that fails to decode leaves the model as it
// was.
std::size_t applyPayload(SwitcherModel& model, ByteView payload) {
    const CommandList list = splitCommands(payload);
    std::size_t unreadable = list.malformed ? 1 : 0;
    for (const RawCommand& command : list.commands) {
        const std::string_view name = command.nameView();
        bool read = true;
        if (name == "_ver") {
            auto version = decodeVersionCommand(command.body);
            read = version.has_value();
            if (read) {
                // Later commands, in this payload too, are decoded by this version, so the order
                // of the commands matters.
                model.version = *version;
            }
        } else if (name == "_pin") {
            auto product = decodeProductInfo(command.body);
            read = product.has_value();
            if (read) {
                model.product = product->name;
            }
        } else if (name == "_SSC") {
            auto config = decodeSuperSourceConfig(command.body, model.version);
            read = config.has_value();
            if (read) {
                superSourceIn(model, config->superSource);
            }
        } else if (name == "VidM") {
            auto mode = decodeVideoMode(command.body);
            read = mode.has_value();
            if (read) {
                model.videoMode = *mode;
            }
        } else if (name == "InPr") {
            auto input = decodeInputProperties(command.body);
            read = input.has_value();
            if (read) {
                model.inputs[input->id] = *input;
            }
        } else if (name == "SSBP") {
            auto box = decodeBoxState(command.body, model.version);
            // The box number comes from the network and is used as an index, so it is checked
            // before the model is touched.
            read = box.has_value() && box->box < kBoxCount;
            if (read) {
                Box& shown = superSourceIn(model, box->superSource).boxes[box->box];
                // The box's border is reported by a command of its own and is not part of this
                // one. Without saving it, each reported move would erase it.
                std::optional<BoxBorder> border = shown.border;
                shown = boxOf(*box);
                shown.border = border;
            }
        } else if (name == "SSrc") {
            // Before 2.28 the one command of SuperSource 0 carries its border too.
            auto properties = decodeSuperSourceProperties(command.body, model.version);
            read = properties.has_value();
            if (read) {
                SuperSourceState& shown = superSourceIn(model, properties->art.superSource);
                shown.art = artOf(properties->art);
                // Without a border in the command, the one learned from `SSBd` has to stay.
                if (properties->border) {
                    shown.border = borderOf(*properties->border);
                }
            }
        } else if (name == "SSBd") {
            auto border = decodeBorderState(command.body);
            read = border.has_value();
            if (read) {
                superSourceIn(model, border->superSource).border = borderOf(*border);
            }
        } else if (name == "SSSB") {
            auto border = decodeBoxBorderState(command.body);
            read = border.has_value() && border->box < kBoxCount;
            if (read) {
                superSourceIn(model, border->superSource).boxes[border->box].border = boxBorderOf(*border);
            }
        } else if (name == "InCm") {
            // Marks the end of the dump. Until then the model may be partial, which is why most
            // readers of it check this flag first.
            model.dumpComplete = true;
        }
        unreadable += read ? 0 : 1;
    }
    return unreadable;
}

// The session reaches the network and the model only through these hooks, which capture `this`;
// the object must therefore stay at one address for as long as the session lives.
NetworkSwitcher::NetworkSwitcher(boost::asio::io_context& io, const Clock& clock, std::string host,
                                 std::uint16_t port, SessionTiming timing)
    : io_(io), clock_(clock), host_(std::move(host)), port_(port), socket_(io), resolver_(io), pollTimer_(io),
      resolveTimer_(io),
      session_(SessionHooks{.send =
                                [this](const Bytes& datagram) {
                                    // Before a connect has succeeded there is nowhere to send to,
                                    // and the datagram is dropped. Send errors are ignored too,
                                    // and are left to the session's resends and timeouts.
                                    if (endpoint_) {
                                        boost::system::error_code ignored;
                                        socket_.send(boost::asio::buffer(datagram), 0, ignored);
                                    }
                                },
                            .payload = [this](ByteView payload) { onPayload(payload); },
                            .changed = [this](SessionState state,
                                              SessionFailure failure) { onSessionChanged(state, failure); }},
               timing, firstTemporaryId()) {}

// NOLINTNEXTLINE(bugprone-exception-escape): the session's hooks and the waiters' callbacks do not throw
NetworkSwitcher::~NetworkSwitcher() {
    // The session is closed first, while the socket and the hooks it may still use exist.
    session_.close();
    *alive_ = false;
    // Whoever still waits is told that the link is closed, rather than never being called.
    settle(Link::Closed);
}

// Opens an IPv4 socket on a port the system picks, then starts the lookup. The session itself is
// opened later, once an address has been found and connected.
void NetworkSwitcher::start() {
    boost::system::error_code error;
    socket_.open(udp::v4(), error);
    if (!error) {
        socket_.bind(udp::endpoint(udp::v4(), 0), error);
    }
    resolve();
}

void NetworkSwitcher::resolve() {
    resolver_.async_resolve(
        udp::v4(), host_, std::to_string(port_),
        [this, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& error,
                                                    const udp::resolver::results_type& results) {
            // Handlers can still run after the object is gone. The weak pointer is captured by
            // value, so it can be tested before any member is used.
            if (alive.expired()) {
                return;
            }
            if (error || results.empty()) {
                resolveTimer_.expires_after(kResolveRetry);
                // A cancelled wait arrives here with an error and must not start another lookup.
                resolveTimer_.async_wait([this, alive](const boost::system::error_code& waited) {
                    if (!waited && !alive.expired()) {
                        resolve();
                    }
                });
                return;
            }
            // A connected socket is delivered the switcher's datagrams only.
            boost::system::error_code connectError;
            // For UDP this sends nothing and only sets the peer, so success does not mean that the
            // switcher is there; the session finds that out.
            socket_.connect(results.begin()->endpoint(), connectError);
            if (connectError) {
                resolveTimer_.expires_after(kResolveRetry);
                resolveTimer_.async_wait([this, alive](const boost::system::error_code& waited) {
                    if (!waited && !alive.expired()) {
                        resolve();
                    }
                });
                return;
            }
            // The send hook drops datagrams while this is unset, so it has to be set before the
            // session opens.
            endpoint_ = results.begin()->endpoint();
            receive();
            session_.open(clock_.now());
            rearm();
        });
}

// Keeps one read pending at a time. The buffer is shared by the reads, so the next one starts only
// after the session has handled the data of the last.
void NetworkSwitcher::receive() {
    socket_.async_receive(boost::asio::buffer(buffer_),
                          [this, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& error,
                                                                      std::size_t size) {
                              // A cancelled read ends the loop; on other errors reading goes on
                              // below.
                              if (alive.expired() || error == boost::asio::error::operation_aborted) {
                                  return;
                              }
                              // An unreachable port shows as an error on the next read; the session's timers
                              // handle it.
                              if (!error) {
                                  session_.receive(ByteView(buffer_.data(), size), clock_.now());
                                  // An acknowledgement may have made room for the waiting frame.
                                  // It goes before the repair: a frame sent now makes
                                  // holdingEchoes() true, which puts the repair off.
                                  flushFrame();
                                  repair();
                              }
                              if (!alive.expired()) {
                                  rearm();
                                  receive();
                              }
                          });
}

// Sets the one timer to whichever comes first, the session's deadline or the next repair. With a
// session deadline 500 ms away and a last send 50 ms ago, a repair is due in 100 ms and wins.
// Without a session deadline the timer is cancelled, even if something is held.
void NetworkSwitcher::rearm() {
    auto deadline = session_.nextDeadline();
    if (const auto repairAt = nextRepairAt(); repairAt && deadline) {
        deadline = std::min(*deadline, *repairAt);
    }
    if (!deadline) {
        pollTimer_.cancel();
        return;
    }
    // Setting a new time cancels the earlier wait, whose handler then returns on its error, so
    // calling rearm() often does not pile up waits.
    pollTimer_.expires_at(*deadline);
    pollTimer_.async_wait(
        [this, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& error) {
            if (error || alive.expired()) {
                return;
            }
            session_.poll(clock_.now());
            flushFrame();
            repair();
            rearm();
        });
}

// Folds a payload into the model, then decides whether the report may become the state that the
// next frame is compared with.
void NetworkSwitcher::onPayload(ByteView payload) {
    const bool wasComplete = model_.dumpComplete;
    dropped_ += applyPayload(model_, payload);
    // Frames are diffed against what the switcher has once they arrive; while none are on their way,
    // that is what it reports, moves by other clients and the panel included.
    const auto shown = model_.superSources.find(driven_);
    // During the dump, reports are always adopted. Afterwards they are adopted only when nothing
    // is held and no echoes are expected, since a late echo would set `sent_` back to an earlier
    // frame, and the next frame would leave out fields that are in fact needed.
    if (shown != model_.superSources.end() && (!wasComplete || (!holdingEchoes() && !isHolding()))) {
        sent_ = shown->second;
        // The dump is what the switcher has; a later report may be older than the echoes of frames sent.
        reportsAdopted_ = wasComplete && lastFrameAt_ != Clock::TimePoint{};
    }
    // Only the step from incomplete to complete settles the waiters, not each later payload.
    if (!wasComplete && model_.dumpComplete) {
        settle(Link::Connected);
    }
}

// Starts over when a session opens. The held targets are kept on purpose, so repair() can send
// them again after the new dump.
void NetworkSwitcher::onSessionChanged(SessionState state, SessionFailure failure) {
    if (state == SessionState::Opening) {
        if (model_.dumpComplete) {
            // Counts only links that had a complete dump; repeated tries to reach a switcher that
            // is off add nothing.
            ++linkLosses_;
        }
        // A new session brings a whole new dump.
        model_ = SwitcherModel{};
        pendingFrame_.reset();
        lastFrameAt_ = {};
        // Other failures leave the waiters waiting, since the next try may still succeed before
        // their limit.
        if (failure == SessionFailure::Rejected) {
            settle(Link::Rejected);
        }
    }
}

bool NetworkSwitcher::isHolding() const {
    return !held_.empty();
}

// True while a report may be older than what was sent: a frame is waiting, a packet is not yet
// acknowledged, or the last send is less than 150 ms ago. For a packet acknowledged after 40 ms
// this still holds for another 110 ms.
bool NetworkSwitcher::holdingEchoes() const {
    return pendingFrame_ || session_.inFlight() > 0 || clock_.now() - lastFrameAt_ < kEchoGrace;
}

Link NetworkSwitcher::link() const {
    if (model_.dumpComplete) {
        return Link::Connected;
    }
    return session_.lastFailure() == SessionFailure::Rejected ? Link::Rejected : Link::Connecting;
}

// Calls back exactly once: at once when the link is already decided, otherwise from settle() or,
// at the limit, with Link::Connecting. The first of the two takes the waiter out of the list, so
// the other no longer finds it.
void NetworkSwitcher::whenSettled(std::chrono::milliseconds limit, std::function<void(Link)> settled) {
    if (link() != Link::Connecting) {
        return settled(link());
    }
    auto timer = std::make_unique<boost::asio::steady_timer>(io_, limit);
    // Taken before the timer is moved into the list. Moving the unique_ptr leaves the timer at the
    // same address, so this pointer can identify the waiter later.
    auto* raw = timer.get();
    waiters_.push_back(Waiter{std::move(settled), std::move(timer)});
    raw->async_wait([this, raw, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& error) {
        if (error || alive.expired()) {
            return;
        }
        auto found = std::find_if(waiters_.begin(), waiters_.end(),
                                  [raw](const Waiter& waiter) { return waiter.timer.get() == raw; });
        if (found != waiters_.end()) {
            // The callback is moved out and its entry erased before the call, because it may call
            // whenSettled() and so change the list that `found` points into.
            auto settled = std::move(found->settled);
            waiters_.erase(found);
            settled(Link::Connecting);
        }
    });
}

void NetworkSwitcher::settle(Link link) {
    // The list is emptied before the callbacks run, so a waiter added by one of them joins the new
    // list and is not settled in this round.
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (Waiter& waiter : waiters) {
        waiter.timer->cancel();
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

// Checks in order that the dump is complete, that there is a SuperSource at all, and that this one
// exists, so the error names the first thing that is wrong.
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
    // The range is checked before the cast to int: an id of 4294967296 would otherwise turn into 0
    // and find the wrong SuperSource.
    auto found =
        id >= 0 && id <= 255 ? model_.superSources.find(static_cast<int>(id)) : model_.superSources.end();
    if (found == model_.superSources.end()) {
        SwitcherError error = unknownSuperSource(id, superSourceIds());
        // 12 is the length of "The switcher", which is swapped for a form with the product's name.
        // This relies on how unknownSuperSource() begins its message, so the two must change
        // together.
        error.message.replace(0, 12, "The switcher " + model_.product);
        return std::unexpected(std::move(error));
    }
    return found->second;
}

// Takes the newest frame and sends it now if the session can, or leaves it waiting otherwise.
// Parts the frame leaves out keep their values.
void NetworkSwitcher::setSuperSource(const SuperSourceState& frame) {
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
    // If the session has no room, the frame stays pending until a datagram or the timer brings the
    // next flushFrame(). Three frames set meanwhile go out as one change, from `sent_` straight to
    // the last.
    flushFrame();
    rearm();
}

// Replaces the earlier targets as a whole, then sends at once if nothing stands in the way;
// otherwise the timer set here, or the next datagram, brings the repair.
void NetworkSwitcher::hold(const SuperSourceTargets& targets) {
    held_ = targets;
    // If the compared state came from reports that may trail what was sent, a difference could be
    // missed, so the first repair sends each held field whatever is reported.
    sendHeldWhole_ = reportsAdopted_;
    repair();
    rearm();
}

// Stops further repairs. Values already sent stay on the switcher, as nothing is sent to undo
// them.
void NetworkSwitcher::release() {
    held_ = {};
    sendHeldWhole_ = false;
}

// Succeeds when the reported state matches the targets and nothing sent is still open; otherwise
// the error says what is missing. It only reads, so a caller can ask repeatedly while the repairs
// run.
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

// Sends held values the switcher does not show. While echoes are expected it does nothing, because
// a report that is merely late would look like a difference. It runs after each datagram and timer
// step, so a value that does not take is sent again.
void NetworkSwitcher::repair() {
    const auto shown = model_.superSources.find(static_cast<int>(held_.id));
    if (!isHolding() || !model_.dumpComplete || shown == model_.superSources.end() || holdingEchoes() ||
        !session_.canSend()) {
        return;
    }
    // Only what the switcher does not show as held goes out, each field as its whole value; all of it when
    // what it reported may trail what was sent.
    const SuperSourceState& reported = shown->second;
    // Starting from the report means that parts which are not held show no difference and are not
    // sent.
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
    // Drops parts this switcher does not have, so `sent_` does not claim them either.
    wanted = afterFrame(reported, wanted);
    driven_ = shown->first;
    const Bytes payload = sendHeldWhole_ ? heldValuesPayload(reported, held_, model_.version)
                                         : superSourceFramePayload(reported, wanted, model_.version);
    // The full send happens once; repairs after it go by the reports again.
    sendHeldWhole_ = false;
    if (!payload.empty()) {
        session_.sendReliable(payload, clock_.now());
        // Starts a new grace period, so the next repair comes 150 ms later at the earliest, not
        // with the next datagram.
        lastFrameAt_ = clock_.now();
        // The next frame is then compared with the held values just sent, not with what was there
        // before them.
        sent_ = wanted;
        reportsAdopted_ = true;
    }
}

// Gives the end of the grace period, or nothing once it has passed. A time in the past would make
// the timer fire at once, and rearm() would then set it again without a pause.
std::optional<Clock::TimePoint> NetworkSwitcher::nextRepairAt() const {
    const auto due = lastFrameAt_ + kEchoGrace;
    if (!isHolding() || !model_.dumpComplete || due <= clock_.now()) {
        return std::nullopt;
    }
    return due;
}

void NetworkSwitcher::flushFrame() {
    if (!pendingFrame_ || !session_.canSend()) {
        return;
    }
    const Bytes payload = superSourceFramePayload(sent_, *pendingFrame_, model_.version);
    // Moves on even when the payload is empty, as with a change that rounds to the same whole
    // number. The send time is left alone in that case, since no echo will come.
    sent_ = *pendingFrame_;
    pendingFrame_.reset();
    if (!payload.empty()) {
        session_.sendReliable(payload, clock_.now());
        lastFrameAt_ = clock_.now();
    }
}

// Both lists are empty until the dump is complete, so a partial dump is never shown as the state.
// Inputs that cannot be used in a SuperSource box are left out.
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
            // Can be dereferenced without a check: the dump is complete and the id was just taken
            // from the same model.
            superSources.push_back(*readSuperSource(id));
        }
    }
    return switcherStateJson(inputs, superSources);
}

// Anything short of a complete dump counts as connecting, a rejected session included. The product
// is given only after the dump, because before that it may not have been reported yet.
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
