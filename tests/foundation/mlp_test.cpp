/*
 * Exercises a qzMLP's commands: adding one sets its owner and makes it runnable by name in any
 * letter case, and removing one clears the owner and erases the entry under its name. The counting
 * command records its runs and last arguments, which shows which of two objects with the same name
 * was called.
 */
#include "foundation/mlp.h"

#include <gtest/gtest.h>

namespace {

class CountingCommand : public qzConsoleCommand {
public:
    explicit CountingCommand(const char16_t* name) : qzConsoleCommand(name) {}
    void Execute(const qzSharedString& arguments) override {
        ++runs;
        lastArguments = arguments;
    }
    int runs = 0;
    qzSharedString lastArguments;
};

TEST(MLP, StartsUnnamedWithItsFlagsClear) {
    qzMLP mlp;
    EXPECT_EQ(mlp.name.View(), u"Unknown MLP");
    // The mask limits the check to the low three bits.
    EXPECT_EQ(mlp.flags & 7u, 0u);
    EXPECT_EQ(mlp.timeActive, 0.0f);
    EXPECT_EQ(mlp.fade, 0.0f);
}

TEST(MLP, RunsACommandByNameInAnyCase) {
    qzMLP mlp;
    CountingCommand exit(u"EXIT");
    mlp.AddCommand(&exit);
    EXPECT_EQ(exit.Owner(), &mlp);
    EXPECT_TRUE(mlp.TryRunCommand(u"exit", u"now"));
    EXPECT_EQ(exit.runs, 1);
    EXPECT_EQ(exit.lastArguments.View(), u"now");
    // A name must match in full. An unknown one returns false and runs nothing.
    EXPECT_FALSE(mlp.TryRunCommand(u"EXITS", u""));
    EXPECT_EQ(exit.runs, 1);
}

TEST(MLP, FirstRegistrationOfANameStaysAndRemovalGoesByName) {
    qzMLP mlp;
    CountingCommand first(u"CreateMenu");
    CountingCommand second(u"CREATEMENU");
    mlp.AddCommand(&first);
    mlp.AddCommand(&second);
    EXPECT_EQ(first.Owner(), &mlp);
    // The second command gets an owner although the name still leads to the first, so having an
    // owner does not mean a command can be reached.
    EXPECT_EQ(second.Owner(), &mlp);
    EXPECT_TRUE(mlp.TryRunCommand(u"createmenu", u""));
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 0);

    // Removing the second one erases the entry under its name, which holds the first.
    mlp.RemoveCommand(&second);
    EXPECT_EQ(second.Owner(), nullptr);
    EXPECT_TRUE(mlp.Commands().empty());
    EXPECT_FALSE(mlp.TryRunCommand(u"CreateMenu", u""));
}

}  // namespace
