// The menu functions of the demo's menus: the dialogs' back button, the front menu's race
// (DemoRace, the demo race as a fresh game) and its way out, the rows of the options dialog's
// track list and car list box, and the labels of list-box rows written in a menu file
// (DemoLabel; the options dialog's volume, brightness and quality settings are the game's own
// option functions, frontend/options/), and the front menu's garage (DemoGarage, which makes
// the garage preview when it opens the garage screen and shows the career's selected car, or
// without a career the choice of DemoGarageCars, a list of the demo's car types), the front
// menu's single race (DemoSingleRace, which makes the garage preview and opens the single race's
// dialog), and the career dialog's texts (DemoCareer).
//
// They are demo data, not engine features: start-up registers them with the menu functions
// (`RegisterDemoMenuFunctions`) before the first menu is read, and shut-down takes them out.
// Main thread only.
#pragma once

class qzEngine;

void RegisterDemoMenuFunctions(qzEngine& engine);
void ReleaseDemoMenuFunctions();
