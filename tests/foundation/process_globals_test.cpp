/*
 * Checks that the process-wide names, factory, settings and time scales are ready before main, and
 * that they start in the expected state. One global object copies what it finds while it is being
 * constructed, and a test compares those copies later. Reading the globals in the test body alone
 * would not show that they were ready that early.
 */
#include "foundation/decoder_factory.h"
#include "foundation/engine_names.h"
#include "foundation/name_hash.h"
#include "foundation/registered_name.h"
#include "foundation/resource_factory.h"
#include "foundation/startup_switches.h"
#include "foundation/time_scale.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// What a static constructor of a later source file sees: it may rely on every name's string
// and on the process-wide objects already being there.
struct SeenByALaterInitialiser {
    SeenByALaterInitialiser()
        : nameHeld(g_RegisteredNames.Holds("qzGameRoot") &&
                   g_RegisteredNames.Holds("qzWeaponInput")),
          rootScale(g_TimeScaleRoot.GetScale()),
          textureFactoryName(g_TextureFactory.Name().View()),
          savedConfig(g_SavedConfigFileName.View()) {}

    bool nameHeld;
    float rootScale;
    std::u16string textureFactoryName;
    std::u16string savedConfig;
};
// C++ leaves the construction order of globals across source files open, so this one depends on
// the others being set up ahead of ordinary static constructors.
SeenByALaterInitialiser g_Seen;

TEST(ProcessGlobals, ExistBeforeLaterStaticConstructors) {
    EXPECT_TRUE(g_Seen.nameHeld);
    EXPECT_EQ(g_Seen.rootScale, 1.0f);
    EXPECT_EQ(g_Seen.textureFactoryName, u"TextureFactory");
    EXPECT_EQ(g_Seen.savedConfig, u"Config.cfg");
}

TEST(ProcessGlobals, EveryEngineNameIsRegisteredWithItsId) {
    // The counts are exact, so adding or removing an engine name means changing them here.
    EXPECT_EQ(EngineNames().size(), 728u);
    EXPECT_EQ(EngineStringOnlyNames().size(), 103u);
    std::set<std::string> seen;
    for (const qzRegisteredName& name : EngineNames()) {
        SCOPED_TRACE(name.Text());
        // Both loops share the set, so a name that stands in both lists fails as well as one
        // listed twice.
        EXPECT_TRUE(seen.insert(name.Text()).second);
        // Made before the program body, not on this request.
        EXPECT_TRUE(g_RegisteredNames.Holds(name.Text()));
        EXPECT_GT(name.Id(), 0);
        EXPECT_EQ(name.Id(), qz::crc::HashNameRuntime(name.Text()));
        const qzSharedString& text = name.String();
        EXPECT_EQ(text.View(), qzSharedString::FromNarrow(name.Text()).View());
        EXPECT_EQ(&name.String(), &text);  // one string per name, kept until exit
    }
    for (const char* text : EngineStringOnlyNames()) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(seen.insert(text).second);
        EXPECT_TRUE(g_RegisteredNames.Holds(text));
    }
    // Shows that Holds can answer false, without which the checks above would prove nothing.
    EXPECT_FALSE(g_RegisteredNames.Holds("qzNoSuchEngineName"));
}

TEST(ProcessGlobals, TimeScalesStartDetachedAtFactorOne) {
    for (const qzTimeScale* scale :
         {&g_TimeScaleRoot, &g_GameTimeScale, &g_LevelTimeScale, &g_MusicTimeScale}) {
        EXPECT_EQ(scale->OwnScale(), 1.0f);
        // Even the game, level and music scales have no parent at start, so linking them is a
        // separate step.
        EXPECT_EQ(scale->Parent(), nullptr);
        EXPECT_TRUE(scale->Children().empty());
    }
}

}  // namespace
