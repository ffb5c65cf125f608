/*
 * Follows each download of a web context from its start to one outcome in the ledger.
 * onDownloadStarted cancels whatever is not a blob of the page and attaches a Progress to the
 * rest. onDecideDestination then finds a path, at once in the test folder or later through
 * onDialogResponse, and saveTo records it. onFailed only notes what went wrong; onFinished turns
 * that note, or else the path, into the ledger's entry. The downloads of a window share one
 * Downloads, which carries the last folder from one save to the next.
 */
#include "downloads.hpp"

#include "core/permissions.hpp"
#include "core/save_name.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace orbitcast::gtk {
namespace {

struct Downloads {
    GtkWindow* window;
    DownloadLedger* ledger;
    std::optional<std::filesystem::path> testFolder;
    std::optional<std::filesystem::path> lastFolder; ///< where the operator saved last in this run
};

/// What one download has come to so far; kept on the download itself.
struct Progress {
    Downloads* downloads;
    std::string url;
    std::string destination;
    std::optional<DownloadOutcome> failure;
};

// Only for downloads that onDownloadStarted accepted: the others carry no Progress, and the lookup
// would give null.
Progress& progressOf(WebKitDownload* download) {
    return *static_cast<Progress*>(g_object_get_data(G_OBJECT(download), "orbitcast-download"));
}

// Tries the user's Downloads folder, then the home folder, passing over one that is unset or not
// an existing directory. The error_code overload makes a failed check count as "no" instead of
// throwing.
std::filesystem::path firstFolder() {
    for (const char* folder : {g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir()}) {
        std::error_code error;
        if (folder != nullptr && std::filesystem::is_directory(folder, error)) {
            return folder;
        }
    }
    return "/";
}

void saveTo(WebKitDownload* download, const std::filesystem::path& path, bool replaceConfirmed) {
    progressOf(download).destination = path.string();
    // WebKit refuses to write over a file unless told; the dialog has asked the operator by then.
    webkit_download_set_allow_overwrite(download, replaceConfirmed ? TRUE : FALSE);
    webkit_download_set_destination(download, path.c_str());
}

// Every response other than accept, closing the dialog included, leaves `chosen` null and cancels
// the download; the ledger then hears of it through onFailed and onFinished.
void onDialogResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto* download = static_cast<WebKitDownload*>(data);
    // Read before the dialog is destroyed, since the chooser holds the selection. The returned
    // string is the caller's to free, which happens once the path has copied it.
    char* chosen =
        response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (chosen != nullptr) {
        const std::filesystem::path path(chosen);
        g_free(chosen);
        progressOf(download).downloads->lastFolder = path.parent_path();
        saveTo(download, path, true);
    } else {
        webkit_download_cancel(download);
    }
    // Gives back the reference taken when the response handler was connected.
    g_object_unref(download);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
    Downloads& downloads = *progressOf(download).downloads;
    const std::string name = savableFileName(suggested != nullptr ? suggested : "");
    if (downloads.testFolder) {
        // The name is chosen to be free in the folder, so overwriting stays off. lastFolder is not
        // touched on this route.
        saveTo(download, *downloads.testFolder / freeFileNameIn(*downloads.testFolder, name), false);
        return TRUE;
    }
    const std::filesystem::path folder = downloads.lastFolder.value_or(firstFolder());
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new("Save File", downloads.window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, freeFileNameIn(folder, name).c_str());
    // The download waits for the answer (WebKit 2.40 and later) and must live until it comes.
    g_signal_connect(dialog, "response", G_CALLBACK(onDialogResponse), g_object_ref(download));
    gtk_widget_show(dialog);
    // TRUE tells WebKit that the destination is being taken care of, even though none is set until
    // the dialog is answered.
    return TRUE;
}

void onFailed(WebKitDownload* download, GError* error, gpointer) {
    const bool cancelled =
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    progressOf(download).failure =
        cancelled ? DownloadOutcome{DownloadOutcome::Kind::Cancelled, ""}
                  : DownloadOutcome{DownloadOutcome::Kind::Failed, error != nullptr ? error->message : ""};
}

// Comes after "failed" too, so the outcome is given here once.
void onFinished(WebKitDownload* download, gpointer) {
    const Progress& progress = progressOf(download);
    progress.downloads->ledger->settle(
        progress.url,
        progress.failure.value_or(DownloadOutcome{DownloadOutcome::Kind::Saved, progress.destination}));
}

// The prefix "blob:" is five characters long, so substr(5) leaves the address whose origin is
// checked.
bool isPageFile(std::string_view uri) {
    return uri.starts_with("blob:") && isPageOriginUrl(uri.substr(5));
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (uri == nullptr || !isPageFile(uri)) {
        // No handlers are connected yet, so a refused download leaves no entry in the ledger.
        webkit_download_cancel(download);
        return;
    }
    auto* progress = new Progress{static_cast<Downloads*>(data), uri, {}, std::nullopt};
    // Attached before the handlers are connected, because each of them reads it through
    // progressOf. The download owns it and deletes it when it is finalized itself.
    g_object_set_data_full(G_OBJECT(download), "orbitcast-download", progress,
                           [](gpointer owned) { delete static_cast<Progress*>(owned); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), nullptr);
}

} // namespace

void answerDownloads(WebKitWebContext* context, GtkWindow* window, const LaunchOptions& options,
                     DownloadLedger& ledger) {
    auto* downloads = new Downloads{window, &ledger, std::nullopt, std::nullopt};
    if (const char* folder = std::getenv(kTestSaveFolderVariable); options.automation && folder != nullptr) {
        downloads->testFolder = folder;
    }
    // The window owns the shared state, while the signal handler below only borrows it.
    g_object_set_data_full(G_OBJECT(window), "orbitcast-downloads", downloads,
                           [](gpointer owned) { delete static_cast<Downloads*>(owned); });
    g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), downloads);
}

} // namespace orbitcast::gtk
