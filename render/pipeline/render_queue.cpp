#include "render/pipeline/render_queue.h"

#include "foundation/console.h"
#include "foundation/entity.h"
#include "foundation/property_list.h"

void qzRenderQueue::EmptyRenderLists(bool visibleEntitiesToo) {
    renderEntities.clear();
    partListEntities.clear();
    if (visibleEntitiesToo) {
        visibleEntities.clear();
    }
}

void qzRenderQueue::FileVisTestResult(qzEntity* entity, qzVisTest& test, bool collectVisible) {
    if (!test.visible) {
        return;
    }
    if (collectVisible) {
        visibleEntities.push_back(entity);
    }
    if (!test.render) {
        return;
    }
    if (test.partList.empty()) {
        renderEntities.push_back(entity);
        return;
    }
    // The entry takes the bytes over; the message's list is left empty and keeps nothing of
    // this entity for the next one.
    partListEntities.push_back({entity, std::move(test.partList)});
    test.partList.clear();
}

void qzRenderQueue::PostVisTest(qzVisTest& test, std::span<qzEntity* const> candidates,
                                bool collectVisible) {
    const bool print = g_Variables.Get(u"PrintVis").GetInt(0) != 0;
    for (qzEntity* entity : candidates) {
        if (!entity) {
            continue;
        }
        test.visible = 0;
        test.render = 1;
        // A receiver that was not visible, or that queued itself in the material table, may
        // have left bytes behind; they are not the next entity's.
        test.partList.clear();
        SendMessageTo(entity, qzMessages::qzVisTest, &test);
        if (print) {
            ConsolePrintf(&g_Console, "Posting Vis to %ls. Visible = %d, Render = %d",
                          entity->GetTypeName()->CStr(), test.visible, test.render);
        }
        FileVisTestResult(entity, test, collectVisible);
    }
}

void qzRenderQueue::DispatchRender(qzRender& message) const {
    for (qzEntity* entity : renderEntities) {
        if (!entity) {
            ConsolePrintf(&g_Console, "Invalid entity in scene");
            continue;
        }
        SendMessageTo(entity, qzMessages::qzRender, &message);
    }
    for (const qzPartListEntry& entry : partListEntities) {
        if (!entry.entity) {
            ConsolePrintf(&g_Console, "Invalid entity in scene");
            continue;
        }
        message.partList = entry.partList;
        SendMessageTo(entry.entity, qzMessages::qzRender, &message);
    }
    message.partList.clear();
}
