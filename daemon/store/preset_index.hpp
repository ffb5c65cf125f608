// The index of the preset directory: the listing's summary of every preset with the stamp of the file it was
// read from, so that a start reads only the files that changed since.
#pragma once

#include "store/preset_store.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orbitcast {

/// The index as a file's text: a version line, then one line for each preset, each with a checksum.
std::string indexText(const std::vector<const StoredPreset*>& presets);

/// The presets of an index text. A line that is not whole (cut short, changed, of another version) is
/// passed over: its file is then read as if the index did not know it.
std::vector<StoredPreset> readIndexText(std::string_view text);

} // namespace orbitcast
