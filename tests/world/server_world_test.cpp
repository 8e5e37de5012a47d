// The server world: worlds read once into the session's cache and shared by every game on them,
// the scan's messages in name order, and a missing world loading empty with a warning.
#include "world/load/server_world.h"

#include "model/physics/physics_world.h"
#include "tests/log_capture.h"
#include "world/objects/world_geometry.h"
#include "world/roads/car_net.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

namespace {

// Runs the loading to its end and returns one progress value for each Advance, so the size is the
// number of steps. It would not return if a world never became loaded, which a missing one must do
// too.
std::vector<float> LoadAll(qzWorld& world) {
    std::vector<float> progress;
    qzWorldLoading loading;
    while (!loading.Loaded()) {
        progress.push_back(loading.Advance(world));
    }
    return progress;
}

TEST_F(WorldTest, TwoGamesOnOneWorldReadItOnceAndShareItsMeshAndNetworks) {
    WriteWorld("Maps/Test.QZW", EncodeWorld(SampleWorld()));
    LogCapture log;
    qzServerWorld first(&level);
    first.SetUpEntities(false);
    EXPECT_EQ(LoadAll(first).size(), 9u);  // one call a step, then loaded
    auto* cache = dynamic_cast<qzWorldCache*>(context.worldCache.get());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->filesRead, 1);
    EXPECT_EQ(log.Lines(), std::vector<std::u16string>{u"Caching Maps\\Test.QZW"});
    ASSERT_NE(first.Geometry(), nullptr);
    EXPECT_EQ(first.Geometry()->GetIndices().size(), 2u);
    EXPECT_EQ(first.Geometry()->OwnerCount(), 2u);
    EXPECT_TRUE(first.Physics()->IsInSpace(first.Geometry()));
    qzCarNet* traffic = level.roadNetworks[0];
    ASSERT_NE(traffic, nullptr);
    // The slots run against the reading order: slot 0 holds the network read second, slot 1 the
    // one read first.
    EXPECT_EQ(traffic->nodes.count, 2u);  // the network read second
    EXPECT_EQ(level.roadNetworks[1]->nodes.count, 3u);
    EXPECT_FLOAT_EQ(first.worldBounds.centre.x, 5.0f);

    qzLevelMLP secondLevel;
    secondLevel.gameContext = &context;
    // The same file in lower case: the cache has to match names without regard to case, or the
    // file would be read again.
    secondLevel.worldPath = u"maps\\test.qzw";
    auto* secondManager = new TestEntityManager;  // each game has its own entities
    secondLevel.entityManager = secondManager;
    qzServerWorld second(&secondLevel);
    LoadAll(second);
    EXPECT_EQ(cache->filesRead, 1);
    EXPECT_EQ(second.Geometry()->GetData(), first.Geometry()->GetData());
    EXPECT_EQ(secondLevel.roadNetworks[0], traffic);

    // The server's tick steps the shared world.
    second.StepPhysicsFixed(0.05f);
    // The time passed in is used up by the steps, so the remainder may fall below zero but must
    // not stay above it.
    EXPECT_LE(second.physicsRemainder, 0.0f);
    secondManager->Release();
}

TEST_F(WorldTest, TheScanCachesEveryWorldInNameOrderAndKeepsTheFirstOfAName) {
    // B is written before A, so the order of the log lines comes from the scan and not from the
    // order of writing.
    WriteWorld("Maps/B.QZW", EncodeWorld(SampleWorld()));
    WriteWorld("Maps/A.QZW", EncodeWorld(TestWorld{}));
    WriteWorld("Maps/C.QZW", {'Q', 'Z', '2'});  // not a world: said so, not cached
    LogCapture log;
    qzWorldCache cache;
    ScanServerMaps(cache, u"Maps\\*.QZW", true);
    // At least 3, as the broken file adds a message of its own.
    ASSERT_GE(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], u"Caching Maps\\A.QZW");
    EXPECT_EQ(log.Lines()[1], u"Caching Maps\\B.QZW");
    EXPECT_EQ(log.Lines()[2], u"Caching Maps\\C.QZW");
    EXPECT_EQ(cache.entries.size(), 2u);
    qzCachedWorld* b = cache.Find(u"MAPS\\B.QZW");
    ASSERT_NE(b, nullptr);
    ScanServerMaps(cache, u"Maps\\B.QZW", false);
    EXPECT_EQ(cache.Find(u"Maps\\B.QZW"), b);
    // C was read and counted though not cached, and the second scan of B read nothing: 3 reads, 2
    // entries.
    EXPECT_EQ(cache.filesRead, 3);

    auto other = std::make_unique<qzCachedWorld>();
    // A name that differs only in case is refused and the entry already there stays, so the
    // pointer found earlier remains good.
    EXPECT_FALSE(MapInsertByName(cache.entries, u"maps\\b.qzw", std::move(other)));
    EXPECT_EQ(cache.Find(u"Maps\\B.QZW"), b);
}

TEST_F(WorldTest, AServerGameOnAMissingWorldLoadsEmptyAndSaysSo) {
    level.worldPath = u"Maps\\Gone.QZW";
    LogCapture log;
    qzServerWorld world(&level);
    LoadAll(world);
    EXPECT_EQ(world.Geometry(), nullptr);
    EXPECT_EQ(level.roadNetworks[0], nullptr);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), u"World Maps\\Gone.QZW not found: the level loads empty");
}

}  // namespace
