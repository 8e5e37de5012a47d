// The menu functions of the demo's menus: the demo volume that the options slider shows and
// changes (and key-bound buttons step), its text, the dialogs' back button, the front menu's race
// (DemoRace, the demo race as a fresh game) and its way out, and the career dialog's texts
// (DemoCareer). The list and list-box contents of the options dialog come from here too.
//
// They are demo data, not engine features: start-up registers them with the menu functions
// (`RegisterDemoMenuFunctions`) before the first menu is read, and shut-down takes them out.
// The volume is kept here, in 0 to 100, and nowhere else. Main thread only.
#pragma once

class qzEngine;

void RegisterDemoMenuFunctions(qzEngine& engine);
void ReleaseDemoMenuFunctions();
