// The node factories: one per palette entry that makes nodes, plus the mission root's.
//
// A factory makes the nodes of one editor class. It is also a creator of the mission reader
// (mission/core/mission_creator.h), registered under the class id of the runtime class its nodes
// carry, so a mission file that the game reads as plain runtime objects is read by the editor as
// editor nodes that each carry one of those objects:
//
//     for (const qzNodeFactoryEntry& entry : NodeFactoryTable()) {
//         entry.factory->SetDocument(document);
//         reader.RegisterCreator(*entry.factory);     // the first creator of an id stays
//     }
//     reader.RegisterCreator(missionRootFactory);
//     reader.ReadDump(path, roots, true);
//
// - `CreateForReader` (the reader's Create): a new node, titled with the factory's display name
//   when that is not empty, joined to the factory's document (appended to its node list), with
//   this factory as its maker; returns the runtime part's message target, which the reader adds
//   to its entity manager and sends `qzSerializeLoad`.
// - `CreateNew` (owner): a new node for the toolbox, its runtime part owned by `owner`, titled
//   and marked as above, in no document and with no entity id: the view places it and adds it.
// - `Clone` (node): a duplicate of a node of the factory's kind; duplicating runtime objects is
//   not built yet, so it gives null and says so once on the console.
//
// The factory table (`NodeFactoryTable`) is built once per process on first use, in palette
// entry order, and lives until the process ends; each factory starts with a null document and
// takes its entry's display name when the whole table is built. Entries 70 ("OLD Spotlight") and
// 71 ("Spotlight") share one runtime class: a reader keeps the first, so spot lights read from a
// file carry the title "OLD Spotlight". The mission root's factory is the document's own (it
// makes the root's editor class, with no display name). Main thread only.
#pragma once

#include "editor/graph/graph_document.h"
#include "editor/graph/graph_node.h"
#include "foundation/entity.h"
#include "foundation/shared_string.h"
#include "mission/core/mission_creator.h"

#include <cstdint>
#include <span>
#include <type_traits>

class qzLevelMLP;
class qzSerializeLoad;

class qzNodeFactory : public qzMissionCreator {
public:
    explicit qzNodeFactory(int32_t runtimeClassId) : qzMissionCreator(runtimeClassId) {}

    virtual qzEntity* CreateForReader();
    virtual qzTriggerNode* CreateNew(qzLevelMLP* owner);
    virtual qzTriggerNode* Clone(qzTriggerNode& node);
    // The reader's operation: CreateForReader.
    qzEntity* Create() final { return CreateForReader(); }

    int32_t GetRuntimeClassId() const { return ClassId(); }
    qzGraphDocument* GetDocument() const { return document_; }
    void SetDocument(qzGraphDocument* document) { document_ = document; }
    const qzSharedString& GetDisplayName() const { return displayName_; }
    void SetDisplayName(const qzSharedString& name) { displayName_ = name; }

protected:
    // A node of the factory's editor class, just constructed.
    virtual qzTriggerNode* MakeNode() = 0;

private:
    qzGraphDocument* document_ = nullptr;
    qzSharedString displayName_;
};

// The factory of one editor class (an instance of qzEditNode, edit_node.h).
template <class EditClass>
class qzNodeFactoryOf final : public qzNodeFactory {
public:
    qzNodeFactoryOf() : qzNodeFactory(EditClass::RuntimeClass::kTypeId) {}

protected:
    qzTriggerNode* MakeNode() override { return new EditClass; }
};

// One palette entry that makes nodes.
struct qzNodeFactoryEntry {
    int32_t entry = 0;
    const char16_t* displayName = u"";
    qzNodeFactory* factory = nullptr;
};

// Every factory of the palette, in entry order (entries 0 to 5 and 56 have none).
std::span<const qzNodeFactoryEntry> NodeFactoryTable();
// The entry's factory, or null.
qzNodeFactory* FindNodeFactory(int32_t entry);

// Makes every factory of the table the document's and registers it with the reader, in entry
// order, then the mission root's factory (when given) last.
void RegisterNodeFactories(qzSerializeLoad& reader, qzGraphDocument* document,
                           qzNodeFactory* missionRootFactory);
