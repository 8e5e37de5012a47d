/*
 * Keeps what the input implementations share: the key-name maps, filled once from the key table,
 * and the list of text receivers. The front receiver is the one being typed into; OnChar edits its
 * text at its cursor, while UpdateTextReceivers runs through the list. The receivers are plain
 * pointers, so one must be removed before its owner destroys it.
 */
#include "input/input.h"

#include "input/key_names.h"

#include <algorithm>

qzInput::qzInput() {
    size_t count = 0;
    const qzKeyNameEntry* table = KeyNameTable(count);
    for (size_t i = 0; i < count; ++i) {
        const qzSharedString name = qzSharedString::FromNarrow(table[i].name);
        // The first name of a code stays: range markers come before the keys they mark.
        KeyCodesByName.emplace(name, table[i].code);
        KeyNamesByCode.emplace(table[i].code, name);
    }
}

void qzInput::AddTextReceiver(qzTextReceiver* receiver) {
    // Removing first keeps the list free of duplicates and lets a known receiver move to the
    // front; it also zeroes `active`, so the 1 has to come afterwards.
    RemoveTextReceiver(receiver);
    receiver->active = 1;
    textReceivers_.insert(textReceivers_.begin(), receiver);
}

void qzInput::RemoveTextReceiver(qzTextReceiver* receiver) {
    auto found = std::find(textReceivers_.begin(), textReceivers_.end(), receiver);
    if (found != textReceivers_.end()) {
        textReceivers_.erase(found);
    }
    receiver->active = 0;
}

void qzInput::ClearTextReceivers() {
    for (qzTextReceiver* receiver : textReceivers_) {
        receiver->active = 0;
    }
    textReceivers_.clear();
}

void qzInput::OnChar(char16_t character) {
    if (textReceivers_.empty()) {
        return;
    }
    qzTextReceiver* receiver = textReceivers_.front();
    // A cursor set by its owner past the text is brought back inside before it is used.
    receiver->cursor = std::clamp(receiver->cursor, 0, receiver->text.Length());
    // Handled ahead of the allowed list, so erasing works even where that list lacks 8.
    if (character == 8) {
        if (receiver->cursor > 0) {
            receiver->text.EraseAt(receiver->cursor - 1);
            --receiver->cursor;
            receiver->text.Resize(receiver->text.TextLength());
        }
        return;
    }
    const std::vector<char16_t>& allowed = receiver->allowedCharacters;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), character) == allowed.end()) {
        return;
    }
    const qzSharedString inserted = qzSharedString::FromWide(&character, 1);
    // With "abd" and the cursor at 2, typing c joins "ab", "c" and "d"; the cursor then moves on
    // to 3.
    receiver->text = receiver->text.Mid(0, receiver->cursor)
                         .Concat(inserted)
                         .Concat(receiver->text.Tail(receiver->cursor));
    ++receiver->cursor;
}

void qzInput::UpdateTextReceivers() {
    // By index: a receiver may remove itself while it updates.
    for (size_t i = 0; i < textReceivers_.size(); ++i) {
        textReceivers_[i]->Update();
    }
}

bool FindKeyCode(const qzInput& input, const qzSharedString& name, int32_t& code) {
    auto found = input.KeyCodesByName.find(name);
    if (found == input.KeyCodesByName.end()) {
        return false;
    }
    code = found->second;
    return true;
}
