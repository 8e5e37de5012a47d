/*
 * Defines the payload constructors, where a function-local static runs the name registration on
 * the first construction only, so later messages built per pass skip it.
 */
#include "scene/render_messages.h"

qzRender::qzRender() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzRender);
        // This kind shares the qzRender payload and has no constructor of its own, so its name is
        // entered here.
        RegisterMessageName(qzMessages::qzVisRender);
        return true;
    }();
    (void)registered;
}

qzVisTest::qzVisTest() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzVisTest);
        return true;
    }();
    (void)registered;
}

qzComputeShadow::qzComputeShadow(qzFastLight* asking) : light(asking) {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzComputeShadow);
        return true;
    }();
    (void)registered;
}
