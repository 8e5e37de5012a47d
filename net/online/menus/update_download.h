// The online service's update files: the list of addresses to fetch, the download thread with
// its progress, and the updater batch file.
//
// The update list is absent until something provides it (`SetUpdateList`); nothing in the
// program does yet, so the updates button stays hidden and the login does not wait for it.
// `StartUpdateDownload` fetches every address in turn on a detached thread; the menus read the
// progress (0 before, rising to 1 while files arrive, exactly 1 when finished, exactly -1 when
// a file failed) and may set the cancel flag, which stops the download where it is:
//
//     SetUpdateList({u"http://updates.example/Patch1.pak"});
//     StartUpdateDownload();                     // "Patch1.pak" lands in the write folder
//     ... every frame: UpdateProgress()          // 1 when done, -1 on a failure
//
// Decisions (the addresses come from outside):
// - Only http and https addresses are fetched. A file keeps the text after the address's last
//   '/' as its name (`FileNameOfUrl`) only when that is a plain file name (letters, digits, '-',
//   '_', '.', not starting with '.', at most 64 characters): anything else (a folder, "..", a
//   query) fails that file with a console line instead of writing outside the write folder.
// - Files go to the write folder, each written whole once it has arrived: a failed or
//   cancelled download leaves the earlier file of that name as it was.
// - The updater batch file is written to the write folder but never run: the game neither
//   starts downloaded programs nor quits for them. A console line says where the file is and
//   that the files must be checked and the batch run by hand.
// - A click while a download runs starts no second one.
// The download thread writes the progress values and reads the cancel flag; they are atomics.
// Everything else is main-thread only.
#pragma once

#include "foundation/shared_string.h"
#include "net/web_service_client.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

struct qzUpdateState {
    // Absent until provided; absent and empty behave alike.
    std::optional<std::vector<qzSharedString>> list;
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancel{false};
    std::atomic<float> perFileShare{0.0f};
    std::atomic<float> progressBase{0.0f};
    std::atomic<bool> running{false};
};

qzUpdateState& UpdateState();
// Provides the list of addresses (main thread, while no download runs).
void SetUpdateList(std::vector<qzSharedString> urls);
void ClearUpdateList();
// Whether the list exists and holds at least one address.
bool HasUpdates();

// Receives the HTTP download's progress for the file being fetched.
class qzTVLDownloadProgress : public qzDownloadProgressReceiver {
public:
    bool AbortCheck() override;
    // progress = percent x 0.01 x per-file share + progress base, at most 1.
    bool PercentDone(int32_t percent) override;
};

// The text after the last '/' of the address (the whole address without one).
qzSharedString FileNameOfUrl(const qzSharedString& url);
// Whether the name may be written as a file of the write folder (see the header).
bool IsPlainUpdateFileName(const qzSharedString& name);

// Starts the download thread over the current list; false (said on the console) when one runs.
bool StartUpdateDownload();
// Waits up to `milliseconds` for the download thread to end; true when none runs (tests).
bool WaitForUpdateDownload(int32_t milliseconds);
// Writes "Updater.bat" into the write folder: "@echo off", "cls", "<file> -y" for each file,
// then "del <file>" for each; false (said on the console) when a name is not plain or the write
// fails. It runs nothing.
bool WriteUpdaterBatch();
// The line's UTF-16 units reduced to their low bytes, then CR LF.
std::vector<uint8_t> BatchLineBytes(const qzSharedString& line);
