/*
 * Defines the console command that finds the engine's audio device when it is run and has it print
 * its statistics, and creates it for registration.
 */
#include "audio/audio_commands.h"

#include "audio/audio.h"

namespace {

QZ_CONSOLE_COMMAND(qzPrintAudioStatsCommand, u"PRINTAUDIOSTATS");

void qzPrintAudioStatsCommand::Execute(const qzSharedString&) {
    if (qzAudio* audio = EngineAudio()) {
        audio->PrintStats();
    }
}

}  // namespace

std::vector<std::unique_ptr<qzConsoleCommand>> CreateAudioCommands() {
    std::vector<std::unique_ptr<qzConsoleCommand>> commands;
    commands.push_back(std::make_unique<qzPrintAudioStatsCommand>());
    return commands;
}
