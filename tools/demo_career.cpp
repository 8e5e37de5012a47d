/*
 * Holds three XML documents as text in the program and hands them out as a table of file names and
 * contents; nothing is parsed or written here. The documents refer to each other by name: the
 * races and the new career use the car names of the first, and the new career uses a race name of
 * the second. The compiler checks none of these links, so a renamed car or race has to be changed
 * in all three.
 */
#include "tools/demo_career.h"

namespace {

// A raw string, so quotes, backslashes and line breaks go into the file as they stand, and only a
// closing bracket followed directly by a quote ends it. The text has to begin right after the
// opening bracket, because an XML declaration is allowed only at the very start of a document.
const char kCars[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- The cars the demo career's shop sells: the demo's coupe and pickup. Their display texts
     are language keys. Prices in cash; each upgrade scales the engine's torque or the gearbox's
     efficiency of its level. -->
<Cars>
  <Car Name="Runner" DisplayText="1100201">
    <Type Name="Runner"/>
    <Price Buy="14000" Sell="9500"/>
    <Repair Cost="1200" ValuePerc="0.1" Default="1"/>
    <Nitro Cost="450" ValuePerc="0.05" Max="1.5" Default="1"/>
    <Engine Cost="3000" ValuePerc="0.15" TorqueScale="1.1"/>
    <Engine Cost="6500" ValuePerc="0.2" TorqueScale="1.22"/>
    <Transmission Cost="2200" ValuePerc="0.1" TransmissionEff="1.06"/>
    <MaxAmmo Weapon1="200" Weapon2="12" Weapon3="6"/>
  </Car>
  <Car Name="Hauler" DisplayText="1100202">
    <Type Name="Hauler"/>
    <Price Buy="11000" Sell="7000"/>
    <Repair Cost="900" ValuePerc="0.1" Default="1"/>
    <Nitro Cost="400" ValuePerc="0.05" Max="1.25" Default="1"/>
    <Engine Cost="2500" ValuePerc="0.15" TorqueScale="1.12"/>
    <Engine Cost="5500" ValuePerc="0.2" TorqueScale="1.25"/>
    <Transmission Cost="1800" ValuePerc="0.1" TransmissionEff="1.05"/>
    <MaxAmmo Weapon1="300" Weapon2="8" Weapon3="10"/>
  </Car>
</Cars>
)";

// Four of the five races run the same script and differ in their lap count, prizes and opponents.
// Each TournamentPlayer stands beside its Tournament, not inside it, and doesn't name it, so only
// the order ties the four drivers to theirs: keep them directly below it. For the first
// tournament, a win and a second place make 10 + 6 = 16 points, its RequiredPoints.
const char kRaces[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- The demo career's races. Winning the demo race pays 5,000 (a loss 1,000), unlocks the
     chase and puts the pickup in the shop. The two tournaments race on the demo track: the
     Runner Cup (a heat, which unlocks its final) and the locked Night Cup, which winning the
     Runner Cup opens. Their players drive the coupe and the pickup. -->
<Races>
  <Race Name="Demo" Ghost="1" RaceScreen="Front.qzMenu" Popup="RaceInfo.qzMenu">
    <Script Name="Scripts\Demo.qzScript" LapCount="3"/>
    <Display Name="Demo" Type="Race" Description="Three laps against three cars" Text="7000"/>
    <AI Name="Player 2" Car="Runner" Skin="0" Torque="0.96" Accel="0.95" Delay="5"/>
    <AI Name="Player 3" Car="Hauler" Skin="0" Torque="1" Accel="0.9" Delay="5.5"/>
    <AI Name="Player 4" Car="Hauler" Skin="0" Torque="0.94" Accel="0.9" Delay="6"/>
    <Results Win="5000" Lose="1000"/>
    <UnlockCount MinMax="0"/>
    <Unlock Race="Chase"/>
    <UnlockCar Name="Hauler"/>
  </Race>
  <Race Name="Chase" RaceScreen="Front.qzMenu" Popup="RaceInfo.qzMenu">
    <Script Name="Scripts\Chase.qzScript" LapCount="-1"/>
    <Display Name="Chase" Type="Pursuit" Description="Ninety seconds with a pickup behind you"
             Text="7001"/>
    <Results Win="8000" Lose="500"/>
    <UnlockCount MinMax="0"/>
  </Race>
  <Race Name="CupHeat" Career="0" TournamentIndex="0" RaceScreen="RaceInfo.qzMenu">
    <TournamentPoints Value="10"/><TournamentPoints Value="6"/>
    <TournamentPoints Value="3"/><TournamentPoints Value="1"/>
    <Script Name="Scripts\Demo.qzScript" LapCount="2"/>
    <Display Name="Cup heat" Type="Tournament" Description="Two laps, points for every place"
             Text="7002"/>
    <Results Win="2000" Lose="400"/>
    <UnlockCount MinMax="0"/>
    <Unlock Race="CupFinal" TournamentIndex="-2"/>
  </Race>
  <Race Name="CupFinal" Career="0" TournamentIndex="0" RaceScreen="RaceInfo.qzMenu">
    <TournamentPoints Value="10"/><TournamentPoints Value="6"/>
    <TournamentPoints Value="3"/><TournamentPoints Value="1"/>
    <Script Name="Scripts\Demo.qzScript" LapCount="4"/>
    <Display Name="Cup final" Type="Tournament" Description="Four laps for the cup"
             Text="7003"/>
    <Results Win="4000" Lose="800"/>
    <UnlockCount MinMax="0"/>
  </Race>
  <Race Name="NightHeat" Career="0" TournamentIndex="1" RaceScreen="RaceInfo.qzMenu">
    <TournamentPoints Value="10"/><TournamentPoints Value="6"/>
    <TournamentPoints Value="3"/><TournamentPoints Value="1"/>
    <Script Name="Scripts\Demo.qzScript" LapCount="3"/>
    <Display Name="Night heat" Type="Tournament" Description="Three laps under the lamps"
             Text="7004"/>
    <Results Win="6000" Lose="1000"/>
    <UnlockCount MinMax="0"/>
  </Race>
  <Tournament Name="0" Template="TournamentRow.qzMenu" DisplayText="7100" RequiredPoints="16"
              UnlockTournament="1" AvailableRace="CupHeat"
              WonScreen="TournamentWon.qzMenu"/>
  <TournamentPlayer Name="Rosa" Car="Hauler" Skin="0" Torque="0.97" Accel="0.92" Delay="5"/>
  <TournamentPlayer Name="Milo" Car="Runner" Skin="0" Torque="0.95" Accel="0.95" Delay="5"/>
  <TournamentPlayer Name="Kit" Car="Hauler" Skin="0" Torque="0.94" Accel="0.9" Delay="5.5"/>
  <TournamentPlayer Name="Ines" Car="Hauler" Skin="0" Torque="0.92" Accel="0.9" Delay="6"/>
  <Tournament Name="1" Template="TournamentRow.qzMenu" DisplayText="7101" RequiredPoints="20"
              Locked="1" AvailableRace="NightHeat"/>
  <TournamentPlayer Name="Milo" Car="Runner" Skin="0" Torque="1" Accel="0.97" Delay="5"/>
  <TournamentPlayer Name="Rosa" Car="Hauler" Skin="0" Torque="1" Accel="0.95" Delay="5"/>
  <TournamentPlayer Name="Kit" Car="Hauler" Skin="0" Torque="0.98" Accel="0.95" Delay="5"/>
  <TournamentPlayer Name="Ines" Car="Hauler" Skin="0" Torque="0.96" Accel="0.93" Delay="5.5"/>
</Races>
)";

// The pickup is in the shop from the start, but 3,000 in cash is well short of its price of
// 11,000. The chase isn't listed, since the demo race's Unlock entry opens it.
const char kAvailable[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- What a new demo career starts with. -->
<NewCareer>
  <AvailableMoney Value="3000"/>
  <PlayerCar Name="Runner"/>
  <AvailableCar Name="Hauler"/>
  <ActiveAvailableCar Name="Hauler"/>
  <AvailableRace Name="Demo"/>
  <AvailableGhostRace Name="Demo"/>
  <AvailableMPRace Name="Demo"/>
  <ActiveRace Name="Demo"/>
</NewCareer>
)";

}  // namespace

// Returns a pointer to the first entry and sets `count` to the number of entries, as the pointer
// alone doesn't tell where the table ends. The table belongs to this function, so the caller must
// not free it.
const qzDemoCareerFile* DemoCareerFiles(int& count) {
    // Built once, on the first call, when each text is copied into its std::string; later calls
    // return the same table, and the pointer stays valid until the program ends.
    static const qzDemoCareerFile kFiles[] = {
        {"Scripts/Cars.XML", kCars},
        {"Scripts/Races.XML", kRaces},
        {"Scripts/Available.XML", kAvailable},
    };
    // Worked out from the array itself, so a new row is counted without a change here. It needs
    // the array's own name: the size of a pointer would give a wrong number.
    count = static_cast<int>(sizeof(kFiles) / sizeof(kFiles[0]));
    return kFiles;
}
