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

// What a playing movie shares with its key hook: both flags are set while it plays.
struct qzMoviePlayState {
    uint8_t playing = 0;
    uint8_t completed = 0;
};

// The movie's own hook while it plays: Escape or Return skips the movie, which then ends as
// one that did not run to its end. Other keys go nowhere (the movie has the window).
class qzMovieKeyHook : public qzWindowHook {
public:
    explicit qzMovieKeyHook(qzMoviePlayState& movie);
    int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    qzMoviePlayState& movie_;
};

// Appends the engine's three hooks (character filter, move, close), in that order, to
// `g_WindowHooks`, and takes them out again.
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
