// Advertising boards and their manager.
#include "world/ads/ad_board.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/lock.h"
#include "foundation/property_list.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/video.h"

#include <algorithm>

namespace {

qzFenu* g_CurrentManager = nullptr;
qzLock g_ReportLock;
// Ids waiting for a manager, guarded by g_ReportLock. They live outside the manager, so reports
// made before one exists are kept for it.
std::vector<int32_t> g_Reports;

}  // namespace

qzFenu* CurrentAdManager() {
    return g_CurrentManager;
}

void ReportAdUpdated(int32_t adId) {
    ConsolePrintf(&g_Console, "Ad %d is updated", adId);
    qzLockGuard guard(g_ReportLock);
    g_Reports.push_back(adId);
}

qzFenu::qzFenu() {
    g_CurrentManager = this;
}

qzFenu::~qzFenu() {
    // A newer manager may have taken over, and its pointer must stay. With A made before B,
    // destroying A leaves B current; destroying B leaves none, not A.
    if (g_CurrentManager == this) {
        g_CurrentManager = nullptr;
    }
    ConsolePrintf(&g_Console, "SendReports1");
    ConsolePrintf(&g_Console, "SendReports2");
    if (!g_Engine.IsRunning()) {
        ConsolePrintf(&g_Console, "Shutdown1");
        ConsolePrintf(&g_Console, "Shutdown2");
    }
}

void qzFenu::OnUpdate(float* elapsed) {
    // The timer is exactly zero until a non-zero elapsed time has been added, so later reports
    // stay in g_Reports. Copying and clearing under one lock keeps a report from slipping in
    // between and being lost.
    if (timer == 0.0f) {
        qzLockGuard guard(g_ReportLock);
        updatedAds = g_Reports;
        g_Reports.clear();
    }
    timer += *elapsed;
}

bool qzFenu::IsAdUpdated(int32_t id) const {
    return std::find(updatedAds.begin(), updatedAds.end(), id) != updatedAds.end();
}

qzSharedString qzFenu::GetFileName(int32_t, const qzSharedString& defaultName) const {
    return defaultName;
}

qzFenuObject::qzFenuObject(qzLevelMLP* level) : owner(level) {
    customRender = 1;
    if (level != nullptr && level->sceneVariables != nullptr) {
        // The board owns its texture: the scene value only points at it while it is drawn, so
        // that two boards, or a board going, never free one another's texture.
        adTexId = level->sceneVariables->Declare(u"AdTex", kShaderVarObject, false, false);
    }
}

qzFenuObject::~qzFenuObject() {
    ForgetTexture();
}

// The scene value is cleared only if it still holds this board's texture, since another board may
// have bound its own since. This has to come before the delete, while the pointer is still valid
// to compare.
void qzFenuObject::ForgetTexture() {
    qzShaderVarSet* scene = owner != nullptr ? owner->sceneVariables : nullptr;
    qzShaderVar* var = nullptr;
    if (scene != nullptr && adTexId >= 0 && texture != nullptr && scene->Find(adTexId, var) &&
        var->data.pointer == texture) {
        scene->SetPointer(adTexId, nullptr);
    }
    delete texture;
    texture = nullptr;
}

void qzFenuObject::SetProperties(const qzPropertyList& list) {
    adId = list.Get(u"AdID").Text().ToInt();
    std::vector<qzSharedString> candidates;
    FindFiles(candidates, list.Get(u"Default").Text(), false, true);
    // An empty list would make the modulo below divide by zero. With three files and a random
    // value of 7, index 1 is chosen.
    if (candidates.empty()) {
        candidates.emplace_back(u"");
    }
    const size_t index = static_cast<size_t>(qz::platform::Rand()) % candidates.size();
    const qzSharedString name = g_CurrentManager != nullptr
                                    ? g_CurrentManager->GetFileName(adId, candidates[index])
                                    : candidates[index];
    LoadAdTexture(name);
}

void qzFenuObject::LoadAdTexture(const qzSharedString& name) {
    ConsolePrintf(&g_Console, "FileName for %d = %ls", adId, name.CStr());
    // Leaves texture null, so without a video device the board has none; the name is recorded
    // either way.
    ForgetTexture();
    if (qzVideo* video = EngineVideo()) {
        texture = video->LoadTexture(name);
    }
    fileName = name;
}

void qzFenuObject::BindAdTexture(qzShaderVarSet* variables) {
    if (variables != nullptr && adTexId >= 0) {
        variables->SetPointer(adTexId, texture);
    }
}

void qzFenuObject::OnUpdate(float*) {
    if (g_CurrentManager == nullptr || !g_CurrentManager->IsAdUpdated(adId)) {
        return;
    }
    const qzSharedString name = g_CurrentManager->GetFileName(adId, u"");
    // IsAdUpdated stays true once the reports are taken over, so this comparison is what prevents
    // a reload on each update: LoadAdTexture stores the name and the next comparison matches.
    if (!name.EqualsNoCase(fileName)) {
        LoadAdTexture(name);
    }
}

// The boards of a level share one scene value, so it is set just before drawing. A board without a
// texture binds null rather than showing the previous board's.
bool qzFenuObject::ShouldRenderItem(qzShaderVarSet*, qzCamera*) {
    if (owner != nullptr) {
        BindAdTexture(owner->sceneVariables);
    }
    return true;
}
