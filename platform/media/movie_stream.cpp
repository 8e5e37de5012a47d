/*
 * Plays a movie file through a GStreamer playbin whose video ends in an appsink, from which the
 * caller takes BGRx pictures one by one; it can also write a test movie. Open builds a Pipeline,
 * waits for the first decoded picture and keeps the pipeline only when every check passes. Run
 * then starts playback, NextPicture maps a picture for Pixels and Pitch, and PollEnd reads the end
 * or an error from the bus. The pad probe on the streaming thread touches only the arrived
 * counter.
 */
#include "platform/media/movie_stream.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <mutex>

#include "platform/media/media_functions.h"  // last: its functions load at first call

namespace qz::platform {

namespace {

// GStreamer starts once per process; a failure is kept and told to every caller.
const std::string& StartFramework() {
    static std::string problem;
    static std::once_flag once;
    // An empty text means the framework started. The text is not written again after this call, so
    // the returned reference can be read without a lock.
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            // A failure may come without an error object; the fixed text keeps it from looking
            // like success.
            problem = error ? error->message : "GStreamer did not start";
            if (error) {
                g_error_free(error);
            }
        }
    });
    return problem;
}

// Takes ownership of both arguments and frees them, after copying the message out. Either may be
// null.
std::string TakeMessage(GError* error, gchar* detail) {
    std::string text = error ? error->message : "unknown error";
    if (error) {
        g_error_free(error);
    }
    g_free(detail);
    return text;
}

// The text of the first error waiting on the element's bus, or `fallback`.
std::string PendingError(GstElement* element, const char* fallback) {
    std::string text = fallback;
    if (GstBus* bus = gst_element_get_bus(element)) {
        // Does not wait. Messages ahead of the first error are thrown away by the filtered pop.
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* error = nullptr;
            gchar* detail = nullptr;
            gst_message_parse_error(message, &error, &detail);
            text = TakeMessage(error, detail);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }
    return text;
}

}  // namespace

// Owns everything that belongs to one open movie, so Open can return early at any check and the
// destructor cleans up. The pad probe holds this object's address, so it has to stay at one place
// in memory.
struct MovieStream::Pipeline {
    GstElement* playbin = nullptr;
    GstElement* sink = nullptr;  // owned by the playbin once it is its video sink
    GstBus* bus = nullptr;
    GstSample* sample = nullptr;  // the picture handed out last, mapped
    GstVideoFrame frame{};
    bool frameMapped = false;
    bool running = false;  // set once playback started
    // Atomic because the streaming thread adds to it while the caller reads it; `taken` is changed
    // only by NextPicture.
    std::atomic<int64_t> arrived{0};
    int64_t taken = 0;

    // The frame points into the sample's buffer, so it is unmapped before the sample is released.
    // A second call does nothing, and a sample whose mapping failed is released too.
    void Unmap() {
        if (frameMapped) {
            gst_video_frame_unmap(&frame);
            frameMapped = false;
        }
        if (sample) {
            gst_sample_unref(sample);
            sample = nullptr;
        }
    }

    // Counts every picture that reaches the sink, on the framework's streaming thread.
    static GstPadProbeReturn CountPicture(GstPad*, GstPadProbeInfo*, gpointer data) {
        // Relaxed order is enough, as no other data depends on this count.
        static_cast<Pipeline*>(data)->arrived.fetch_add(1, std::memory_order_relaxed);
        return GST_PAD_PROBE_OK;
    }

    // The NULL state stops the streaming threads before anything is released, so the probe cannot
    // run on a destroyed object. The sink is released here only when there is no playbin to own
    // it.
    ~Pipeline() {
        Unmap();
        if (playbin) {
            gst_element_set_state(playbin, GST_STATE_NULL);
        }
        if (bus) {
            gst_object_unref(bus);
        }
        if (playbin) {
            gst_object_unref(playbin);
        } else if (sink) {
            gst_object_unref(sink);
        }
    }
};

MovieStream::MovieStream() = default;

MovieStream::~MovieStream() {
    Close();
}

void MovieStream::Close() {
    pipeline_.reset();
    width_ = 0;
    height_ = 0;
}

int MovieStream::Open(const std::string& hostPath, std::string& why) {
    // The old movie goes first, so after a failed open nothing is open and the size is 0.
    Close();
    if (const std::string& problem = StartFramework(); !problem.empty()) {
        why = problem;
        return kStart;
    }
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->playbin = gst_element_factory_make("playbin", nullptr);
    pipeline->sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline->playbin || !pipeline->sink) {
        why = pipeline->playbin ? "no appsink element" : "no playbin element";
        if (pipeline->sink) {
            // A new element has only a floating reference; ref_sink makes it a real one that unref
            // can drop. Clearing the pointer keeps the destructor from releasing it again.
            gst_object_unref(gst_object_ref_sink(pipeline->sink));
            pipeline->sink = nullptr;
        }
        return kStart;
    }
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // One picture waits at most: a caller that falls behind sees the newest one.
    g_object_set(pipeline->sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE,
                 nullptr);
    gst_caps_unref(caps);
    // The probe sits before the sink's own queue, so pictures the sink later drops are counted as
    // well. The pointer stays valid when the unique_ptr is moved into pipeline_.
    if (GstPad* pad = gst_element_get_static_pad(pipeline->sink, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Pipeline::CountPicture, pipeline.get(),
                          nullptr);
        gst_object_unref(pad);
    }
    g_object_set(pipeline->playbin, "video-sink", pipeline->sink, nullptr);

    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(hostPath.c_str(), &error);
    if (!uri) {
        why = TakeMessage(error, nullptr);
        return kOpen;
    }
    g_object_set(pipeline->playbin, "uri", uri, nullptr);
    g_free(uri);
    // PAUSED makes the pipeline decode up to its first picture without playing on. This usually
    // goes on in the background, so only an immediate failure shows here.
    if (gst_element_set_state(pipeline->playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        why = PendingError(pipeline->playbin, "the file could not be opened");
        return kOpen;
    }
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn prerolled =
        gst_element_get_state(pipeline->playbin, &state, &pending, kPrerollSeconds * GST_SECOND);
    if (prerolled == GST_STATE_CHANGE_FAILURE) {
        why = PendingError(pipeline->playbin, "the file could not be decoded");
        return kOpen;
    }
    // ASYNC after the wait means the time limit ran out with the state change still under way.
    if (prerolled == GST_STATE_CHANGE_ASYNC) {
        why = "the first picture took too long";
        return kOpen;
    }
    // Asks again without waiting, and lets only a completed change to PAUSED through.
    if (gst_element_get_state(pipeline->playbin, &state, &pending, 0) != GST_STATE_CHANGE_SUCCESS ||
        state != GST_STATE_PAUSED) {
        why = "the pipeline does not stand paused";
        return kControl;
    }
    pipeline->bus = gst_element_get_bus(pipeline->playbin);
    if (!pipeline->bus) {
        why = "the pipeline has no message bus";
        return kEvents;
    }
    // The value is not used; the query only proves that SecondsLeft will get an answer.
    gint64 position = 0;
    if (!gst_element_query_position(pipeline->playbin, GST_FORMAT_TIME, &position)) {
        why = "the pipeline does not tell its position";
        return kPosition;
    }
    // The prerolled picture gives the size; it is shown again as the first one when playing.
    if (GstSample* preroll = gst_app_sink_try_pull_preroll(GST_APP_SINK(pipeline->sink), 0)) {
        GstVideoInfo info;
        // Without a picture or readable caps the size stays 0. Open still succeeds then, and
        // PictureSize returns false.
        if (GstCaps* sampleCaps = gst_sample_get_caps(preroll);
            sampleCaps && gst_video_info_from_caps(&info, sampleCaps)) {
            width_ = GST_VIDEO_INFO_WIDTH(&info);
            height_ = GST_VIDEO_INFO_HEIGHT(&info);
        }
        gst_sample_unref(preroll);
    }
    pipeline_ = std::move(pipeline);
    return 0;
}

bool MovieStream::PictureSize(int& width, int& height) const {
    width = width_;
    height = height_;
    return pipeline_ && width_ > 0 && height_ > 0;
}

bool MovieStream::HasVolume() const {
    // Tells whether this playbin has the property at all, not whether the movie has sound.
    return pipeline_ && g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline_->playbin),
                                                     "volume") != nullptr;
}

bool MovieStream::Run(std::string& why) {
    if (!pipeline_) {
        why = "nothing is open";
        return false;
    }
    // Errors that come up once playback is under way are reported by PollEnd.
    if (gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        why = PendingError(pipeline_->playbin, "playback did not start");
        return false;
    }
    pipeline_->running = true;
    return true;
}

bool MovieStream::NextPicture(int timeoutMilliseconds) {
    if (!pipeline_) {
        return false;
    }
    // Negative timeouts count as 0. GStreamer counts in nanoseconds, so 40 ms become 40,000,000.
    const GstClockTime timeout =
        static_cast<GstClockTime>(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0) * GST_MSECOND;
    GstSample* sample = pipeline_->running
                            ? gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline_->sink), timeout)
                            : gst_app_sink_try_pull_preroll(GST_APP_SINK(pipeline_->sink), timeout);
    if (!sample) {
        return false;
    }
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_WIDTH(&info) != width_ || GST_VIDEO_INFO_HEIGHT(&info) != height_) {
        // A picture of another size than the stream started with is not shown.
        gst_sample_unref(sample);
        return false;
    }
    // The previous picture is let go only here, so a timeout or a picture of the wrong size leaves
    // Pixels as it was. A failed mapping leaves no picture.
    pipeline_->Unmap();
    pipeline_->sample = sample;
    pipeline_->frameMapped = gst_video_frame_map(&pipeline_->frame, &info, buffer, GST_MAP_READ);
    if (!pipeline_->frameMapped) {
        pipeline_->Unmap();
        return false;
    }
    // The prerolled picture comes again as the first one played; it is counted then.
    pipeline_->taken += pipeline_->running ? 1 : 0;
    return true;
}

const uint8_t* MovieStream::Pixels() const {
    // BGRx is a packed format, so plane 0 holds the whole picture. The pointer holds until the
    // next picture is taken or the movie is closed.
    return pipeline_ && pipeline_->frameMapped
               ? static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&pipeline_->frame, 0))
               : nullptr;
}

// Bytes from one row to the next, which may be more than four times the width; step rows by this
// value.
int MovieStream::Pitch() const {
    return pipeline_ && pipeline_->frameMapped ? GST_VIDEO_FRAME_PLANE_STRIDE(&pipeline_->frame, 0)
                                               : 0;
}

bool MovieStream::PicturesEnded() const {
    // Concerns the pictures only; sound may still be playing. PollEnd tells the end of the whole
    // pipeline.
    return !pipeline_ || gst_app_sink_is_eos(GST_APP_SINK(pipeline_->sink));
}

// -1 means unknown. At 2.5 s of a 10 s movie the result is 7.5, and a position past the duration
// gives 0.
double MovieStream::SecondsLeft() const {
    gint64 position = 0;
    gint64 duration = 0;
    if (!pipeline_ || !gst_element_query_position(pipeline_->playbin, GST_FORMAT_TIME, &position) ||
        !gst_element_query_duration(pipeline_->playbin, GST_FORMAT_TIME, &duration) ||
        duration <= 0) {
        return -1.0;
    }
    return position >= duration ? 0.0 : static_cast<double>(duration - position) / GST_SECOND;
}

MovieStream::State MovieStream::PollEnd(std::string& why, int timeoutMilliseconds) {
    if (!pipeline_ || !pipeline_->bus) {
        why = "nothing is open";
        return kFailed;
    }
    const GstClockTime timeout =
        static_cast<GstClockTime>(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0) * GST_MSECOND;
    // The message is taken off the bus, so an end or error is told once and the caller has to
    // remember it. Other messages met on the way are dropped.
    if (GstMessage* message = gst_bus_timed_pop_filtered(
            pipeline_->bus, timeout,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (!ended) {
            GError* error = nullptr;
            gchar* detail = nullptr;
            gst_message_parse_error(message, &error, &detail);
            why = TakeMessage(error, detail);
        }
        gst_message_unref(message);
        return ended ? kEnded : kFailed;
    }
    return kPlaying;
}

MovieStream::Counts MovieStream::GetCounts() const {
    Counts counts;
    if (pipeline_) {
        // With 100 arrived and 97 taken, three pictures were dropped, refused or are still
        // waiting.
        counts.arrived = pipeline_->arrived.load(std::memory_order_relaxed);
        counts.taken = pipeline_->taken;
    }
    return counts;
}

std::string MovieFrameworkProblem() {
    return StartFramework();
}

std::vector<std::string> MissingMovieElements(bool forWriting) {
    std::vector<std::string> missing;
    // The list is empty here too, so MovieFrameworkProblem has to be asked to tell this from
    // nothing missing.
    if (!StartFramework().empty()) {
        return missing;
    }
    static const char* const kPlaying[] = {
        "playbin",   "appsink",      "filesrc",      "oggdemux",      "theoradec",
        "vorbisdec", "videoconvert", "audioconvert", "audioresample", "autoaudiosink"};
    static const char* const kWriting[] = {"videotestsrc", "audiotestsrc", "theoraenc",
                                           "vorbisenc",    "oggmux",       "filesink"};
    auto check = [&missing](const char* name) {
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            gst_object_unref(factory);
        } else {
            missing.emplace_back(name);
        }
    };
    for (const char* name : kPlaying) {
        check(name);
    }
    if (forWriting) {
        for (const char* name : kWriting) {
            check(name);
        }
    }
    return missing;
}

bool WriteTestPatternMovie(const std::string& hostPath, int width, int height, int seconds,
                           std::string& why) {
    if (const std::string& problem = StartFramework(); !problem.empty()) {
        why = problem;
        return false;
    }
    if (width < 16 || height < 16 || width > 4096 || height > 4096 || seconds < 1 ||
        seconds > 600) {
        why = "the size or the length is out of range";
        return false;
    }
    constexpr int kRate = 25;
    // Must divide evenly by the picture rate: 44100 / 25 gives 1764 samples a buffer. Ten seconds
    // are then 250 buffers in each source, and 250 * 1764 = 441000 samples, exactly ten seconds of
    // sound.
    constexpr int kSampleRate = 44100;
    const int frames = seconds * kRate;
    // The colour bars scroll to the left by four pixels a picture; the tone is an A at 440 Hz.
    // Both sources make one buffer per picture, so they end together. The file name is set on
    // the sink as a property, never put into the description.
    const std::string description =
        "videotestsrc pattern=smpte horizontal-speed=4 num-buffers=" + std::to_string(frames) +
        " ! video/x-raw,format=I420,width=" + std::to_string(width) +
        ",height=" + std::to_string(height) + ",framerate=" + std::to_string(kRate) +
        "/1,pixel-aspect-ratio=1/1 ! theoraenc ! oggmux name=mux ! filesink name=out "
        "audiotestsrc wave=sine freq=440 volume=0.2 samplesperbuffer=" +
        std::to_string(kSampleRate / kRate) + " num-buffers=" + std::to_string(frames) +
        " ! audio/x-raw,rate=" + std::to_string(kSampleRate) +
        ",channels=2 ! audioconvert ! vorbisenc ! mux.";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // The parser can return a pipeline and an error together; that counts as a failure, and the
    // partial pipeline is released.
    if (!pipeline || error) {
        why = TakeMessage(error, nullptr);
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        return false;
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", hostPath.c_str(), nullptr);
    gst_object_unref(out);
    bool written = false;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        why = PendingError(pipeline, "the writer did not start");
    } else {
        GstBus* bus = gst_element_get_bus(pipeline);
        // The end-of-stream message comes once the file sink has received everything, so only then
        // does the movie count as written.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, 120 * GST_SECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message) {
            why = "the writer took too long";
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* failure = nullptr;
            gchar* detail = nullptr;
            gst_message_parse_error(message, &failure, &detail);
            why = TakeMessage(failure, detail);
        } else {
            written = true;
        }
        if (message) {
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }
    // Runs on failure too: the elements must be in the NULL state before the last reference goes,
    // and this also closes the output file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return written;
}

}  // namespace qz::platform
