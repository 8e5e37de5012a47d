#include "foundation/disk_stream.h"

#include "foundation/property_list.h"
#include "platform/file.h"

#include <climits>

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

qzDiskInputStream::qzDiskInputStream(const qzSharedString& name) : qzInputStream(name) {
    if (file_.Open(HostPath(name.Trim()), FileHandle::Mode::kRead)) {
        int64_t size = file_.Size();
        // Files beyond the 32-bit sizes of the engine's streams are not the engine's files.
        if (size < 0 || size > INT32_MAX) {
            file_.Close();
        } else {
            size_ = static_cast<int32_t>(size);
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
    qzSharedString relative = name.Trim();
    relative.MakeUnique();
    for (int32_t i = 0; i < relative.Length(); ++i) {
        if (*relative.CharAt(i) == u'/') {
            *relative.CharAt(i) = u'\\';
        }
    }
    qzSharedString path = g_Variables.Get(u"WritePath").Text().Concat(relative);
    name_ = path;
    std::string hostPath = HostPath(path);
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
