#include "tools/demo_language.h"

#include <string>
#include <utility>

namespace {

// The inverse of the reader's unscrambling (foundation/language.cpp), for two characters and
// more.
std::u16string Scramble(const std::u16string& text) {
    const size_t n = text.size();
    std::u16string stored(n, u'\0');
    auto fromValue = [](size_t i, char16_t v) {
        return static_cast<char16_t>(i % 2 == 0 ? 0xFFFF - v : v);
    };
    for (size_t i = 1; i < n; ++i) {
        stored[i] = fromValue(i, static_cast<char16_t>(text[i] + text[i - 1]));
    }
    char16_t seed = stored[n - 1];
    if (n % 2 == 1) {
        seed = static_cast<char16_t>(0xFFFF - seed);
    }
    stored[0] = fromValue(0, static_cast<char16_t>(text[0] + seed));
    return stored;
}

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
    const std::u16string stored = Scramble(text);
    PutWord(out, static_cast<uint32_t>(stored.size()));
    for (char16_t unit : stored) {
        out.push_back(static_cast<uint8_t>(unit & 0xFF));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
}

}  // namespace

std::vector<uint8_t> DemoLanguageTable() {
    // The countdown's key holds the whole seconds left: "Start_2" while 3 to 2 are left.
    const std::pair<std::u16string, std::u16string> entries[] = {
        {u"Start_3", u"3 "},
        {u"Start_2", u"3 "},
        {u"Start_1", u"2 "},
        {u"Start_0", u"1 "},
        {u"Start_Go", u"GO!"},
        // A new career's player name when the user's login name cannot be read.
        {u"Player_1", u"Player 1"},
        // The HUD's gear texts, by number 80011 + gear: reverse, neutral, then the gears.
        {u"80010", u"R "},
        {u"80011", u"N "},
        {u"80012", u"1 "},
        {u"80013", u"2 "},
        {u"80014", u"3 "},
        {u"80015", u"4 "},
        {u"80016", u"5 "},
        {u"80017", u"6 "},
        // The garage's statistics: the gearing and suspension by the sign of their tuning, a
        // time to 250 that is never reached, and the formats of the speed and the times.
        {u"500", u"Short gears"},
        {u"501", u"Standard gears"},
        {u"502", u"Long gears"},
        {u"510", u"Soft suspension"},
        {u"511", u"Standard suspension"},
        {u"512", u"Stiff suspension"},
        {u"520", u"out of reach"},
        {u"Stat_TopSpeed", u"%.0f km/h"},
        {u"Stat_Time", u"%.1f s"},
        // The garage and the shop: the cars by vehicle type name and by display text key, the
        // shop card's price (1100118) and the shop's buttons and texts.
        {u"Runner", u"Runner"},
        {u"Hauler", u"Hauler"},
        {u"1100201", u"Runner coupe"},
        {u"1100202", u"Hauler pickup"},
        {u"1100118", u"%.0f"},
        {u"Shop_Money", u"%d"},
        {u"Shop_Buy", u"Buy  %.0f"},
        {u"Shop_Sell", u"Sell  %.0f"},
        {u"Shop_Engine", u"Engine  %.0f"},
        {u"Shop_Gearbox", u"Gearbox  %.0f"},
        {u"Shop_Nitro", u"Nitro  %.0f"},
        {u"Shop_Repair", u"Repair  %.0f"},
        {u"Shop_EngineLevel", u"Engine level %d"},
        {u"Shop_GearboxLevel", u"Gearbox level %d"},
        {u"Shop_Health", u"Health %.0f %%"},
        {u"Shop_NitroLevel", u"Nitro %.0f %%"},
        {u"Shop_Value", u"Resale %.0f"},
        {u"Shop_Worth", u"With cars %d"},
        // The opponents' skills (1100300 to 1100303) and whether they drive.
        {u"1100300", u"Rookie"},
        {u"1100301", u"Racer"},
        {u"1100302", u"Pro"},
        {u"1100303", u"Ace"},
        {u"1100310", u"Off"},
        {u"1100311", u"On"},
        // The controls screen: the keyboard's row of the device list and the steering kinds.
        {u"1330020", u"Keyboard"},
        {u"1330030", u"Digital steering"},
        {u"1330031", u"Analog steering"},
        // The career's race and tournament names (their display texts, shown through qzTextKey)
        // and the further human players of a tournament's field.
        {u"7000", u"Demo circuit"},
        {u"7001", u"The chase"},
        {u"7002", u"Cup heat"},
        {u"7003", u"Cup final"},
        {u"7004", u"Night heat"},
        {u"7100", u"Runner Cup"},
        {u"7101", u"Night Cup"},
        {u"Player_2", u"Player 2"},
        {u"Player_3", u"Player 3"},
        {u"Player_4", u"Player 4"},
        // The replay screen's five speeds, slowest first.
        {u"1100410", u"x0.25"},
        {u"1100411", u"x0.5"},
        {u"1100412", u"x1"},
        {u"1100413", u"x2"},
        {u"1100414", u"x3"},
        // The single race's tracks (four race tracks, then the ghost track), the player's name
        // before any login of the online service, and a ghost recorded under that name.
        {u"6030", u"Demo circuit"},
        {u"6031", u"Benchmark loop"},
        {u"6032", u"Harbour run"},
        {u"6033", u"Old town"},
        {u"6035", u"Ghost circuit"},
        {u"80031", u"Your ghost"},
        {u"80032", u"Driver"},
        // The online service: the errors of its login and connection, and the first lines of
        // its message list.
        {u"1499", u"No online service host could be reached."},
        {u"1529", u"The connection to the online service was lost."},
        {u"3500", u"Welcome to the online service."},
        {u"3502", u"Log in to see the rooms."},
    };
    std::vector<uint8_t> out = {'Q', 'Z', '2'};
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, 1);
    PutWord(out, static_cast<uint32_t>(std::size(entries)));
    for (const auto& [key, text] : entries) {
        PutText(out, key);
        PutText(out, text);
    }
    return out;
}
