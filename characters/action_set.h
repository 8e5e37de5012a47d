// Action sets: per character type, the animation states a character can be in and the input
// events that lead from one state to another (single keys, timed key sequences, and named
// combos that several events share), with the blending and looping each change asks for.
//
// A character type named T reads "Actions\T.qzAction" (XML) while its body is set up
// (characters/character.h). The loader builds the states in file order, each with its
// animation "Characters\T\<file>", and the events (`qzAnimationEvent` entities), resolves the
// links between them by name, hands both to the character and marks the begin state active:
//
//     <Actions>
//       <BeginState name="Stand"/>
//       <ComboKeys name="Jab"><ComboKey keyControl="Punch" keyState="down"/></ComboKeys>
//       <State name="Stand" file="Stand.QZA">
//         <Event name="Wave" gotoState="Wave" keyControl="Wave" keyState="down"/>
//         <Event name="OneTwo" gotoState="Wave" comboKey="Jab">
//           <ComboKey keyControl="Punch" keyState="down" maxElapsedTime="0.5"
//                     operator="NEXT"/>
//         </Event>
//       </State>
//       <State name="Wave" file="Wave.QZA" triggerEventWhenFinished="Back">
//         <Event name="Back" gotoState="Stand"/>
//       </State>
//     </Actions>
//
// While the character is in a level its events sit in the level's entity manager and test
// their key sequence every frame (`qzUserInput`) while their state is active; a completed
// sequence fires the event, which reaches the character's `OnActionEvent`. A key control K
// names the key bindings "<InputDevice>_K_0" and "<InputDevice>_K_1" (variables holding key
// names of the input system's table). Element and attribute names compare without regard to
// case; only start elements count, so the current state is the last "state" element read and
// the current event the last "event" element.
//
// Decisions taken here:
//   - A file that breaks the expected order is read without a crash: an "event" before the
//     first "state" is dropped with one console line ("... has an event outside a state"), a
//     "comboKey" with no event or combo to go to is ignored, a "beginstate" without attributes
//     names no state, and a "frameStart" or "frameEnd" before the first "state" opens or closes
//     nothing.
//   - A missing file says "Can not find qzAction-file: <path>" and leaves the set empty; a file
//     expat refuses says "Error reading qzAction-file" and keeps what was read before.
//   - A state's animation is bound to the character's skeleton and unbound before it goes.
//   - The key timer of an event is reset when its first key is tested, so a NEXT key's limit
//     counts from the previous key of the same attempt.
//
// Main thread only. The character owns its states and events (characters/character.h).
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "model/animation/animation.h"
#include "model/animation/skeleton.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzCharacter;
class qzActionState;
class qzEntityManager;

// One step of a key sequence.
struct qzActionKey {
    enum State : int32_t { Down = -1, Pressed = 0, Up = 1, NotPressed = 2 };
    enum Operator : uint8_t { And = 0, Next = 1, Or = 2 };

    qzSharedString keyControl;  // the name of a key binding
    int32_t keyState = Pressed;
    float maxElapsedTime = 0.0f;  // since the previous matched key; 0 or less: no limit
    uint8_t op = And;
};

// A named list of keys; lives only while a file is read and is copied into the events naming it.
struct qzActionCombo {
    qzSharedString name;
    std::vector<qzActionKey> keys;
};

class qzAnimationEvent;

// A window of frames of a state's animation; read and kept, nothing uses it at run time.
struct qzActionFrameWindow {
    int32_t startFrame = 0;
    int32_t endFrame = -1;  // -1: closed by the next state
    std::vector<qzAnimationEvent*> events;
    bool stackMustBeFree = true;
};

class qzGlobalEvent : public qzEntity {
    QZ_CLASS(qzGlobalEvent, qzEntity)
public:
    virtual void Fire() {}
};

class qzAnimationEvent : public qzGlobalEvent {
    QZ_CLASS(qzAnimationEvent, qzGlobalEvent, QZ_ON(qzMessages::qzUserInput, OnUserInput))
public:
    enum StateAction : int32_t { Add = 0, Change = 1, Remove = 3 };

    ~qzAnimationEvent() override;

    // The owning state passes the event to its character while it is active.
    void Fire() override;
    // Each frame: fires when the owning state is active and the sequence completes.
    void OnUserInput(float* dt);
    // Tests the sequence from key `index` on (see the header of the module).
    bool TestKeySequence(int32_t index);
    // Whether either binding of the key control is in the state (-1 pressed this frame, 0 down,
    // 1 released this frame, 2 neither down); false without an input system.
    static bool TestKey(const qzSharedString& keyControl, int32_t keyState);

    qzSharedString name;
    qzActionState* owningState = nullptr;
    qzActionState* targetState = nullptr;
    float keyTimer = 0.0f;  // seconds since the last matched key; the character adds frame time
    int32_t keyIndex = 0;   // the next key of the sequence to match
    std::vector<qzActionKey> keySequence;
    int32_t stateAction = Add;
    float blendTimeIn = 1.0f;
    float blendTimeOut = 1.0f;
    float startBlend = 0.0f;
    float endBlend = 1.0f;
    int32_t loopCount = -1;
    float startBlendOut = 0.0f;
    int32_t resetFromStateTo = -1;

    // The character that owns the event; cleared by the character before it deletes it. An
    // event deleted by anyone else takes itself out of the character's lists.
    qzCharacter* character = nullptr;
    // The "comboKey" and "gotoState" attributes, kept as read.
    qzSharedString comboName;
    qzSharedString targetName;
};

// A sound cue on a state's animation: plays its sound once each time the animation passes the
// frame time. No element of an action file makes one.
class qzFrameEvent : public qzGlobalEvent {
    QZ_CLASS(qzFrameEvent, qzGlobalEvent, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    void Fire() override;
    void OnUpdate(float* dt);

    qzSharedString soundFile;
    float frameTime = 0.0f;
    const qzAnimationPlay* play = nullptr;  // the state animation's play record
    qzActionState* owningState = nullptr;
    float previousTime = 0.0f;
    int32_t fired = 0;  // times fired; what a test looks at
};

class qzActionState {
public:
    ~qzActionState();

    // Appends the event and, when it has a target state, enters it in the target's incoming.
    void AddEvent(qzAnimationEvent* event);

    qzCharacter* owner = nullptr;
    qzSharedString name;
    qzSharedString animationFile;
    std::vector<qzActionFrameWindow> frameWindows;
    std::unique_ptr<qzAnimation> animation;
    std::vector<qzAnimationEvent*> events;
    std::vector<qzAnimationEvent*> incomingEvents;
    qzAnimationEvent* finishEvent = nullptr;
    qzSharedString finishEventName;  // "triggerEventWhenFinished"
    bool active = false;
    // The skeleton the animation is bound to, which lets go of it when the state goes.
    qzSkeleton* boundSkeleton = nullptr;
};

// Reads "Actions\<type name>.qzAction" into the character; false when the file does not exist.
bool LoadActionFile(qzCharacter* character, qzEntityManager* manager);
// Reads an action file's text into the character, as LoadActionFile does once the file is
// found; the states' animations come from "Characters\<typeName>". The reader of outside
// bytes (the tests and the fuzz target call it directly).
void ReadActionText(qzCharacter* character, const qzSharedString& typeName, const char* text,
                    int32_t length);
