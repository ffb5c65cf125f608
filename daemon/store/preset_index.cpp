/*
 * Writes presets as a text of one line each under a version line, and reads such a text back into
 * presets. Each line starts with a checksum of everything after it, so the reader passes over a
 * damaged line and still uses the others. Writer and reader must agree on the order of the fields,
 * and a change to that order needs a new version line, since a text that starts differently yields
 * no presets.
 */
#include "store/preset_index.hpp"

#include <charconv>

namespace orbitcast {

namespace {

constexpr std::string_view kVersionLine = "orbitcast preset index 2\n";

// A checksum of another build may differ: then its lines are passed over and the files read again.
std::size_t checksumOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// Reads the numbers and texts of a line from its front.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    // Succeeds only when a space follows the digits, and takes that space too: from "12 34 " it
    // gives 12 and leaves "34 ". On failure the rest stays where it was, though the value may
    // already be set.
    template <typename Number> bool number(Number& value) {
        const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        if (error != std::errc() || end == rest_.data() + rest_.size() || *end != ' ') {
            return false;
        }
        rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()) + 1);
        return true;
    }

    bool text(std::size_t size, std::string& value) {
        if (size > rest_.size()) {
            return false;
        }
        value.assign(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return true;
    }

    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

} // namespace

std::string indexText(const std::vector<const StoredPreset*>& presets) {
    std::size_t size = kVersionLine.size();
    for (const StoredPreset* preset : presets) {
        // Only an estimate for the reservation; the string still grows if the lines need more.
        size += preset->summaryText.size() + preset->createdAt.size() + 2 * preset->id.size() + 160;
    }
    std::string text;
    text.reserve(size);
    text += kVersionLine;
    std::string line;
    for (const StoredPreset* preset : presets) {
        const FileIdentity& identity = preset->stamp.identity;
        const std::string layout = preset->layoutRestText();
        line.clear();
        line += preset->id;
        for (const auto number :
             {static_cast<std::int64_t>(preset->stamp.settled), static_cast<std::int64_t>(identity.inode),
              identity.size, identity.modifiedNs, identity.changedNs}) {
            line += ' ';
            line += std::to_string(number);
        }
        // The two sizes let these texts hold spaces: with "20 2 " the next 20 characters are the
        // creation time and the 2 after them the layout. The summary needs no size because it runs
        // to the end of the line.
        line += ' ' + std::to_string(preset->contentHash) + ' ' + std::to_string(preset->createdAt.size()) +
                ' ' + std::to_string(layout.size()) + ' ';
        line += preset->createdAt;
        line += layout;
        line += preset->summaryText;
        text += std::to_string(checksumOf(line));
        text += ' ';
        text += line;
        text += '\n';
    }
    return text;
}

std::vector<StoredPreset> readIndexText(std::string_view text) {
    std::vector<StoredPreset> presets;
    if (!text.starts_with(kVersionLine)) {
        return presets;
    }
    text.remove_prefix(kVersionLine.size());
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            break; // cut short
        }
        const std::string_view whole = text.substr(0, end);
        text.remove_prefix(end + 1);
        LineReader line(whole);
        std::size_t checksum = 0;
        // Reading the number also took its space, so the rest is exactly what the writer hashed.
        if (!line.number(checksum) || checksumOf(line.rest()) != checksum) {
            continue;
        }
        StoredPreset preset;
        const auto idEnd = line.rest().find(' ');
        std::int64_t settled = 0;
        std::uint64_t inode = 0;
        FileIdentity& identity = preset.stamp.identity;
        std::size_t createdAtSize = 0;
        std::size_t layoutSize = 0;
        std::string layout;
        // The id is taken with its space, so that the next read starts at a digit: for "abc 1 "
        // the space is at 3 and 4 characters are taken. The sizes must be read before the texts
        // they measure.
        if (idEnd == std::string_view::npos || !line.text(idEnd + 1, preset.id) || !line.number(settled) ||
            !line.number(inode) || !line.number(identity.size) || !line.number(identity.modifiedNs) ||
            !line.number(identity.changedNs) || !line.number(preset.contentHash) ||
            !line.number(createdAtSize) || !line.number(layoutSize) ||
            !line.text(createdAtSize, preset.createdAt) || !line.text(layoutSize, layout)) {
            continue;
        }
        preset.id.pop_back(); // the space after it
        if (!isPresetId(preset.id)) {
            continue;
        }
        identity.inode = inode;
        preset.stamp.settled = settled == 1;
        preset.summaryText = line.rest();
        preset.setLayoutRestText(std::move(layout));
        presets.push_back(std::move(preset));
    }
    return presets;
}

} // namespace orbitcast
