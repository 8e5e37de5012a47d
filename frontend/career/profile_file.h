// The profile file "Misc\<name>.ZRW": the changing part of a career, and the whole load of a
// career (data files, then the profile or a new career).
//
//     qzCareer* career = new qzCareer;
//     int status = career->LoadProfile(u"Misc\\Default.ZRW");  // 0 read, 2 new career
//     ...
//     if (g_Career->SaveProfile(g_Career->profilePath) != 0) { ... not written, and said ... }
//
// Layout, little-endian: "QZ2", the format number 65, the version 1, the difficulty (float),
// the player name (wide string: a u32 count, then UTF-16 units), the selected and tournament
// car indices of four players, the money, the player cars (a count, then per car its name as
// a narrow string - a u32 length, then one byte a character -, its type index and its 444-byte
// set-up block), the shop's cars (a count, then names), the career race list (a count, then per
// entry the race's key, runs, wins, track time, lap time, ghost name, ghost track time, ghost
// lap time), the current race, the race-list scroll offset, the active shop car, the shop scroll
// position, the spare text, the player-car list scroll position, the five custom opponents
// (wide name, car index, skin index, skill, enabled byte, car-list position), the tournaments (a
// count, then per tournament its races' names, runs and wins, its standings, races started, wins
// and Locked byte), the current tournament, the players and the index of the tournament in
// progress. Definitions are not stored: references are stored by name and resolved against the
// data files at the next load, and the n-th stored tournament applies to the n-th tournament of
// the data files. Names are stored one byte a character, so only characters up to U+00FF find
// their definitions again; they read back byte for byte (0xE9 is U+00E9).
//
// `qzCareer::LoadProfile` reads "Scripts\Cars.XML" and "Scripts\Races.XML", loads every race's
// race screen and choice menus ahead, gives every car without a type its own name as type,
// runs the data checks, then reads the profile; a missing profile starts a new career (status
// 2): difficulty from `Default_Difficulty`, the user's login name as player name (the language
// text "Player_1" when it cannot be read), no money, then "Scripts\Available.XML". It rebuilds
// the multiplayer car records (one per car definition) on every load.
//
// Decisions:
// - A file shorter than 10 bytes or without "QZ2" changes nothing (status 0); a version other
//   than 1 logs "Profile is invalid" and changes nothing.
// - The counts come from outside and are checked before anything is sized: a count whose
//   records cannot fit in the bytes left, or a file that ends inside a record, is reported once
//   ("<path> is not a valid profile") and what was read before stays. Status 0: the profile
//   was found.
// - A race is stored by its key (its Name, or its Script when it has no Name), which the reader
//   resolves as it resolves names, so that an unnamed race keeps its entry and its results
//   across a save instead of coming back as the "Invalid" race.
// - A save builds the whole file in memory and writes it in one piece, in place. A file that
//   cannot be opened, written or flushed is reported ("^1The profile <path> could not be
//   written") and the save answers -1, never 0: nobody takes a lost save for a kept one.
// - `RaceDataSave` without a career says so instead of writing anything.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "frontend/career/career.h"

#include <string>
#include <vector>

class qzInputStream;
class qzOutputStream;

// The wide string encoding of the profile: a u32 count, then that many UTF-16 units.
void WriteStringToStream(qzOutputStream& stream, const qzSharedString& text);
// False (the string left empty) when the count does not fit in the bytes left.
bool ReadStringFromStream(qzInputStream& stream, qzSharedString& text);

// The profile's bytes, as `SaveProfile` writes them.
std::vector<uint8_t> ProfileBytes(const qzCareer& career);
// Reads a profile from a stream into the career (the body of `ReadProfile` once the file is
// open); `path` names it in console lines. Status 0.
int ReadProfileStream(qzCareer& career, qzInputStream& stream, const qzSharedString& path);

// Deletes the global career, creates a new one and loads the profile into it.
int ReloadCareerProfile(const qzSharedString& path);
// Saves the global career to its own profile path: the command RaceDataSave. The save's
// status; -1 without a career.
int SaveCareerProfile();
// Deletes the global career and the multiplayer car records (at shutdown, before the video
// device goes: definitions hold its textures).
void ReleaseCareer();

// One record per car definition, in definition order, rebuilt by every load: the cars the
// multiplayer car choice offers.
std::vector<qzPlayerCarRecord>& MultiplayerCarRecords();

// The player name of a new career: the login name (UTF-8), else - empty, or longer than the
// 1,023 characters a name may have - the language text of "Player_1".
qzSharedString NewCareerPlayerName(const std::string& userName);
