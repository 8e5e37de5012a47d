// The engine's own window hooks: typed characters go to the engine's input system (console keys
// and line controls excepted), a moved window remembers where it is, and closing the window
// ends the main loop in an orderly shut-down instead of destroying the window first.
//
// The start-up (program/run_engine.cpp) installs them for `g_Engine` right after
// `qzEngine::Init` by keeping a `qzEngineWindowHooks` for the whole run; a test installs its own
// for its own engine.
#pragma once

#include "app/window.h"

class qzEngine;

class qzCharFilterHook : public qzWindowHook {
public:
    explicit qzCharFilterHook(qzEngine& engine);
    int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    qzEngine& engine_;
};

class qzMoveHook : public qzWindowHook {
public:
    qzMoveHook();
    int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) override;
};

class qzCloseHook : public qzWindowHook {
public:
    explicit qzCloseHook(qzEngine& engine);
    int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    qzEngine& engine_;
};

// Appends the three hooks above, in that order, to `g_WindowHooks`, and takes them out again.
class qzEngineWindowHooks {
public:
    explicit qzEngineWindowHooks(qzEngine& engine);
    ~qzEngineWindowHooks();
    qzEngineWindowHooks(const qzEngineWindowHooks&) = delete;
    qzEngineWindowHooks& operator=(const qzEngineWindowHooks&) = delete;

private:
    qzCharFilterHook charFilter_;
    qzMoveHook move_;
    qzCloseHook close_;
};
