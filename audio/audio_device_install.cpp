#include "audio/audio_device_install.h"

#include "app/audio_device_hooks.h"
#include "app/engine.h"
#include "audio/audio_commands.h"
#include "audio/ds8_audio.h"
#include "audio/sound_decoders.h"
#include "foundation/property_list.h"

void InstallAudioDevice() {
    RegisterSoundDecoders();
    static std::vector<std::unique_ptr<qzConsoleCommand>> commands = CreateAudioCommands();
    for (auto& command : commands) {
        if (!command->Owner()) {
            g_Engine.AddCommand(command.get());
        }
    }
    g_AudioDeviceHooks.create = [](qzWindow* window) {
        qzAudio* audio = CreateDS8Audio(0);
        audio->Init(0, window);
        const qzSharedString start = g_Variables.Get(u"StartSound").Text();
        if (!start.IsEmpty()) {
            audio->PlaySoundVolume(start, 1.0f, nullptr);
        }
        return audio;
    };
    g_AudioDeviceHooks.beginFrame = [](qzAudio* audio) { audio->BeginFrame(); };
    g_AudioDeviceHooks.update = [](qzAudio* audio, float frameTime) { audio->Update(frameTime); };
    g_AudioDeviceHooks.endFrame = [](qzAudio* audio) { audio->EndFrame(); };
    g_AudioDeviceHooks.destroy = [](qzAudio* audio) { delete audio; };
}
