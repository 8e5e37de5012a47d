// The shader cross-compiler's functions the program translator calls, each loaded at its first call
// (platform/os/lazy_library.h). Include after its header, last.
#pragma once

#include "platform/os/lazy_library.h"

// These are object-like macros, so from here on every mention of such a name expands, not just
// calls. That is why the real header must come first: its declarations would otherwise be
// rewritten too. Inside its own expansion a macro name is not expanded again, so QZ_LAZY receives
// the plain function name and there is no recursion. A function used without a line here stays an
// ordinary reference that the linker has to resolve.
#define spvc_compiler_compile QZ_LAZY(kSpirvCross, spvc_compiler_compile)
#define spvc_compiler_create_compiler_options \
    QZ_LAZY(kSpirvCross, spvc_compiler_create_compiler_options)
#define spvc_compiler_create_shader_resources \
    QZ_LAZY(kSpirvCross, spvc_compiler_create_shader_resources)
#define spvc_compiler_flatten_buffer_block QZ_LAZY(kSpirvCross, spvc_compiler_flatten_buffer_block)
#define spvc_compiler_get_active_buffer_ranges \
    QZ_LAZY(kSpirvCross, spvc_compiler_get_active_buffer_ranges)
#define spvc_compiler_get_declared_struct_member_size \
    QZ_LAZY(kSpirvCross, spvc_compiler_get_declared_struct_member_size)
#define spvc_compiler_get_decoration QZ_LAZY(kSpirvCross, spvc_compiler_get_decoration)
#define spvc_compiler_get_decoration_string \
    QZ_LAZY(kSpirvCross, spvc_compiler_get_decoration_string)
#define spvc_compiler_get_member_decoration \
    QZ_LAZY(kSpirvCross, spvc_compiler_get_member_decoration)
#define spvc_compiler_get_member_name QZ_LAZY(kSpirvCross, spvc_compiler_get_member_name)
#define spvc_compiler_get_type_handle QZ_LAZY(kSpirvCross, spvc_compiler_get_type_handle)
// Options set through the two setters below reach a compiler only when they are installed, so
// installing comes after the setters and before compiling.
#define spvc_compiler_install_compiler_options \
    QZ_LAZY(kSpirvCross, spvc_compiler_install_compiler_options)
#define spvc_compiler_options_set_bool QZ_LAZY(kSpirvCross, spvc_compiler_options_set_bool)
#define spvc_compiler_options_set_uint QZ_LAZY(kSpirvCross, spvc_compiler_options_set_uint)
#define spvc_compiler_set_decoration QZ_LAZY(kSpirvCross, spvc_compiler_set_decoration)
#define spvc_compiler_set_member_decoration \
    QZ_LAZY(kSpirvCross, spvc_compiler_set_member_decoration)
#define spvc_compiler_set_name QZ_LAZY(kSpirvCross, spvc_compiler_set_name)
#define spvc_compiler_unset_decoration QZ_LAZY(kSpirvCross, spvc_compiler_unset_decoration)
#define spvc_context_create QZ_LAZY(kSpirvCross, spvc_context_create)
#define spvc_context_create_compiler QZ_LAZY(kSpirvCross, spvc_context_create_compiler)
// Destroying the context also frees the compilers, resource lists and strings obtained through it;
// copy whatever must outlive it.
#define spvc_context_destroy QZ_LAZY(kSpirvCross, spvc_context_destroy)
#define spvc_context_parse_spirv QZ_LAZY(kSpirvCross, spvc_context_parse_spirv)
#define spvc_context_set_error_callback QZ_LAZY(kSpirvCross, spvc_context_set_error_callback)
#define spvc_resources_get_resource_list_for_type \
    QZ_LAZY(kSpirvCross, spvc_resources_get_resource_list_for_type)
// Ask this before using an array dimension as a length: for a dimension that is not literal, the
// value returned is the id of a constant.
#define spvc_type_array_dimension_is_literal \
    QZ_LAZY(kSpirvCross, spvc_type_array_dimension_is_literal)
#define spvc_type_get_array_dimension QZ_LAZY(kSpirvCross, spvc_type_get_array_dimension)
#define spvc_type_get_basetype QZ_LAZY(kSpirvCross, spvc_type_get_basetype)
#define spvc_type_get_image_dimension QZ_LAZY(kSpirvCross, spvc_type_get_image_dimension)
#define spvc_type_get_member_type QZ_LAZY(kSpirvCross, spvc_type_get_member_type)
#define spvc_type_get_num_array_dimensions QZ_LAZY(kSpirvCross, spvc_type_get_num_array_dimensions)
#define spvc_type_get_num_member_types QZ_LAZY(kSpirvCross, spvc_type_get_num_member_types)
