/*
 * Keeps one unowned maker pointer; each set replaces the last, null clears it.
 */
#include "scene/car_shadow.h"

namespace {

qzCarShadowMaker* g_CarShadowMaker = nullptr;

}  // namespace

void SetCarShadowMaker(qzCarShadowMaker* maker) {
    g_CarShadowMaker = maker;
}

qzCarShadowMaker* CarShadowMaker() {
    return g_CarShadowMaker;
}
