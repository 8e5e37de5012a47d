/*
 * Holds one installed maker pointer, null until set; nothing here deletes it.
 */
#include "vehicles/car/skid_mark_maker.h"

namespace {

qzSkidMarkMaker* g_SkidMarkMaker = nullptr;

}  // namespace

void SetSkidMarkMaker(qzSkidMarkMaker* maker) {
    g_SkidMarkMaker = maker;
}

qzSkidMarkMaker* SkidMarkMaker() {
    return g_SkidMarkMaker;
}
