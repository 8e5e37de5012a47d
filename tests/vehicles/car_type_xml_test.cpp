/*
 * Reads car description texts into a qzCarType and checks the resulting fields. Most tests pass a
 * short piece of XML through the fixture, which names the type and hands the text to LoadXmlText,
 * and then compare values, defaults and log messages. Between them they pin down how attributes
 * are scaled, which paths are placed in the car's own folder, and what remains after a broken or
 * repeated read. Camera views are the exception to reading from the text alone, since they also
 * come from files in the temporary folder.
 */
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A type named "Test" read from the text.
class CarTypeXml : public TempFolderTest {
protected:
    // The name is set before reading, because the default paths are built from it. The type is not
    // reset, so a second call reads into the same object.
    void Read(const std::string& xml) {
        type.name = u"Test";
        type.LoadXmlText(u"Vehicles\\Test\\Properties.XML", xml.data(),
                         static_cast<int32_t>(xml.size()));
    }

    qzCarType type;
};

TEST_F(CarTypeXml, ChassisModelsTakeTheirPathsAndHealthRanges) {
    // A FileName is kept as written, while a CompatibleFileName is put in the type's folder.
    // Element and attribute names match in any case, and a missing health bound becomes 0 or 1.
    Read(R"(<Car><ChassisModel FileName="A.QZM" MaxHP="0.5"/>
            <chassismodel compatiblefilename="B.QZM" minhp="0.5"/></Car>)");
    ASSERT_EQ(type.chassisModels.size(), 2u);
    EXPECT_EQ(type.chassisModels[0].path.View(), u"A.QZM");
    EXPECT_FLOAT_EQ(type.chassisModels[0].minHP, 0.0f);
    EXPECT_FLOAT_EQ(type.chassisModels[0].maxHP, 0.5f);
    EXPECT_EQ(type.chassisModels[1].path.View(), u"Vehicles\\Test\\B.QZM");
    EXPECT_FLOAT_EQ(type.chassisModels[1].minHP, 0.5f);
    EXPECT_FLOAT_EQ(type.chassisModels[1].maxHP, 1.0f);
}

TEST_F(CarTypeXml, AnEmptyFileGetsOneModelSkinAndCamera) {
    LogCapture log;
    Read("<Car/>");
    ASSERT_EQ(type.chassisModels.size(), 1u);
    EXPECT_EQ(type.chassisModels[0].path.View(), u"Vehicles\\Test\\Chassis1.QZM");
    EXPECT_FLOAT_EQ(type.chassisModels[0].maxHP, 1.0f);
    ASSERT_EQ(type.skins.size(), 1u);
    EXPECT_EQ(type.skins[0].shadowTexture.View(), u"CarShadow.QZT");
    ASSERT_EQ(type.cameras.size(), 1u);
    // The default field of view is a quarter of pi, 45 degrees in radians.
    EXPECT_FLOAT_EQ(type.cameras[0].Data[0].FOV, 0.7853982f);
    EXPECT_TRUE(type.cameras[0].EntityVisible);
    // Having no elements is not an error; the reader supplies one of each needed record without a
    // message.
    EXPECT_EQ(log.Count(u"Car reading error in Vehicles\\Test\\Properties.XML"), 0u);
}

TEST_F(CarTypeXml, ScalingsOfTheSingleElements) {
    Read(R"(<Car>
        <Skin Name="Red" MenuR="255" MenuG="51" ShadowA="0.5" ShadowR="255" ScaleX="1" ScaleY="1.5"/>
        <UniqueRam Force="40" SpecialAction="Fart"/>
        <SpecialAction SpecialActionType="Fart" Cost="3" RechargeTime="2.5"/>
        <Crashing CrashSpeed="150"/>
        <Physics AirControl="0.3"/>
        <RamSettings RamTimer="1.5" RamForce="12abc"/>
        <ForwardRam DisableSteering="2"/>
        <Image Name="Runner.QZT" HUD="RunnerHud.QZT"/>
        <HornSound FileName="Vehicles\Runner\Horn.WAV"/>
        <CarSounds HornMax="900"/>
    </Car>)");
    struct Case {
        const char* what;
        float value;
        float expected;
    };
    // at() throws if no skin was read, so the test fails instead of reading past the end.
    const qzCarSkin& skin = type.skins.at(0);
    // Menu and shadow colours are divided by 255, so 51 gives 0.2, but the shadow alpha of 0.5 is
    // taken as it is. Skin scales are doubled: 1 becomes 2 and 1.5 becomes 3. The unique ram force
    // changes its sign, and "12abc" gives the number it starts with.
    const Case cases[] = {
        {"menu red", skin.menuColour[0], 1.0f},
        {"menu green", skin.menuColour[1], 0.2f},
        {"menu alpha keeps its default", skin.menuColour[3], 1.0f},
        {"shadow red", skin.shadowColour[0], 1.0f},
        {"shadow alpha unscaled", skin.shadowColour[3], 0.5f},
        {"shadow width", skin.shadowWidth, 2.0f},
        {"shadow length", skin.shadowLength, 3.0f},
        {"unique ram force negated", type.uniqueRamForce, -40.0f},
        {"unique ram action unchanged by Fart", static_cast<float>(type.uniqueRamAction), -1.0f},
        {"special action kind Fart", static_cast<float>(type.specialActionKind), 1.0f},
        {"special cost", static_cast<float>(type.specialCost), 3.0f},
        {"recharge time", type.specialRechargeTime, 2.5f},
        {"crash speed", type.crashSpeed, 150.0f},
        {"crash rotations default", type.crashRotations, 1.0f},
        {"air control", type.airControl, 0.3f},
        {"steer suspension default", type.steerSuspension, 1.0f},
        {"ram timer", type.ramTimer, 1.5f},
        {"leading number only", type.ramForce, 12.0f},
        {"forward ram steering", static_cast<float>(type.forwardRamDisablesSteering), 2.0f},
        {"horn max", type.soundDistances[11], 900.0f},
        {"horn min default", type.soundDistances[10], 100.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.value, c.expected) << c.what;
    }
    EXPECT_EQ(skin.name.View(), u"Red");
    EXPECT_EQ(type.imageName.View(), u"Runner.QZT");
    EXPECT_EQ(type.hudIcon.View(), u"RunnerHud.QZT");
    EXPECT_EQ(type.hornSound.View(), u"Vehicles\\Runner\\Horn.WAV");
}

TEST_F(CarTypeXml, UniqueRamAndSpecialActionKnowDifferentKinds) {
    struct Case {
        const char* text;
        int32_t ram;
        int32_t special;
    };
    // The two attributes accept different words. Fart and Ufo are known only as special actions
    // and Delay only as a ram, while a word known to both has the same number in each. Case does
    // not matter, and an unknown word leaves -1.
    const Case cases[] = {{"Ram", 0, 0},  {"Fart", -1, 1},  {"Slick", 2, 2}, {"Ufo", -1, 3},
                          {"Slip", 4, 4}, {"Delay", 5, -1}, {"slip", 4, 4},  {"Other", -1, -1}};
    for (const Case& c : cases) {
        // A new type for each case, because an unknown word leaves the old value in place and
        // would show the result of the case before.
        qzCarType fresh;
        fresh.name = u"Test";
        const std::string xml = std::string("<Car><UniqueRam SpecialAction=\"") + c.text +
                                "\"/><SpecialAction SpecialActionType=\"" + c.text + "\"/></Car>";
        fresh.LoadXmlText(u"Properties.XML", xml.data(), static_cast<int32_t>(xml.size()));
        EXPECT_EQ(fresh.uniqueRamAction, c.ram) << c.text;
        EXPECT_EQ(fresh.specialActionKind, c.special) << c.text;
    }
}

TEST_F(CarTypeXml, WeaponChancesAreNormalisedPerColumn) {
    Read(R"(<Car><Weapon Chance1="1" Chance3="2" ShowObject="Gun"/>
                 <Weapon Chance1="3" Chance3="2"/></Car>)");
    ASSERT_EQ(type.weapons.size(), 2u);
    // Each column is divided by its own sum: 1 and 3 add up to 4 and give 0.25 and 0.75.
    EXPECT_FLOAT_EQ(type.weapons[0].chances[0], 0.25f);
    EXPECT_FLOAT_EQ(type.weapons[1].chances[0], 0.75f);
    // The second column is absent from both weapons. Its sum is 0, and the chances must stay 0
    // instead of becoming NaN from a division.
    EXPECT_FLOAT_EQ(type.weapons[0].chances[1], 0.0f);
    EXPECT_FLOAT_EQ(type.weapons[1].chances[1], 0.0f);
    EXPECT_FLOAT_EQ(type.weapons[0].chances[2], 0.5f);
    EXPECT_EQ(type.weapons[0].showObject.View(), u"Gun");
}

TEST_F(CarTypeXml, CameraAttributesConvertAndReadTheirViewFiles) {
    qzCamMode view;
    view.Position = {1, 2, 3};
    view.Target = {0, 5, -40};
    std::filesystem::create_directories(folder_ / "Vehicles" / "Test");
    UseWriteFolder("");
    // View files are numbered from 1 in the order of the cameras. Only the second is written, so
    // the first camera has to report its file as missing.
    ASSERT_TRUE(SaveCameraView(u"Vehicles\\Test\\2.CAM", view));
    LogCapture log;
    Read(R"(<Car><Camera/><Camera Vel0="36" FOV0="90" WorldLerp1="0.3" WorldYLerp1="0.7"
                 EntityVisible="0" Attached="1" ShockLerp0="0.25" HeightOffset1="2"/></Car>)");
    ASSERT_EQ(type.cameras.size(), 2u);
    EXPECT_EQ(log.Count(u"Vehicles\\Test\\1.CAM is missing!"), 1u);
    EXPECT_EQ(log.Count(u"Vehicles\\Test\\2.CAM is missing!"), 0u);
    EXPECT_EQ(log.Count(u"Camera.Data[1].WorldYLerp = 0.700000"), 1u);
    const qzCamMode& camera = type.cameras[1];
    // Position and target come from the view file, the other values from the attributes.
    EXPECT_EQ(camera.Position, (qzVector3{1, 2, 3}));
    EXPECT_EQ(camera.Target, (qzVector3{0, 5, -40}));
    // The speed is scaled by about 2.7778 while reading, so 36 comes out just below 100.
    EXPECT_FLOAT_EQ(camera.Vel0, 99.9999924f);
    // Angles are given in degrees and kept in radians: 90 becomes half of pi. The digit at the end
    // of an attribute name picks the entry of Data.
    EXPECT_FLOAT_EQ(camera.Data[0].FOV, 1.5707964f);
    EXPECT_FLOAT_EQ(camera.Data[1].WorldLerp, 0.3f);
    EXPECT_FLOAT_EQ(camera.Data[1].WorldYLerp, 0.7f);
    EXPECT_FALSE(camera.EntityVisible);
    EXPECT_TRUE(camera.Attached);
    EXPECT_FLOAT_EQ(camera.Data[0].ShockLerp, 0.25f);
    EXPECT_FLOAT_EQ(camera.Data[1].Height, 2.0f);
    // The first camera is the default record.
    EXPECT_FLOAT_EQ(type.cameras[0].Data[1].FOV, 0.7853982f);
    EXPECT_EQ(type.cameras[0].Position, qzVector3());
}

TEST_F(CarTypeXml, PartsAndDecalsCollectTheirVariations) {
    LogCapture log;
    Read(R"(<Car><PartVariation Name="9" Ref="Lost"/>
        <Part Name="1"><PartVariation Name="0" Ref="Spoiler_A"/><PartVariation Name="1" Ref="Spoiler_B"/></Part>
        <Decal Name="2" Reference="Door" Aspect="1.5"><DecalVariation Name="0" Texture="D.QZT"/></Decal></Car>)");
    EXPECT_EQ(
        log.Count(u"Vehicles\\Test\\Properties.XML: a PartVariation before any Part is skipped"),
        1u);
    // The variation that came before any part must not create a group of its own, so only the real
    // part is counted.
    ASSERT_EQ(type.partGroups.size(), 1u);
    EXPECT_EQ(type.partGroups[0].number, 1);
    ASSERT_EQ(type.partGroups[0].options.size(), 2u);
    EXPECT_EQ(type.partGroups[0].options[1].submesh.View(), u"Spoiler_B");
    ASSERT_EQ(type.decalSlots.size(), 1u);
    EXPECT_EQ(type.decalSlots[0].reference.View(), u"Door");
    EXPECT_FLOAT_EQ(type.decalSlots[0].aspect, 1.5f);
    ASSERT_EQ(type.decalSlots[0].variations.size(), 1u);
    // Without a video device no texture is loaded.
    EXPECT_EQ(type.decalSlots[0].variations[0].texture, nullptr);
}

TEST_F(CarTypeXml, ABrokenFileKeepsWhatWasReadBeforeTheError) {
    LogCapture log;
    Read(
        R"(<Car><Crashing CrashSpeed="90"/><Skin Name="A"/><Broken <Crashing CrashSpeed="1"/></Car>)");
    EXPECT_EQ(log.Count(u"Car reading error in Vehicles\\Test\\Properties.XML"), 1u);
    // Elements take effect as they are read. The speed of 90 from before the error stays, and the
    // 1 that follows it is never applied.
    EXPECT_FLOAT_EQ(type.crashSpeed, 90.0f);
    ASSERT_EQ(type.skins.size(), 1u);
    EXPECT_EQ(type.skins[0].name.View(), u"A");
}

TEST_F(CarTypeXml, ReadingAgainReplacesSkinsButAppendsModels) {
    const std::string xml =
        R"(<Car><ChassisModel FileName="A.QZM"/><Skin Name="S"/><Camera/><EngineSound FileName="E.WAV" RPMStart0="800" End1="7000"/><Weapon/></Car>)";
    Read(xml);
    // The second read goes into the same object. Models and weapons are added to those already
    // there, while skins, cameras and engine sounds start afresh, so code that reloads a type has
    // to expect doubled models.
    Read(xml);
    EXPECT_EQ(type.chassisModels.size(), 2u);
    EXPECT_EQ(type.weapons.size(), 2u);
    EXPECT_EQ(type.skins.size(), 1u);
    EXPECT_EQ(type.cameras.size(), 1u);
    ASSERT_EQ(type.engineSounds.size(), 1u);
    EXPECT_FLOAT_EQ(type.engineSounds[0].startRpm0, 800.0f);
    EXPECT_FLOAT_EQ(type.engineSounds[0].endRpm1, 7000.0f);
}

}  // namespace
