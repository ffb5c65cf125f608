// The switcher the daemon drives, simulated or on the network: what the API, recalls, capture and verified
// presets see of it, and its SuperSource as plain values.
#pragma once

#include "records/art_and_borders.hpp"
#include "records/boxes.hpp"
#include "records/layouts.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace orbitcast {

struct Input {
    std::int64_t id;
    std::string shortName;
    std::string longName;
};

using SuperSourceBoxes = std::array<Box, kBoxCount>;

/// One SuperSource as the switcher shows it: its four boxes, with their borders on switchers that draw
/// one per box, its art and its SuperSource-wide border, each only when the switcher has them.
struct SuperSourceState {
    int id = 0;
    SuperSourceBoxes boxes{};
    std::optional<Art> art{};
    std::optional<Border> border{};

    friend bool operator==(const SuperSourceState&, const SuperSourceState&) = default;
};

/// What a recall brings one SuperSource to: the boxes it names (a box's border when given), and its art
/// and border when given.
struct SuperSourceTargets {
    std::int64_t id = 0;
    BoxesById boxes{};
    std::optional<Art> art{};
    std::optional<Border> border{};

    bool empty() const {
        return !art && !border &&
               std::none_of(boxes.begin(), boxes.end(), [](const auto& box) { return box.has_value(); });
    }
};

/// Why a switcher's SuperSource cannot be read or driven now.
struct SwitcherError {
    enum class Kind { Unreachable, NoSuperSource } kind;
    std::string message;
};

/// What the API, recalls, capture and verified presets see of a switcher, whichever one is in use.
class Switcher {
public:
    virtual ~Switcher() = default;
    /// The ids of the SuperSources the switcher has, in order; none while it cannot be read.
    virtual std::vector<int> superSourceIds() const = 0;
    /// One SuperSource, or why it cannot be read or changed now (a NoSuperSource error for an id the
    /// switcher does not have).
    virtual std::expected<SuperSourceState, SwitcherError> readSuperSource(std::int64_t id) const = 0;
    /// Shows one frame of the SuperSource `frame.id`; the art or border it leaves out stay as they are.
    virtual void setSuperSource(const SuperSourceState& frame) = 0;
    /// Keeps bringing the given parts of one SuperSource to these values, resending whatever the switcher
    /// has not confirmed (also after a reconnect), until release().
    virtual void hold(const SuperSourceTargets& targets) = 0;
    virtual void release() = 0;
    /// Whether the switcher has confirmed every given part at its values (boxes: the same picture, see
    /// showsSame; art and borders: every value); when not, what it has not confirmed, or why it cannot tell.
    virtual Result<void> confirms(const SuperSourceTargets& targets) const = 0;
    /// How many times the link to the switcher has been lost since it was made: a recall that sees it lost
    /// holds its target until the link is back.
    virtual std::uint64_t linkLosses() const = 0;
    /// Whether this is a real switcher, which only live recalls may drive.
    virtual bool live() const = 0;
    /// {"inputs": [...], "superSources": [{"id", "boxes", "art"?, "border"?}...]}
    virtual Json stateJson() const = 0;
    /// {"mode", "connection", "productIdentifier"?, "updatedAt"}
    virtual Json statusJson(const std::string& updatedAt) const = 0;
};

/// The fields of `wanted` that `shown` does not show alike, by name ("enabled", "source", "x", "y", "size",
/// "crop"); none for boxes that show the same picture.
std::vector<std::string> differingFields(const Box& shown, const Box& wanted);

/// "box 1 (x, y), box 3 (enabled) and the art": the parts of `targets` that `shown` does not show, boxes
/// with their fields; art or borders the switcher does not have are not looked at. Empty when it shows
/// them all.
std::string unconfirmedParts(const SuperSourceState& shown, const SuperSourceTargets& targets);

/// The error for a SuperSource id the switcher does not have, naming those it has.
SwitcherError unknownSuperSource(std::int64_t id, const std::vector<int>& known);

/// {"id", "boxes", "art"?, "border"?}
Json superSourceJson(const SuperSourceState& superSource);

/// {"inputs": [...], "superSources": [...]} of inputs and SuperSources in order.
Json switcherStateJson(const std::vector<Input>& inputs, const std::vector<SuperSourceState>& superSources);

} // namespace orbitcast
