#include "tools/demo_missions.h"

#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "mission/core/serialize_save.h"
#include "mission/core/start_trigger.h"

namespace {

class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(3); }
    int32_t NewId() override { return TakeNextId(); }
};

}  // namespace

std::vector<uint8_t> StartTriggerMission(const char16_t* world, const char16_t* loadingMenu) {
    auto* manager = new Manager;
    auto* trigger = new qzStartTrigger;
    if (world != nullptr) {
        trigger->worldFile = world;
    }
    if (loadingMenu != nullptr) {
        trigger->loadingMenu = loadingMenu;
    }
    const int32_t id = manager->AddEntity(trigger);
    qzMemoryOutputStream out;
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.SetDataVersion(qzStartTrigger::kDataVersion);
    const bool written = writer.WriteDumpTo(out, {id});
    manager->Release();
    return written ? out.TakeBytes() : std::vector<uint8_t>{};
}

std::vector<uint8_t> DemoRaceMission() {
    return StartTriggerMission(u"Maps\\Demo.QZW", u"Menu\\Loading.qzMenu");
}

std::vector<uint8_t> BenchMission() {
    return StartTriggerMission(u"Maps\\Bench.QZW", u"Menu\\Loading.qzMenu");
}

std::vector<uint8_t> NightAtmosphereMission() {
    return StartTriggerMission(nullptr, nullptr);
}

const qzDemoMission* DemoMissions(int32_t& count) {
    static const qzDemoMission kMissions[] = {
        {"Scripts/Demo.qzScript", &DemoRaceMission},
        {"Scripts/Bench.qzScript", &BenchMission},
        {"Scripts/Atmosphere/Night.qzScript", &NightAtmosphereMission},
    };
    count = static_cast<int32_t>(sizeof(kMissions) / sizeof(kMissions[0]));
    return kMissions;
}
