/*
 * Downloads the listed update files on a separate thread and writes a batch file for them.
 * StartUpdateDownload turns the URL list into a job on the main thread; DownloadUpdates then
 * fetches and writes the files one after another. The two sides meet in the single qzUpdateState,
 * whose flags and progress the menus can read meanwhile. WriteUpdaterBatch starts from the URL
 * list again and does not look at what was downloaded.
 */
#include "net/online/menus/update_download.h"

#include "foundation/console.h"
#include "foundation/disk_stream.h"
#include "foundation/file_system.h"
#include "foundation/output_stream.h"
#include "foundation/thread.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

// One file of a download, worked out on the main thread.
struct DownloadItem {
    std::string url;
    std::u16string fileName;
    // While this is false the file is not fetched, and the target may be unset.
    bool plainName = false;
    qzHostWriteTarget target;
};

struct DownloadJob {
    std::vector<DownloadItem> items;
};

// A line for the console from the download thread: the console hub takes lines from any thread.
void SayFromDownload(const char* format, const std::u16string& name) {
    const qzSharedString text =
        qzSharedString::FromWide(name.data(), static_cast<int32_t>(name.size()));
    ConsolePrintf(&g_Console, format, text.CStr());
}

uint32_t DownloadUpdates(qzThread**, void* argument) {
    // Takes over the job that StartUpdateDownload lets go of, so it is freed on every way out.
    std::unique_ptr<DownloadJob> job(static_cast<DownloadJob*>(argument));
    qzUpdateState& state = UpdateState();
    const size_t count = job->items.size();
    // Each file gets an equal part of the progress whatever its size: with 4 files, 0.25 each.
    state.perFileShare = count > 0 ? 1.0f / static_cast<float>(count) : 0.0f;
    state.progressBase = 0.0f;
    // The loop does not run for an empty job, so the finished value has to be set here.
    if (count == 0) {
        state.progress = 1.0f;
    }
    for (size_t index = 0; index < count; ++index) {
        const DownloadItem& item = job->items[index];
        bool fetched = false;
        std::string body;
        if (item.plainName) {
            qzTVLDownloadProgress receiver;
            std::string failure;
            fetched = DownloadUrl(item.url, body, &receiver, failure);
        }
        // Tested before the body is written: a transfer cancelled by now leaves no file and is not
        // reported as a network failure. Files written earlier stay, and the progress keeps its
        // last value.
        if (state.cancel) {
            break;
        }
        state.progressBase = state.progressBase + state.perFileShare;
        state.progress = state.progressBase.load();
        if (!item.plainName) {
            SayFromDownload("Update file %ls is not a plain file name: it is not downloaded",
                            item.fileName);
        }
        // A failed write is treated like a failed transfer: it gives the same message and ends the
        // download.
        if (fetched && !WriteHostFile(item.target, body.data(), body.size())) {
            fetched = false;
        }
        if (!fetched) {
            SayFromDownload("Network failure while downloading %ls", item.fileName);
            // Negative progress marks failure. The remaining files are not tried.
            state.progress = -1.0f;
            break;
        }
        // Adding up rounded shares can miss 1 slightly, so the last file sets the finished value
        // exactly.
        if (index + 1 == count) {
            state.progress = 1.0f;
        }
    }
    // Cleared last, after the final progress value and the file writes, so whoever sees it clear
    // finds the result complete.
    state.running = false;
    return 0;
}

}  // namespace

qzUpdateState& UpdateState() {
    static qzUpdateState state;
    return state;
}

void SetUpdateList(std::vector<qzSharedString> urls) {
    UpdateState().list = std::move(urls);
}

void ClearUpdateList() {
    UpdateState().list.reset();
}

bool HasUpdates() {
    // No list and an empty list both answer false.
    const qzUpdateState& state = UpdateState();
    return state.list.has_value() && !state.list->empty();
}

bool qzTVLDownloadProgress::AbortCheck() {
    return UpdateState().cancel;
}

bool qzTVLDownloadProgress::PercentDone(int32_t percent) {
    qzUpdateState& state = UpdateState();
    // For the second of 4 files at 40 percent: 40 * 0.01 * 0.25 + 0.25 = 0.35. The cap below keeps
    // rounding, or a percentage above 100, from passing 1.
    const float reached =
        static_cast<float>(percent) * 0.01f * state.perFileShare.load() + state.progressBase.load();
    state.progress = std::min(reached, 1.0f);
    return state.cancel;
}

qzSharedString FileNameOfUrl(const qzSharedString& url) {
    const std::u16string_view text = url.View();
    const size_t slash = text.rfind(u'/');
    // Text without a slash is taken whole as the name. A URL ending in a slash gives an empty
    // name, which IsPlainUpdateFileName refuses.
    if (slash == std::u16string_view::npos) {
        return url;
    }
    const std::u16string_view name = text.substr(slash + 1);
    return qzSharedString::FromWide(name.data(), static_cast<int32_t>(name.size()));
}

bool IsPlainUpdateFileName(const qzSharedString& name) {
    // Names have 1 to 64 characters and no leading dot, which also rules out "..". The character
    // test below leaves out path separators, spaces and the signs a batch file gives a meaning to,
    // since WriteUpdaterBatch puts the name into its lines unquoted.
    if (name.IsEmpty() || name.Length() > 64 || name.View()[0] == u'.') {
        return false;
    }
    return std::all_of(name.View().begin(), name.View().end(), [](char16_t unit) {
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
               (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_' || unit == u'.';
    });
}

bool StartUpdateDownload() {
    qzUpdateState& state = UpdateState();
    if (state.running) {
        ConsolePrintf(&g_Console, "The update download is running already");
        return false;
    }
    auto job = std::make_unique<DownloadJob>();
    if (state.list) {
        for (const qzSharedString& url : *state.list) {
            DownloadItem item;
            item.url.assign(url.NewNarrow().get(), static_cast<size_t>(url.Length()));
            const qzSharedString name = FileNameOfUrl(url);
            item.fileName.assign(name.View());
            // The target is resolved only for a plain name. A refused item still joins the job, so
            // the thread reports it and stops there.
            item.plainName = IsPlainUpdateFileName(name) && ResolveWriteTarget(name, item.target);
            job->items.push_back(std::move(item));
        }
    }
    // A cancel left from an earlier download would otherwise stop this one at its first file.
    state.cancel = false;
    // Must be set before the thread starts: a short download could clear it first, and setting it
    // afterwards would leave it on for good.
    state.running = true;
    qzThread* thread = nullptr;
    qzThread::Start(&thread, &DownloadUpdates, job.get(), 0.5f);
    // A thread without an id did not start. The job is then still owned here and is freed on
    // return.
    const bool started = thread != nullptr && thread->Id() != qz::platform::ThreadId{};
    qzThread::Close(&thread);
    if (!started) {
        state.running = false;
        ConsolePrintf(&g_Console, "The update download could not start a thread");
        return false;
    }
    job.release();  // the thread owns it now
    return true;
}

bool WaitForUpdateDownload(int32_t milliseconds) {
    // Counts sleeps, not real time: 12 milliseconds means up to three sleeps of 5. With 0 or less
    // it just answers the present state.
    for (int32_t waited = 0; UpdateState().running && waited < milliseconds; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !UpdateState().running;
}

std::vector<uint8_t> BatchLineBytes(const qzSharedString& line) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(line.Length()) + 2);
    for (char16_t unit : line.View()) {
        // Keeps only the low byte of each unit, so U+20AC would become 0xAC. The batch lines are
        // plain ASCII and pass unchanged.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    }
    bytes.push_back(13);
    bytes.push_back(10);
    return bytes;
}

bool WriteUpdaterBatch() {
    std::vector<qzSharedString> names;
    if (const auto& list = UpdateState().list) {
        for (const qzSharedString& url : *list) {
            const qzSharedString name = FileNameOfUrl(url);
            // All names are checked before the output stream is made, so one refused name means
            // nothing is written.
            if (!IsPlainUpdateFileName(name)) {
                ConsolePrintf(
                    &g_Console,
                    "Update file %ls is not a plain file name: Updater.bat is not written",
                    name.CStr());
                return false;
            }
            names.push_back(name);
        }
    }
    std::vector<qzSharedString> lines = {u"@echo off", u"cls"};
    // Two passes, so every file is run before the first is deleted: for a.exe and b.exe the lines
    // are "a.exe -y", "b.exe -y", "del a.exe", "del b.exe".
    for (const qzSharedString& name : names) {
        lines.push_back(FormatString(u"%ls -y", name.CStr()));
    }
    for (const qzSharedString& name : names) {
        lines.push_back(FormatString(u"del %ls", name.CStr()));
    }
    qzDiskOutputStream file(u"Updater.bat");
    for (const qzSharedString& line : lines) {
        const std::vector<uint8_t> bytes = BatchLineBytes(line);
        file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // The loop above does not look at single writes; success is judged here once, after the flush.
    if (file.Flush() != 0 || file.Failed()) {
        ConsolePrintf(&g_Console, "Updater.bat could not be written");
        return false;
    }
    ConsolePrintf(&g_Console,
                  "Updater.bat is written to the write folder. The game does not run downloaded "
                  "files: check them, then run it yourself");
    return true;
}
