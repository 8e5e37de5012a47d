// Advertising boards: placed objects whose texture is chosen per board, and the manager that
// stands for the ad service.
//
// A board (`qzFenuObject`, "ENTITY qzFenuObject") reads its ad id ("AdID") and a pattern of
// candidate textures ("Default", e.g. "Textures\\Ad*.png"), picks one of the files it finds with
// the run-time sequence and loads it; before each of its parts is drawn it sets the scene value
// "AdTex" to its texture. One manager (`qzFenu`) a client world answers the file name of an ad
// and keeps the ads reported as updated; a board whose ad is reported reloads its texture when
// the name it is given differs.
//
//     ReportAdUpdated(7);          // from any thread: "Ad 7 is updated"
//     ... the manager's first update takes the reports over; board 7 reloads ...
//
// No outside advertising service is part of this program: the manager's answer for an ad is the
// name the board proposes, and reports arrive only through `ReportAdUpdated`. The manager says
// on the console where reports would be sent ("SendReports1", "SendReports2") and, during
// program shut-down, where the service would be shut down ("Shutdown1", "Shutdown2").
//
// Threads: the report list has its own lock, so `ReportAdUpdated` may be called from any thread;
// everything else is the main thread's. The entity manager owns manager and boards; a board owns
// its texture handle, and the scene value "AdTex" only points at it (a board that goes, or loads
// another texture, takes its old one out of the value first). The current manager is the last one
// made, until it goes.
#pragma once

#include "scene/frame_messages.h"
#include "world/objects/world_object.h"

#include <cstdint>
#include <vector>

class qzLevelMLP;
class qzPropertyList;
class qzTexture;

class qzFenu : public qzEntity {
    QZ_CLASS(qzFenu, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    qzFenu();
    ~qzFenu() override;

    // The first update takes over the ids reported so far.
    void OnUpdate(float* elapsed);
    bool IsAdUpdated(int32_t adId) const;
    // The file to show for the ad: the default the board proposes.
    qzSharedString GetFileName(int32_t adId, const qzSharedString& defaultName) const;

    float timer = 0.0f;
    std::vector<int32_t> reportedAds;
    std::vector<int32_t> updatedAds;
};

// The current manager, or null.
qzFenu* CurrentAdManager();
// An ad service's update notice: logged, then queued for the manager's first update.
void ReportAdUpdated(int32_t adId);

class qzFenuObject : public qzWorldObject {
    QZ_CLASS(qzFenuObject, qzWorldObject, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    explicit qzFenuObject(qzLevelMLP* level);
    ~qzFenuObject() override;

    // "AdID" and "Default": picks the candidate and loads it.
    void SetProperties(const qzPropertyList& list);
    void LoadAdTexture(const qzSharedString& fileName);
    void BindAdTexture(qzShaderVarSet* variables);
    virtual void OnUpdate(float* elapsed);
    bool ShouldRenderItem(qzShaderVarSet* part, qzCamera* camera) override;

    qzLevelMLP* owner;  // not owned
    qzTexture* texture = nullptr;
    int32_t adTexId = -1;
    int32_t adId = 0;
    qzSharedString fileName;

private:
    // Releases the texture, first taking it out of the scene value that points at it.
    void ForgetTexture();
};
