/*
 * Delivers trigger messages from one mission object to a list of others, and stores a trigger's
 * rectangle and target list. The Fire methods of qzTrigger choose sender, list and force flag and
 * pass through the two Send functions into Deliver, which does the sending. A target's handler may
 * fire its own targets, so Deliver runs inside itself; a depth count shared by the whole process
 * ends circles, and the manager is kept busy meanwhile. ReplicateToClients stands apart and sends
 * over the network.
 */
#include "mission/core/trigger.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"

uint8_t g_TriggerForceFire = 0;

namespace {

// How deep deliveries are nested right now, and whether the current circle was reported.
int g_FiringDepth = 0;
bool g_CircleReported = false;

// Enters the message's name once, before its first send in the process.
void RegisterFiringNames() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzTriggerMessage);
        RegisterMessageName(qzMessages::qzTriggerAlternateMessage);
        RegisterMessageName(qzMessages::qzTriggerDelay);
        return true;
    }();
    (void)registered;
}

// Counts one nested delivery; false, with the circle reported once, when it would go deeper
// than kMaxFiringDepth. Once a circle is found nothing more of the cascade is delivered: a list
// that names a circle's member twice would otherwise double the work at every level.
bool EnterFiring() {
    if (g_CircleReported || g_FiringDepth >= kMaxFiringDepth) {
        if (!g_CircleReported) {
            g_CircleReported = true;
            ConsolePrintf(&g_Console,
                          "Mission objects fire one another without end: firing stopped after "
                          "%d nested deliveries",
                          kMaxFiringDepth);
        }
        return false;
    }
    ++g_FiringDepth;
    return true;
}

void LeaveFiring() {
    // The report flag is cleared only when the outermost delivery ends, so the refusal holds while
    // the whole cascade unwinds, and the next cascade starts fresh and can report its own circle.
    if (--g_FiringDepth == 0) {
        g_CircleReported = false;
    }
}

// Keeps the manager busy (deletes wait) for the time of one delivery.
class BusyScope {
public:
    // The manager must not be null; Deliver has checked it before building this scope.
    explicit BusyScope(qzEntityManager* manager) : manager_(manager) { manager_->EnterBusy(); }
    ~BusyScope() { manager_->LeaveBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    qzEntityManager* manager_;
};

}  // namespace

qzFiringDepthScope::qzFiringDepthScope() : entered_(EnterFiring()) {}

qzFiringDepthScope::~qzFiringDepthScope() {
    // A refused scope never raised the depth. Lowering it here would bring the count to 0 too
    // early and clear the report flag in the middle of a cascade.
    if (entered_) {
        LeaveFiring();
    }
}

namespace {

// Sends in two passes: first to the targets that answer 0 to the delay message, then to the
// others. If 6 alone of 5, 6, 7 answers non-zero, the order is 5, 7, 6. The question is put again
// in the second pass, so a target must give the same answer both times to be fired once. An id
// listed twice is fired twice, and one without an entity is skipped.
void Deliver(qzLevelMLP* owner, qzEntityManager* manager, int32_t firingMessage, int32_t sender,
             const std::vector<int32_t>& list, uint8_t force) {
    if (owner == nullptr || manager == nullptr) {
        return;
    }
    if (qzGameContext* context = owner->gameContext) {
        // With a client manager and no server manager, only forced deliveries go through; a game
        // with a server manager, or with neither, delivers everything.
        if (context->GetServerManager() == nullptr && context->GetClientManager() != nullptr &&
            force == 0) {
            return;
        }
    }
    // Taken after the early returns, so a delivery that sends nothing does not count towards the
    // depth.
    qzFiringDepthScope depth;
    if (!depth.Entered()) {
        return;
    }
    RegisterFiringNames();
    BusyScope busy(manager);
    const int32_t delayId = qzMessages::qzTriggerDelay.Id();
    uint8_t forcePayload = force;
    int32_t senderPayload = sender;
    // Index and size are read anew at each step because the list is the caller's own, often a
    // trigger's targets_, and a handler might change it; an iterator could then be left dangling.
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t id = list[i];
        qzEntity* target = manager->GetEntity(id);
        if (target == nullptr || target->Dispatch(delayId, &forcePayload, 1, 0) == 0) {
            // The delay question has run the target's code, so the id is looked up again rather
            // than trusting the earlier pointer.
            if (qzEntity* again = manager->GetEntity(id)) {
                // Handlers get a pointer to this variable and could write through it, so it is set
                // again before each send.
                senderPayload = sender;
                again->Dispatch(firingMessage, &senderPayload, 4, 0);
            }
        }
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t id = list[i];
        qzEntity* target = manager->GetEntity(id);
        if (target != nullptr && target->Dispatch(delayId, &forcePayload, 1, 0) != 0) {
            if (qzEntity* again = manager->GetEntity(id)) {
                senderPayload = sender;
                again->Dispatch(firingMessage, &senderPayload, 4, 0);
            }
        }
    }
}

}  // namespace

void SendTriggerMessage(qzLevelMLP* owner, qzEntityManager* manager, int32_t sender,
                        const std::vector<int32_t>& list, uint8_t force) {
    Deliver(owner, manager, qzMessages::qzTriggerMessage.Id(), sender, list, force);
}

void SendTriggerAlternateMessage(qzLevelMLP* owner, qzEntityManager* manager, int32_t sender,
                                 const std::vector<int32_t>& list, uint8_t force) {
    Deliver(owner, manager, qzMessages::qzTriggerAlternateMessage.Id(), sender, list, force);
}

// The global is taken at construction; FireTargetsAs later treats a non-zero forceFire_ as a
// forced delivery.
qzTrigger::qzTrigger() : forceFire_(g_TriggerForceFire) {}

void qzTrigger::Destroy() {
    DestroyViaEntity();
}

void qzTrigger::Enable() {
    enabled_ = 1;
}

void qzTrigger::Disable() {
    enabled_ = 0;
}

void qzTrigger::IsEnabled(uint8_t* enabled) {
    *enabled = enabled_;
}

void qzTrigger::Save(qzSerializeSave* writer) {
    writer->WriteRect(boxRect_);
    // A target's own record is written inside this one and cannot change this list, but the
    // count written must match the references that follow whatever happens.
    const std::vector<int32_t> targets = targets_;
    writer->WriteInt32(static_cast<int32_t>(targets.size()));
    for (int32_t target : targets) {
        writer->WriteReference(target);
    }
}

// Mirrors Save: rectangle, count, references. With 100 bytes left after the count, at most 25
// references of 4 bytes are accepted; a larger count reads as 0 and leaves the list empty.
void qzTrigger::Load(qzSerializeLoad* reader) {
    owner_ = reader->GetOwner();
    boxRect_ = reader->ReadRect();
    const int32_t count = reader->ReadCount(qzSerializeLoad::kMinimumReferenceBytes);
    // Reading a reference may load further objects that refer back to this trigger, so the list is
    // built aside and targets_ changes only once it is complete. Slots start at 0 because an
    // unknown class leaves its slot untouched.
    std::vector<int32_t> targets(static_cast<size_t>(count), 0);
    for (int32_t& target : targets) {
        reader->ReadReference(target);
    }
    targets_ = std::move(targets);
}

qzGameContext* qzTrigger::GetGameContext() const {
    return owner_ != nullptr ? owner_->gameContext : nullptr;
}

void qzTrigger::FireTargets(uint8_t force) {
    FireTargetsAs(GetEntityId(), force);
}

// The trigger's own forceFire_ counts only on this path, and any non-zero force becomes 1.
void qzTrigger::FireTargetsAs(int32_t sender, uint8_t force) {
    SendTriggerMessage(owner_, GetManager(), sender, targets_,
                       (force != 0 || forceFire_ != 0) ? 1 : 0);
}

void qzTrigger::FireTargetList(const std::vector<int32_t>& list, uint8_t force) {
    FireTargetListAs(GetEntityId(), list, force);
}

// The force flag is passed on as given, without forceFire_; the alternate lists below do the same.
void qzTrigger::FireTargetListAs(int32_t sender, const std::vector<int32_t>& list, uint8_t force) {
    SendTriggerMessage(owner_, GetManager(), sender, list, force);
}

void qzTrigger::FireAlternateList(const std::vector<int32_t>& list, uint8_t force) {
    FireAlternateListAs(GetEntityId(), list, force);
}

void qzTrigger::FireAlternateListAs(int32_t sender, const std::vector<int32_t>& list,
                                    uint8_t force) {
    SendTriggerAlternateMessage(owner_, GetManager(), sender, list, force);
}

// Does nothing without a game context, during a replay, or when there is no server manager. The
// payload is the 4-byte sender id, the same as in a local delivery.
void qzTrigger::ReplicateToClients(int32_t targetId, int32_t senderId) {
    qzGameContext* context = GetGameContext();
    if (context == nullptr || context->IsReplayPlaying()) {
        return;
    }
    if (qzGameNetHost* host = context->GetServerManager()) {
        // The host may send before any local delivery has registered the names.
        RegisterFiringNames();
        host->Send(targetId, qzMessages::qzTriggerMessage.Id(), &senderId, 4, 0);
    }
}
