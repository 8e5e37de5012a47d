// What the aircraft folder enters at start-up: the maker of the cars' "Ufo" special saucer
// (aircraft/special_ufo.h), which the cars reach through vehicles/car/ufo_maker.h, and the
// makers of the missions' helicopters, airplanes and ships (aircraft/chopper.h,
// aircraft/airplane.h, aircraft/ship.h), which the spawners build through; each joins the level
// of the spawner that made it. Called once from the start-up
// registration list (program/startup_registration.cpp) before any level loads; tests that launch a
// saucer from a car call it too.
#pragma once

void RegisterAircraft();
