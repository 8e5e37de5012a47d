/*
 * Turns volume reports into fired triggers; both event classes share Report and Answer and differ
 * in the message they listen to. Report stores the entity before it fires, so a target that asks
 * back during the firing gets the one from this report. Answer then serves that entity until a
 * later report replaces it.
 */
#include "mission/objects/volume_events.h"

namespace {

void Report(qzTrigger& event, qzVolumeEventState& state, const qzVolumeReport& report) {
    // A disabled event leaves the earlier remembered entity in place.
    if (!event.IsEnabledFlag()) {
        return;
    }
    if (state.referTo == 0) {
        state.rememberedEntity = report.entity;
    } else if (state.referTo == 1) {
        state.rememberedEntity = report.anchor;
    }
    event.FireTargets(0);
}

void Answer(const qzVolumeEventState& state, qzGetTriggerTarget* record) {
    // Id 0 stands for nobody; otherwise the id joins those already listed.
    if (state.rememberedEntity != 0) {
        record->ids.push_back(state.rememberedEntity);
    }
}

}  // namespace

void qzEnterEvent::Save(qzSerializeSave* writer) {
    writer->WriteInt32(state.referTo);
    qzTrigger::Save(writer);
}

void qzEnterEvent::Load(qzSerializeLoad* reader) {
    state.referTo = reader->ReadInt32();
    qzTrigger::Load(reader);
}

void qzEnterEvent::OnVolumeEnter(qzVolumeReport* report) {
    Report(*this, state, *report);
}

void qzEnterEvent::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    Answer(state, record);
}

void qzLeaveEvent::Save(qzSerializeSave* writer) {
    writer->WriteInt32(state.referTo);
    qzTrigger::Save(writer);
}

void qzLeaveEvent::Load(qzSerializeLoad* reader) {
    state.referTo = reader->ReadInt32();
    qzTrigger::Load(reader);
}

void qzLeaveEvent::OnVolumeLeave(qzVolumeReport* report) {
    Report(*this, state, *report);
}

void qzLeaveEvent::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    Answer(state, record);
}
