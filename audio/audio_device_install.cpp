/*
 * Brings audio up in two steps: decoders and console commands are registered first, then the
 * device is created, initialised and given an optional start sound.
 */
#include "audio/audio_device_install.h"

#include "app/engine.h"
#include "audio/audio_commands.h"
#include "audio/ds8_audio.h"
#include "audio/sound_decoders.h"
#include "foundation/property_list.h"

void RegisterAudio(qzEngine& engine) {
    RegisterSoundDecoders();
    // Static, so that the raw pointers given to the engine outlive this call.
    static std::vector<std::unique_ptr<qzConsoleCommand>> commands = CreateAudioCommands();
    for (auto& command : commands) {
        if (!command->Owner()) {
            engine.AddCommand(command.get());
        }
    }
}

qzAudio* CreateAudioDevice(qzWindow* window) {
    qzAudio* audio = CreateDS8Audio(0);
    audio->Init(0, window);
    const qzSharedString start = g_Variables.Get(u"StartSound").Text();
    if (!start.IsEmpty()) {
        audio->PlaySoundVolume(start, 1.0f, nullptr);
    }
    return audio;
}
