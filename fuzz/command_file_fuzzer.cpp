// Command files and typed lines of any content, through the command queue: the file queued and
// run at once (on an engine with no commands, so nothing but the reading happens) and every
// line split as a typed one. No crash, hang or leak, and the queue never holds more than its
// limit.
#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "platform/text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Serves the input as the one file "fuzz.cfg".
class OneFile : public qzFileSystem {
public:
    bool Exists(const qzSharedString& name) override { return IsFile(name); }
    bool IsFile(const qzSharedString& name) override { return name.EqualsNoCase(u"fuzz.cfg"); }
    qzInputStream* OpenRead(const qzSharedString& name) override {
        return IsFile(name) ? new qzMemoryInputStream(bytes, name) : nullptr;
    }
    qzOutputStream* OpenWrite(const qzSharedString&, int32_t) override { return nullptr; }

    std::vector<uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static OneFile* file = [] {
        UnmountFileSystem(&DataFolderFileSystem());
        auto* source = new OneFile;
        MountFileSystem(source, true);
        return source;
    }();
    file->bytes.assign(data, data + size);
    g_CommandQueue.LoadFile(u"fuzz.cfg", false);
    if (g_CommandQueue.Count() > qzCommandQueue::kMaxQueued) {
        std::abort();
    }
    g_CommandQueue.LoadFile(u"fuzz.cfg", true);
    g_CommandQueue.Clear();
    // Typed lines: each line of standard input, read as UTF-8, then split and run by the engine.
    const char* text = reinterpret_cast<const char*>(data);
    for (size_t start = 0; start < size;) {
        size_t end = start;
        while (end < size && text[end] != '\n') {
            ++end;
        }
        const std::u16string wide = qz::platform::FromUtf8(text + start, end - start);
        if (!wide.empty()) {
            g_Engine.AddPendingCommandLine(
                qzSharedString::FromWide(wide.data(), static_cast<int32_t>(wide.size())));
        }
        start = end + 1;
    }
    g_Engine.ExecutePendingCommands();
    return 0;
}
