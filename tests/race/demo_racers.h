// The racing cars of a headless race, as the race's player creation stands for them: a mission
// object that answers "qzGetTriggerTarget" with the cars' ids.
#pragma once

#include "foundation/engine_class.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>
#include <vector>

class DemoRacers : public qzTrigger {
    QZ_CLASS_NAMED(DemoRacers, qzTrigger, "qzTestDemoRacers",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTargets))
public:
    void OnGetTargets(qzGetTriggerTarget* query) {
        query->ids.insert(query->ids.end(), ids.begin(), ids.end());
    }
    std::vector<int32_t> ids;
};
