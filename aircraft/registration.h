// What the aircraft folder enters at start-up: the maker of the cars' "Ufo" special saucer
// (aircraft/special_ufo.h), which the cars reach through vehicles/car/ufo_maker.h, and the
// maker of the missions' airplanes (aircraft/airplane.h), which the airplane spawner builds
// through; the airplanes join the running level (`g_LevelRuntime`). Called once from the start-up
// registration list (program/startup_registration.cpp) before any level loads; tests that launch a
// saucer from a car call it too.
#pragma once

void RegisterAircraft();
