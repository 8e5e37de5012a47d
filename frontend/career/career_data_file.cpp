#include "frontend/career/career_data_file.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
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

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

qzSharedString Text(const char* value) {
    return qzSharedString::FromNarrow(value);
}

int32_t Int(const char* value) {
    return ParseInt(Text(value).CStr());
}

float Float(const char* value) {
    return ParseFloat(Text(value).CStr());
}

bool Bool(const char* value) {
    return Int(value) != 0;
}

std::unique_ptr<qzTexture> Image(const char* value) {
    qzVideo* video = EngineVideo();
    return std::unique_ptr<qzTexture>(video != nullptr ? video->LoadTexture(Text(value)) : nullptr);
}

// The attributes of one start tag, visited in document order.
template <typename Visit>
void ForEachAttribute(const char** attributes, Visit&& visit) {
    for (const char** a = attributes; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2) {
        visit(std::string_view(a[0]), a[1]);
    }
}

// Sets the driver fields the name names; false when it names none.
bool DriverAttribute(qzCareerDriver& driver, std::string_view name, const char* value) {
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
    if (SameName(name, "Name")) {
        driver.name = Text(value);
        return true;
    }
    if (SameName(name, "Car")) {
        driver.car = Text(value);
        return true;
    }
    if (SameName(name, "Skin")) {
        driver.skin = Int(value);
        return true;
    }
    for (const FloatField& field : kFloats) {
        if (SameName(name, field.name)) {
            driver.*field.field = Float(value);
            return true;
        }
    }
    return false;
}

// Appends every "Name" of the element to the list.
void AppendNames(const char** attributes, std::vector<qzSharedString>& names) {
    ForEachAttribute(attributes, [&](std::string_view name, const char* value) {
        if (SameName(name, "Name")) {
            names.push_back(Text(value));
        }
    });
}

class DataElementHandler {
public:
    DataElementHandler(qzCareer& career, const char* element, const char** attributes,
                       const qzSharedString& path)
        : career_(career), element_(element), attributes_(attributes), path_(path) {}

    void Handle();

private:
    bool Is(const char* name) const { return SameName(element_, name); }

    template <typename Visit>
    void Each(Visit&& visit) {
        ForEachAttribute(attributes_, visit);
    }

    // The last definition, or null (reported) when there is none yet.
    qzCareerRace* LastRace() {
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
        return &career_.tournaments.back();
    }
    void Report(const char* owner) {
        ConsolePrintf(&g_Console, "%ls: %s comes before any %s and is skipped", path_.CStr(),
                      std::string(element_).c_str(), owner);
    }
    // The definition of a car name, or null (reported).
    qzCareerCar* DefinedCar(const char* value) {
        qzCareerCar* car = career_.FindCarDefinition(Text(value));
        if (car == nullptr) {
            ConsolePrintf(&g_Console, "%ls: %s names no car %s and is skipped", path_.CStr(),
                          std::string(element_).c_str(), value);
        }
        return car;
    }
    void AppendRaceEntries(qzRaceList& list) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Name")) {
                qzRaceListEntry entry;
                entry.race = &career_.FindRace(Text(value));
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

void DataElementHandler::Handle() {
    if (Is("File")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Name")) {
                career_.ReadDataFile(Text(value));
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
                if (SameName(name, "Value")) {
                    race->tournamentPoints.push_back(Int(value));
                }
            });
        }
    } else if (Is("Script")) {
        if (qzCareerRace* race = LastRace()) {
            Each([&](std::string_view name, const char* value) {
                if (SameName(name, "Name")) {
                    race->script = Text(value);
                } else if (SameName(name, "LapCount")) {
                    race->lapCount = Int(value);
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
                if (SameName(name, "Image")) {
                    opponent.image = Image(value);
                } else {
                    DriverAttribute(opponent, name, value);
                }
            });
        }
    } else if (Is("Results")) {
        if (qzCareerRace* race = LastRace()) {
            Each([&](std::string_view name, const char* value) {
                if (SameName(name, "Win")) {
                    race->win = Int(value);
                } else if (SameName(name, "Lose")) {
                    race->lose = Int(value);
                }
            });
        }
    } else if (Is("UnlockCount")) {
        if (qzCareerRace* race = LastRace()) {
            Each([&](std::string_view name, const char* value) {
                if (SameName(name, "MinMax")) {
                    race->unlockCountMin = race->unlockCountMax = Int(value);
                } else if (SameName(name, "Min")) {
                    race->unlockCountMin = Int(value);
                } else if (SameName(name, "Max")) {
                    race->unlockCountMax = Int(value);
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
            if (SameName(name, "Name")) {
                career_.currentRace = Text(value);
            }
        });
    } else if (Is("AvailableGhostRace")) {
        AppendRaceEntries(career_.ghostRaces);
    } else if (Is("AvailableMPRace")) {
        AppendRaceEntries(career_.multiplayerRaces);
    } else if (Is("AvailableCar")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Name")) {
                if (qzCareerCar* car = DefinedCar(value)) {
                    career_.availableCars.push_back(car);
                }
            }
        });
    } else if (Is("PlayerCar")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Name")) {
                if (qzCareerCar* car = DefinedCar(value)) {
                    career_.AddPlayerCar(car);
                }
            }
        });
    } else if (Is("AvailableMoney")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Value")) {
                career_.money = Int(value);
            }
        });
    } else if (Is("ActiveAvailableCar")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Name")) {
                career_.activeAvailableCar = career_.FindCarDefinition(Text(value));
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
        if (qzCareerCar* car = LastCar()) {
            CarNumbers(*car);
        }
    }
}

void DataElementHandler::Tournament() {
    qzCareerTournament& tournament = career_.tournaments.emplace_back();
    Each([&](std::string_view name, const char* value) {
        if (SameName(name, "Name")) {
            tournament.name = Text(value);
        } else if (SameName(name, "Template")) {
            tournament.templateName = Text(value);
        } else if (SameName(name, "DisplayText")) {
            tournament.displayText = Text(value);
        } else if (SameName(name, "RequiredPoints")) {
            tournament.requiredPoints = Int(value);
        } else if (SameName(name, "UnlockTournament")) {
            tournament.unlockTournament = Int(value);
        } else if (SameName(name, "AvailableRace")) {
            qzRaceListEntry entry;
            entry.race = &career_.FindRace(Text(value));
            tournament.races.push_back(entry);
        } else if (SameName(name, "Locked")) {
            tournament.locked = Bool(value);
        } else if (SameName(name, "WonScreen")) {
            tournament.wonScreen = Text(value);
        } else if (SameName(name, "LostScreen")) {
            tournament.lostScreen = Text(value);
        } else if (SameName(name, "WonScreenSS")) {
            tournament.wonScreenSS = Text(value);
        } else if (SameName(name, "LostScreenSS")) {
            tournament.lostScreenSS = Text(value);
        } else if (SameName(name, "IntroScreen")) {
            tournament.introScreen = Text(value);
        }
    });
}

void DataElementHandler::Race() {
    qzCareerRace& race = *career_.races.emplace_back(std::make_unique<qzCareerRace>());
    Each([&](std::string_view name, const char* value) {
        if (SameName(name, "Name")) {
            race.name = Text(value);
        } else if (SameName(name, "Hidden")) {
            race.hidden = Bool(value);
        } else if (SameName(name, "Ghost")) {
            race.ghost = Bool(value);
        } else if (SameName(name, "Career")) {
            race.career = Bool(value);
        } else if (SameName(name, "TournamentIndex")) {
            race.tournamentIndex = Int(value);
        } else if (SameName(name, "Popup")) {
            race.popup = Text(value);
        } else if (SameName(name, "RaceScreen")) {
            race.raceScreen = Text(value);
        }
    });
}

void DataElementHandler::Display(qzCareerRace& race) {
    Each([&](std::string_view name, const char* value) {
        if (SameName(name, "Panel")) {
            race.panel = Text(value);
        } else if (SameName(name, "GhostPanel")) {
            race.ghostPanel = Text(value);
        } else if (SameName(name, "Name")) {
            race.displayName = Text(value);
        } else if (SameName(name, "Type")) {
            race.displayType = Text(value);
        } else if (SameName(name, "Description")) {
            race.displayDescription = Text(value);
        } else if (SameName(name, "Text")) {
            race.displayText = Text(value);
        } else if (SameName(name, "Image")) {
            race.image = Image(value);
        }
    });
}

void DataElementHandler::Unlock(qzCareerRace& race) {
    qzRaceUnlock& unlock = race.unlocks.emplace_back();
    Each([&](std::string_view name, const char* value) {
        if (SameName(name, "Chance")) {
            unlock.chance = Float(value);
        } else if (SameName(name, "Race")) {
            unlock.race = Text(value);
        } else if (SameName(name, "Choice")) {
            unlock.choice.push_back(Text(value));
        } else if (SameName(name, "TournamentIndex")) {
            unlock.tournamentIndex = Int(value);
        }
    });
}

void DataElementHandler::Car() {
    qzCareerCar& car = *career_.cars.emplace_back(std::make_unique<qzCareerCar>());
    Each([&](std::string_view name, const char* value) {
        if (SameName(name, "Name")) {
            car.name = Text(value);
        } else if (SameName(name, "DisplayText")) {
            car.displayText = Text(value);
        }
    });
}

void DataElementHandler::CarNumbers(qzCareerCar& car) {
    if (Is("Price")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Buy")) {
                car.buy = Float(value);
            } else if (SameName(name, "Sell")) {
                car.sell = Float(value);
            }
        });
    } else if (Is("Repair")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Cost")) {
                car.repairCost = Float(value);
            } else if (SameName(name, "ValuePerc")) {
                car.repairValuePerc = Float(value);
            } else if (SameName(name, "Default")) {
                car.repairDefault = Float(value);
            }
        });
    } else if (Is("Transmission")) {
        qzTransmissionUpgrade& upgrade = car.transmissionUpgrades.emplace_back();
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Cost")) {
                upgrade.cost = Float(value);
            } else if (SameName(name, "ValuePerc")) {
                upgrade.valuePerc = Float(value);
            } else if (SameName(name, "TransmissionEff")) {
                upgrade.transmissionEff = Float(value);
            }
        });
    } else if (Is("Engine")) {
        qzEngineUpgrade& upgrade = car.engineUpgrades.emplace_back();
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Cost")) {
                upgrade.cost = Float(value);
            } else if (SameName(name, "ValuePerc")) {
                upgrade.valuePerc = Float(value);
            } else if (SameName(name, "TorqueScale")) {
                upgrade.torqueScale = Float(value);
            }
        });
    } else if (Is("Nitro")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Cost")) {
                car.nitroCost = Float(value);
            } else if (SameName(name, "ValuePerc")) {
                car.nitroValuePerc = Float(value);
            } else if (SameName(name, "Max")) {
                car.nitroMax = Float(value);
            } else if (SameName(name, "Default")) {
                car.nitroDefault = Float(value);
            }
        });
    } else if (Is("MaxAmmo")) {
        Each([&](std::string_view name, const char* value) {
            if (SameName(name, "Weapon1")) {
                car.maxAmmo[0] = Int(value);
            } else if (SameName(name, "Weapon2")) {
                car.maxAmmo[1] = Int(value);
            } else if (SameName(name, "Weapon3")) {
                car.maxAmmo[2] = Int(value);
            }
        });
    }
}

struct ParseContext {
    qzCareer* career;
    const qzSharedString* path;
};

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
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        ConsolePrintf(&g_Console, "%ls contains errors", path.CStr());
        return false;
    }
    ParseContext context{&career, &path};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, StartElement, EndElement);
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
    if (stream->Size() == -1) {
        ConsolePrintf(&g_Console, "%ls is not readable", path.CStr());
        return;
    }
    for (const qzSharedString& open : g_openFiles) {
        if (open.EqualsNoCase(path)) {
            ConsolePrintf(&g_Console, "%ls includes itself; the include is skipped", path.CStr());
            return;
        }
    }
    if (g_openFiles.size() >= kMaxIncludeDepth) {
        ConsolePrintf(&g_Console, "%ls is included more than %d files deep and is skipped",
                      path.CStr(), static_cast<int>(kMaxIncludeDepth));
        return;
    }
    std::vector<char> bytes(static_cast<size_t>(stream->Size()));
    const int32_t read = bytes.empty() ? 0 : stream->ReadBytes(bytes.data(), stream->Size());
    stream.reset();
    g_openFiles.push_back(path);
    ReadCareerDataText(*this, bytes.data(), read, path);
    g_openFiles.pop_back();
}
