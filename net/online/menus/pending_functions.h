// The online menu functions of the screens still to come: the lobby and race lists, the room
// screen, the online game start and the car values. Each class exists with its message table,
// so that LOADTVLFUNCTIONS registers the whole family and the menus bind to every name; until
// its screen is built, a message to it says once per class on the console that the screen is
// not available yet, answers enabled queries with "disabled", and changes nothing else.
//
// The text fields of these screens (the player search and the chat) are editable as any text
// field; what their submitted text would do says it is not available. The room countdown's
// `Step` already adds its time to the session's countdown.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/functions/text_field.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <cstdint>
#include <utility>
#include <vector>

// Says once per class that `screen` is not available yet.
void SayOnlineFunctionNotAvailable(const qzEntity& function, const char* screen);

// The handlers a function of an unbuilt screen answers with; not a registered class itself.
class qzOnlineFunctionToCome : public qzEntity {
public:
    void OnMenuEnabled(qzMenuEnabledMsg* payload);
    void OnMenuColor(qzMenuColorMsg*) { Say(); }
    void OnMenuClicked(qzMenuMessage*) { Say(); }
    void OnMenuText(qzMenuTextMsg*) { Say(); }
    void OnMenuFont(qzMenuFontMsg*) { Say(); }
    void OnMenuImage(qzMenuImageMsg*) { Say(); }
    void OnMenuValue(qzMenuValueMsg*) { Say(); }
    void OnMenuItemValueChanged(qzMenuItemValueChangedMsg*) { Say(); }
    void OnMenuItemUpdateItems(qzMenuItemUpdateItemsMsg*) { Say(); }
    void OnMenuItemInitSelection(qzMenuItemInitSelectionMsg*) { Say(); }
    void OnMenuItemSelectionChanged(qzMenuItemSelectionChangedMsg*) { Say(); }

protected:
    // The screen that will give the class its behaviour.
    virtual const char* Screen() const = 0;
    void Say() const { SayOnlineFunctionNotAvailable(*this, Screen()); }
};

// What calls `Step` once a frame (nothing yet) drives the two timed functions through this.
class qzOnlineStep {
public:
    virtual ~qzOnlineStep() = default;
    virtual void Step(float seconds) = 0;
};

#define QZ_ONLINE_TO_COME(Class, screen, ...)                  \
    class Class : public qzOnlineFunctionToCome {              \
        QZ_CLASS(Class, qzOnlineFunctionToCome, __VA_ARGS__)   \
    protected:                                                 \
        const char* Screen() const override { return screen; } \
    };

#define QZ_ONLINE_ON(message, handler) QZ_ON(qzMessages::message, handler)

inline constexpr const char* kOnlineLobby = "online lobby";
inline constexpr const char* kOnlineRoom = "online room screen";
inline constexpr const char* kOnlineGameStart = "online game start";
inline constexpr const char* kOnlineCarValues = "online car values";

// A section button of the lobby: enabled, colour, click, the list's rows and its selection.
#define QZ_ONLINE_SECTION_ROWS                                  \
    QZ_ONLINE_ON(qzMenuItemUpdateItems, OnMenuItemUpdateItems), \
        QZ_ONLINE_ON(qzMenuItemSelectionChanged, OnMenuItemSelectionChanged)

class qzTVLMessages : public qzOnlineFunctionToCome {
    QZ_CLASS(qzTVLMessages, qzOnlineFunctionToCome,
             QZ_ONLINE_ON(qzMenuItemUpdateItems, OnMenuItemUpdateItems))
public:
    // The wrapped lines shown so far, each with the index of its service message.
    std::vector<std::pair<qzSharedString, int32_t>> shownLines;

protected:
    const char* Screen() const override { return kOnlineRoom; }
};

QZ_ONLINE_TO_COME(qzSPFreeRide, kOnlineLobby, QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled),
                  QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked), QZ_ONLINE_SECTION_ROWS)
QZ_ONLINE_TO_COME(qzSPGhostRide, kOnlineLobby, QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled),
                  QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked), QZ_ONLINE_SECTION_ROWS)
QZ_ONLINE_TO_COME(qzMPTraining, kOnlineLobby, QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled),
                  QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked), QZ_ONLINE_ON(qzMenuText, OnMenuText),
                  QZ_ONLINE_SECTION_ROWS)
QZ_ONLINE_TO_COME(qzMPRacing, kOnlineLobby, QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled),
                  QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked), QZ_ONLINE_ON(qzMenuText, OnMenuText),
                  QZ_ONLINE_SECTION_ROWS)
QZ_ONLINE_TO_COME(qzFindPlayer, kOnlineLobby, QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled),
                  QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked), QZ_ONLINE_SECTION_ROWS)

// The player search's name field.
class qzFindPlayerField : public qzTextField {
    QZ_CLASS(qzFindPlayerField, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void FillText(qzMenuTextMsg* payload) override { qzTextField::FillText(payload); }
    void OnTextChanged(qzTextChangedMsg*) { SayOnlineFunctionNotAvailable(*this, kOnlineLobby); }
};

QZ_ONLINE_TO_COME(qzTVLSelectedRace, kOnlineLobby, QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuFont, OnMenuFont))
QZ_ONLINE_TO_COME(qzTVLTrackName, kOnlineLobby, QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLTrackImage, kOnlineLobby, QZ_ONLINE_ON(qzMenuImage, OnMenuImage))
QZ_ONLINE_TO_COME(qzTVLTrackLongName, kOnlineLobby, QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLTrackDescription, kOnlineLobby, QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLPlayerCount, kOnlineLobby, QZ_ONLINE_ON(qzMenuText, OnMenuText))

class qzTVLRace : public qzOnlineFunctionToCome, public qzOnlineStep {
    QZ_CLASS(qzTVLRace, qzOnlineFunctionToCome, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
public:
    // A pending join is taken (joining itself belongs to the online game start).
    void Step(float) override;
    uint8_t joinPending = 0;

protected:
    const char* Screen() const override { return kOnlineGameStart; }
};

QZ_ONLINE_TO_COME(qzTVLEnterRoom, kOnlineRoom, QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
QZ_ONLINE_TO_COME(qzTVLLeaveRoom, kOnlineRoom, QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked), QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLRoomSignIn, kOnlineRoom, QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
QZ_ONLINE_TO_COME(qzTVLRoomReady, kOnlineRoom, QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))

// The room's chat line.
class qzTVLChatField : public qzTextField {
    QZ_CLASS(qzTVLChatField, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void FillText(qzMenuTextMsg* payload) override { qzTextField::FillText(payload); }
    void OnTextChanged(qzTextChangedMsg*) { SayOnlineFunctionNotAvailable(*this, kOnlineRoom); }
};

QZ_ONLINE_TO_COME(qzTVLChatWindow, kOnlineRoom,
                  QZ_ONLINE_ON(qzMenuItemUpdateItems, OnMenuItemUpdateItems))
QZ_ONLINE_TO_COME(qzTVLPlayerList, kOnlineRoom,
                  QZ_ONLINE_ON(qzMenuItemUpdateItems, OnMenuItemUpdateItems))
QZ_ONLINE_TO_COME(qzTVLProfileCar, kOnlineCarValues, QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLCarSpeed, kOnlineCarValues, QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLCarAccel0, kOnlineCarValues, QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLCarAccel1, kOnlineCarValues, QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLCarAccel2, kOnlineCarValues, QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLCarGear, kOnlineCarValues, QZ_ONLINE_ON(qzMenuText, OnMenuText),
                  QZ_ONLINE_ON(qzMenuValue, OnMenuValue),
                  QZ_ONLINE_ON(qzMenuItemValueChanged, OnMenuItemValueChanged))
QZ_ONLINE_TO_COME(qzTVLCarSuspension, kOnlineCarValues, QZ_ONLINE_ON(qzMenuText, OnMenuText),
                  QZ_ONLINE_ON(qzMenuValue, OnMenuValue),
                  QZ_ONLINE_ON(qzMenuItemValueChanged, OnMenuItemValueChanged))
QZ_ONLINE_TO_COME(qzTVLCarAutoGear, kOnlineCarValues, QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled),
                  QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked), QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLLoadProfile, kOnlineCarValues, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
QZ_ONLINE_TO_COME(qzTVLSaveProfile, kOnlineCarValues, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
QZ_ONLINE_TO_COME(qzTVLAbortGame, kOnlineGameStart, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
QZ_ONLINE_TO_COME(qzTVLRestartGame, kOnlineGameStart, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
QZ_ONLINE_TO_COME(qzTVLRevenge, kOnlineRoom, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked),
                  QZ_ONLINE_ON(qzMenuText, OnMenuText))

class qzTVLRoomCountdown : public qzOnlineFunctionToCome, public qzOnlineStep {
    QZ_CLASS(qzTVLRoomCountdown, qzOnlineFunctionToCome, QZ_ONLINE_ON(qzMenuValue, OnMenuValue),
             QZ_ONLINE_ON(qzMenuColor, OnMenuColor), QZ_ONLINE_ON(qzMenuText, OnMenuText))
public:
    // Adds the seconds to the session's countdown time.
    void Step(float seconds) override;

protected:
    const char* Screen() const override { return kOnlineRoom; }
};

QZ_ONLINE_TO_COME(qzTVLRoomInfo, kOnlineLobby, QZ_ONLINE_ON(qzMenuText, OnMenuText),
                  QZ_ONLINE_ON(qzMenuImage, OnMenuImage))
QZ_ONLINE_TO_COME(qzTVLRaceResults, kOnlineRoom,
                  QZ_ONLINE_ON(qzMenuItemUpdateItems, OnMenuItemUpdateItems))
QZ_ONLINE_TO_COME(qzTVLRefreshRooms, kOnlineLobby, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
QZ_ONLINE_TO_COME(qzTVLSetPlayers, kOnlineGameStart, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))
QZ_ONLINE_TO_COME(qzTVLRoomFilters, kOnlineLobby,
                  QZ_ONLINE_ON(qzMenuItemUpdateItems, OnMenuItemUpdateItems),
                  QZ_ONLINE_ON(qzMenuText, OnMenuText))
QZ_ONLINE_TO_COME(qzTVLRoomFilterValues, kOnlineLobby,
                  QZ_ONLINE_ON(qzMenuItemUpdateItems, OnMenuItemUpdateItems),
                  QZ_ONLINE_ON(qzMenuFont, OnMenuFont), QZ_ONLINE_ON(qzMenuColor, OnMenuColor),
                  QZ_ONLINE_ON(qzMenuItemInitSelection, OnMenuItemInitSelection),
                  QZ_ONLINE_ON(qzMenuItemSelectionChanged, OnMenuItemSelectionChanged))
QZ_ONLINE_TO_COME(qzTVLLeaveLobby, kOnlineLobby, QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked))

class qzTVLSelectedButton : public qzOnlineFunctionToCome {
    QZ_CLASS(qzTVLSelectedButton, qzOnlineFunctionToCome, QZ_ONLINE_ON(qzMenuImage, OnMenuImage),
             QZ_ONLINE_ON(qzMenuClicked, OnMenuClicked), QZ_ONLINE_ON(qzMenuEnabled, OnMenuEnabled))
public:
    // The last clicked section button, -1 before any.
    int32_t index = -1;

protected:
    const char* Screen() const override { return kOnlineLobby; }
};
