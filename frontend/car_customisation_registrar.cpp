#include "frontend/car_customisation_registrar.h"

#include "foundation/console.h"
#include "frontend/login_fields.h"
#include "frontend/score_web_client.h"
#include "menu/menu_function.h"

void RegisterCarCustomisationFunctions() {
    static bool made = false;
    if (made) {
        return;
    }
    made = true;
    ConsolePrintf(&g_Console,
                  "Car customisation: not available yet in this version: the car, skin, decal, "
                  "licence plate, part, race mode, track and difficulty functions");
    // It lives to the end of the program; the registry only points at it.
    static qzWBNScores* scores = new qzWBNScores;
    RegisterMenuFunction(scores);
    RegisterLoginFields();
}
