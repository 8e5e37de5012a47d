// The characters' start-up: `RegisterCharacters` (program/startup_registration.cpp) hands the
// cars' driver figures their character type from the loaded character types, through the maker
// the vehicles declare (vehicles/types/driver_character.h). A figure named by a car spawner is
// looked up in the list by the name id of its folder name; a folder the list does not hold
// (a figure without a cache file) is read into a temporary type for that figure alone.
// `ReleaseCharacters` empties the list and takes the maker back at shutdown.
//
//     RegisterCharacters();
//     qzCar* car = ...;
//     CreateDriverFigure(car, u"Driver");   // joints from "Characters\Driver.QZC"
//
// Main thread only.
#pragma once

#include "characters/character_type.h"
#include "vehicles/types/driver_character.h"

#include <memory>

// The figure's copy of a character type: its name, folder and joints.
std::unique_ptr<qzDriverCharacterType> DriverCharacterFromType(const qzCharacterType& type);

void RegisterCharacters();
void ReleaseCharacters();
