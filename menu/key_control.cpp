#include "menu/key_control.h"

#include "input/input.h"

bool qzKeyControl::WasPressed() const {
    qzInput* input = EngineInput();
    if (!input) {
        return false;
    }
    for (int32_t code : codes) {
        if (code != -1 && input->WasPressed(code)) {
            return true;
        }
    }
    return false;
}
