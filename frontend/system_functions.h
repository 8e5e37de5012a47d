// The save-storage and remote-controller menu functions of the console version. This program
// has neither: each class keeps what its base, the push-link function (menu/live_menu.h), does
// and answers one message with a fixed reaction, so that menus written for that version load
// and behave predictably here. `LOADOPTIONS` (frontend/options_registrar.h) creates one of each
// and registers it.
//
//     qzNANDMakeSavegame, qzNANDDeleteSavegame, qzNANDDontUseSavegame,
//     qzWiiExitToDataManager, qzSetWiiRemoteCountFunc    clicks do nothing (no linked menu opens)
//     qzWiiLockSystem                                     activation does nothing; clicks open
//     qzWiiCheckNunchuk                                   the menu update does nothing
//     qzWiiRemoteColorFunc                                the element keeps its colour
//     qzWiiRemoteCheckFunc                                the element is always enabled
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/live_menu.h"
#include "menu/menu_messages.h"

#define QZ_INERT_CLICK_FUNC(Name)                                                   \
    class Name : public qzPushLinkFunc {                                            \
        QZ_CLASS(Name, qzPushLinkFunc, QZ_ON(qzMessages::qzMenuClicked, OnClicked)) \
    public:                                                                         \
        void OnClicked(qzMenuMessage*) override {}                                  \
    }

QZ_INERT_CLICK_FUNC(qzNANDMakeSavegame);
QZ_INERT_CLICK_FUNC(qzNANDDeleteSavegame);
QZ_INERT_CLICK_FUNC(qzNANDDontUseSavegame);
QZ_INERT_CLICK_FUNC(qzWiiExitToDataManager);
QZ_INERT_CLICK_FUNC(qzSetWiiRemoteCountFunc);

#undef QZ_INERT_CLICK_FUNC

class qzWiiLockSystem : public qzPushLinkFunc {
    QZ_CLASS(qzWiiLockSystem, qzPushLinkFunc, QZ_ON(qzMessages::qzMenuActivate, OnActivate))
public:
    void OnActivate(qzMenuMessage*) override {}
};

class qzWiiCheckNunchuk : public qzPushLinkFunc {
    QZ_CLASS(qzWiiCheckNunchuk, qzPushLinkFunc, QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate))
public:
    void OnUpdate(qzGameMenuUpdateMsg*) {}
};

class qzWiiRemoteColorFunc : public qzPushLinkFunc {
    QZ_CLASS(qzWiiRemoteColorFunc, qzPushLinkFunc, QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnColor(qzMenuColorMsg*) {}
};

class qzWiiRemoteCheckFunc : public qzPushLinkFunc {
    QZ_CLASS(qzWiiRemoteCheckFunc, qzPushLinkFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    void OnEnabled(qzMenuEnabledMsg* payload) {
        if (payload != nullptr) {
            payload->enabled = 1;
        }
    }
};
