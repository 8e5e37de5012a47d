/*
 * Takes images out of the renderer along two separate paths. For a still, the caller picks a free
 * name and WriteScreenCapture encodes the whole TGA in memory, writes it and checks the result; an
 * empty encoding stands for an unusable image. For video, OnFinalImage rereads the variables,
 * picks a folder by frame number and queues the texture under a numbered name. Both paths take
 * their zero padding from NumberPad.
 */
#include "render/capture/screen_capture.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/output_stream.h"
#include "foundation/property_list.h"
#include "video/texture.h"

namespace {

constexpr int32_t kTgaHeaderBytes = 18;
constexpr int32_t kRecordFolderCount = 10;

// Gives only the zeros that go before the number, not the number itself: 42 yields "00", which the
// callers print as 0042.
const char16_t* NumberPad(int32_t number) {
    if (number <= 9) {
        return u"000";
    }
    if (number <= 99) {
        return u"00";
    }
    return number <= 999 ? u"0" : u"";
}

}  // namespace

qzSharedString ScreenCaptureName(int32_t number) {
    return FormatString(u"ScreenCap%ls%d.TGA", NumberPad(number), number);
}

// The search restarts at 1 on each call, so a gap is filled first: with 1 and 3 present the answer
// is 2. The name is not reserved, and a second call before the file is written returns it again.
qzSharedString NextScreenCaptureName() {
    for (int32_t number = 1;; ++number) {
        qzSharedString name = ScreenCaptureName(number);
        if (!FileExists(name)) {
            return name;
        }
    }
}

std::vector<uint8_t> EncodeScreenCapture(int32_t width, int32_t height,
                                         const std::vector<uint8_t>& bgra) {
    // The TGA header holds each side in 16 bits, hence the 0xFFFF limit. Widening to size_t before
    // multiplying keeps the product from overflowing 32 bits, and the size test keeps the row
    // reads below inside the buffer.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        bgra.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return {};
    }
    std::vector<uint8_t> file(kTgaHeaderBytes, 0);
    file[2] = 2;  // uncompressed true colour
    // Both sides are stored low byte first: a width of 1024 (0x0400) becomes 0x00, 0x04.
    file[12] = static_cast<uint8_t>(width & 0xFF);
    file[13] = static_cast<uint8_t>(width >> 8);
    file[14] = static_cast<uint8_t>(height & 0xFF);
    file[15] = static_cast<uint8_t>(height >> 8);
    file[16] = 24;
    file[17] = 0;  // origin lower left, no alpha bits
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    file.reserve(file.size() + static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // The input starts with the top row but the header declares a lower-left origin, so the rows
    // are copied last to first; a forward loop would give an upside-down picture.
    for (int32_t row = height - 1; row >= 0; --row) {
        const uint8_t* source = bgra.data() + static_cast<size_t>(row) * rowBytes;
        for (int32_t x = 0; x < width; ++x, source += 4) {
            file.insert(file.end(), source, source + 3);  // blue, green, red
        }
    }
    return file;
}

bool WriteScreenCapture(const qzSharedString& name, int32_t width, int32_t height,
                        const std::vector<uint8_t>& bgra) {
    const std::vector<uint8_t> file = EncodeScreenCapture(width, height, bgra);
    if (file.empty()) {
        ConsolePrintf(&g_Console, "SCREENCAP: no image to write to %ls", name.CStr());
        return false;
    }
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(name, -1);
    const int32_t size = static_cast<int32_t>(file.size());
    const bool written = out->Write(file.data(), size) == size && out->Flush() == 0;
    // The stream is destroyed before FileExists is asked, so the check is made on a finished file.
    out.reset();
    if (!written || !FileExists(name)) {
        ConsolePrintf(&g_Console, "SCREENCAP: could not write %ls", name.CStr());
        return false;
    }
    ConsolePrintf(&g_Console, "SCREENCAP: wrote %ls (%d x %d)", name.CStr(), width, height);
    return true;
}

// The result holds at least one folder, which the modulo in OnFinalImage relies on. A gap ends the
// list: with RecordPath0 and RecordPath2 but no RecordPath1, only the first is used.
std::vector<qzSharedString> qzVideoRecorder::RecordFolders() {
    qzSharedString fallback = u"Video\\";
    if (g_Variables.Get(u"DEFAULTRECORDPATH").IsDefined()) {
        fallback = g_Variables.Get(u"DEFAULTRECORDPATH").Text();
    }
    std::vector<qzSharedString> folders;
    for (int32_t i = 0; i < kRecordFolderCount; ++i) {
        const qzSharedString name = FormatString(u"RecordPath%d", i);
        if (!g_Variables.Contains(name)) {
            break;
        }
        qzVariable& folder = g_Variables.Get(name);
        folders.push_back(folder.IsDefined() ? folder.Text() : fallback);
    }
    if (folders.empty()) {
        folders.push_back(fallback);
    }
    return folders;
}

int32_t& qzVideoRecorder::FrameNumber() {
    static int32_t number = 0;
    return number;
}

void qzVideoRecorder::OnFinalImage(qzVideo& video, qzTexture* image) {
    (void)video;
    if (image == nullptr || g_Variables.Get(u"RECORDVIDEO").GetInt(0) == 0) {
        return;
    }
    const std::vector<qzSharedString> folders = RecordFolders();
    int32_t& number = FrameNumber();
    // With three folders, frames 0, 1, 2, 3 go to folders 0, 1, 2, 0. The reference points into
    // the local list, which must outlive the name built from it.
    const qzSharedString& folder = folders[static_cast<size_t>(number) % folders.size()];
    lastFrame = FormatString(u"%lsVideo%ls%d.JPG", folder.CStr(), NumberPad(number), number);
    image->SaveQueued(lastFrame, u"JPG");
    ++number;
}
