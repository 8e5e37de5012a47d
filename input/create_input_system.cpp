/*
 * Chooses the input system, trying the Wii library only for a positive handler.
 */
#include "input/create_input_system.h"

#include "input/di8_input.h"
#include "input/wii_input.h"

qzInput* CreateInputSystem(int32_t handler) {
    if (handler > 0 && LoadWiiLibrary()) {
        return new qzWiiInput;
    }
    return new qzDI8Input;
}
