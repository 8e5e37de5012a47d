// qzGarageRender: the garage preview, a menu function that shows cars in a small lit garage and
// hands the picture to its menu element as the element's image.
//
// The preview owns its own scene: a shader variable set, a lighting renderer, the room model
// "Models\Garage.QZM" with the room's lights and named cameras, and six car slots. The car
// menus put cars into slots; an image element chooses the slot, the camera and the camera's
// pace through its "Image" binding:
//
//     qzGarageRender* garage = EnsureGarageRender();   // once a video device exists
//     garage->LoadCar(type, skin, decal, 0, false, parts);
//     <qzImageButton><Pos x="20" y="90"/><Update Func="qzGarageRender"/>
//       <Image x="480" y="300" Camera="Front" Index="0" Func="qzGarageRender"/></qzImageButton>
//
// The element's "Update" binding advances the scene time once per menu frame. Image parameters
// (written before "Func"): "Index" (slot, 0), "Camera" (a room camera's name; the first camera when
// missing or unknown), "TimeScale" (1), "TimeOffset" (0), "x" and "y" (pixels, 256 each). A
// click with "Active" sets whether the preview draws at all (missing counts as 0).
//
// The room's cameras are its camera nodes (mesh markers: flag bit 0 orthographic, position,
// rotation, near, far, field of view in degrees). A node's last character is a digit: even
// digits give the camera's key 0, odd ones its key 1, and the name without the digit names the
// camera ("Side0" and "Side1" make the camera "Side"). The camera swings from key 0 to key 1
// and back once every 2 units of scaled time, eased by (1 - cos(pi t)) / 2. The car turns at
// 0.4 radians a second of menu time and stands lifted by its chassis height.
//
// Each image renders the scene twice through the preview's lighting renderer, into textures of
// the device's pools: first with render kind 333 (the car alone, with mirrored culling), bound
// to the room's "ReflectionTex", then with kind 0 (room and car) into the image. Kinds 333 and
// 999 leave the room out. The render kind travels in the `qzRender` message's `context`.
//
// Decisions:
// - A skin's parameters for the body model are its texture suffix, the skin's name, as the car
//   type's own bounds take them: the body loads with the suffix of the reduced skin index.
// - The decal projectors are made once per car type from its first body model that the preview
//   loads, and kept by the preview's module for the life of the process, beside the type.
// - The render settings record: 2 buffer targets, 3 with pixel shaders above 1.0 (then the
//   material target, in separate passes where needed, and the second layer too); no shadows,
//   no high precision, no post effects, no anti-aliasing; always drawn straight into the image.
// - The pooled textures go back to the pools at the end of each image, as every pooled user
//   does; the element draws the image right after asking for it, before anyone takes it again.
// - A slot index outside 0..5 is refused with a console line (LoadCar) or shows nothing
//   (the image's "Index"); a camera node whose name does not end in a digit is skipped.
// - A camera key that no node supplies stays at the origin, looking along -Z, with the
//   default field of view of 75 degrees.
// - Without a video device nothing graphic is made: no image, and LoadCar does nothing.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"
#include "scene/render_messages.h"
#include "video/camera.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzAlphaBlend;
class qzAnimation;
class qzCarType;
class qzFastLight;
class qzFastLighting;
class qzRenderUtils;
class qzSkeleton;
class qzSoftMesh;
class qzStaticMesh;
class qzTexture;
class qzVideo;
struct qzMeshLight;
struct qzMeshMarker;

class qzGarageRender : public qzEntity {
    QZ_CLASS(qzGarageRender, qzEntity, QZ_ON(qzMessages::qzGameMenuUpdate, OnMenuUpdate),
             QZ_ON(qzMessages::qzMenuImage, OnImage), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    static constexpr int32_t kSlotCount = 6;
    static constexpr int32_t kViewKind = 0;
    static constexpr int32_t kReflectionKind = 333;
    static constexpr int32_t kNoRoomKind = 999;
    static constexpr float kTurnRate = 0.4f;  // radians per second of scene time
    // Field of view of a room camera: the node's degrees in radians times this.
    static constexpr float kFovFactor = 0.75000006f;

    struct CarSlot {
        CarSlot();
        ~CarSlot();
        CarSlot(CarSlot&&) noexcept;
        CarSlot& operator=(CarSlot&&) noexcept;

        qzCarType* type = nullptr;  // null: empty
        int32_t skin = -1;
        int32_t decal = 0;
        uint8_t damaged = 0;
        std::vector<int32_t> parts;
        std::unique_ptr<qzStaticMesh> body;
        // The driver: its body mesh, skeleton and garage animation, or all null.
        std::unique_ptr<qzSoftMesh> driverBody;
        std::unique_ptr<qzSkeleton> driver;
        std::unique_ptr<qzAnimation> driverAnimation;
    };

    struct CameraRecord {
        qzSharedString name;
        qzVector3 position[2];
        qzQuaternion orientation[2];
        float fov[2] = {qzCameraState::kDefaultFov, qzCameraState::kDefaultFov};
    };

    // Builds the graphic parts only with a video device (null: none).
    explicit qzGarageRender(qzVideo* video);
    ~qzGarageRender() override;
    qzGarageRender(const qzGarageRender&) = delete;
    qzGarageRender& operator=(const qzGarageRender&) = delete;

    // Puts a car into slot 0..5 (see the header); nothing when the slot already shows exactly
    // this (type, skin, decal, damage, parts).
    void LoadCar(qzCarType* type, int32_t skin, int32_t decal, int32_t slot, bool damaged,
                 const std::vector<int32_t>& parts);

    void OnMenuUpdate(qzGameMenuUpdateMsg* payload);
    void OnImage(qzMenuImageMsg* payload);
    void OnRender(qzRender* message);
    void OnClicked(qzMenuMessage* payload);

    // The room's camera node, added to the list (see the header); false when its name does not
    // end in a digit.
    static bool AddCameraNode(std::vector<CameraRecord>& cameras, const qzMeshMarker& node);
    // A model node's rotation as a camera or light orientation: a quarter turn about Z, X and Y
    // in the rotation's own frame, then conjugated.
    static qzQuaternion NodeOrientation(const qzQuaternion& rotation);
    // Where the camera is on its swing: fmod(offset + scale x time, 2).
    static float CameraPhase(float timeOffset, float timeScale, float sceneTime);
    // (1 - cos(pi t)) / 2 below 1, 1 from 1 on.
    static float EasedValue(float t);
    // Places the camera on the record's swing at phase 0..2 for a width x height image.
    static void PlaceCamera(qzCamera& camera, const CameraRecord& record, float phase,
                            int32_t width, int32_t height);
    // The car's turn at the scene time, lifted by the type's chassis height.
    static qzMatrix CarWorldMatrix(float sceneTime, const qzCarType& type);
    // The named camera (letter case ignored), else the first; null with no camera.
    const CameraRecord* FindCamera(const qzSharedString& name) const;

    const CarSlot& Slot(int32_t index) const { return slots_[index]; }
    const std::vector<CameraRecord>& Cameras() const { return cameras_; }
    std::vector<CameraRecord>& Cameras() { return cameras_; }
    float SceneTime() const { return sceneTime_; }
    int32_t SelectedSlot() const { return selectedSlot_; }
    bool Active() const { return active_ != 0; }
    const qzCamera& GarageCamera() const { return camera_; }
    qzStaticMesh* Room() const { return room_.get(); }
    const std::vector<std::unique_ptr<qzFastLight>>& Lights() const { return lights_; }
    qzFastLighting* Lighting() const { return lighting_.get(); }
    // How many images have been rendered (each with its reflection).
    int32_t ImagesRendered() const { return imagesRendered_; }

private:
    void BuildScene();
    void AddLight(const qzMeshLight& record);
    void MakeDecalProjectors(qzCarType& type, const qzStaticMesh& body);
    void LoadDriver(CarSlot& slot);
    void RenderScene(qzCamera& camera, int32_t kind);
    void DrawDecals(const CarSlot& slot, const qzMatrix& world, const qzRender& message);

    qzVideo* video_;
    qzShaderVarSet variables_;
    std::unique_ptr<qzFastLighting> lighting_;
    std::unique_ptr<qzStaticMesh> room_;
    std::unique_ptr<qzAlphaBlend> alphaBlend_;
    std::unique_ptr<qzRenderUtils> renderUtils_;
    std::unique_ptr<qzTexture> reflectionTexture_;  // "Garage_Reflection.QZT"
    std::vector<std::unique_ptr<qzFastLight>> lights_;
    int32_t decalMatrixId_ = 0, decalDirId_ = 0, decalTextureId_ = 0;
    int32_t realtimeReflectionId_ = 0;
    int32_t roomReflectionId_ = 0;
    uint8_t active_ = 1;
    CarSlot slots_[kSlotCount];
    std::vector<CameraRecord> cameras_;
    int32_t selectedSlot_ = 0;
    float sceneTime_ = 0.0f;
    qzCamera camera_;
    int32_t lastMenuFrame_ = -1;
    int32_t worldId_ = 0, viewId_ = 0, projId_ = 0, viewProjId_ = 0, camPosId_ = 0;
    uint32_t compatibleTechnique_ = 0;
    int32_t imagesRendered_ = 0;
};

// The current garage preview: null until set. The car menus load their cars into it.
qzGarageRender* CurrentGarageRender();
void SetCurrentGarageRender(qzGarageRender* preview);

// Creates the one preview when a video device exists and none was made yet, registers it with
// the menu functions under its class name and makes it the current preview; returns the
// current preview (null without a video device). The demo's garage screen calls it, and the
// career's functions registrar calls it too. Later calls return the same object.
qzGarageRender* EnsureGarageRender();
// Unregisters and deletes the preview EnsureGarageRender made (shut-down, tests).
void ReleaseGarageRender();
