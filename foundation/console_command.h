// Console commands: one small object per command, registered by name in the command map of a
// main-loop process (`qzMLP::AddCommand`). The engine offers every command line it runs to the
// processes in turn; the first whose map holds the name runs the command's Execute with the
// text after the name. Names match without regard to letter case, and the first registration
// of a name stays in force.
//
// Declaring a command takes one line; its Execute is written in the .cpp:
//
//     QZ_CONSOLE_COMMAND(qzExitCommand, u"EXIT");
//     void qzExitCommand::Execute(const qzSharedString& arguments) { ... }
//
// A command belongs to whoever created it; the map only points at it, so a command must be
// removed from its map (`qzMLP::RemoveCommand`) before it is deleted.
#pragma once

#include "foundation/shared_string.h"

class qzMLP;

class qzConsoleCommand {
public:
    explicit qzConsoleCommand(const qzSharedString& name) : name_(name) {}
    virtual ~qzConsoleCommand() = default;
    qzConsoleCommand(const qzConsoleCommand&) = delete;
    qzConsoleCommand& operator=(const qzConsoleCommand&) = delete;

    // The argument text is everything after the first blank of the command line.
    virtual void Execute(const qzSharedString& arguments) = 0;

    const qzSharedString& Name() const { return name_; }
    // The process whose map last took the command; null while unregistered.
    qzMLP* Owner() const { return owner_; }

private:
    friend class qzMLP;
    qzMLP* owner_ = nullptr;
    qzSharedString name_;
};

#define QZ_CONSOLE_COMMAND(ClassName, commandName)              \
    class ClassName final : public qzConsoleCommand {           \
    public:                                                     \
        ClassName() : qzConsoleCommand(commandName) {}          \
        void Execute(const qzSharedString& arguments) override; \
    }

// A command that is accepted and does nothing, by design: scripts name it and must run cleanly.
class qzIgnoredCommand final : public qzConsoleCommand {
public:
    explicit qzIgnoredCommand(const qzSharedString& name) : qzConsoleCommand(name) {}
    void Execute(const qzSharedString&) override {}
};

// A command whose subsystem this program does not have yet. It is registered, so scripts that
// use it go on running, but every use logs one line saying so (level 0), so that nobody takes
// its silence for success:
//
//     qzNotAvailableCommand bind(u"BIND", u"key bindings");
//     // BIND logs "BIND is not available yet: this version has no key bindings"
class qzNotAvailableCommand final : public qzConsoleCommand {
public:
    qzNotAvailableCommand(const qzSharedString& name, const qzSharedString& missing)
        : qzConsoleCommand(name), missing_(missing) {}
    void Execute(const qzSharedString& arguments) override;

private:
    qzSharedString missing_;
};
