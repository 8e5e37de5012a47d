// `qzRushEndGame`: the end of a race game. When fired (and no replay plays) it decides whether
// the player has won something — money or respect above 0, or a car to earn — and hands the game
// to the end-of-race continuation, `ContinueAfterRace`. It also keeps the race's rewards and
// penalties as the mission editor sets them: respect, money, contacts, the cars to earn and the
// cars to lose; nothing else reads them.
//
//     qzRushEndGame* end = new qzRushEndGame;   // read from a mission script
//     end->money = 500;
//     SendMessageTo(end, qzMessages::qzTriggerMessage, &sender);   // continues with won = true
//
// `qzDeadSequence` {next id, sender} sets the mission entity manager's next id, then fires the
// object as if the sender had.
//
// Decisions:
// - The front end, built above this folder, takes the continuation through the interface
//   `qzRaceContinuation` it installs (the career's outcome of a career race); the results
//   screens' continuation (the replay, the game room) is asked first. A race it does not
//   take - and every race while none is installed - has no continuation yet (the online replay
//   and room menus are not built): `ContinueAfterRace` says so once on the console and the game
//   stays where the race rules left it (the won or lost menu, whose buttons lead back to the
//   front menu).
//
// Record: respect, money, contacts, the cars to earn, the cars to lose (each a count and narrow
// strings), then the base fields. Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"

#include <cstdint>
#include <vector>

// {next entity id, sender id}.
struct qzDeadSequenceRecord {
    int32_t nextId = 0;
    int32_t sender = 0;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzDeadSequenceRecord> qzDeadSequence{"qzDeadSequence"};
}

// The front end's continuation after a race.
class qzRaceContinuation {
public:
    virtual ~qzRaceContinuation() = default;
    // False when this race is none of its business.
    virtual bool Continue(qzGameContext* context, bool won) = 0;
};
// Installs the continuation (null removes it); not owned.
void SetRaceContinuation(qzRaceContinuation* continuation);
// Installs the results screens' continuation, asked before the other one (null removes it): it
// takes a race whose player chose the replay or the game room, and leaves the outcome to
// `ContinueToOutcome`; not owned.
void SetResultsContinuation(qzRaceContinuation* continuation);
// The outcome part alone: the continuation of `SetRaceContinuation`; false when none takes it.
bool ContinueToOutcome(qzGameContext* context, bool won);

// The end-of-race continuation; `won` as the race end decided it.
void ContinueAfterRace(qzGameContext* context, bool won);
// How many times the continuation ran (for the tests), and the last won flag.
int32_t ContinueAfterRaceCount();
bool LastContinueAfterRaceWon();

class qzRushEndGame : public qzTrigger {
    QZ_CLASS(qzRushEndGame, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzDeadSequence, OnDeadSequence),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnDeadSequence(qzDeadSequenceRecord* record);
    void OnTriggerMessage(int32_t* sender);

    // Money or respect above 0, or a car to earn.
    bool Won() const { return money > 0 || respect > 0 || !carsToEarn.empty(); }

    int32_t respect = 0;
    int32_t money = 0;
    int32_t contacts = 0;
    std::vector<qzSharedString> carsToLose;
    std::vector<qzSharedString> carsToEarn;
};
