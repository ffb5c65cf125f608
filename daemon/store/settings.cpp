/*
 * Checks the frame rate and the switcher's host and keeps them in a JSON file. The constructor
 * reads the file once into document_, and the getters answer from that copy, passing over values
 * of the wrong kind. Changes are made on a copy of the document and go through save, which
 * replaces document_ only after the file is written. A file that exists but cannot be read as a
 * JSON object sets unreadable_: the getters then give defaults and save refuses every change.
 */
#include "store/settings.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace orbitcast {

namespace {

// Plain ASCII comparison: it does not depend on the locale and, unlike std::isdigit, is defined
// for negative char values.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Cuts off one part at each dot and needs exactly four, each from 0 to 255 without a leading zero.
// 1.2.3 fails on the count, 1..2.3 on the empty part.
bool isIpv4Address(std::string_view text) {
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // The length and digit tests must precede std::stoi, which throws on text that is no
        // number; at most 999 ever reaches it.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isDigit) ||
            (part.size() > 1 && part[0] == '0') || std::stoi(std::string(part)) > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        text.remove_prefix(dot + 1);
    }
}

// Checks label by label, with at most 63 characters in each and 253 in all. A dot at the end
// leaves an empty label and is refused.
bool isHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) {
        return false;
    }
    while (true) {
        const auto dot = text.find('.');
        const std::string_view label = text.substr(0, dot);
        // The empty test comes first because front and back are undefined on an empty view.
        const bool labelOk =
            !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
            std::all_of(label.begin(), label.end(), [](char c) {
                return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            });
        if (!labelOk) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(dot + 1);
    }
}

// Both bounds are included and fractions such as 29.97 pass. is_number comes first, as get would
// throw on text.
bool isFrameRate(const Json& value) {
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 1 &&
           value.get<double>() <= 60;
}

StoreError badInput(std::string message) {
    return StoreError{StoreError::Kind::BadInput, std::move(message)};
}

} // namespace

Result<std::string> checkSwitcherHost(std::string_view typed) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = typed.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return std::unexpected("Enter the switcher's IP address or host name");
    }
    std::string host(typed.substr(first, typed.find_last_not_of(space) - first + 1));
    const bool looksNumeric =
        std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
    if (looksNumeric ? isIpv4Address(host) : isHostName(host)) {
        return host;
    }
    return std::unexpected("\"" + host + "\" is not an IPv4 address or a host name");
}

SettingsStore::SettingsStore(std::filesystem::path path, Reporter report, Disk& disk)
    : path_(std::move(path)), report_(std::move(report)), disk_(disk) {
    // A bare file name has an empty parent path, so the current directory is searched instead.
    removeLeftoverTemporaryFiles(
        path_.has_parent_path() ? path_.parent_path() : std::filesystem::path("."),
        [name = path_.filename().string()](std::string_view target) { return target == name; });
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 && errno == ENOENT) {
        return;
    }
    auto text = readWholeFile(path_);
    // Read errors, parse errors and a document that is no object end up in one Result, so they
    // share a single report.
    Result<Json> document = text ? parseJsonText(*text, "it") : Result<Json>(std::unexpected(text.error()));
    if (document && !document->is_object()) {
        document = std::unexpected("it does not hold a JSON object");
    }
    if (!document) {
        unreadable_ = true;
        report_("orbitcast-daemon: the settings file " + path_.string() + " cannot be read (" +
                document.error() + "); using the default settings and leaving the file as it is");
        return;
    }
    document_ = std::move(*document);
    // A bad rate is only reported here. It stays in document_, and frameRateHz() puts the default
    // in its place at each call.
    if (document_.contains("frameRateHz") && !isFrameRate(document_["frameRateHz"])) {
        report_("orbitcast-daemon: frameRateHz in " + path_.string() +
                " is not a number from 1 to 60; using " +
                std::to_string(static_cast<int>(kDefaultFrameRateHz)));
    }
}

double SettingsStore::frameRateHz() const {
    const auto rate = document_.find("frameRateHz");
    return rate != document_.end() && isFrameRate(*rate) ? rate->get<double>() : kDefaultFrameRateHz;
}

// An empty host is returned as empty text; nullopt means that the member is absent or not text.
std::optional<std::string> SettingsStore::atemHost() const {
    const auto host = document_.find("atemHost");
    if (host == document_.end() || !host->is_string()) {
        return std::nullopt;
    }
    return host->get<std::string>();
}

// Built through the getters, so a bad rate shows as the default and unknown members are left out.
Json SettingsStore::toJson() const {
    Json settings = Json::object();
    settings["frameRateHz"] = numberJson(frameRateHz());
    if (auto host = atemHost()) {
        settings["atemHost"] = *host;
    }
    return settings;
}

StoreResult<void> SettingsStore::update(const Json& changes) {
    if (!changes.is_object()) {
        return std::unexpected(badInput("The request body must be a JSON object"));
    }
    // Changes collect in this copy, so a refusal at a later member drops the earlier ones too.
    Json document = document_;
    for (const auto& [key, value] : changes.items()) {
        if (key == "frameRateHz") {
            if (!isFrameRate(value)) {
                return std::unexpected(badInput("frameRateHz must be a number from 1 to 60"));
            }
            document[key] = value;
        } else if (key == "atemHost") {
            if (!value.is_string()) {
                return std::unexpected(badInput("atemHost must be text"));
            }
            const std::string& typed = value.get_ref<const std::string&>();
            auto host = checkSwitcherHost(typed);
            // Empty or blank text also fails the host check, but is let through here and stored as
            // an empty string, which clears the host.
            if (!host && typed.find_first_not_of(" \t\r\n\f\v") != std::string::npos) {
                return std::unexpected(badInput(host.error()));
            }
            document[key] = host ? *host : std::string();
        } else {
            return std::unexpected(
                badInput("\"" + key + "\" is not a setting; only frameRateHz and atemHost can be changed"));
        }
    }
    return save(std::move(document));
}

// Stores the host as given, without the check that update makes.
StoreResult<void> SettingsStore::setAtemHost(const std::string& host) {
    Json document = document_;
    document["atemHost"] = host;
    return save(std::move(document));
}

StoreResult<void> SettingsStore::save(Json document) {
    if (unreadable_) {
        return std::unexpected(StoreError{
            StoreError::Kind::Failed, "The settings file " + path_.string() +
                                          " cannot be read and is left as it is; fix or remove it to change "
                                          "settings"});
    }
    // The document is written whole, so members this class does not know survive a change.
    if (auto written = writeFileDurably(path_, dumpJson(document, 2) + "\n", disk_); !written) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, written.error()});
    }
    document_ = std::move(document);
    return {};
}

} // namespace orbitcast
