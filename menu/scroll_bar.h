// The vertical scroll bar of menus.
//
// `qzScrollBar` keeps a scroll position in content units together with the visible and the
// whole extent of the content, and draws a track and a thumb with two borders. The pointer moves
// the position by dragging the thumb, by pressing the track border's pieces named "Up" and
// "Down" (one step each) and by pressing the track above or below the thumb (one amount). Every
// panel embeds one and shows it once its menu file writes a "ScrollBar_" element; lists set its
// extents from their rows. The owner sets the track rectangle before each draw:
//
//     bar.visibleY = panelHeight;
//     bar.contentY = rowsHeight;
//     bar.trackRect = panelRect;
//     bar.OnRender(&render);
//
// Only the vertical components move. The position stays within [0, content - visible]; a bar
// whose content does not exceed its visible extent has an empty range, keeps its position at 0,
// answers a fraction of 0 and draws its thumb at the top of the track. Its own rectangle has no
// size, so hover and clicks never come from the button part. Main thread only.
#pragma once

#include "menu/border.h"
#include "menu/button.h"

class qzScrollBar : public qzButton {
    QZ_CLASS(qzScrollBar, qzButton, QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender))
public:
    qzScrollBar();
    ~qzScrollBar() override;

    void Init() override;
    qzFloatRect GetRect() override;
    void OnUpdate(qzGameMenuUpdateMsg*) override {}
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    void OnInput(qzGameMenuInputMsg* payload) override;
    virtual void OnRender(qzGameMenuRenderMsg* payload);

    // Position = range x fraction, unclamped.
    void SetPosition(float fraction);
    // Position / range; 0 for an empty range.
    float GetFraction() const;
    // content - visible, never below 0.
    float Range() const;
    struct ThumbSize {
        float length;
        float extra;  // how much the minimum length exceeds the natural one
    };
    ThumbSize ThumbLength() const;
    qzFloatRect ThumbRect(const qzFloatRect& inner) const;

    float anchorX = 0.0f;
    float anchorY = 0.0f;
    uint8_t dragging = 0;
    qzBorder trackBorder;
    qzBorder thumbBorder;
    float positionX = 0.0f;
    float positionY = 0.0f;
    float visibleX = 100.0f;
    float visibleY = 100.0f;
    float contentX = 1000.0f;
    float contentY = 1000.0f;
    float stepX = 10.0f;
    float stepY = 10.0f;
    float followBaseX = 0.0f;
    float followBaseY = 0.0f;
    qzFloatRect trackRect;
    float amount = 10.0f;
};
