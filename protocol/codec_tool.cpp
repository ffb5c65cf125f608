// The switcher protocol's codec on the command line, so tests in other languages can compare its bytes with
// an independent implementation. One request per line on stdin, or one on the command line:
//   encode <command> <major.minor> <json values>   prints the body as hex
//   decode <command> <major.minor> <hex body>      prints the values as json
// A request that fails prints "error: <reason>" on its line and makes the exit status 1.
#include "protocol/art_and_borders.hpp"
#include "protocol/boxes.hpp"
#include "protocol/commands.hpp"
#include "protocol/topology.hpp"
#include "protocol/transport.hpp"

#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using namespace orbitcast::switcher;
using Json = nlohmann::json;

// Two lower-case digits for each byte, the high half first and nothing between them: 0xfb 0x2e
// becomes "fb2e". An empty body gives an empty string.
std::string toHex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

// Reverses toHex and also takes upper-case digits. Spaces and a 0x prefix are refused, and one bad
// character fails the whole text, so no partly read body is returned.
Decoded<Bytes> fromHex(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    // Checked before the loop, which reads text[i + 1] without a bounds check of its own.
    if (text.size() % 2 != 0) {
        return std::unexpected("hex body has an odd number of digits");
    }
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]);
        int low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::unexpected("hex body has a character that is not a hex digit");
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Reads two decimal numbers with a dot between them. The minor part is a number of its own, not a
// fraction: "2.5" gives minor 5, not 50.
Decoded<ProtocolVersion> parseVersion(const std::string& text) {
    unsigned major = 0;
    unsigned minor = 0;
    char dot = 0;
    std::istringstream in(text);
    // Reading the last digits runs into the end of the text and sets eof, so leftover text, as in
    // "2.28.1", is refused. "2." fails because no minor number follows the dot.
    if (!(in >> major >> dot >> minor) || dot != '.' || !in.eof()) {
        return std::unexpected("version \"" + text + "\" is not major.minor, like 2.28");
    }
    return ProtocolVersion{static_cast<std::uint16_t>(major), static_cast<std::uint16_t>(minor)};
}

// A missing key takes the fallback, but null, or a string where a number belongs, makes get()
// throw, which answer() turns into an error. T is named at each call because a literal 0 would
// otherwise make it int. Keys nobody asks for are ignored, so a misspelled name acts like a
// missing one.
template <typename T> T field(const Json& values, const char* name, T fallback) {
    return values.contains(name) ? values.at(name).get<T>() : std::move(fallback);
}

// Sets each field itself, so a value missing from the json goes out as 0 or false whatever
// defaults BoxState has. The mask is not part of BoxState: for CSBP, encode() reads it from the
// same object.
BoxState boxFromJson(const Json& v) {
    BoxState box;
    box.superSource = field<std::uint8_t>(v, "superSource", 0);
    box.box = field<std::uint8_t>(v, "box", 0);
    box.enabled = field<bool>(v, "enabled", false);
    box.source = field<std::uint16_t>(v, "source", 0);
    box.x = field<std::int16_t>(v, "x", 0);
    box.y = field<std::int16_t>(v, "y", 0);
    box.size = field<std::uint16_t>(v, "size", 0);
    box.cropped = field<bool>(v, "cropped", false);
    box.cropTop = field<std::uint16_t>(v, "cropTop", 0);
    box.cropBottom = field<std::uint16_t>(v, "cropBottom", 0);
    box.cropLeft = field<std::uint16_t>(v, "cropLeft", 0);
    box.cropRight = field<std::uint16_t>(v, "cropRight", 0);
    return box;
}

// Uses the key names that boxFromJson reads, so a decoded object can be handed back to encode. The
// json library makes an object of a braced list only if each element is a pair that starts with a
// string.
Json boxToJson(const BoxState& box) {
    return {{"superSource", box.superSource},
            {"box", box.box},
            {"enabled", box.enabled},
            {"source", box.source},
            {"x", box.x},
            {"y", box.y},
            {"size", box.size},
            {"cropped", box.cropped},
            {"cropTop", box.cropTop},
            {"cropBottom", box.cropBottom},
            {"cropLeft", box.cropLeft},
            {"cropRight", box.cropRight}};
}

// Designated initializers have to follow the order in which ArtState declares its members.
// "border" and "mask" keys in the same object are not read here but by encode().
ArtState artFromJson(const Json& v) {
    return {.superSource = field<std::uint8_t>(v, "superSource", 0),
            .fillSource = field<std::uint16_t>(v, "fillSource", 0),
            .cutSource = field<std::uint16_t>(v, "cutSource", 0),
            .placement = field<std::uint8_t>(v, "placement", 0),
            .preMultiplied = field<bool>(v, "preMultiplied", false),
            .clip = field<std::uint16_t>(v, "clip", 0),
            .gain = field<std::uint16_t>(v, "gain", 0),
            .invertKey = field<bool>(v, "invertKey", false)};
}

Json artToJson(const ArtState& art) {
    return {{"superSource", art.superSource},
            {"fillSource", art.fillSource},
            {"cutSource", art.cutSource},
            {"placement", art.placement},
            {"preMultiplied", art.preMultiplied},
            {"clip", art.clip},
            {"gain", art.gain},
            {"invertKey", art.invertKey}};
}

// Reads from whichever object holds the border: the nested "border" of SSrc and CSSc, or the top
// level for SSBd and CSBd.
BorderState borderFromJson(const Json& v) {
    return {.superSource = field<std::uint8_t>(v, "superSource", 0),
            .enabled = field<bool>(v, "enabled", false),
            .bevel = field<std::uint8_t>(v, "bevel", 0),
            .outerWidth = field<std::uint16_t>(v, "outerWidth", 0),
            .innerWidth = field<std::uint16_t>(v, "innerWidth", 0),
            .outerSoftness = field<std::uint8_t>(v, "outerSoftness", 0),
            .innerSoftness = field<std::uint8_t>(v, "innerSoftness", 0),
            .bevelSoftness = field<std::uint8_t>(v, "bevelSoftness", 0),
            .bevelPosition = field<std::uint8_t>(v, "bevelPosition", 0),
            .hue = field<std::uint16_t>(v, "hue", 0),
            .saturation = field<std::uint16_t>(v, "saturation", 0),
            .luma = field<std::uint16_t>(v, "luma", 0),
            .lightSourceDirection = field<std::uint16_t>(v, "lightSourceDirection", 0),
            .lightSourceAltitude = field<std::uint8_t>(v, "lightSourceAltitude", 0)};
}

// Holds no mask; decode() adds one at the top level for CSBd and inside "border" for CSSc.
Json borderToJson(const BorderState& b) {
    return {{"superSource", b.superSource},
            {"enabled", b.enabled},
            {"bevel", b.bevel},
            {"outerWidth", b.outerWidth},
            {"innerWidth", b.innerWidth},
            {"outerSoftness", b.outerSoftness},
            {"innerSoftness", b.innerSoftness},
            {"bevelSoftness", b.bevelSoftness},
            {"bevelPosition", b.bevelPosition},
            {"hue", b.hue},
            {"saturation", b.saturation},
            {"luma", b.luma},
            {"lightSourceDirection", b.lightSourceDirection},
            {"lightSourceAltitude", b.lightSourceAltitude}};
}

BoxBorderState boxBorderFromJson(const Json& v) {
    return {.superSource = field<std::uint8_t>(v, "superSource", 0),
            .box = field<std::uint8_t>(v, "box", 0),
            .enabled = field<bool>(v, "enabled", false),
            .outerVertical = field<std::uint16_t>(v, "outerVertical", 0),
            .outerHorizontal = field<std::uint16_t>(v, "outerHorizontal", 0),
            .innerLeft = field<std::uint16_t>(v, "innerLeft", 0),
            .innerRight = field<std::uint16_t>(v, "innerRight", 0),
            .innerTop = field<std::uint16_t>(v, "innerTop", 0),
            .innerBottom = field<std::uint16_t>(v, "innerBottom", 0),
            .hue = field<std::uint16_t>(v, "hue", 0),
            .saturation = field<std::uint16_t>(v, "saturation", 0),
            .luma = field<std::uint16_t>(v, "luma", 0)};
}

Json boxBorderToJson(const BoxBorderState& b) {
    return {{"superSource", b.superSource},
            {"box", b.box},
            {"enabled", b.enabled},
            {"outerVertical", b.outerVertical},
            {"outerHorizontal", b.outerHorizontal},
            {"innerLeft", b.innerLeft},
            {"innerRight", b.innerRight},
            {"innerTop", b.innerTop},
            {"innerBottom", b.innerBottom},
            {"hue", b.hue},
            {"saturation", b.saturation},
            {"luma", b.luma}};
}

// `SSrc` and `CSSc` carry the art at the top level and, before 2.28, the border in "border".
Json borderPart(const Json& v) {
    // With no border, the empty object makes each field() call on it take its fallback: border
    // mask 0 and all values zero.
    return v.contains("border") ? v.at("border") : Json::object();
}

// Picks the encoder by the exact, case-sensitive command name and builds its argument from v; the
// version goes only to encoders that take one. field() can throw a Json::exception out of here, so
// the caller has to catch it.
Decoded<Bytes> encode(const std::string& name, ProtocolVersion version, const Json& v) {
    if (name == "CSBP") {
        return encodeBoxChange({field<std::uint16_t>(v, "mask", 0), boxFromJson(v)}, version);
    }
    if (name == "SSBP") {
        return encodeBoxState(boxFromJson(v), version);
    }
    if (name == "SSrc") {
        SuperSourceProperties properties{artFromJson(v), std::nullopt};
        // The border stays nullopt unless the json has one, which keeps an absent border distinct
        // from one whose values are all zero.
        if (v.contains("border")) {
            properties.border = borderFromJson(v.at("border"));
        }
        return encodeSuperSourceProperties(properties, version);
    }
    if (name == "SSBd") {
        return encodeBorderState(borderFromJson(v));
    }
    if (name == "SSSB") {
        return encodeBoxBorderState(boxBorderFromJson(v));
    }
    if (name == "CSSc") {
        const Json border = borderPart(v);
        // Two masks, each with its own values: the art's has 8 bits and comes from the top level,
        // the border's has 16 and comes from "border". Unlike SSrc, this passes a border even when
        // the json has none.
        return encodeSuperSourcePropertiesChange(
            {{field<std::uint8_t>(v, "mask", 0), artFromJson(v)},
             {field<std::uint16_t>(border, "mask", 0), borderFromJson(border)}},
            version);
    }
    if (name == "CSBd") {
        return encodeBorderChange({field<std::uint16_t>(v, "mask", 0), borderFromJson(v)});
    }
    if (name == "CSSB") {
        return encodeBoxBorderChange({field<std::uint16_t>(v, "mask", 0), boxBorderFromJson(v)});
    }
    if (name == "_ver") {
        // The version in the body comes from the json, not from the request's version: major 2 and
        // minor 30 give 0002001e.
        return encodeVersionCommand(
            {field<std::uint16_t>(v, "major", 0), field<std::uint16_t>(v, "minor", 0)});
    }
    if (name == "_pin") {
        return encodeProductInfo({field<std::string>(v, "name", ""), field<std::uint8_t>(v, "model", 0)});
    }
    if (name == "VidM") {
        return encodeVideoMode(field<std::uint8_t>(v, "mode", 0));
    }
    if (name == "_SSC") {
        // A missing boxCount means 4, unlike the other numbers, which fall back to 0.
        return encodeSuperSourceConfig(
            {field<std::uint8_t>(v, "superSource", 0), field<std::uint8_t>(v, "boxCount", 4)}, version);
    }
    if (name == "_top") {
        return encodeTopology({.mixEffects = field<std::uint8_t>(v, "mixEffects", 0),
                               .sources = field<std::uint8_t>(v, "sources", 0),
                               .downstreamKeyers = field<std::uint8_t>(v, "downstreamKeyers", 0),
                               .auxiliaries = field<std::uint8_t>(v, "auxiliaries", 0),
                               .mixMinusOutputs = field<std::uint8_t>(v, "mixMinusOutputs", 0),
                               .mediaPlayers = field<std::uint8_t>(v, "mediaPlayers", 0),
                               .multiviewers = field<std::uint8_t>(v, "multiviewers", 0),
                               .superSources = field<std::uint8_t>(v, "superSources", 0)},
                              version);
    }
    if (name == "InPr") {
        return encodeInputProperties(
            {.id = field<std::uint16_t>(v, "id", 0),
             .longName = field<std::string>(v, "longName", ""),
             .shortName = field<std::string>(v, "shortName", ""),
             .namesAreDefault = field<bool>(v, "namesAreDefault", false),
             .externalPorts = field<std::uint16_t>(v, "externalPorts", 0),
             .portType = field<std::uint16_t>(v, "portType", 0),
             .internalType = field<std::uint8_t>(v, "internalType", 0),
             .availability = field<std::uint8_t>(v, "availability", 0),
             .mixEffectAvailability = field<std::uint8_t>(v, "mixEffectAvailability", 0)});
    }
    return std::unexpected("no encoder for \"" + name + "\"");
}

// Passes a decoder's error on unchanged and calls toJson only on a value, so the converters in
// decode() need no check for failure. toJson may be a function or a lambda.
template <typename T, typename ToJson> Decoded<Json> then(const Decoded<T>& decoded, ToJson toJson) {
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    return toJson(*decoded);
}

// The reverse of encode(): the name picks the decoder, and then() turns its result into json with
// the keys that encode() reads. Where the layout depends on the version, the same bytes can be
// refused for another one: a 20-byte SSBP body fits 2.27 but not 2.28.
Decoded<Json> decode(const std::string& name, ProtocolVersion version, ByteView body) {
    if (name == "CSBP") {
        return then(decodeBoxChange(body, version), [](const BoxChange& change) {
            Json out = boxToJson(change.values);
            // Fields outside the mask print the decoder's defaults, not what the body held, so a
            // reader needs the mask to know which values count.
            out["mask"] = change.mask;
            return out;
        });
    }
    if (name == "SSBP") {
        return then(decodeBoxState(body, version), boxToJson);
    }
    if (name == "SSrc") {
        return then(decodeSuperSourceProperties(body, version), [](const SuperSourceProperties& p) {
            Json out = artToJson(p.art);
            // Without a border the key is left out rather than set to null, because encode() takes
            // the mere presence of the key as a border.
            if (p.border) {
                out["border"] = borderToJson(*p.border);
            }
            return out;
        });
    }
    if (name == "SSBd") {
        return then(decodeBorderState(body), borderToJson);
    }
    if (name == "SSSB") {
        return then(decodeBoxBorderState(body), boxBorderToJson);
    }
    if (name == "CSSc") {
        return then(decodeSuperSourcePropertiesChange(body, version),
                    [&](const SuperSourcePropertiesChange& c) {
                        Json out = artToJson(c.art.values);
                        out["mask"] = c.art.mask;
                        // c.border exists for every version, so the version decides whether it is
                        // printed.
                        if (version < kVersionWithSeparateBorder) {
                            out["border"] = borderToJson(c.border.values);
                            // Has to follow the line above, which replaces the whole "border"
                            // object and would drop a mask set earlier.
                            out["border"]["mask"] = c.border.mask;
                        }
                        return out;
                    });
    }
    if (name == "CSBd") {
        return then(decodeBorderChange(body), [](const BorderChange& c) {
            Json out = borderToJson(c.values);
            out["mask"] = c.mask;
            return out;
        });
    }
    if (name == "CSSB") {
        return then(decodeBoxBorderChange(body), [](const BoxBorderChange& c) {
            Json out = boxBorderToJson(c.values);
            out["mask"] = c.mask;
            return out;
        });
    }
    if (name == "_ver") {
        // This v is the version read from the body, not the one named in the request.
        return then(decodeVersionCommand(body), [](ProtocolVersion v) {
            return Json{{"major", v.major}, {"minor", v.minor}};
        });
    }
    if (name == "_pin") {
        return then(decodeProductInfo(body), [](const ProductInfo& p) {
            return Json{{"name", p.name}, {"model", p.model}};
        });
    }
    if (name == "VidM") {
        return then(decodeVideoMode(body), [](std::uint8_t mode) { return Json{{"mode", mode}}; });
    }
    if (name == "_SSC") {
        return then(decodeSuperSourceConfig(body, version), [](const SuperSourceConfig& c) {
            return Json{{"superSource", c.superSource}, {"boxCount", c.boxCount}};
        });
    }
    if (name == "_top") {
        return then(decodeTopology(body, version), [](const Topology& t) {
            return Json{{"mixEffects", t.mixEffects},
                        {"sources", t.sources},
                        {"downstreamKeyers", t.downstreamKeyers},
                        {"auxiliaries", t.auxiliaries},
                        {"mixMinusOutputs", t.mixMinusOutputs},
                        {"mediaPlayers", t.mediaPlayers},
                        {"multiviewers", t.multiviewers},
                        {"superSources", t.superSources}};
        });
    }
    if (name == "InPr") {
        return then(decodeInputProperties(body), [](const InputProperties& i) {
            return Json{{"id", i.id},
                        {"longName", i.longName},
                        {"shortName", i.shortName},
                        {"namesAreDefault", i.namesAreDefault},
                        {"externalPorts", i.externalPorts},
                        {"portType", i.portType},
                        {"internalType", i.internalType},
                        {"availability", i.availability},
                        {"mixEffectAvailability", i.mixEffectAvailability}};
        });
    }
    return std::unexpected("no decoder for \"" + name + "\"");
}

// The version is checked first, so a bad version is the error reported even when the verb is
// unknown too. Failures come back as text for serve() to print.
Decoded<std::string> answer(const std::string& verb, const std::string& name, const std::string& versionText,
                            const std::string& argument) {
    auto version = parseVersion(versionText);
    if (!version) {
        return std::unexpected(version.error());
    }
    if (verb == "encode") {
        // With false as the last argument, bad json gives a discarded value instead of an
        // exception. Arrays and plain numbers parse but are refused, since fields are looked up by
        // key; {} is accepted and leaves each value to its fallback.
        Json values = Json::parse(argument, nullptr, false);
        if (values.is_discarded() || !values.is_object()) {
            return std::unexpected("values are not a json object");
        }
        // Catches what field() throws; without it, one wrongly typed value would end the program
        // and leave later requests unanswered.
        try {
            auto body = encode(name, *version, values);
            if (!body) {
                return std::unexpected(body.error());
            }
            return toHex(*body);
        } catch (const Json::exception& error) {
            return std::unexpected(std::string("a value has the wrong type: ") + error.what());
        }
    }
    if (verb == "decode") {
        auto body = fromHex(argument);
        if (!body) {
            return std::unexpected(body.error());
        }
        auto values = decode(name, *version, *body);
        if (!values) {
            return std::unexpected(values.error());
        }
        // dump() without an indent stays on a single line, which keeps one answer line per
        // request.
        return values->dump();
    }
    return std::unexpected("unknown request \"" + verb + "\"; use encode or decode");
}

// Prints the answer to one request; false when it failed.
bool serve(const std::string& line) {
    std::istringstream in(line);
    std::string verb, name, version, argument;
    in >> verb >> name >> version;
    // The first three words end at spaces; the argument is the rest of the line, inner spaces
    // included, so json like {"box": 1} arrives whole. Hex with spaces arrives whole too, and
    // fromHex refuses it.
    std::getline(in >> std::ws, argument);
    auto result = answer(verb, name, version, argument);
    // Errors go to stdout as well, so answers stay in step with requests. std::cin is tied to
    // std::cout, so the next read from it flushes this line to a caller that waits for each
    // answer.
    std::cout << (result ? *result : "error: " + result.error()) << '\n';
    return result.has_value();
}

} // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a start that fails this way ends with the message
int main(int argc, char** argv) {
    bool ok = true;
    if (argc > 1) {
        std::string line;
        // Joins the arguments with single spaces so that both ways in share serve(); the json may
        // arrive as one quoted argument or as several.
        for (int i = 1; i < argc; ++i) {
            line += std::string(i > 1 ? " " : "") + argv[i];
        }
        ok = serve(line);
    } else {
        for (std::string line; std::getline(std::cin, line);) {
            // An empty line gets no answer line and leaves the exit status as it was.
            if (!line.empty()) {
                // serve() stands to the left of && so that it still runs after a failure; the
                // other way round, the first failed request would silence the rest.
                ok = serve(line) && ok;
            }
        }
    }
    return ok ? 0 : 1;
}
