// The registration of the single-race functions (frontend/single_race_menus.h) and the score
// screen's function of the same family (frontend/score_web_client.h, with the login fields it
// reads, net/online/menus/login_fields.h). `RegisterCarCustomisationFunctions` creates one object of
// each class and registers it in this order: `qzTVLPlayerCar`, `qzTVLCarSkins`,
// `qzTVLCarDecals`, `qzTVLLicensePlate`, `qzTVLCarParts`, `qzTVLCarPartVariations`,
// `qzTVLRaceMode`, `qzTVLTrackList`, `qzTVLDifficulty`, `qzWBNScores`; then it attaches the
// watchers of "Car", "Skin", "Decal" and "LicensePlate" (each told the current value at once, so
// a garage preview that exists already shows the configured car), adds the track list to the
// engine's frame listeners (its click starts the race on the next frame) and makes the
// configuration's change tracker (frontend/options/config_func.h) the car configuration's
// change marker. LOADOPTIONS runs it. Later runs register nothing new; after
// `ReleaseCarCustomisationFunctions` they attach the watchers and the frame listener again (the
// objects stay registered). Main thread only.
#pragma once

void RegisterCarCustomisationFunctions();
// Shut-down: the watchers, the frame listener, the cached pictures (before the video device).
void ReleaseCarCustomisationFunctions();
