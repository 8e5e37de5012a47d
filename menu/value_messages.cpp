/*
 * Enters this group of message names in the message-name map the first time one of its records is
 * constructed.
 */
#include "menu/value_messages.h"

#include <atomic>

namespace {

void RegisterValueMessageNames() {
    static std::atomic<bool> done{false};
    if (done.load(std::memory_order_acquire)) {
        return;
    }
    RegisterMenuMessageNames();
    using namespace qzMessages;
    RegisterMessageName(qzMenuValue);
    RegisterMessageName(qzMenuItemValueChanged);
    RegisterMessageName(qzSliderPercRangeMessage);
    RegisterMessageName(qzSliderPrecisionMessage);
    RegisterMessageName(qzMenuImage);
    // Set last, with release order matching the acquire load above, so a thread that takes the
    // early return finds the names already entered.
    done.store(true, std::memory_order_release);
}

}  // namespace

qzMenuValueMsg::qzMenuValueMsg() {
    RegisterValueMessageNames();
}
qzMenuItemValueChangedMsg::qzMenuItemValueChangedMsg() {
    RegisterValueMessageNames();
}
qzSliderPercRangeMsg::qzSliderPercRangeMsg() {
    RegisterValueMessageNames();
}
qzSliderPrecisionMsg::qzSliderPrecisionMsg() {
    RegisterValueMessageNames();
}
qzMenuImageMsg::qzMenuImageMsg() {
    RegisterValueMessageNames();
}
