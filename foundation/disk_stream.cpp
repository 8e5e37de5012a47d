/*
 * Opens host files for reading and creates files under the write folder for writing. The input
 * constructor opens the file, checks its size and, when output copying is on, passes the bytes
 * through an output stream. Both ways of writing, the output stream and the pair
 * ResolveWriteTarget and WriteHostFile, normalise the name, check WritePath and then create the
 * file beneath it. The pair splits this work so that the variables are read in the first step and
 * the second works from the plain strings in the target.
 */
#include "foundation/disk_stream.h"

#include "foundation/console.h"
#include "foundation/property_list.h"
#include "foundation/startup_switches.h"
#include "platform/os/file.h"
#include "platform/os/folder_scan.h"
#include "platform/text/text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <vector>

namespace {

using qz::platform::FileHandle;

// What the host takes for one name and for a whole path.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxPathBytes = 4095;

std::string HostPath(const qzSharedString& path) {
    return qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length()));
}

// Callers pass the origin as a plain int, so its range is checked before the cast to the enum.
bool ValidOrigin(int origin) {
    return origin >= FileHandle::kFromStart && origin <= FileHandle::kFromEnd;
}

// Stream positions are 32-bit: one past INT32_MAX is reported as INT32_MAX instead of wrapping to
// a negative number, and -1 passes through unchanged.
int32_t ClampPosition(int64_t position) {
    return position > INT32_MAX ? INT32_MAX : static_cast<int32_t>(position);
}

}  // namespace

std::string TrimmedHostPath(const qzSharedString& name) {
    const char16_t* text = name.CStr();
    int32_t start = 0;
    int32_t end = name.Length();
    while (start < end && (text[start] == u' ' || text[start] == 0)) {
        ++start;
    }
    // Tabs are trimmed at the end only; a leading tab stays part of the name. A name of nothing
    // but blanks ends with start equal to end and gives an empty path.
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == 0)) {
        --end;
    }
    return qz::platform::NativePath(text + start, static_cast<size_t>(end - start));
}

// The result is assigned only on success; after false, normalized still holds what the caller put
// there.
bool NormalizeWriteName(const qzSharedString& name, qzSharedString& normalized) {
    qzSharedString trimmed = name.Trim();
    const std::u16string_view text = trimmed.View();
    // Absolute names ("\x", "/x", "C:x") would not stay below the write folder.
    if (text.empty() || text[0] == u'\\' || text[0] == u'/' ||
        (text.size() >= 2 && text[1] == u':')) {
        return false;
    }
    std::u16string result;
    size_t start = 0;
    // Rebuilds the name part by part: "Maps//./a.txt" splits into "Maps", "", "." and "a.txt" and
    // becomes "Maps\a.txt". The last part ends at text.size(), so start then passes the size and
    // the loop stops.
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        std::u16string_view part = text.substr(start, end - start);
        // Refused wherever it stands, so "a\..\b" fails too, although it would resolve to a place
        // inside the folder.
        if (part == u"..") {
            return false;
        }
        if (!part.empty() && part != u".") {
            if (!result.empty()) {
                result += u'\\';
            }
            result += part;
        }
        start = end + 1;
    }
    // A name such as "./." has no real part left and would mean the folder itself, not a file in
    // it.
    if (result.empty()) {
        return false;
    }
    normalized = qzSharedString::FromWide(result.data(), static_cast<int32_t>(result.size()));
    return true;
}

qzDiskInputStream::qzDiskInputStream(const qzSharedString& name) : qzDiskInputStream(name, name) {}

qzDiskInputStream::qzDiskInputStream(const qzSharedString& path, const qzSharedString& copyName)
    : qzInputStream(path) {
    if (!file_.Open(TrimmedHostPath(path), FileHandle::Mode::kRead)) {
        return;
    }
    int64_t size = file_.Size();
    // Files beyond the 32-bit sizes of the engine's streams are not the engine's files.
    if (size < 0 || size > INT32_MAX) {
        file_.Close();
        return;
    }
    size_ = static_cast<int32_t>(size);
    // The copy reads the whole file, then moves back to the start so that the stream's first
    // reader begins at byte 0. An empty file makes no copy, and a short read copies just the bytes
    // that arrived.
    if (g_OutputFiles && size_ > 0) {
        std::vector<char> bytes(static_cast<size_t>(size_));
        size_t read = file_.Read(bytes.data(), bytes.size());
        file_.Seek(0, FileHandle::kFromStart);
        if (read > 0) {
            qzDiskOutputStream copy(qzSharedString(u"Output\\").Concat(copyName));
            copy.Write(bytes.data(), static_cast<int32_t>(read));
        }
    }
}

int qzDiskInputStream::Seek(int32_t offset, int origin) {
    return ValidOrigin(origin) && file_.Seek(offset, static_cast<FileHandle::Origin>(origin)) ? 0
                                                                                              : -1;
}

int32_t qzDiskInputStream::Tell() {
    return ClampPosition(file_.Tell());
}

// A zero or negative count is answered here, because -1 cast to size_t would ask for an enormous
// read.
int32_t qzDiskInputStream::Read(void* buffer, int32_t count) {
    return count > 0 ? static_cast<int32_t>(file_.Read(buffer, static_cast<size_t>(count))) : 0;
}

qzSharedString WriteFolderRefusal(const qzSharedString& folder) {
    const std::u16string_view text = folder.View();
    if (text.empty()) {
        return qzSharedString();
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        const std::u16string_view part = text.substr(start, end - start);
        if (part == u"..") {
            return u"it holds a \"..\" part";
        }
        // The limit counts UTF-8 bytes, not characters: a part of 100 characters that take three
        // bytes each is 300 bytes long and is refused.
        if (qz::platform::ToUtf8(part.data(), part.size()).size() > kMaxNameBytes) {
            return FormatString(u"a part of it is longer than %d bytes",
                                static_cast<int>(kMaxNameBytes));
        }
        start = end + 1;
    }
    if (HostPath(folder).size() > kMaxPathBytes) {
        return FormatString(u"it is longer than %d bytes", static_cast<int>(kMaxPathBytes));
    }
    return qzSharedString();
}

qzDiskOutputStream::qzDiskOutputStream(const qzSharedString& name) {
    // Set first and cleared on the last line, so each early return leaves a stream that answers
    // true to Failed().
    failed_ = true;
    qzSharedString relative;
    if (!NormalizeWriteName(name, relative)) {
        name_ = name;
        ConsolePrintf(&g_Console, "^1%ls leaves the write folder: not written", name.CStr());
        return;
    }
    const qzSharedString folder = g_Variables.Get(u"WritePath").Text();
    // The full name is stored before the file is created because ReportFailure prints it.
    name_ = folder.Concat(relative);
    const qzSharedString refusal = WriteFolderRefusal(folder);
    if (!refusal.IsEmpty()) {
        ConsolePrintf(&g_Console, "^1WritePath %ls is refused (%ls): %ls not written",
                      folder.CStr(), refusal.CStr(), relative.CStr());
        return;
    }
    // The reason is taken from errno right after the call, before another call can change it.
    if (!file_.CreateBeneath(HostPath(folder), HostPath(relative))) {
        ReportFailure(errno == ELOOP ? "a symbolic link on its way was not followed"
                                     : std::strerror(errno));
        return;
    }
    failed_ = false;
}

qzDiskOutputStream::~qzDiskOutputStream() {
    // Bytes still buffered reach the file here; losing them is a failure like any other.
    if (file_.IsOpen() && !failed_) {
        Flush();
    }
}

void qzDiskOutputStream::ReportFailure(const char* what) {
    failed_ = true;
    // Each failure marks the stream, but just the first is logged, so a full disk met by a hundred
    // writes gives one line.
    if (!reported_) {
        reported_ = true;
        ConsolePrintf(&g_Console, "^1%ls could not be written: %s", name_.CStr(), what);
    }
}

int qzDiskOutputStream::Seek(int32_t offset, int origin) {
    return ValidOrigin(origin) && file_.Seek(offset, static_cast<FileHandle::Origin>(origin)) ? 0
                                                                                              : -1;
}

int32_t qzDiskOutputStream::Tell() {
    return ClampPosition(file_.Tell());
}

int32_t qzDiskOutputStream::Write(const void* data, int32_t count) {
    if (count <= 0 || !file_.IsOpen()) {
        return 0;
    }
    const size_t written = file_.Write(data, static_cast<size_t>(count));
    // A short write counts as a failure, yet the caller still gets the number of bytes that were
    // taken.
    if (written < static_cast<size_t>(count)) {
        ReportFailure(std::strerror(errno));
    }
    return static_cast<int32_t>(written);
}

int qzDiskOutputStream::Flush() {
    // A file never created was reported then; it has nothing to hand on.
    if (!file_.IsOpen()) {
        return 0;
    }
    if (!file_.Flush()) {
        ReportFailure(std::strerror(errno));
        return -1;
    }
    return 0;
}

// The target is filled only after both checks pass; on false it is left as it was.
bool ResolveWriteTarget(const qzSharedString& name, qzHostWriteTarget& target) {
    qzSharedString relative;
    if (!NormalizeWriteName(name, relative)) {
        ConsolePrintf(&g_Console, "^1%ls leaves the write folder: not written", name.CStr());
        return false;
    }
    const qzSharedString folder = g_Variables.Get(u"WritePath").Text();
    const qzSharedString refusal = WriteFolderRefusal(folder);
    if (!refusal.IsEmpty()) {
        ConsolePrintf(&g_Console, "^1WritePath %ls is refused (%ls): %ls not written",
                      folder.CStr(), refusal.CStr(), relative.CStr());
        return false;
    }
    target.folder = HostPath(folder);
    target.relative = HostPath(relative);
    // The two texts are joined without a separator: "D:\Save\" and "Shots\a.bmp" give
    // "D:\Save\Shots\a.bmp".
    target.name = std::u16string(folder.View()) + std::u16string(relative.View());
    return true;
}

bool WriteHostFile(const qzHostWriteTarget& target, const void* bytes, size_t count) {
    FileHandle file;
    // Doubles as the success flag: it stays empty unless a step fails. The text comes from the
    // error category, not from strerror, whose buffer may be shared between threads.
    std::string why;
    if (!file.CreateBeneath(target.folder, target.relative)) {
        why = errno == ELOOP ? "a symbolic link on its way was not followed"
                             : std::generic_category().message(errno);
    } else if (file.Write(bytes, count) != count || !file.Flush()) {
        why = std::generic_category().message(errno);
    }
    if (why.empty()) {
        return true;
    }
    ConsolePrintf(&g_Console, "^1%ls could not be written: %s", target.name.c_str(), why.c_str());
    return false;
}
