/*
 * Settles a finished race as won or not and offers the result to up to two installed handlers. A
 * pulse or a dead-sequence message reaches OnTriggerMessage, which calls ContinueAfterRace. That
 * asks the results handler first, then the outcome handler, and stops at the first that returns
 * true. The handlers, the run count and the last result are globals shared by every end object,
 * and the handlers must outlive their installation.
 */
#include "mission/objects/race_end.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"

namespace {

int32_t g_continueCount = 0;
bool g_lastWon = false;
qzRaceContinuation* g_continuation = nullptr;
qzRaceContinuation* g_resultsContinuation = nullptr;

void SaveNames(qzSerializeSave* writer, const std::vector<qzSharedString>& names) {
    writer->WriteInt32(static_cast<int32_t>(names.size()));
    for (const qzSharedString& name : names) {
        writer->WriteString(name);
    }
}

std::vector<qzSharedString> LoadNames(qzSerializeLoad* reader) {
    // Each name takes at least its 4-byte length.
    std::vector<qzSharedString> names(static_cast<size_t>(reader->ReadCount(4)));
    for (qzSharedString& name : names) {
        name = reader->ReadString();
    }
    return names;
}

}  // namespace

void SetRaceContinuation(qzRaceContinuation* continuation) {
    g_continuation = continuation;
}

void SetResultsContinuation(qzRaceContinuation* continuation) {
    g_resultsContinuation = continuation;
}

bool ContinueToOutcome(qzGameContext* context, bool won) {
    return g_continuation != nullptr && g_continuation->Continue(context, won);
}

void ContinueAfterRace(qzGameContext* context, bool won) {
    // Recorded before a handler is asked, so the count and result also cover races that nobody
    // takes.
    ++g_continueCount;
    g_lastWon = won;
    if (g_resultsContinuation != nullptr && g_resultsContinuation->Continue(context, won)) {
        return;
    }
    if (ContinueToOutcome(context, won)) {
        return;
    }
    static bool told = false;
    if (!told) {
        told = true;
        ConsolePrintf(&g_Console,
                      "ContinueAfterRace: the front end's race continuation is not available yet");
    }
}

int32_t ContinueAfterRaceCount() {
    return g_continueCount;
}

bool LastContinueAfterRaceWon() {
    return g_lastWon;
}

void qzRushEndGame::Save(qzSerializeSave* writer) {
    writer->WriteInt32(respect);
    writer->WriteInt32(money);
    writer->WriteInt32(contacts);
    SaveNames(writer, carsToEarn);
    SaveNames(writer, carsToLose);
    qzTrigger::Save(writer);
}

void qzRushEndGame::Load(qzSerializeLoad* reader) {
    respect = reader->ReadInt32();
    money = reader->ReadInt32();
    contacts = reader->ReadInt32();
    // Cars to earn come before cars to lose in the data, the reverse of the member order; swapping
    // these reads would exchange rewards and penalties.
    carsToEarn = LoadNames(reader);
    carsToLose = LoadNames(reader);
    qzTrigger::Load(reader);
}

void qzRushEndGame::OnDeadSequence(qzDeadSequenceRecord* record) {
    if (qzLevelMLP* level = GetOwner()) {
        if (level->entityManager != nullptr) {
            // Must precede the pulse, so that entities created because of it are numbered from the
            // received id.
            level->entityManager->SetNextId(record->nextId);
        }
    }
    int32_t sender = record->sender;
    // Goes through the normal trigger message, so the enabled and replay checks still apply.
    SendMessageTo(this, qzMessages::qzTriggerMessage, &sender);
}

void qzRushEndGame::OnTriggerMessage(int32_t*) {
    if (!IsEnabledFlag()) {
        return;
    }
    qzGameContext* context = GetGameContext();
    // During a replay nothing is counted or handed on.
    if (context != nullptr && context->IsReplayPlaying()) {
        return;
    }
    ContinueAfterRace(context, Won());
}
