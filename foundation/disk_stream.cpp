#include "foundation/disk_stream.h"

#include "foundation/console.h"
#include "foundation/property_list.h"
#include "foundation/startup_switches.h"
#include "platform/os/file.h"
#include "platform/os/folder_scan.h"

#include <climits>
#include <vector>

namespace {

using qz::platform::FileHandle;

std::string HostPath(const qzSharedString& path) {
    return qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length()));
}

bool ValidOrigin(int origin) {
    return origin >= FileHandle::kFromStart && origin <= FileHandle::kFromEnd;
}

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
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == 0)) {
        --end;
    }
    return qz::platform::NativePath(text + start, static_cast<size_t>(end - start));
}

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
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        std::u16string_view part = text.substr(start, end - start);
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

int32_t qzDiskInputStream::Read(void* buffer, int32_t count) {
    return count > 0 ? static_cast<int32_t>(file_.Read(buffer, static_cast<size_t>(count))) : 0;
}

qzDiskOutputStream::qzDiskOutputStream(const qzSharedString& name) {
    qzSharedString relative;
    if (!NormalizeWriteName(name, relative)) {
        name_ = name;
        ConsolePrintf(&g_Console, "^1%ls leaves the write folder: not written", name.CStr());
        return;
    }
    qzSharedString path = g_Variables.Get(u"WritePath").Text().Concat(relative);
    name_ = path;
    std::string hostPath = qz::platform::ResolvePathNoCase(HostPath(path));
    if (!file_.Open(hostPath, FileHandle::Mode::kTruncate)) {
        size_t slash = hostPath.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            qz::platform::MakeDirectories(hostPath.substr(0, slash));
            file_.Open(hostPath, FileHandle::Mode::kTruncate);
        }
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
    return count > 0 ? static_cast<int32_t>(file_.Write(data, static_cast<size_t>(count))) : 0;
}

int qzDiskOutputStream::Flush() {
    file_.Flush();
    return 0;
}
