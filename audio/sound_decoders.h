// The sound decoders of the "SoundFactory": one WAV reader and then one Ogg Vorbis reader,
// appended in that order by `RegisterSoundDecoders` once per process (start-up calls it; later
// calls change nothing). `OpenSoundStream` is the look-up every by-name player goes through.
#pragma once

#include "audio/sound_stream.h"

void RegisterSoundDecoders();

// A new stream for the file named `name`, resolved against the factory's folders (`path`
// receives the resolved name), or null when the file is missing or no decoder takes it (both
// reported on the console).
std::unique_ptr<qzSoundStream> OpenSoundStream(const qzSharedString& name, qzSharedString& path);
