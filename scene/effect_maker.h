// How the folders below the effects start an effect.
//
// An effect (an explosion, a car's crash, a level's own containers) is built from its
// description file by the effect system, which sits above the cars, the world objects and the
// loading screen that start effects. So the effect system installs its maker here
// (`SetEffectMaker`, done by `RegisterEffectSystem` at start-up), and a caller makes the effect,
// places it and hands it to its entity manager:
//
//     if (qzEntity* effect = MakeEffect(u"FX\\Car_Crash.xml", 1)) {
//         SendMessageTo(effect, qzMessages::qzUpdateOrientation, &placement);
//         manager->AddEntity(effect);        // the manager owns it; it ends by itself
//     }
//
// Without a maker (a program that registers no effects) `MakeEffect` gives null and says once
// on the console that effects are not available.
//
// `g_EffectDescriptions` is the process-wide map of effect descriptions loaded ahead (file name
// to effect, not owned) with its load-all flag; the loading screen clears both before it starts
// a level's global effect. No description sets the flag yet, so the map stays empty.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <map>

class qzEntity;

class qzEffectMaker {
public:
    virtual ~qzEffectMaker() = default;
    // A new effect read from the description file, not yet in any entity manager. With
    // `autoDelete` set the effect destroys itself on a game reset.
    virtual qzEntity* MakeEffect(const qzSharedString& fileName, uint8_t autoDelete) = 0;
};

void SetEffectMaker(qzEffectMaker* maker);
qzEffectMaker* EffectMaker();

// The installed maker's new effect, or null (said once) when none is installed.
qzEntity* MakeEffect(const qzSharedString& fileName, uint8_t autoDelete);

struct qzEffectDescriptions {
    struct LessNoCase {
        bool operator()(const qzSharedString& a, const qzSharedString& b) const {
            return a.LessNoCase(b);
        }
    };
    std::map<qzSharedString, qzEntity*, LessNoCase> effects;  // not owned
    uint8_t loadAll = 0;

    void Clear() {
        effects.clear();
        loadAll = 0;
    }
};

extern qzEffectDescriptions g_EffectDescriptions;
