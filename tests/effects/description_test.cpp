/*
 * Feeds short texts to the description reader and checks which handler hears what. An element's
 * start goes to the handler on top of the stack, which pushes the one for its content; the end
 * goes to whichever is then on top, which pops itself. Recorders write to one shared log, so its
 * order is the order of the calls. The last test tries the number, name and text helpers by
 * themselves.
 */
#include "effects/system/description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records every element it sees, and hands the content of "Child" elements to a second handler.
class Recorder : public qzDescriptionHandler {
public:
    // Not owned, and must be set before reading, as both callbacks write through it.
    std::vector<std::string>* log = nullptr;
    Recorder* child = nullptr;
    std::string tag;

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        qzDescriptionHandler* pushed = this;
        if (child != nullptr && DescriptionNameIs(name, "child")) {
            pushed = child;
        }
        // Exactly one push for each start, to match the one Pop in OnDescriptionEnd.
        stack.Push(pushed);
        std::string line = tag + ":" + name;
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            line += std::string(" ") + key + "=" + value;
        });
        log->push_back(line);
    }
    void OnDescriptionEnd(qzDescriptionStack& stack) override {
        log->push_back(tag + ":end");
        stack.Pop();
    }
};

TEST(EffectDescription, EachElementGoesToTheHandlerOnTopAndBalances) {
    std::vector<std::string> log;
    Recorder inner;
    inner.log = &log;
    inner.tag = "inner";
    Recorder outer;
    outer.log = &log;
    outer.tag = "outer";
    outer.child = &inner;
    qzDescriptionStack stack;
    stack.Push(&outer);
    const char* text =
        "<Effect><Child A=\"1\"><Deep/></Child><Null Start=\"2\"/>text<CHILD/></Effect>";
    ASSERT_TRUE(ReadDescription(stack, text, std::strlen(text)));
    // A "Child" start is logged by outer, but its end by inner, which was pushed for it. The loose
    // "text" leaves no entry.
    const std::vector<std::string> expected{
        "outer:Effect",       "outer:Child A=1", "inner:Deep",  "inner:end", "inner:end",
        "outer:Null Start=2", "outer:end",       "outer:CHILD", "inner:end", "outer:end"};
    EXPECT_EQ(log, expected);
    // What remains is the handler the test itself pushed.
    EXPECT_EQ(stack.Depth(), 1);
}

TEST(EffectDescription, MalformedTextFailsAndKeepsWhatWasRead) {
    std::vector<std::string> log;
    Recorder root;
    root.log = &log;
    root.tag = "r";
    qzDescriptionStack stack;
    stack.Push(&root);
    const char* text = "<Effect><A/><B></Effect>";
    // `</Effect>` arrives while B is still open. The elements before that point were already
    // delivered and are not taken back.
    EXPECT_FALSE(ReadDescription(stack, text, std::strlen(text)));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "r:A");
}

TEST(EffectDescription, AnEmptyStackSkipsElementsWithTheirContent) {
    qzDescriptionStack stack;
    const char* text = "<Effect><A/></Effect>";
    EXPECT_TRUE(ReadDescription(stack, text, std::strlen(text)));
    EXPECT_EQ(stack.Depth(), 0);
    stack.Pop();  // popping an empty stack is harmless
    EXPECT_EQ(stack.Top(), nullptr);
}

TEST(EffectDescription, NumbersAndNames) {
    struct Case {
        const char* text;
        float number;
        int32_t whole;
    };
    // "-1e2x" shows the difference: the float takes the exponent and stops at x, giving -100,
    // while the integer stops at e, giving -1.
    const Case cases[] = {
        {"  2.5", 2.5f, 2}, {"-1e2x", -100.0f, -1}, {"abc", 0.0f, 0},
        {"", 0.0f, 0},      {"7.", 7.0f, 7},        {"+.5", 0.5f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(DescriptionFloat(c.text), c.number) << c.text;
        EXPECT_EQ(DescriptionInt(c.text), c.whole) << c.text;
    }
    EXPECT_TRUE(DescriptionNameIs("ParticleEmitter", "particleemitter"));
    EXPECT_FALSE(DescriptionNameIs("ParticleEmitters", "ParticleEmitter"));
    // The two bytes c3 a9 are UTF-8 for the single character U+00E9.
    EXPECT_TRUE(DescriptionText("FX\\Caf\xc3\xa9.xml").EqualsNoCase(u"fx\\caf\u00e9.XML"));
}

}  // namespace
