/*
 * Implements triggers that decide whether, and to which targets, a pulse goes on: by counting, by
 * switching targets on or off, by a random draw or by simply passing it along. Each pulse handler
 * first checks that its own trigger is enabled. The handlers then either use the base's firing
 * methods or dispatch messages to target ids themselves. Those that dispatch themselves work on a
 * copy of the target list, or a list drawn from it, and where they can call one another in a ring
 * a depth limit ends it.
 */
#include "mission/objects/logic_triggers.h"

#include "foundation/entity_manager.h"
#include "platform/text/random.h"

namespace {

// The position in this list is the operator code that `ParseOperator` returns and `Compare`
// switches on, so the order must not change on its own.
constexpr const char16_t* kOperatorTexts[] = {u"==", u"!=", u"<", u">", u"<=", u">=", u"%"};

// Sends the message to each own target that exists, directly: no delivery passes, no gate.
void SwitchTargets(qzTrigger& trigger, int32_t messageId) {
    // Copied, so a target that changes this trigger's list while handling the message does not
    // upset the loop.
    const std::vector<int32_t> targets = trigger.Targets();
    uint8_t unused = 0;
    for (int32_t id : targets) {
        DispatchToId(trigger.GetManager(), id, messageId, &unused, 1);
    }
}

// Takes one candidate at random and removes it, keeping the order of the rest.
int32_t TakeRandom(std::vector<int32_t>& candidates) {
    // The list must not be empty, or this divides by zero. With {10, 20, 30} and a random value of
    // 7 the index is 1: 20 is returned and {10, 30} remains. An id listed twice counts as two
    // candidates.
    const size_t index = static_cast<size_t>(qz::platform::Rand()) % candidates.size();
    const int32_t id = candidates[index];
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
    return id;
}

}  // namespace

void qzCountTrigger::Save(qzSerializeSave* writer) {
    writer->WriteInt32(initialCount);
    writer->WriteInt32(limit);
    writer->WriteInt32(op);
    qzTrigger::Save(writer);
}

void qzCountTrigger::Load(qzSerializeLoad* reader) {
    initialCount = reader->ReadInt32();
    limit = reader->ReadInt32();
    // The running count is not in the record; it starts again from the initial count.
    count = initialCount;
    op = reader->ReadInt32();
    qzTrigger::Load(reader);
}

int32_t qzCountTrigger::ParseOperator(const qzSharedString& text) {
    for (int32_t code = 0; code < 7; ++code) {
        if (text.EqualsNoCase(kOperatorTexts[code])) {
            return code;
        }
    }
    // Unknown text is taken as "==".
    return 0;
}

const char16_t* qzCountTrigger::OperatorText(int32_t code) {
    return code >= 1 && code <= 6 ? kOperatorTexts[code] : kOperatorTexts[0];
}

bool qzCountTrigger::Compare(int32_t op, int32_t count, int32_t limit) {
    switch (op) {
        case kEqual:
            return count == limit;
        case kNotEqual:
            return count != limit;
        case kLess:
            return count < limit;
        case kGreater:
            return count > limit;
        case kLessEqual:
            return count <= limit;
        case kGreaterEqual:
            return count >= limit;
        case kModulo:
            // -1 would overflow INT32_MIN % -1; every count is a multiple of -1.
            return limit != 0 && (limit == -1 || count % limit == 0);
        default:
            return false;
    }
}

void qzCountTrigger::OnReset(uint8_t*) {
    count = initialCount;
}

void qzCountTrigger::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    // The count is compared before this pulse is added: from 0, with "==" and limit 2, the third
    // pulse fires.
    const bool fires = Compare(op, count, limit);
    // Advanced before the firing, so a target that resets or pulses this trigger again finds the
    // new count and its change is not overwritten. The unsigned sum lets the largest count wrap to
    // the smallest instead of overflowing.
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
    if (fires) {
        FireTargetsAs(*sender, 0);
    }
}

// With count 2 and limit 5 the kinds 0, 1 and 2 give "2", "3" and "2/5"; another kind leaves the
// text untouched. The difference is taken unsigned so that extreme values wrap.
void qzCountTrigger::OnTriggerText(qzTriggerTextRequest* request) {
    switch (request->kind) {
        case 0:
            request->text.Format(u"%d", count);
            break;
        case 1:
            request->text.Format(u"%d", static_cast<int32_t>(static_cast<uint32_t>(limit) -
                                                             static_cast<uint32_t>(count)));
            break;
        case 2:
            request->text.Format(u"%d/%d", count, limit);
            break;
        default:
            break;
    }
}

void qzDelayTrigger::OnTriggerMessage(int32_t* sender) {
    if (IsEnabledFlag()) {
        FireTargetsAs(*sender, 0);
    }
}

void qzDisableTrigger::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    SwitchTargets(*this, qzMessages::qzTriggerDisable.Id());
}

void qzEnableTrigger::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    // Dispatched straight to the targets, since a disabled one must still be reachable to be
    // switched on.
    SwitchTargets(*this, qzMessages::qzTriggerEnable.Id());
}

// Passes a reset on to the targets, even while this trigger is disabled. The depth scope ends a
// ring of dummies that reset one another.
void qzDummyTrigger::OnReset(uint8_t* payload) {
    qzFiringDepthScope depth;
    if (!depth.Entered()) {
        return;
    }
    RegisterTriggerPayloadNames();
    const std::vector<int32_t> targets = Targets();
    for (int32_t id : targets) {
        // Each target gets a fresh byte, so one that writes to its payload does not affect the
        // next.
        uint8_t copy = payload != nullptr ? *payload : 0;
        DispatchToId(GetManager(), id, qzMessages::qzTriggerReset.Id(), &copy, 1);
    }
}

void qzDummyTrigger::OnTriggerMessage(int32_t* sender) {
    if (IsEnabledFlag()) {
        FireTargetsAs(*sender, 0);
    }
}

void qzRandomTrigger::Save(qzSerializeSave* writer) {
    writer->WriteInt32(count);
    qzTrigger::Save(writer);
}

void qzRandomTrigger::Load(qzSerializeLoad* reader) {
    count = reader->ReadInt32();
    qzTrigger::Load(reader);
}

void qzRandomTrigger::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    qzFiringDepthScope depth;
    if (!depth.Entered()) {
        return;
    }
    qzEntityManager* manager = GetManager();
    std::vector<int32_t> candidates;
    for (int32_t id : Targets()) {
        uint8_t enabled = 0;
        // Targets that are missing, do not answer or are disabled are left out, so the draws are
        // not wasted on them. The question is asked once, before anything fires: a target disabled
        // by an earlier choice still gets its message.
        if (DispatchToId(manager, id, qzMessages::qzTriggerEnabled.Id(), &enabled, 1) != 0 &&
            enabled != 0) {
            candidates.push_back(id);
        }
    }
    const int32_t senderId = *sender;
    // Drawing without putting back: with `count` 2 and three candidates two of them fire, with
    // `count` 5 all three do, and with 0 or less none.
    for (int32_t i = 0; i < count && !candidates.empty(); ++i) {
        const int32_t chosen = TakeRandom(candidates);
        int32_t payload = senderId;
        DispatchToId(manager, chosen, qzMessages::qzTriggerMessage.Id(), &payload, 4);
    }
}

void qzRandomTrigger::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    // Random triggers that ask one another in a circle would recurse without end; once the
    // circle is found the rest of the query stops too, or a list naming a member twice would
    // double the work at every level.
    static int depth = 0;
    static bool circle = false;
    // Both variables are shared by all random triggers. When the limit is reached, `circle` makes
    // every further call in this query return at once, until the outermost call brings `depth`
    // back to 0 and clears it for the next query.
    if (circle || depth >= kMaxFiringDepth) {
        circle = true;
        return;
    }
    ++depth;
    // This draw is separate from the one made on a pulse and does not ask whether targets are
    // enabled, so the targets reported can differ from those that fire.
    std::vector<int32_t> candidates = Targets();
    for (int32_t i = 0; i < count && !candidates.empty(); ++i) {
        const int32_t chosen = TakeRandom(candidates);
        QueryTriggerTargets(GetManager(), chosen, record, 0);
    }
    if (--depth == 0) {
        circle = false;
    }
}
