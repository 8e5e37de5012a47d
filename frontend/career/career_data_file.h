// The career data files: "Scripts\Cars.XML" and "Scripts\Races.XML", read at every load of a
// profile, and "Scripts\Available.XML", read when a new career starts. The one file of
// frontend/ that sees expat.
//
//     career.ReadDataFile(u"Scripts\\Cars.XML");  // appends definitions, sets career state
//
// All three go through one reader and one start-tag handler, so any element may stand in any
// file, and "File Name=..." reads a further file at once. Only start tags act: nesting, text
// and end tags do nothing, and unknown elements and attributes are ignored. Element and
// attribute names match without regard to case; attributes act in document order. Numbers
// read as the C library's atoi and atof do (0 when there is none); texts take each byte the
// parser delivers as one character. "Race", "Car" and "Tournament" append a definition; the
// elements that fill one ("Script", "Type", "TournamentPlayer"...) fill the last one, whichever
// file defined it; "AvailableRace", "PlayerCar", "AvailableMoney"... set the career's state.
// A missing file logs "<path> is not readable", a malformed one "<path> contains errors" and
// keeps what was read before the error.
//
// Decisions:
// - An element that fills the last race, car or tournament before one exists has nowhere to
//   go: it is skipped with a console line naming the file.
// - "AvailableCar" and "PlayerCar" with a name that no car definition has are skipped with a
//   console line (the career keeps references to definitions, and none would be a car the
//   shop and the garage cannot show); "ActiveAvailableCar" then becomes none.
// - A file that includes itself (directly or through others) is reported and that include
//   skipped, and includes go at most 16 files deep, rather than recursing until the stack runs
//   out.
// - Images ("Display" and "AI" "Image") load through the video device; without one (headless)
//   there is none.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

class qzCareer;

// The start-tag handler: the element's name and its attributes as (name, value) pairs ending
// in a null name. `path` names the file in console lines.
void CareerDataStartElement(qzCareer& career, const char* element, const char** attributes,
                            const qzSharedString& path);

// Parses data-file text into the career, as `qzCareer::ReadDataFile` does with a file's bytes.
// False (and "<path> contains errors") when the XML is malformed.
bool ReadCareerDataText(qzCareer& career, const char* text, int32_t length,
                        const qzSharedString& path);
