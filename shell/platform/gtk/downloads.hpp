#pragma once

#include "application.hpp"
#include "core/download_ledger.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orbitcast::gtk {

/// Set only by tests, and heeded only with --automation: the save dialog is not shown and every file the page
/// hands over is saved in this folder under the name the dialog would offer.
inline constexpr const char* kTestSaveFolderVariable = "ORBITCAST_TEST_SAVE_FOLDER";

/// Answers every file the page in `window` hands over as a download (an `<a download>` of one of its own
/// blob: addresses) with a save dialog: the page's name, numbered past the files already in the folder, in
/// the folder chosen last (the Downloads folder at first), and a question before a file is replaced. Other
/// downloads are cancelled. Each outcome goes to `ledger`, keyed by the download's address.
void answerDownloads(WebKitWebContext* context, GtkWindow* window, const LaunchOptions& options,
                     DownloadLedger& ledger);

} // namespace orbitcast::gtk
