// The render queue: what one view's visibility pass found, kept for drawing its passes.
//
// Every view that is culled (the client world, each dynamic light, reflections, the HUD's
// views...) owns a `qzRenderQueue` and reuses it frame after frame. A visibility pass sends
// `qzVisTest` to each candidate entity and files the answer:
// - not visible: nothing;
// - visible: into `visibleEntities` when the caller collects them;
// - render flag cleared: nothing more (its parts went into the material table);
// - no part list: into `renderEntities`, which receive the pass's `qzRender` unchanged;
// - a part list: into `partListEntities` with a copy of its bytes, which are copied into the
//   `qzRender` before that entity receives it.
//
//     queue.EmptyRenderLists(true);
//     qzVisTest test;
//     test.camera = &camera;
//     test.firstPass = 1;
//     test.passCount = 31;
//     queue.PostVisTest(test, candidates, true);
//     ...
//     qzRender message;            // for each pass
//     queue.DispatchRender(message);
//
// The scene that runs the pass decides which candidates are asked (its own entity manager's,
// those its visibility nodes see); the queue files and dispatches. Filing never empties the
// lists: a caller empties them first, so a view may collect from several candidate lists.
// The lists are standard vectors, so emptying them keeps their storage for the next frame.
// A copy of a queue has lists and buckets of its own. Main thread only.
#pragma once

#include "render/pipeline/material_table.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <span>
#include <vector>

class qzEntity;

struct qzPartListEntry {
    qzEntity* entity = nullptr;
    std::vector<uint8_t> partList;
};

class qzRenderQueue {
public:
    qzRenderQueue() = default;

    // Copies the lists (with every part list), the material table and the count word.
    void CopyFrom(const qzRenderQueue& source) { *this = source; }

    // Empties the two render lists, and the visible entities too when asked.
    void EmptyRenderLists(bool visibleEntitiesToo);

    // Files the answer of one entity to `test` (just dispatched) as the class comment says,
    // taking the part list out of the message so that it is empty for the next entity.
    void FileVisTestResult(qzEntity* entity, qzVisTest& test, bool collectVisible);

    // For each candidate in order: sets visible to 0 and render to 1, empties the part list,
    // dispatches the test and files the answer. With the engine variable "PrintVis" set, logs
    // each answer. Null candidates are skipped.
    void PostVisTest(qzVisTest& test, std::span<qzEntity* const> candidates, bool collectVisible);

    // Sends the message to every render entity, then to every entity with a part list after
    // copying its list in; a null entity is reported and skipped. The message leaves with an
    // empty part list.
    void DispatchRender(qzRender& message) const;

    std::vector<qzEntity*> visibleEntities;  // filled only when visible ones are collected
    std::vector<qzEntity*> renderEntities;
    std::vector<qzPartListEntry> partListEntities;
    qzMaterialTable materialTable;
    int32_t countWord = 0;  // carried and copied only
};
