// The media framework's functions the movie stream calls, each loaded at its first call
// (platform/os/lazy_library.h); the framework's own libraries come with the application sink's.
// Include after the framework's headers, last.
#pragma once

#include "platform/os/lazy_library.h"

// Each macro replaces a framework function's name with its lazy form in the code that follows. The
// preprocessor does not expand a name again inside its own macro, so the inner name still means
// the real function. Headers read after this point would have their declarations rewritten as
// well, which is why the include comes last.
#define g_error_free QZ_LAZY(kMedia, g_error_free)
#define g_free QZ_LAZY(kMedia, g_free)
#define g_object_class_find_property QZ_LAZY(kMedia, g_object_class_find_property)
#define g_object_set QZ_LAZY(kMedia, g_object_set)
// Reached through cast macros such as GST_BIN and GST_APP_SINK, which also use the two get_type
// functions below; a search for direct calls will not find them.
#define g_type_check_instance_cast QZ_LAZY(kMedia, g_type_check_instance_cast)
#define gst_app_sink_get_type QZ_LAZY(kMedia, gst_app_sink_get_type)
#define gst_app_sink_is_eos QZ_LAZY(kMedia, gst_app_sink_is_eos)
#define gst_app_sink_try_pull_preroll QZ_LAZY(kMedia, gst_app_sink_try_pull_preroll)
#define gst_app_sink_try_pull_sample QZ_LAZY(kMedia, gst_app_sink_try_pull_sample)
#define gst_bin_get_by_name QZ_LAZY(kMedia, gst_bin_get_by_name)
#define gst_bin_get_type QZ_LAZY(kMedia, gst_bin_get_type)
#define gst_bus_pop_filtered QZ_LAZY(kMedia, gst_bus_pop_filtered)
#define gst_bus_timed_pop_filtered QZ_LAZY(kMedia, gst_bus_timed_pop_filtered)
#define gst_caps_from_string QZ_LAZY(kMedia, gst_caps_from_string)
#define gst_element_factory_find QZ_LAZY(kMedia, gst_element_factory_find)
#define gst_element_factory_make QZ_LAZY(kMedia, gst_element_factory_make)
#define gst_element_get_bus QZ_LAZY(kMedia, gst_element_get_bus)
#define gst_element_get_state QZ_LAZY(kMedia, gst_element_get_state)
#define gst_element_get_static_pad QZ_LAZY(kMedia, gst_element_get_static_pad)
#define gst_element_query_duration QZ_LAZY(kMedia, gst_element_query_duration)
#define gst_element_query_position QZ_LAZY(kMedia, gst_element_query_position)
#define gst_element_set_state QZ_LAZY(kMedia, gst_element_set_state)
#define gst_filename_to_uri QZ_LAZY(kMedia, gst_filename_to_uri)
#define gst_init_check QZ_LAZY(kMedia, gst_init_check)
#define gst_message_parse_error QZ_LAZY(kMedia, gst_message_parse_error)
#define gst_mini_object_unref QZ_LAZY(kMedia, gst_mini_object_unref)
#define gst_object_ref_sink QZ_LAZY(kMedia, gst_object_ref_sink)
#define gst_object_unref QZ_LAZY(kMedia, gst_object_unref)
#define gst_pad_add_probe QZ_LAZY(kMedia, gst_pad_add_probe)
#define gst_parse_launch QZ_LAZY(kMedia, gst_parse_launch)
#define gst_sample_get_buffer QZ_LAZY(kMedia, gst_sample_get_buffer)
#define gst_sample_get_caps QZ_LAZY(kMedia, gst_sample_get_caps)
// GStreamer keeps its video helpers in a library of their own, hence the other library name on
// these three.
#define gst_video_frame_map QZ_LAZY(kMediaVideo, gst_video_frame_map)
#define gst_video_frame_unmap QZ_LAZY(kMediaVideo, gst_video_frame_unmap)
#define gst_video_info_from_caps QZ_LAZY(kMediaVideo, gst_video_info_from_caps)

// The framework's own headers define these as inline functions that call the library directly.
#define gst_caps_unref(caps) gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps))
// The inner gst_mini_object_unref expands to its lazy form in turn, so the release goes through
// the loader too.
#define gst_message_unref(message) gst_mini_object_unref(GST_MINI_OBJECT_CAST(message))
// Samples, messages and caps are all mini objects and share one unref, which does not take null;
// callers test the pointer first.
#define gst_sample_unref(sample) gst_mini_object_unref(GST_MINI_OBJECT_CAST(sample))
