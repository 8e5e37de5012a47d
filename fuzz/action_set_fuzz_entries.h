// The action set reader on arbitrary bytes: no read past the end, no crash on any order of
// elements, and every event it keeps belongs to a state of the character. The unit tests run
// it over seeds and mutations; fuzz/action_set_fuzzer.cpp hands it to libFuzzer.
#pragma once

#include "characters/action_set.h"
#include "characters/character.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace action_set_fuzz {

inline void ActionSet(const uint8_t* data, size_t size) {
    qzCharacter character(nullptr);
    ReadActionText(&character, u"Fuzz", reinterpret_cast<const char*>(data),
                   static_cast<int32_t>(size));
    for (qzAnimationEvent* event : character.events) {
        const bool owned =
            std::any_of(character.states.begin(), character.states.end(),
                        [event](const auto& state) { return state.get() == event->owningState; });
        if (!owned || event->character != &character) {
            std::abort();  // an event outside the character's states
        }
    }
}

}  // namespace action_set_fuzz
