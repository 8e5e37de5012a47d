// A document for the graph tests: an entity manager handing out ids from 3, as the editor's
// document does, and the node list that nodes made for the mission reader join.
#pragma once

#include "editor/graph/edit_classes.h"
#include "editor/graph/graph_document.h"
#include "foundation/entity_manager.h"
#include "tests/editor/graph/recording_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace editor_test {

class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(3); }
    int32_t NewId() override { return TakeNextId(); }
};

class Document final : public qzGraphDocument {
public:
    Document() : manager(new Manager) {}
    ~Document() { manager->Release(); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void AppendNode(qzGraphNode* node) override { nodes.push_back(node); }
    std::vector<qzGraphNode*>& Nodes() override { return nodes; }
    qzEntityManager* GetEntityManager() override { return manager; }

    // Adds a new node of the class at the rectangle; the node.
    template <class EditClass>
    EditClass* Add(const qzIntRect& rect) {
        auto* node = new EditClass;
        node->SetRect(rect);
        manager->AddEntity(node->GetRuntimeObject());
        nodes.push_back(node);
        return node;
    }

    Manager* manager;
    std::vector<qzGraphNode*> nodes;
};

}  // namespace editor_test
