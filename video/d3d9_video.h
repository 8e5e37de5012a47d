// The video device on the Direct3D-9-shaped layer of platform/direct3d.h.
//
// `CreateD3D9Video` makes the one device of a run; the first `SetVideoMode` creates the layer's
// device on the given window (a headless window gives an offscreen device), later calls reset
// it with the new size. A reset tells the listeners first, releases and re-creates the device
// parts of every object (they come back empty), then tells the listeners again.
//
// The presentation waits for vertical blanks only when the variable VSync is set and not 0
// (VSyncRate blanks, else one); the gamma ramp follows brightness and contrast.
#pragma once

#include "platform/direct3d.h"
#include "video/video.h"

#include <array>
#include <memory>

class qzD3D9Video : public qzVideo {
public:
    enum DeviceFlags : uint32_t {
        kDeviceExists = 1u << 0,
        kDeviceStreamOffset = 1u << 1,
    };

    qzD3D9Video();
    ~qzD3D9Video() override;

    void SetVideoMode(qzWindow* window, qzSize size, int32_t formatCode) override;
    void AddListener(qzVideoListener* listener) override;
    void RemoveListener(qzVideoListener* listener) override;
    void SetBrightness(float value) override;
    float GetBrightness() const override { return brightness_; }
    void SetContrast(float value) override;
    float GetContrast() const override { return contrast_; }
    void SetGamma(float value) override;
    float GetGamma() const override { return gamma_; }
    void SetViewport(const qzFloatRect& rect, float minDepth, float maxDepth) override;
    void BeginScene() override;
    void Clear(uint32_t flags, const qzColour& colour, float depth, uint32_t stencil) override;
    void EndScene() override;
    void Present() override;
    void SetScreenSize(qzSize size) override;

    uint32_t DeviceFlagBits() const { return deviceFlags_; }
    const qzSharedString& PixelShaderProfile() const { return pixelProfile_; }
    const qzSharedString& VertexShaderProfile() const { return vertexProfile_; }
    uint32_t PresentationInterval() const { return presentTemplate_.presentationInterval; }
    const qz::platform::d3d::GammaRamp& GammaRamp() const { return ramp_; }
    const std::vector<qzVideoListener*>& Listeners() const { return listeners_; }

    // The layer underneath, for read-back and for giving a headless adapter its display.
    qz::platform::d3d::Direct3D& Direct3D() { return *direct3d_; }
    qz::platform::d3d::Device* Device() { return device_.get(); }

private:
    bool CreateDevice(const qz::platform::d3d::PresentParameters& parameters);
    void ResetDevice(const qz::platform::d3d::PresentParameters& parameters, qzSize size);
    void FinishModeSet(qzSize size);
    void RebuildGammaRamp();

    std::unique_ptr<qz::platform::d3d::Direct3D> direct3d_;
    std::unique_ptr<qz::platform::d3d::Device> device_;
    qz::platform::d3d::PresentParameters presentTemplate_;
    qz::platform::d3d::AdapterMode displayMode_;
    qz::platform::d3d::Caps deviceCaps_;
    qzWindow* window_ = nullptr;
    float brightness_ = 0.0f;
    float contrast_ = 0.0f;
    float gamma_ = 0.0f;
    qz::platform::d3d::GammaRamp ramp_;
    int32_t resourceLevel_ = 0;
    qzSharedString pixelProfile_;
    qzSharedString vertexProfile_;
    uint32_t deviceFlags_ = 0;
    std::vector<qzVideoListener*> listeners_;
};

// Makes the device of a run; the texture file and image decoders join the "TextureFactory".
qzVideo* CreateD3D9Video();

// Applies "VideoMode" ("800x600@32" when unset) on the window.
void ApplyConfiguredVideoMode(qzVideo* video, qzWindow* window);
// Splits "<width>x<height>@<bits>"; false when the text is not of that form.
bool ParseVideoMode(const qzSharedString& text, int32_t& width, int32_t& height, int32_t& bits);
