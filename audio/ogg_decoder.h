// The Ogg Vorbis reader (".OGG"): music and long sounds, decoded to 16-bit signed
// little-endian PCM by the Vorbis library, which reads the file through the engine's own
// stream. This is the one module that sees the library.
//
// The stream opens the file and the decoder when it is made; a file that is not Ogg Vorbis
// (or has more than two channels, which the mixer cannot place) gives "OGGLOADER: %ls is not a
// valid OGG file" and a stream with a zeroed format and no data. A good one starts looping
// (loop count -1); its data size is its play time in whole frames.
//
// A read gives what one decoding step yields (often less than asked); readers that need a
// whole buffer read until it is full. At the end of the data a looping stream starts over and
// reads again; a last pass zeroes the request, marks the stream ended and gives 0. Every
// operation takes the stream's lock, because a stream feeder reads on its own thread while the
// game seeks or asks for the time.
#pragma once

#include "audio/sound_stream.h"

class qzOggDecoder final : public qzSoundDecoder {
public:
    qzOggDecoder() { extensions.push_back(u".OGG"); }
    qzSoundStream* CreateStream(const qzSharedString& path) override;
};
