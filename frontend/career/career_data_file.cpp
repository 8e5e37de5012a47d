/*
 * Reads career data files with expat and applies their start tags, one at a time and in document
 * order, to a qzCareer. ReadDataFile loads a file into memory and passes it to ReadCareerDataText,
 * whose callback builds a short-lived DataElementHandler for each tag; a File tag calls
 * ReadDataFile again from inside that callback. No element stack is kept: a tag such as Script or
 * Engine belongs to the last race or car appended. Definitions therefore have to come before the
 * tags that describe them. The files being read are shared through g_openFiles, which stops
 * include loops.
 */
#include "frontend/career/career_data_file.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/xml_values.h"
#include "frontend/career/career.h"
#include "video/texture.h"
#include "video/video.h"

#include <expat.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kMaxIncludeDepth = 16;
// The files being read, outermost first.
std::vector<qzSharedString> g_openFiles;

bool Bool(const char* value) {
    return XmlInt(value) != 0;
}

std::unique_ptr<qzTexture> Image(const char* value) {
    qzVideo* video = EngineVideo();
    return std::unique_ptr<qzTexture>(video != nullptr ? video->LoadTexture(XmlText(value))
                                                       : nullptr);
}

// The attributes of one start tag, visited in document order.
template <typename Visit>
void ForEachAttribute(const char** attributes, Visit&& visit) {
    // Expat passes names and values alternately, ended by a null: Name="A" Hidden="1" arrives as
    // Name, A, Hidden, 1, null and gives two visits.
    for (const char** a = attributes; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2) {
        visit(std::string_view(a[0]), a[1]);
    }
}

// Sets the driver fields the name names; false when it names none.
bool DriverAttribute(qzCareerDriver& driver, std::string_view name, const char* value) {
    // Pairs an attribute name with a pointer to member, so one loop can set whichever float
    // matches. A new float setting needs one row in the table; working on the base type makes it
    // serve race opponents and tournament players alike.
    struct FloatField {
        const char* name;
        float qzCareerDriver::*field;
    };
    static const FloatField kFloats[] = {
        {"Tuning0", &qzCareerDriver::tuning0}, {"Tuning1", &qzCareerDriver::tuning1},
        {"HP", &qzCareerDriver::hp},           {"MaxHP", &qzCareerDriver::maxHP},
        {"Torque", &qzCareerDriver::torque},   {"Val0", &qzCareerDriver::val0},
        {"Val1", &qzCareerDriver::val1},       {"Val2", &qzCareerDriver::val2},
        {"Accel", &qzCareerDriver::accel},     {"Delay", &qzCareerDriver::delay},
        {"Rand", &qzCareerDriver::rand},       {"WeaponDamage", &qzCareerDriver::weaponDamage},
    };
    if (XmlNameIs(name, "Name")) {
        driver.name = XmlText(value);
        return true;
    }
    if (XmlNameIs(name, "Car")) {
        driver.car = XmlText(value);
        return true;
    }
    if (XmlNameIs(name, "Skin")) {
        driver.skin = XmlInt(value);
        return true;
    }
    for (const FloatField& field : kFloats) {
        if (XmlNameIs(name, field.name)) {
            driver.*field.field = XmlFloat(value);
            return true;
        }
    }
    return false;
}

// Appends every "Name" of the element to the list.
void AppendNames(const char** attributes, std::vector<qzSharedString>& names) {
    // Expat rejects a tag that repeats the same attribute, so lists grow by repeating the element:
    // two UnlockCar tags add two names.
    ForEachAttribute(attributes, [&](std::string_view name, const char* value) {
        if (XmlNameIs(name, "Name")) {
            names.push_back(XmlText(value));
        }
    });
}

// Applies one start tag. It keeps only references and views, among them the element name in
// expat's own buffer, so it must not outlive the callback that made it.
class DataElementHandler {
public:
    DataElementHandler(qzCareer& career, const char* element, const char** attributes,
                       const qzSharedString& path)
        : career_(career), element_(element), attributes_(attributes), path_(path) {}

    void Handle();

private:
    bool Is(const char* name) const { return XmlNameIs(element_, name); }

    template <typename Visit>
    void Each(Visit&& visit) {
        ForEachAttribute(attributes_, visit);
    }

    // The last definition, or null (reported) when there is none yet.
    qzCareerRace* LastRace() {
        // A Race tag appends its definition before its child tags arrive, so the back of the list
        // is the enclosing race. Closing tags are not tracked: a Script after the end of a Race
        // still changes that race.
        if (career_.races.empty()) {
            Report("Race");
            return nullptr;
        }
        return career_.races.back().get();
    }
    qzCareerCar* LastCar() {
        if (career_.cars.empty()) {
            Report("Car");
            return nullptr;
        }
        return career_.cars.back().get();
    }
    qzCareerTournament* LastTournament() {
        if (career_.tournaments.empty()) {
            Report("Tournament");
            return nullptr;
        }
        // Tournaments are stored by value, so this pointer is good only until the next one is
        // appended. Races and cars have their own allocations and do not move.
        return &career_.tournaments.back();
    }
    void Report(const char* owner) {
        ConsolePrintf(&g_Console, "%ls: %s comes before any %s and is skipped", path_.CStr(),
                      std::string(element_).c_str(), owner);
    }
    // The definition of a car name, or null (reported).
    qzCareerCar* DefinedCar(const char* value) {
        // Searches the cars read so far, so a Car tag must come before the tags that name it.
        qzCareerCar* car = career_.FindCarDefinition(XmlText(value));
        if (car == nullptr) {
            ConsolePrintf(&g_Console, "%ls: %s names no car %s and is skipped", path_.CStr(),
                          std::string(element_).c_str(), value);
        }
        return car;
    }
    // The name becomes a definition pointer here and is not looked up again, so the races have to
    // be read first. A name without a definition still adds an entry, holding the shared Invalid
    // definition. Repeated names give repeated entries, of which the look-ups find the first.
    void AppendRaceEntries(qzRaceList& list) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Name")) {
                qzRaceListEntry entry;
                entry.race = &career_.FindRace(XmlText(value));
                list.push_back(entry);
            }
        });
    }

    void Tournament();
    void Race();
    void Display(qzCareerRace& race);
    void Unlock(qzCareerRace& race);
    void Car();
    void CarNumbers(qzCareerCar& car);

    qzCareer& career_;
    std::string_view element_;
    const char** attributes_;
    const qzSharedString& path_;
};

// Chooses by element name. A tag whose owner does not exist yet is reported and skipped, an
// unknown tag is ignored silently, and parsing goes on in both cases.
void DataElementHandler::Handle() {
    if (Is("File")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Name")) {
                // The included file is read to its end before the next tag of this one, so its
                // definitions are ready for the tags that follow. If it defines a race, car or
                // tournament, that also becomes the last one here.
                career_.ReadDataFile(XmlText(value));
            }
        });
    } else if (Is("Tournament")) {
        Tournament();
    } else if (Is("TournamentPlayer")) {
        if (qzCareerTournament* tournament = LastTournament()) {
            qzTournamentPlayer& player = tournament->players.emplace_back();
            Each([&](std::string_view name, const char* value) {
                DriverAttribute(player, name, value);
            });
        }
    } else if (Is("TournamentUnlockCar")) {
        if (qzCareerTournament* tournament = LastTournament()) {
            // Car names are kept as text and not checked here, so these cars may be defined later.
            AppendNames(attributes_, tournament->unlockCars);
        }
    } else if (Is("TournamentGiveCar")) {
        if (qzCareerTournament* tournament = LastTournament()) {
            AppendNames(attributes_, tournament->giveCars);
        }
    } else if (Is("Race")) {
        Race();
    } else if (Is("TournamentPoints")) {
        if (qzCareerRace* race = LastRace()) {
            Each([&](std::string_view name, const char* value) {
                if (XmlNameIs(name, "Value")) {
                    // One tag adds one number, so the order of the tags sets the index: 10, 6, 4
                    // become entries 0, 1 and 2.
                    race->tournamentPoints.push_back(XmlInt(value));
                }
            });
        }
    } else if (Is("Script")) {
        if (qzCareerRace* race = LastRace()) {
            Each([&](std::string_view name, const char* value) {
                if (XmlNameIs(name, "Name")) {
                    race->script = XmlText(value);
                } else if (XmlNameIs(name, "LapCount")) {
                    race->lapCount = XmlInt(value);
                }
            });
        }
    } else if (Is("Display")) {
        if (qzCareerRace* race = LastRace()) {
            Display(*race);
        }
    } else if (Is("AI")) {
        if (qzCareerRace* race = LastRace()) {
            qzCareerOpponent& opponent = race->opponents.emplace_back();
            Each([&](std::string_view name, const char* value) {
                if (XmlNameIs(name, "Image")) {
                    opponent.image = Image(value);
                } else {
                    DriverAttribute(opponent, name, value);
                }
            });
        }
    } else if (Is("Results")) {
        if (qzCareerRace* race = LastRace()) {
            Each([&](std::string_view name, const char* value) {
                if (XmlNameIs(name, "Win")) {
                    race->win = XmlInt(value);
                } else if (XmlNameIs(name, "Lose")) {
                    race->lose = XmlInt(value);
                }
            });
        }
    } else if (Is("UnlockCount")) {
        if (qzCareerRace* race = LastRace()) {
            Each([&](std::string_view name, const char* value) {
                if (XmlNameIs(name, "MinMax")) {
                    // Attributes apply in the order written: MinMax 2 then Max 5 gives 2 to 5,
                    // while Max 5 then MinMax 2 gives 2 to 2.
                    race->unlockCountMin = race->unlockCountMax = XmlInt(value);
                } else if (XmlNameIs(name, "Min")) {
                    race->unlockCountMin = XmlInt(value);
                } else if (XmlNameIs(name, "Max")) {
                    race->unlockCountMax = XmlInt(value);
                }
            });
        }
    } else if (Is("UnlockCar")) {
        if (qzCareerRace* race = LastRace()) {
            AppendNames(attributes_, race->unlockCars);
        }
    } else if (Is("GiveCar")) {
        if (qzCareerRace* race = LastRace()) {
            AppendNames(attributes_, race->giveCars);
        }
    } else if (Is("Unlock")) {
        if (qzCareerRace* race = LastRace()) {
            Unlock(*race);
        }
    } else if (Is("AvailableRace")) {
        AppendRaceEntries(career_.careerRaces);
    } else if (Is("ActiveRace")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Name")) {
                // Kept as a name and resolved at each use by GetCurrentRaceDefinition, so the race
                // may be defined later. A later ActiveRace tag replaces it.
                career_.currentRace = XmlText(value);
            }
        });
    } else if (Is("AvailableGhostRace")) {
        AppendRaceEntries(career_.ghostRaces);
    } else if (Is("AvailableMPRace")) {
        AppendRaceEntries(career_.multiplayerRaces);
    } else if (Is("AvailableCar")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Name")) {
                if (qzCareerCar* car = DefinedCar(value)) {
                    career_.availableCars.push_back(car);
                }
            }
        });
    } else if (Is("PlayerCar")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Name")) {
                if (qzCareerCar* car = DefinedCar(value)) {
                    // AddPlayerCar copies nitro, ammunition and upgrade factors at this moment.
                    // The car's Nitro, MaxAmmo, Engine and Transmission tags therefore have to be
                    // read before; later ones change the definition but not this record.
                    career_.AddPlayerCar(car);
                }
            }
        });
    } else if (Is("AvailableMoney")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Value")) {
                career_.money = XmlInt(value);
            }
        });
    } else if (Is("ActiveAvailableCar")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Name")) {
                // Uses the plain look-up: an unknown name gives null without a message, and clears
                // an earlier choice.
                career_.activeAvailableCar = career_.FindCarDefinition(XmlText(value));
            }
        });
    } else if (Is("Car")) {
        Car();
    } else if (Is("Type")) {
        if (qzCareerCar* car = LastCar()) {
            AppendNames(attributes_, car->typeNames);
        }
    } else if (Is("Price") || Is("Repair") || Is("Transmission") || Is("Engine") || Is("Nitro") ||
               Is("MaxAmmo")) {
        // CarNumbers tests the same element names again; a new one has to be added in both places
        // to have an effect.
        if (qzCareerCar* car = LastCar()) {
            CarNumbers(*car);
        }
    }
}

void DataElementHandler::Tournament() {
    qzCareerTournament& tournament = career_.tournaments.emplace_back();
    Each([&](std::string_view name, const char* value) {
        if (XmlNameIs(name, "Name")) {
            tournament.name = XmlText(value);
        } else if (XmlNameIs(name, "Template")) {
            tournament.templateName = XmlText(value);
        } else if (XmlNameIs(name, "DisplayText")) {
            tournament.displayText = XmlText(value);
        } else if (XmlNameIs(name, "RequiredPoints")) {
            tournament.requiredPoints = XmlInt(value);
        } else if (XmlNameIs(name, "UnlockTournament")) {
            tournament.unlockTournament = XmlInt(value);
        } else if (XmlNameIs(name, "AvailableRace")) {
            qzRaceListEntry entry;
            entry.race = &career_.FindRace(XmlText(value));
            tournament.races.push_back(entry);
        } else if (XmlNameIs(name, "Locked")) {
            tournament.locked = Bool(value);
        } else if (XmlNameIs(name, "WonScreen")) {
            tournament.wonScreen = XmlText(value);
        } else if (XmlNameIs(name, "LostScreen")) {
            tournament.lostScreen = XmlText(value);
        } else if (XmlNameIs(name, "WonScreenSS")) {
            tournament.wonScreenSS = XmlText(value);
        } else if (XmlNameIs(name, "LostScreenSS")) {
            tournament.lostScreenSS = XmlText(value);
        } else if (XmlNameIs(name, "IntroScreen")) {
            tournament.introScreen = XmlText(value);
        }
    });
}

void DataElementHandler::Race() {
    // Each definition gets its own allocation because race entries keep its address, which must
    // survive growth of the vector.
    qzCareerRace& race = *career_.races.emplace_back(std::make_unique<qzCareerRace>());
    Each([&](std::string_view name, const char* value) {
        if (XmlNameIs(name, "Name")) {
            // A race without a Name takes its key from the Script tag that follows, and can be
            // found by it only after that tag.
            race.name = XmlText(value);
        } else if (XmlNameIs(name, "Hidden")) {
            race.hidden = Bool(value);
        } else if (XmlNameIs(name, "Ghost")) {
            race.ghost = Bool(value);
        } else if (XmlNameIs(name, "Career")) {
            race.career = Bool(value);
        } else if (XmlNameIs(name, "TournamentIndex")) {
            race.tournamentIndex = XmlInt(value);
        } else if (XmlNameIs(name, "Popup")) {
            race.popup = XmlText(value);
        } else if (XmlNameIs(name, "RaceScreen")) {
            race.raceScreen = XmlText(value);
        }
    });
}

void DataElementHandler::Display(qzCareerRace& race) {
    Each([&](std::string_view name, const char* value) {
        if (XmlNameIs(name, "Panel")) {
            race.panel = XmlText(value);
        } else if (XmlNameIs(name, "GhostPanel")) {
            race.ghostPanel = XmlText(value);
        } else if (XmlNameIs(name, "Name")) {
            race.displayName = XmlText(value);
        } else if (XmlNameIs(name, "Type")) {
            race.displayType = XmlText(value);
        } else if (XmlNameIs(name, "Description")) {
            race.displayDescription = XmlText(value);
        } else if (XmlNameIs(name, "Text")) {
            race.displayText = XmlText(value);
        } else if (XmlNameIs(name, "Image")) {
            race.image = Image(value);
        }
    });
}

void DataElementHandler::Unlock(qzCareerRace& race) {
    qzRaceUnlock& unlock = race.unlocks.emplace_back();
    Each([&](std::string_view name, const char* value) {
        if (XmlNameIs(name, "Chance")) {
            unlock.chance = XmlFloat(value);
        } else if (XmlNameIs(name, "Race")) {
            unlock.race = XmlText(value);
        } else if (XmlNameIs(name, "Choice")) {
            unlock.choice.push_back(XmlText(value));
        } else if (XmlNameIs(name, "TournamentIndex")) {
            unlock.tournamentIndex = XmlInt(value);
        }
    });
}

void DataElementHandler::Car() {
    qzCareerCar& car = *career_.cars.emplace_back(std::make_unique<qzCareerCar>());
    Each([&](std::string_view name, const char* value) {
        if (XmlNameIs(name, "Name")) {
            car.name = XmlText(value);
        } else if (XmlNameIs(name, "DisplayText")) {
            car.displayText = XmlText(value);
        }
    });
}

// Called with one of the six elements Handle lets through. Price, Repair, Nitro and MaxAmmo
// overwrite fields, so a repeated tag replaces only the values it gives; Transmission and Engine
// append an upgrade each time.
void DataElementHandler::CarNumbers(qzCareerCar& car) {
    if (Is("Price")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Buy")) {
                car.buy = XmlFloat(value);
            } else if (XmlNameIs(name, "Sell")) {
                car.sell = XmlFloat(value);
            }
        });
    } else if (Is("Repair")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Cost")) {
                car.repairCost = XmlFloat(value);
            } else if (XmlNameIs(name, "ValuePerc")) {
                car.repairValuePerc = XmlFloat(value);
            } else if (XmlNameIs(name, "Default")) {
                car.repairDefault = XmlFloat(value);
            }
        });
    } else if (Is("Transmission")) {
        qzTransmissionUpgrade& upgrade = car.transmissionUpgrades.emplace_back();
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Cost")) {
                upgrade.cost = XmlFloat(value);
            } else if (XmlNameIs(name, "ValuePerc")) {
                upgrade.valuePerc = XmlFloat(value);
            } else if (XmlNameIs(name, "TransmissionEff")) {
                upgrade.transmissionEff = XmlFloat(value);
            }
        });
    } else if (Is("Engine")) {
        // The order of the tags is the order of the levels: the first Engine is engineUpgrades[0],
        // which AddPlayerCar stores as level 1. A TorqueScale left out stays 0 and is copied as 0.
        qzEngineUpgrade& upgrade = car.engineUpgrades.emplace_back();
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Cost")) {
                upgrade.cost = XmlFloat(value);
            } else if (XmlNameIs(name, "ValuePerc")) {
                upgrade.valuePerc = XmlFloat(value);
            } else if (XmlNameIs(name, "TorqueScale")) {
                upgrade.torqueScale = XmlFloat(value);
            }
        });
    } else if (Is("Nitro")) {
        Each([&](std::string_view name, const char* value) {
            if (XmlNameIs(name, "Cost")) {
                car.nitroCost = XmlFloat(value);
            } else if (XmlNameIs(name, "ValuePerc")) {
                car.nitroValuePerc = XmlFloat(value);
            } else if (XmlNameIs(name, "Max")) {
                car.nitroMax = XmlFloat(value);
            } else if (XmlNameIs(name, "Default")) {
                car.nitroDefault = XmlFloat(value);
            }
        });
    } else if (Is("MaxAmmo")) {
        Each([&](std::string_view name, const char* value) {
            // Weapons count from 1 in the data and from 0 in the array. A tag with only Weapon2 50
            // leaves 1000, 50, 1000 on a new car.
            if (XmlNameIs(name, "Weapon1")) {
                car.maxAmmo[0] = XmlInt(value);
            } else if (XmlNameIs(name, "Weapon2")) {
                car.maxAmmo[1] = XmlInt(value);
            } else if (XmlNameIs(name, "Weapon3")) {
                car.maxAmmo[2] = XmlInt(value);
            }
        });
    }
}

// Expat hands its callbacks a single pointer, so the career and the path travel together. The
// object sits on the stack of ReadCareerDataText, which is enough because parsing ends before that
// call returns.
struct ParseContext {
    qzCareer* career;
    const qzSharedString* path;
};

// XMLCALL gives the function the calling convention expat expects. Passing the names on as char
// relies on an expat built with its usual 8-bit XML_Char, which holds UTF-8.
void XMLCALL StartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* context = static_cast<ParseContext*>(userData);
    CareerDataStartElement(*context->career, name, attributes, *context->path);
}

void XMLCALL EndElement(void*, const XML_Char*) {}

}  // namespace

void CareerDataStartElement(qzCareer& career, const char* element, const char** attributes,
                            const qzSharedString& path) {
    DataElementHandler(career, element != nullptr ? element : "", attributes, path).Handle();
}

bool ReadCareerDataText(qzCareer& career, const char* text, int32_t length,
                        const qzSharedString& path) {
    // Every call makes its own parser, so an include can be parsed while the outer file's parser
    // is still inside its callback. With no encoding given, expat follows the document's
    // declaration.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        ConsolePrintf(&g_Console, "%ls contains errors", path.CStr());
        return false;
    }
    ParseContext context{&career, &path};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, StartElement, EndElement);
    // The 1 marks the text as complete, so a document cut short counts as an error. Tags before
    // the error have already been applied and stay applied; false does not mean that the career is
    // unchanged.
    const bool parsed =
        XML_Parse(parser, text != nullptr ? text : "", length, 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    if (!parsed) {
        ConsolePrintf(&g_Console, "%ls contains errors", path.CStr());
    }
    return parsed;
}

void qzCareer::ReadDataFile(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> stream = OpenFile(path);
    // A size of -1 stands for a file that cannot be read. It has to be caught before the cast to
    // size_t below, where it would become a huge buffer size.
    if (stream->Size() == -1) {
        ConsolePrintf(&g_Console, "%ls is not readable", path.CStr());
        return;
    }
    // Only files still being read are compared. A that includes B that includes A is stopped, but
    // A may include B twice in a row, which appends B's definitions twice.
    for (const qzSharedString& open : g_openFiles) {
        if (open.EqualsNoCase(path)) {
            ConsolePrintf(&g_Console, "%ls includes itself; the include is skipped", path.CStr());
            return;
        }
    }
    // Ends loops the comparison misses, such as one file reached under ever different spellings of
    // its path. Sixteen files may be open at once, the outermost included; the seventeenth is
    // skipped.
    if (g_openFiles.size() >= kMaxIncludeDepth) {
        ConsolePrintf(&g_Console, "%ls is included more than %d files deep and is skipped",
                      path.CStr(), static_cast<int>(kMaxIncludeDepth));
        return;
    }
    std::vector<char> bytes(static_cast<size_t>(stream->Size()));
    const int32_t read = bytes.empty() ? 0 : stream->ReadBytes(bytes.data(), stream->Size());
    // Closed before parsing, so a chain of includes does not keep a stream open for every level.
    stream.reset();
    // Has to be on the list before parsing, since includes are met inside ReadCareerDataText. The
    // early returns above come before the push, so they need no pop.
    g_openFiles.push_back(path);
    ReadCareerDataText(*this, bytes.data(), read, path);
    g_openFiles.pop_back();
}
