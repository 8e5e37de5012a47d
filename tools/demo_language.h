// The demo data set's language table "Misc\English.QZL": the texts the demo shows by key that
// the menus do not spell out themselves (the race start's countdown: "Start_3" to "Start_0" and
// "Start_Go"; the HUD's gear names, numbers 80010 to 80017; a new career's player name
// "Player_1" when the user's login name cannot be read; the garage statistics' gearing and
// suspension names, numbers 500 to 502 and 510 to 512, the never-reached time 520 and the
// formats "Stat_TopSpeed" and "Stat_Time"; the garage's and the shop's car names, by vehicle
// type and by display text keys 1100201 and 1100202, the shop's price format 1100118 and its
// "Shop_" texts; the opponents' skills 1100300 to 1100303 and their on and off, 1100310 and
// 1100311; the controls screen's keyboard row, 1330020, and its steering kinds, 1330030 and
// 1330031; the single race's track names 6030 to 6033 and 6035, the player's name before any
// login 80032 and the name of the player's own ghost 80031; the online service's login and
// connection errors 1499 and 1529 and its first message lines 3500 and 3502). The engine reads
// language tables but writes none, so the builder writes the format here (foundation/language.h):
// "QZ2", two zero words, format 1, the entry count, then each key and text as a count and scrambled
// UTF-16 units.
//
// The scrambling cannot store a text of one character (it reads back as U+0000), and the reader
// trims the end of every text: the one-digit texts carry a trailing blank.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> DemoLanguageTable();
