// Occlusion queries on the headless device: exact pixel counts of a test drawing, nothing for
// hidden or empty tests, the spare list, repeated ends, ages, resets and destruction order.
#include "video/occlusion_query.h"
#include "app/window.h"
#include "platform/d3d/direct3d.h"
#include "tests/video/headless_drawing.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

// Records the callbacks in the order they come.
class RecordingQuery : public qzOcclusionQuery {
public:
    void OnPixelCount(uint32_t pixels) override {
        log.push_back("count " + std::to_string(pixels));
    }
    void OnVisibility(bool hidden, uint32_t unused) override {
        log.push_back(std::string(hidden ? "hidden " : "visible ") + std::to_string(unused));
    }
    // OnVisibility comes before OnPixelCount for each result, so the log of one result reads, for
    // example, "visible 0", "count 16".
    std::vector<std::string> log;
};

using QueryDevice = HeadlessDrawing<>;

TEST_F(QueryDevice, CountsExactlyTheDrawnPixels) {
    const struct {
        const char* name;
        float x0, y0, x1, y1;
        bool draw;
        std::vector<std::string> log;
    } cases[] = {
        // 8 x 8 pixels: a clip-space quarter is 4 x 4, a half-wide strip 4 x 8.
        {"quarter", -1.0f, 0.0f, 0.0f, 1.0f, true, {"visible 0", "count 16"}},
        {"left half", -1.0f, -1.0f, 0.0f, 1.0f, true, {"visible 0", "count 32"}},
        {"off screen", 2.0f, 2.0f, 3.0f, 3.0f, true, {"hidden 0", "count 0"}},
        {"no drawing", 0.0f, 0.0f, 0.0f, 0.0f, false, {"hidden 0", "count 0"}},
    };
    // Each case uses a query of its own and releases it, so the later cases run on the layer query
    // the first one left on the spare list.
    for (const auto& c : cases) {
        RecordingQuery query;
        ASSERT_EQ(video.CreateOcclusionQuery(&query), 0);
        video.BeginScene();
        video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        query.Begin();
        if (c.draw) {
            DrawRect(c.x0, c.y0, c.x1, c.y1);
        }
        query.End();
        // The result is awaited from End on; by the time Present returns, both callbacks have run
        // and the mark is cleared.
        EXPECT_EQ(query.pending, 1);
        video.EndScene();
        video.Present();
        EXPECT_EQ(query.log, c.log) << c.name;
        EXPECT_EQ(query.pending, 0) << c.name;
        // A delivered result is not delivered again.
        video.Present();
        EXPECT_EQ(query.log.size(), 2u) << c.name;
        video.ReleaseOcclusionQuery(&query);
    }
}

TEST_F(QueryDevice, ReleasedQueriesAreReused) {
    RecordingQuery first;
    ASSERT_EQ(video.CreateOcclusionQuery(&first), 0);
    // Kept as a bare address to compare with later: release moves the layer query to the spare
    // list, so it lives on after first.query is empty.
    const d3d::Query* layer = first.query.get();
    ASSERT_NE(layer, nullptr);
    video.ReleaseOcclusionQuery(&first);
    EXPECT_EQ(first.device, nullptr);
    EXPECT_EQ(first.query, nullptr);
    EXPECT_EQ(video.SpareQueryCount(), 1u);

    RecordingQuery second;
    ASSERT_EQ(video.CreateOcclusionQuery(&second), 0);
    EXPECT_EQ(second.query.get(), layer);
    // Still one created: the second query was served from the spare list, which is empty again.
    EXPECT_EQ(video.QueriesCreated(), 1u);
    EXPECT_EQ(video.SpareQueryCount(), 0u);
    // Registering twice keeps one entry, so the query is polled once per frame.
    ASSERT_EQ(video.CreateOcclusionQuery(&second), 0);
    EXPECT_EQ(video.OcclusionQueries().size(), 1u);
}

TEST_F(QueryDevice, EndedTwiceReportsOnce) {
    RecordingQuery query;
    ASSERT_EQ(video.CreateOcclusionQuery(&query), 0);
    video.BeginScene();
    video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    query.Begin();
    DrawRect(-1.0f, 0.0f, 0.0f, 1.0f);
    query.End();
    // No Begin precedes this second End, so it must not request another result; otherwise the
    // second Present would add two more log entries.
    query.End();
    video.EndScene();
    video.Present();
    video.Present();
    EXPECT_EQ(query.log, (std::vector<std::string>{"visible 0", "count 16"}));
}

TEST_F(QueryDevice, BeginWhileAnotherCountsEndsTheOther) {
    RecordingQuery a, b;
    ASSERT_EQ(video.CreateOcclusionQuery(&a), 0);
    ASSERT_EQ(video.CreateOcclusionQuery(&b), 0);
    video.BeginScene();
    video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    a.Begin();
    DrawRect(-1.0f, 0.0f, 0.0f, 1.0f);
    // Starting b closes the count of a at the 16 pixels drawn so far. The strip drawn next is 4 x
    // 8 and goes to b alone, and a.End after it leaves the count of a unchanged.
    b.Begin();
    DrawRect(-1.0f, -1.0f, 0.0f, 1.0f);
    b.End();
    a.End();
    video.EndScene();
    video.Present();
    EXPECT_EQ(a.log, (std::vector<std::string>{"visible 0", "count 16"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"visible 0", "count 32"}));
}

TEST_F(QueryDevice, AgeFallsPerPollAndStopsAtZero) {
    RecordingQuery query;
    ASSERT_EQ(video.CreateOcclusionQuery(&query), 0);
    // The query is not begun in this test, so each Present just lowers the age: 3 gives 2, 1 and
    // 0, then stays at 0. The log stays empty because no result is due.
    query.age = 3;
    const int32_t expected[] = {2, 1, 0, 0};
    for (int32_t age : expected) {
        video.Present();
        EXPECT_EQ(query.age, age);
    }
    EXPECT_TRUE(query.log.empty());
}

TEST_F(QueryDevice, ResetGivesActiveQueriesNewLayerQueries) {
    RecordingQuery active, released;
    ASSERT_EQ(video.CreateOcclusionQuery(&active), 0);
    ASSERT_EQ(video.CreateOcclusionQuery(&released), 0);
    video.ReleaseOcclusionQuery(&released);
    active.pending = 1;
    // The reset drops the spare query and gives the active one a new layer query, so the total
    // created goes from 2 to 3. A result still awaited belonged to the old query, so pending
    // returns to 0.
    video.SetVideoMode(nullptr, {kSize, kSize}, 1);
    EXPECT_NE(active.query, nullptr);
    EXPECT_EQ(active.pending, 0);
    EXPECT_EQ(video.SpareQueryCount(), 0u);
    EXPECT_EQ(video.QueriesCreated(), 3u);

    video.BeginScene();
    video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    active.Begin();
    // The full 8 x 8 target gives 64, which shows that the new layer query counts without
    // registering the object again.
    DrawRect(-1.0f, -1.0f, 1.0f, 1.0f);
    active.End();
    video.EndScene();
    video.Present();
    EXPECT_EQ(active.log, (std::vector<std::string>{"visible 0", "count 64"}));
}

TEST_F(QueryDevice, QueriesAndDeviceMayGoInEitherOrder) {
    auto dying = std::make_unique<RecordingQuery>();
    RecordingQuery outliving;
    ASSERT_EQ(video.CreateOcclusionQuery(dying.get()), 0);
    ASSERT_EQ(video.CreateOcclusionQuery(&outliving), 0);
    dying.reset();  // still registered: it leaves the device's list itself
    EXPECT_EQ(video.OcclusionQueries().size(), 1u);
    video.Present();
    {
        qzD3D9Video other;
        RecordingQuery late;
        EXPECT_NE(other.CreateOcclusionQuery(&late), 0);  // no device: no layer query
        EXPECT_EQ(late.query, nullptr);
        // Without a layer query both calls do nothing, so pending stays 0 and the poll below has
        // nothing to report.
        late.Begin();
        late.End();
        EXPECT_EQ(late.pending, 0);
        other.PollOcclusionQueries(true);
        EXPECT_TRUE(late.log.empty());
        // Release also has to accept a query whose creation failed.
        other.ReleaseOcclusionQuery(&late);
    }
}

}  // namespace
