/*
 * Checks the class layer under the engine's entities: type ids and names, ancestry, and the tables
 * that lead a message id to a handler. The test classes form a small chain, base and derived, plus
 * an unrelated class without handlers. A message goes to the object's own class first and then up
 * through its bases, and Dispatch returns 1 when a handler ran and 0 otherwise. A class's table is
 * filled when its first object is built, so the tests that read rows build objects first. Handlers
 * leave their trace in a counter and a text log, which the tests compare.
 */
#include "foundation/engine_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// The value goes in with the sender, and the handler fills in receiver, so the sender can see
// which object the handler ran on.
struct Ping {
    int32_t value;
    const void* receiver;  // native pointers are fine in payloads that stay in the process
};

inline constexpr qzMessageKind<Ping> kPing{"qzTestPing"};
inline constexpr qzMessageKind<int32_t> kPong{"qzTestPong"};
inline constexpr qzMessageKind<int32_t> kOnlyDerived{"qzTestOnlyDerived"};
inline constexpr qzMessageKind<int32_t> kNobody{"qzTestNobody"};
inline constexpr qzMessageKind<void> kPoke{"qzTestPoke"};

class qzTestBase : public qzEntity {
    QZ_CLASS(qzTestBase, qzEntity, QZ_ON(kPing, OnPing), QZ_ON(kPong, OnPong))

    void OnPing(Ping* ping) {
        pings += ping->value;
        ping->receiver = this;
    }
    void OnPong(int32_t* value) { log += "base pong " + std::to_string(*value) + ";"; }

    int pings = 0;
    std::string log;
};

// Handles kPong itself, which hides the base's handler for that id, and adds two kinds the base
// does not know. kPing is left to the base. OnPoke takes no argument because its kind carries
// void.
class qzTestDerived : public qzTestBase {
    QZ_CLASS(qzTestDerived, qzTestBase, QZ_ON(kPong, OnDerivedPong),
             QZ_ON(kOnlyDerived, OnOnlyDerived), QZ_ON(kPoke, OnPoke))

    void OnDerivedPong(int32_t* value) { log += "derived pong " + std::to_string(*value) + ";"; }
    void OnOnlyDerived(int32_t*) { log += "only derived;"; }
    void OnPoke() { log += "poke;"; }
};

class qzTestUnrelated : public qzEntity {
    QZ_CLASS(qzTestUnrelated, qzEntity)
};

TEST(EngineClass, TypeLayer) {
    qzTestDerived derived;
    qzTestBase base;
    qzEntity* asEntity = &derived;

    EXPECT_EQ(asEntity->GetTypeId(), HashName("qzTestDerived"));
    EXPECT_EQ(std::u16string(asEntity->GetTypeName()->View()), u"qzTestDerived");
    EXPECT_TRUE(asEntity->GetTypeName()->EqualsNoCase(u"QZTESTDERIVED"));
    // One name string per class, shared by every object and the registered name.
    EXPECT_EQ(asEntity->GetTypeName(), qzTestDerived().GetTypeName());
    EXPECT_EQ(asEntity->GetTypeName(), &qzTestDerived::kClassName.String());

    EXPECT_TRUE(derived.IsKindOf(qzTestDerived::kTypeId));
    EXPECT_TRUE(derived.IsKindOf(qzTestBase::kTypeId));
    EXPECT_FALSE(base.IsKindOf(qzTestDerived::kTypeId));  // derived classes are not ancestors
    EXPECT_FALSE(derived.IsKindOf(qzTestUnrelated::kTypeId));
    EXPECT_FALSE(derived.IsKindOf(0));
    // The ancestry is also known at compile time, so it can be tested without an object.
    static_assert(qzTestDerived::StaticIsKindOf(qzTestBase::kTypeId));
}

TEST(EngineClass, DispatchSearchesTheClassThenItsBases) {
    qzTestDerived derived;
    qzEntity* target = &derived;

    // Handled by the base only: the base's handler runs on the derived object.
    Ping ping{5, nullptr};
    EXPECT_TRUE(target->HandlesMessage(kPing.Id()));
    EXPECT_EQ(SendMessageTo(target, kPing, &ping), 1);
    EXPECT_EQ(derived.pings, 5);
    EXPECT_EQ(ping.receiver, &derived);

    // Handled by both: the derived class's handler replaces the base's.
    int32_t value = 7;
    EXPECT_EQ(SendMessageTo(target, kPong, &value), 1);
    EXPECT_EQ(SendMessageTo(target, kPoke, nullptr), 1);
    EXPECT_EQ(derived.log, "derived pong 7;poke;");

    // Handled by nobody in the chain, or no name's id at all.
    for (int32_t id : {kNobody.Id(), 0}) {
        EXPECT_FALSE(target->HandlesMessage(id)) << id;
        EXPECT_EQ(target->Dispatch(id, &value, sizeof(value), 0), 0) << id;
    }
    qzTestUnrelated unrelated;
    EXPECT_EQ(unrelated.Dispatch(kPing.Id(), &ping, sizeof(ping), 0), 0);
    EXPECT_EQ(derived.log, "derived pong 7;poke;");
}

TEST(EngineClass, UnhandledMessagesMissAlsoWhenTheyShareABitWithAHandledOne) {
    qzTestDerived derived;
    qzEntity* target = &derived;
    const int32_t handled[] = {kPing.Id(), kPong.Id(), kOnlyDerived.Id(), kPoke.Id()};
    // Gathers the bits of the handled ids in one 64-bit mask. Different ids can share a bit, so a
    // clear bit proves that an id is not handled, but a set bit still needs a search of the
    // tables.
    uint64_t handledBits = 0;
    for (int32_t id : handled) {
        handledBits |= qz::messages::MessageBit(id);
    }
    int sharingABit = 0;
    int32_t value = 0;
    // 2000 ids on at most 64 bits must share many of them, so this range reaches both ways of
    // missing: stopped by the mask, and let through by it but absent from the tables.
    for (int32_t id = 1; id <= 2000; ++id) {
        if (std::find(std::begin(handled), std::end(handled), id) != std::end(handled)) {
            continue;
        }
        sharingABit += (handledBits & qz::messages::MessageBit(id)) != 0 ? 1 : 0;
        EXPECT_FALSE(target->HandlesMessage(id)) << id;
        EXPECT_EQ(target->Dispatch(id, &value, sizeof(value), 0), 0) << id;
    }
    // Some of them went past the mask to the tables.
    EXPECT_GT(sharingABit, 0);
    EXPECT_EQ(derived.log, "");
    EXPECT_EQ(derived.pings, 0);
}

TEST(EngineClass, RememberedRowFollowsTheLastHitOfEachClass) {
    // Alternating messages across a base and a derived object, whose tables share no cache:
    // every send must reach the right handler whatever was hit before.
    qzTestDerived derived;
    qzTestBase base;
    int32_t value = 1;
    Ping ping{1, nullptr};
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(base.Dispatch(kPong.Id(), &value, sizeof(value), 0), 1);
        EXPECT_EQ(derived.Dispatch(kOnlyDerived.Id(), &value, sizeof(value), 0), 1);
        // The derived object has just handled this id, yet the base must still answer 0. A hit
        // remembered for one class must not serve another.
        EXPECT_EQ(base.Dispatch(kOnlyDerived.Id(), &value, sizeof(value), 0), 0);
        EXPECT_EQ(derived.Dispatch(kPong.Id(), &value, sizeof(value), 0), 1);
        EXPECT_EQ(derived.Dispatch(kPing.Id(), &ping, sizeof(ping), 0), 1);
    }
    EXPECT_EQ(base.log, "base pong 1;base pong 1;base pong 1;");
    EXPECT_EQ(derived.log,
              "only derived;derived pong 1;only derived;derived pong 1;only derived;derived pong "
              "1;");
    EXPECT_EQ(derived.pings, 3);
}

TEST(EngineClass, ShortPayloadIsNotHandedToTheHandler) {
    qzTestDerived derived;
    char bytes[sizeof(Ping)] = {};
    // The size is compared with that of the payload type before the handler runs: one byte short
    // or a negative size gives 0, and the exact size passes. Without this a handler could read
    // past the end of the payload.
    EXPECT_EQ(derived.Dispatch(kPing.Id(), bytes, sizeof(Ping) - 1, 0), 0);
    EXPECT_EQ(derived.Dispatch(kPing.Id(), bytes, -1, 0), 0);
    EXPECT_EQ(derived.pings, 0);
    EXPECT_EQ(derived.Dispatch(kPing.Id(), bytes, sizeof(Ping), 0), 1);
}

TEST(EngineClass, TableHasOneRowPerHandlerInDeclarationOrder) {
    // Building an object is what fills the table. The second object shows that the rows are not
    // added again: three handlers stay three rows.
    qzTestDerived first;
    qzTestDerived second;
    auto rows = qzTestDerived::MessageTable().Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].messageId, kPong.Id());
    EXPECT_EQ(rows[1].messageId, kOnlyDerived.Id());
    EXPECT_EQ(rows[2].messageId, kPoke.Id());
    EXPECT_EQ(qzTestBase::MessageTable().Rows().size(), 2u);  // filled by the base's part
    EXPECT_TRUE(qzTestUnrelated::MessageTable().Rows().empty());
}

// Built for the first time by the threads of the test below, and nowhere else.
class qzTestRaced : public qzTestBase {
    QZ_CLASS(qzTestRaced, qzTestBase, QZ_ON(kPong, OnRacedPong), QZ_ON(kNobody, OnRacedPong))

    void OnRacedPong(int32_t*) {}
};

TEST(EngineClass, TableIsFilledOnceWhenFirstObjectsAreBuiltOnSeveralThreads) {
    ASSERT_TRUE(qzTestRaced::MessageTable().Rows().empty());
    constexpr int kThreads = 8;
    // The latch holds each thread until all eight have arrived, so that the first constructions
    // overlap as closely as possible.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&start] {
            start.arrive_and_wait();
            for (int j = 0; j < 50; ++j) {
                qzTestRaced object;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(qzTestRaced::MessageTable().Rows().size(), 2u);
    // Building a qzTestRaced also runs the base's part, on all threads. The base's table must end
    // with its two rows whether or not an earlier test had already filled it.
    EXPECT_EQ(qzTestBase::MessageTable().Rows().size(), 2u);
}

TEST(EngineClass, MessageNameMapKeepsTheFirstName) {
    static constexpr qzMessageKind<int32_t> kNamed{"qzTestNamed"};
    RegisterMessageName(kNamed);
    // The same id under another text: the entry already there wins, and this call changes nothing.
    RegisterMessageName(kNamed.Id(), qzSharedString(u"other"));
    const qzSharedString* name = FindMessageName(kNamed.Id());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name->View()), u"qzTestNamed");
    EXPECT_EQ(FindMessageName(kNobody.Id()), nullptr);
}

}  // namespace
