/*
 * Registers audio with the global engine, creates the device with a start sound configured, and
 * runs the PRINTAUDIOSTATS command with the device attached and again after it is gone. The steps
 * build on each other: the engine finds the device through Attach, so it is detached before the
 * device is deleted.
 */
#include "audio_fixture.h"

#include "../log_capture.h"
#include "app/engine.h"
#include "audio/audio_device_install.h"
#include "foundation/property_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

class AudioDeviceInstallTest : public AudioTest {};

TEST_F(AudioDeviceInstallTest, StartUpMakesTheDevicePlaysTheStartSoundAndPrintsStats) {
    RegisterAudio(g_Engine);
    RegisterAudio(g_Engine);  // once is what counts
    // Only non-null entries count, so empty places in the decoder list do not disturb the total.
    EXPECT_EQ(std::count_if(g_SoundFactory.decoders.begin(), g_SoundFactory.decoders.end(),
                            [](qzDecoder* decoder) { return decoder != nullptr; }),
              2);

    WriteConstantWav("hello.wav", 44100, 1, 50);
    g_Variables.Set(u"StartSound", u"hello.wav");
    qzAudio* audio = CreateAudioDevice(nullptr);
    g_Variables.Set(u"StartSound", u"");
    auto* device = static_cast<qzDS8Audio*>(audio);
    ASSERT_TRUE(device->HasDeviceOutput());
    // The start sound may not be counted at once, so this polls for up to 2000 sleeps of one
    // millisecond.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 2000 && device->OneShotCount() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return device->OneShotCount() == 1;
    }());

    g_Engine.Attach(nullptr, audio, nullptr);
    {
        LogCapture log;
        EXPECT_TRUE(RunCommand(&g_Engine, u"PRINTAUDIOSTATS", u""));
        ASSERT_FALSE(log.Lines().empty());
        EXPECT_EQ(log.Lines().back().rfind(u"DS8Audio: ", 0), 0u);
    }
    audio->BeginFrame();
    audio->Update(0.016f);
    audio->EndFrame();
    g_Engine.Attach(nullptr, nullptr, nullptr);
    delete audio;

    LogCapture log;
    EXPECT_TRUE(RunCommand(&g_Engine, u"PRINTAUDIOSTATS", u""));  // no device: nothing to say
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
