/*
 * Forwards effect requests to one installed maker, held as an unowned pointer that the next set
 * call replaces.
 */
#include "scene/effect_maker.h"

#include "foundation/console.h"

qzEffectDescriptions g_EffectDescriptions;

namespace {

qzEffectMaker* g_EffectMaker = nullptr;

}  // namespace

void SetEffectMaker(qzEffectMaker* maker) {
    g_EffectMaker = maker;
}

qzEffectMaker* EffectMaker() {
    return g_EffectMaker;
}

qzEntity* MakeEffect(const qzSharedString& fileName, uint8_t autoDelete) {
    if (g_EffectMaker == nullptr) {
        // Static, so only the first refused file name is printed; later misses return null
        // silently, whatever file they ask for.
        static bool said = false;
        if (!said) {
            said = true;
            ConsolePrintf(&g_Console,
                          "Effects are not available yet: this version has no effect system "
                          "(%ls)",
                          fileName.CStr());
        }
        return nullptr;
    }
    return g_EffectMaker->MakeEffect(fileName, autoDelete);
}
