// Every message of the program has one id, one name and one payload: each is declared once in the
// tree and registered with its payload size, and no two registrations clash. A message declared
// twice with two payloads would pass the receivers' size check and be read as the wrong payload.
#include "aircraft/registration.h"
#include "effects/world/hud_map.h"
#include "foundation/entity_manager.h"
#include "foundation/message_table.h"
#include "menu/functions/text_field.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"
#include "mission/actions/car_spawner.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger_messages.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/key_trigger.h"
#include "mission/objects/rush_create_player.h"
#include "mission/objects/rush_start.h"
#include "mission/objects/script_sync.h"
#include "mission_actions/presentation_registration.h"
#include "mission_actions/registration.h"
#include "net/session/session_messages.h"
#include "net/transport/transport_messages.h"
#include "model/mesh/mesh_messages.h"
#include "model/physics/physics_messages.h"
#include "pedestrians/ped_spawner.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "render/lights/light_utility.h"
#include "render/pipeline/post_effects.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/car/car_messages.h"
#include "weapons/registration.h"
#include "world/objects/world_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every message the program's folders declare, entered as their senders enter them.
void RegisterEveryMessage() {
    namespace m = qzMessages;
    // Entering the same declaration again is no clash, so a message named here may also be entered
    // by one of the helper calls in between. qzRender and qzUpdate have no line of their own,
    // though the test below looks up both sizes.
    RegisterMessageName(m::qzSceneAdd);
    RegisterMessageName(m::qzSceneDel);
    RegisterFrameMessageNames();
    ::qzRender render;
    ::qzVisTest visTest;
    ::qzComputeShadow shadow(nullptr);
    RegisterMessageName(m::qzInitMeshEntity);
    RegisterMessageName(m::qzUpdateOrientation);
    RegisterMessageName(m::qzUpdateEffectVar);
    RegisterMessageName(m::qzCollisionCull);
    RegisterMessageName(m::qzCollision);
    RegisterMessageName(m::qzContact);
    RegisterMessageName(m::qzTriangleContact);
    RegisterMessageName(m::qzPhysicsForce);
    RegisterMenuMessageNames();
    RegisterMessageName(m::qzMenuValue);
    RegisterMessageName(m::qzMenuItemValueChanged);
    RegisterMessageName(m::qzSliderPercRangeMessage);
    RegisterMessageName(m::qzSliderPrecisionMessage);
    RegisterMessageName(m::qzMenuImage);
    RegisterMessageName(m::qzTextChanged);
    RegisterMessageName(m::qzTriggerMessage);
    RegisterPresentationActions();
    RegisterCarSpawnerNames();
    RegisterRushCreatePlayerNames();
    RegisterRushStartNames();
    RegisterKeyTriggerFireName();
    RegisterMessageName(m::qzSyncMessage);
    RegisterMessageName(m::qzTriggerAlternateMessage);
    RegisterMessageName(m::qzTriggerDelay);
    RegisterMessageName(m::qzTriggerDestroy);
    RegisterMessageName(m::qzTriggerEnable);
    RegisterMessageName(m::qzTriggerDisable);
    RegisterMessageName(m::qzTriggerEnabled);
    RegisterMessageName(m::qzSerializeLoad);
    RegisterMessageName(m::qzSerializeSave);
    RegisterMessageName(m::qzOcclusionRender);
    RegisterMessageName(m::qzOcclusionData);
    RegisterMessageName(m::qzBoxVisTest);
    RegisterMessageName(m::qzHideEntityMessage);
    RegisterMessageName(m::qzOrientationMessage);
    RegisterMessageName(m::qzExtDamageMessage);
    RegisterCarMessageNames();
    RegisterSessionMessageNames();
    RegisterTransportMessages();
    RegisterSessionMessages();
    RegisterTriggerPayloadNames();
    RegisterRaceRules();
    RegisterMissionActions();
    RegisterTraffic();
    RegisterPedestrians();
    RegisterWeapons();
    RegisterAircraft();
    RegisterMessageName(m::qzGetHUDLinkData);
    RegisterMessageName(m::qzPostRenderMessage);
    RegisterMessageName(m::qzLightTest);
    RegisterMessageName(m::qzLightRender);
}

// Keeps the low byte of each UTF-16 unit, which is exact for ASCII names. The result is the key
// under which registered names meet the names read from source text.
std::string Narrow(const qzSharedString& text) {
    std::string narrow;
    for (char16_t c : text.View()) {
        narrow.push_back(static_cast<char>(c));
    }
    return narrow;
}

// The name each "qzMessageKind<...> variable{"name"}" declaration of the source gives, comments
// left out.
std::vector<std::string> DeclaredNames(const std::string& source) {
    // Without a "//" in the line, find gives npos and substr keeps the whole line. The newline is
    // put back so that words of neighbouring lines do not join.
    std::string code;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        code += line.substr(0, line.find("//"));
        code += '\n';
    }
    std::vector<std::string> names;
    const std::string marker = "qzMessageKind<";
    for (size_t at = code.find(marker); at != std::string::npos; at = code.find(marker, at + 1)) {
        // Past the template argument, a declaration goes on "<space>variable{"name"}".
        size_t close = code.find('>', at);
        // In `qzMessageKind<float> first{"qzA"};` the brace comes before the semicolon, so it is a
        // declaration. In `void F(const qzMessageKind<T>& kind) {` the closing parenthesis comes
        // first, so the match is passed over.
        const size_t brace = code.find('{', at);
        const size_t end = code.find_first_of(";()", at);
        if (close == std::string::npos || brace == std::string::npos || brace > end) {
            continue;  // a parameter or a use, not a declaration
        }
        // The first quote must also be the first thing after the brace, apart from spaces and
        // newlines, so a name on the next line still counts. With no quote at all, shut becomes
        // npos too and the match is dropped.
        const size_t open = code.find('"', brace);
        const size_t shut = open == std::string::npos ? open : code.find('"', open + 1);
        if (shut == std::string::npos || code.find_first_not_of(" \n", brace + 1) != open) {
            continue;
        }
        names.push_back(code.substr(open + 1, shut - open - 1));
    }
    return names;
}

// Each message kind declared in the program's sources, with the files that declare it.
std::map<std::string, std::vector<std::string>> DeclaredMessages() {
    const fs::path root = fs::path(QZ_TEST_DATA_DIR) / ".." / "..";
    std::map<std::string, std::vector<std::string>> declared;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::directory_entry& entry = *it;
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        const std::string top = relative.substr(0, relative.find('/'));
        // Only the first path component is compared, so a folder named "data" deeper in the tree
        // is still scanned. The tests must stay out because they declare kinds of their own, such
        // as the pair sharing one name below. Recursion has to be switched off before the iterator
        // advances, or the walk would enter the folder.
        if (top == "tests" || top == "bench" || top == "fuzz" || top == "build" || top == "data" ||
            top.starts_with(".")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        // A name found twice in one file adds that file twice, so a repeat within a single file
        // counts as two declarations as well.
        for (const std::string& name : DeclaredNames(text.str())) {
            declared[name].push_back(relative);
        }
    }
    return declared;
}

// Compares two independent views: the table filled at run time and the declarations found in the
// source text. It reads the clash list before the next test adds a clash on purpose, so the two
// need this order when they share a process.
TEST(MessageIds, EveryMessageIsDeclaredOnceAndRegisteredWithoutClash) {
    RegisterEveryMessage();
    const std::vector<qzMessageEntry> registered = RegisteredMessages();
    std::map<std::string, int32_t> sizes;
    std::printf("%-12s %-28s %s\n", "id", "message", "payload bytes");
    for (const qzMessageEntry& entry : registered) {
        std::printf("%-12d %-28s %d\n", entry.id, Narrow(entry.name).c_str(), entry.payloadSize);
        sizes[Narrow(entry.name)] = entry.payloadSize;
    }
    // These failures are not fatal, so one run lists all the clashes.
    for (const std::string& clash : MessageClashes()) {
        ADD_FAILURE() << "message clash: " << clash;
    }

    const auto declared = DeclaredMessages();
    // With a wrong root or a changed way of writing declarations the scan would find next to
    // nothing, and the loop below would pass without checking anything.
    ASSERT_GT(declared.size(), 40u) << "the scan found too few declarations";
    for (const auto& [name, files] : declared) {
        EXPECT_EQ(files.size(), 1u) << name << " is declared in " << files.size() << " places";
        // A message this test does not register is a message nobody checks: add it above.
        ASSERT_TRUE(sizes.contains(name)) << name << " (" << files.front() << ") is not registered";
        // Zero is a valid size, only a negative one fails. The fatal check before this line
        // matters: operator[] would insert 0 for an unregistered name, and that would pass here.
        EXPECT_GE(sizes[name], 0) << name << " has no payload size";
    }
    // Fixed points for the size column. A missing name would read as 0 and fail here too.
    EXPECT_EQ(sizes["qzRender"], static_cast<int32_t>(sizeof(::qzRender)));
    EXPECT_EQ(sizes["qzUpdate"], static_cast<int32_t>(sizeof(float)));
}

TEST(MessageIds, ASecondPayloadForOneNameIsAClash) {
    static constexpr qzMessageKind<float> first{"qzTestTwoPayloads"};
    static constexpr qzMessageKind<double> second{"qzTestTwoPayloads"};
    RegisterMessageName(first);
    RegisterMessageName(first);  // the same declaration again is no clash
    // The table is shared by the whole process and may already hold clashes, so the test counts
    // from here instead of expecting exactly one.
    const size_t before = MessageClashes().size();
    RegisterMessageName(second);
    const std::vector<std::string> clashes = MessageClashes();
    ASSERT_EQ(clashes.size(), before + 1);
    // The sizes appear in order of registration: 4 for the float, then 8 for the double.
    EXPECT_EQ(clashes.back(), "qzTestTwoPayloads: payloads of 4 and 8 bytes");
    // The name can still be found by its id after the clash.
    ASSERT_NE(FindMessageName(first.Id()), nullptr);
}

}  // namespace
