// The records that value and picture elements exchange with their menu functions.
//
// A slider asks its "Ref" function for the current value (`qzMenuValue`) and reports every value
// it sets or confirms (`qzMenuItemValueChanged`); it asks its "PercRange" and "Precision"
// functions to narrow and quantise the usable part of its track. An image element asks its
// "Image" function for the picture of a slot (`qzMenuImage`) and its offset and size functions
// for the part of the texture to show (`qzMenuValue`). Like every menu record, each begins with
// a parameter list that the send replaces with the binding's own (menu/menu_function.h):
//
//     qzMenuValueMsg query;               // value preset 0
//     query.item = this;
//     SendToBinding(referenceBinding, qzMessages::qzMenuValue, &query);
//
// The records stay in the process and are sent with their real size. Their constructors enter
// the message names in the message-name map once.
#pragma once

#include "foundation/property_list.h"
#include "menu/menu_messages.h"

#include <cstdint>

class qzTexture;

struct qzMenuValueMsg {
    qzMenuValueMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    float value = 0.0f;
};

struct qzMenuItemValueChangedMsg {
    qzMenuItemValueChangedMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    float value = 0.0f;
};

// The usable part of a slider's track, as fractions; preset from the slider.
struct qzSliderPercRangeMsg {
    qzSliderPercRangeMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    float fractionMin = 0.0f;
    float fractionMax = 1.0f;
};

// The step a slider's fraction snaps to; 0 for none.
struct qzSliderPrecisionMsg {
    qzSliderPrecisionMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    float precision = 0.0f;
};

// The picture of one image slot. The answers (texture, texel rectangle, drawn size) are unset
// while all zero.
struct qzMenuImageMsg {
    qzMenuImageMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    qzTexture* texture = nullptr;
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x0, y0, x1, y1 in texels
    int32_t reserved[2] = {0, 0};
    int32_t slot = 0;
    float drawnWidth = 0.0f;
    float drawnHeight = 0.0f;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzMenuValueMsg> qzMenuValue{"qzMenuValue"};
inline constexpr qzMessageKind<qzMenuItemValueChangedMsg> qzMenuItemValueChanged{
    "qzMenuItemValueChanged"};
inline constexpr qzMessageKind<qzSliderPercRangeMsg> qzSliderPercRangeMessage{
    "qzSliderPercRangeMessage"};
inline constexpr qzMessageKind<qzSliderPrecisionMsg> qzSliderPrecisionMessage{
    "qzSliderPrecisionMessage"};
inline constexpr qzMessageKind<qzMenuImageMsg> qzMenuImage{"qzMenuImage"};
}  // namespace qzMessages
