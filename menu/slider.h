// The slider: a horizontal track whose bar fills it from the left or slides along it as a knob.
//
// `qzSlider` holds no value of its own. Its "Ref" function answers `qzMenuValue` with the
// current value and receives every value the slider sets or confirms as
// `qzMenuItemValueChanged`; "Range" "Min"/"Max" are the values at the two ends of the track.
// "PercRange" narrows the usable part of the track (fractions, or a function's answer) and
// "Precision" quantises it (a step of the fraction, or a function's answer): every frame the
// slider is drawn, the value goes back to the function limited and quantised that way.
//
//     <qzSlider><Pos x="400" y="300"/><Align x="Center"/>
//       <Image Background="Slider_Background.QZT" Slider="Slider_Bar.QZT" Style="2"/>
//       <Range Min="0" Max="100"/><Precision Value="0.1"/><Ref Func="MusicVolume"/></qzSlider>
//
// The first mouse button pressed on the track starts a drag (the slider becomes active) and its
// release anywhere ends it, as do the slider becoming disabled and the pointer leaving the
// enclosing container; a container's deactivation does not. Style 0 is a fill bar, any other a
// knob whose centre follows the pointer; style 1's grab area reaches 10 pixels above and below.
//
// The track's size is the background texture's. Without textures (no video device, a missing
// file) the slider is an empty rectangle at its anchor that draws nothing and cannot be
// grabbed; a range whose ends are equal puts the fraction at 0. Main thread only.
#pragma once

#include "menu/menu_item.h"
#include "menu/value_messages.h"

#include <cstdint>

class qzTexture;

class qzSlider : public qzGameMenuItem {
    QZ_CLASS(qzSlider, qzGameMenuItem, QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate),
             QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    qzSlider();
    ~qzSlider() override;
    qzSlider(const qzSlider&) = delete;
    qzSlider& operator=(const qzSlider&) = delete;

    void Init() override;
    qzFloatRect GetRect() override;
    void OnUpdate(qzGameMenuUpdateMsg* payload) override;
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    virtual void OnInput(qzGameMenuInputMsg* payload);
    virtual void OnRender(qzGameMenuRenderMsg* payload);
    virtual void OnClicked(qzMenuMessage*) {}

    void SetFraction(float f) { fraction = f; }
    float ValueToFraction(float value) const;
    void SetValue(float value) { fraction = ValueToFraction(value); }
    // A raw fraction limited to the usable part and quantised (asking the functions); the value
    // it stands for goes to the reference function. Returns the fraction kept.
    float Constrain(float f);

    qzSharedString backgroundName{u"Slider_Background.QZT"};
    qzSharedString barName{u"Slider_Bar.QZT"};
    qzTexture* background = nullptr;  // owned
    qzTexture* bar = nullptr;         // owned
    float x = 0.0f;
    float y = 0.0f;
    qzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    float precision = 0.0f;
    float fractionMin = 0.0f;
    float fractionMax = 1.0f;
    int32_t alignX = 0;
    int32_t alignY = 0;
    qzMenuFunctionBinding fractionRangeBinding;
    qzMenuFunctionBinding precisionBinding;
    int32_t style = 0;
    float fraction = 1.0f;

private:
    float AskForValue();
    void ReportValue(float value);
};
