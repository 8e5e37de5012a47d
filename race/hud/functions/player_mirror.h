// `qzPlayerMirror`: the rear-view mirror of the racing HUD.
//
// An image element bound to it ("Image" Func) asks for its picture every frame; the function
// renders the level seen backwards from player "PlayerIndex"'s car into a render target of "x" by
// "y" pixels (256 each by default) and answers that target, so the element shows the rear view of
// this very frame. Its colour answer gives the element the opacity of `PlayerMirror` (0, hidden,
// while the variable is missing):
//
//     <qzImageButton><Pos x="272" y="10"/><Size x="256" y="80"/>
//       <Image Name="Frame.png" Func="qzPlayerMirror" x="256" y="80"/>
//       <Color r="1" g="1" b="1" a="1" Func="qzPlayerMirror"/></qzImageButton>
//
// The view: from 60 units above the car's middle (over its roof), turned half round about the
// world's up axis, a 20 degree field of view, near 1 and far 1,000,000; the world collects what it
// sees into the mirror's own render queue, which stands in for the level's scene list while the
// world draws its passes 1 to 20. Without a client world or a car the element keeps the last
// picture (black before the first).
//
// Decisions:
// - The mirror owns its targets (one render target and one depth buffer per size asked for)
//   instead of taking them from the device's pool: the element draws the picture after the
//   answer, and a pooled target given back before that could be handed out, or freed, in
//   between. It listens to the video device: when the device is lost the targets are deleted,
//   and the next answer makes them again, so a picture is never drawn from a dead target.
// - The mirror's picture is mirrored left to right, as a rear-view mirror shows it: what is
//   behind on the car's left shows on the picture's left (the backwards camera alone would put
//   it on the right). The texture rectangle of the answer does it.
// - The element asks for its picture whenever it needs its size (layout, input) as well as when
//   it draws: the picture is rendered once a frame (`qzLevelRuntime::FramesRendered`), the first
//   time it is asked after the frame's drawing has begun, and a later ask gets that picture.
// - The option menus' side of this function (reading and setting `PlayerMirror` from a
//   slider or a switch) belongs to the options menu functions, which this version does not have.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"
#include "video/video.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzTexture;

class qzPlayerMirror : public qzEntity, public qzVideoListener {
    QZ_CLASS(qzPlayerMirror, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuImage, OnImage))
public:
    static constexpr float kFieldOfViewDegrees = 20.0f;

    qzPlayerMirror();
    ~qzPlayerMirror() override;

    void OnColor(qzMenuColorMsg* payload);
    void OnImage(qzMenuImageMsg* payload);

    void OnDeviceLost(qzVideo* video) override;
    void OnDeviceReset(qzVideo* video) override {}

    // The target of that size, made when missing; null when the device makes none.
    qzTexture* Target(qzVideo* video, int32_t width, int32_t height);
    int32_t TargetsMade() const { return targetsMade_; }
    // How many pictures were rendered (a level with a car and a client world).
    int32_t PicturesRendered() const { return pictures_; }

private:
    struct Targets {
        int32_t width = 0;
        int32_t height = 0;
        std::unique_ptr<qzTexture> colour;
        std::unique_ptr<qzTexture> depth;
    };
    void Release();
    std::vector<Targets> targets_;
    qzVideo* video_ = nullptr;
    int32_t targetsMade_ = 0;
    int32_t pictures_ = 0;
    // The last picture: its target, the level and the frame it was drawn in.
    qzTexture* pictureTarget_ = nullptr;
    const void* pictureLevel_ = nullptr;
    uint32_t pictureFrame_ = 0;
};
