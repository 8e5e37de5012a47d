/*
 * Turns palette entries and mission-file objects into editor nodes. A fixed table of rows pairs an
 * entry number and a title with a function that makes a factory; the first request builds a
 * factory from each row, and lookup and registration then walk that one shared list. Registration
 * points the factories at a document and hands them to the reader, whose creation calls append the
 * new nodes there. Nodes for the toolbox come from CreateNew, which leaves the document alone.
 * Because the factories are shared, registering for another document redirects the whole table.
 */
#include "editor/graph/node_factory.h"

#include "editor/graph/edit_classes.h"
#include "foundation/console.h"
#include "mission/core/serialize_load.h"

#include <memory>
#include <vector>

// The caller gets the runtime object, not the node around it. The node itself is reached through
// the document's list; with a null document it joins no list and only the runtime object comes
// back.
qzEntity* qzNodeFactory::CreateForReader() {
    qzTriggerNode* node = MakeNode();
    // An empty name keeps whatever title the node's constructor set. The mission root relies on
    // this: its factory is given no name and its class titles itself.
    if (!displayName_.IsEmpty()) {
        node->SetDisplayName(displayName_);
    }
    node->SetDocument(document_);
    if (document_) {
        document_->AppendNode(node);
    }
    // The node keeps this pointer, so the factory has to outlive its nodes. Table factories do; a
    // root factory held by a unique_ptr must be kept by its holder for that long.
    node->SetFactory(this);
    return node->GetRuntimeObject();
}

// Hands back the node itself, since the caller still has to place it. A document left in the
// factory by an earlier registration is not read here, so it has no effect on the new node.
qzTriggerNode* qzNodeFactory::CreateNew(qzLevelMLP* owner) {
    qzTriggerNode* node = MakeNode();
    node->SetRuntimeOwner(owner);
    if (!displayName_.IsEmpty()) {
        node->SetDisplayName(displayName_);
    }
    node->SetFactory(this);
    return node;
}

qzTriggerNode* qzNodeFactory::Clone(qzTriggerNode&) {
    // One flag serves every factory, so the notice is printed once per process and not once per
    // kind of node.
    static bool said = false;
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console, "Mission editor: copying nodes is not available yet");
    }
    return nullptr;
}

namespace {

// The maker is a plain function pointer, so the rows are constant data and no factory is
// constructed until the table is first asked for.
struct qzFactoryRow {
    int32_t entry;
    const char16_t* name;
    std::unique_ptr<qzNodeFactory> (*make)();
};

// Each instantiation has the same signature whatever the editor class, which lets all of them sit
// in one array. The class id comes from the editor class's runtime type, so a row does not state
// it.
template <class EditClass>
std::unique_ptr<qzNodeFactory> Make() {
    return std::make_unique<qzNodeFactoryOf<EditClass>>();
}

// The palette entries that make nodes, in entry order. Entries 82 to 84 (the editor's own
// actions) come with their runtime classes.
const qzFactoryRow kRows[] = {
    {6, u"Text Note", &Make<qzEditTextNote>},
    {7, u"Dummy Trigger", &Make<qzEditDummyTrigger>},
    {8, u"Time Trigger", &Make<qzEditTimeTrigger>},
    {9, u"Count Trigger", &Make<qzEditCountTrigger>},
    {10, u"Reset Trigger", &Make<qzEditResetTrigger>},
    {11, u"Enable Trigger", &Make<qzEditEnableTrigger>},
    {12, u"Disable Trigger", &Make<qzEditDisableTrigger>},
    {13, u"Volume Trigger", &Make<qzEditVolumeTrigger>},
    {14, u"Key Trigger", &Make<qzEditKeyTrigger>},
    {15, u"Random Trigger", &Make<qzEditRandomTrigger>},
    {16, u"Delay Trigger", &Make<qzEditDelayTrigger>},
    {17, u"Create Car", &Make<qzEditCreateCarTrigger>},
    {18, u"Create Human Driver", &Make<qzEditCreateDriverTrigger>},
    {19, u"Create AI Driver", &Make<qzEditCreateAIDriverTrigger>},
    {20, u"Destroy AI Driver", &Make<qzEditDestroyAIDriver>},
    {21, u"Create Camera", &Make<qzEditCreateCameraTrigger>},
    {22, u"Create Sound", &Make<qzEditCreateSound>},
    {23, u"Destroy Sound", &Make<qzEditDestroySound>},
    {24, u"Create Text Message", &Make<qzEditCreateTextMessage>},
    {25, u"Destroy Entity", &Make<qzEditDestroyEntity>},
    {26, u"Enter Event", &Make<qzEditEnterEvent>},
    {27, u"Leave Event", &Make<qzEditLeaveEvent>},
    {28, u"Entity Killed Event", &Make<qzEditEntityKilledEvent>},
    {29, u"Create Pedestrian", &Make<qzEditCreatePed>},
    {30, u"Modify Ped", &Make<qzEditModifyPed>},
    {31, u"Screen Image", &Make<qzEditScreenImage>},
    {32, u"Create Trigger Target", &Make<qzEditTriggerTarget>},
    {33, u"HUD Link", &Make<qzEditHUDLink>},
    {34, u"Near Event", &Make<qzEditNearEvent>},
    {35, u"Time Scalar", &Make<qzEditTimeScalar>},
    {36, u"Player-Car Trigger", &Make<qzEditPlayerCarTrigger>},
    {37, u"Script Clean", &Make<qzEditScriptClean>},
    {38, u"Script Link", &Make<qzEditScriptLink>},
    {39, u"Give Item", &Make<qzEditGiveItem>},
    {40, u"Control Item", &Make<qzEditControlItem>},
    {41, u"Show Model", &Make<qzEditShowModel>},
    {42, u"Cutscene Bars", &Make<qzEditCutSceneBars>},
    {43, u"Hurt Entity", &Make<qzEditHurtEntity>},
    {44, u"Create Character", &Make<qzEditCreateCharacter>},
    {45, u"Modify Character", &Make<qzEditModCharacter>},
    {46, u"Create AI Character", &Make<qzEditCreateCharacterAI>},
    {47, u"End Game", &Make<qzEditEndGame>},
    {48, u"Compare Trigger", &Make<qzEditCompareTrigger>},
    {49, u"Spawn Traffic", &Make<qzEditSpawnTraffic>},
    {50, u"Spawn Pedestrians", &Make<qzEditSpawnPedestrians>},
    {51, u"Load Sky", &Make<qzEditLoadSky>},
    {52, u"Play Music", &Make<qzEditPlayMusic>},
    {53, u"Spawn Boss", &Make<qzEditSpawnBoss>},
    {54, u"Script Parameter", &Make<qzEditScriptParameter>},
    {55, u"MP Create Car", &Make<qzEditMPCreateCar>},
    {57, u"Entity Cache", &Make<qzEditEntityCache>},
    {58, u"MP Action", &Make<qzEditMPAction>},
    {59, u"Checkpoint", &Make<qzEditCheckpoint>},
    {60, u"Finish", &Make<qzEditFinish>},
    {61, u"Create Rush player", &Make<qzEditRushCreatePlayer>},
    {62, u"Rush end game", &Make<qzEditRushEndGame>},
    {63, u"Rush start", &Make<qzEditRushStart>},
    {64, u"Create Chopper", &Make<qzEditCreateChopper>},
    {65, u"Create Chopper AI", &Make<qzEditCreateChopperAI>},
    {66, u"Building Trigger", &Make<qzEditBuildingTrigger>},
    {67, u"Create Ship", &Make<qzEditCreateShip>},
    {68, u"Create Airplane", &Make<qzEditCreateAirplane>},
    {69, u"Create AI", &Make<qzEditCreateAI>},
    {70, u"OLD Spotlight", &Make<qzEditSpotLight>},
    {71, u"Spotlight", &Make<qzEditSpotLight>},
    {72, u"Global lighting", &Make<qzEditGlobalLighting>},
    {73, u"Post effect", &Make<qzEditCreatePostEffect>},
    {74, u"Fast Light", &Make<qzEditFastLight>},
    {75, u"Lighting Settings", &Make<qzEditLightingSettings>},
    {76, u"Damage trigger", &Make<qzEditDamageTrigger>},
    {77, u"Remove entity", &Make<qzEditRemoveEntity>},
    {78, u"Respawn entity", &Make<qzEditRespawnEntity>},
    {79, u"Hide entity", &Make<qzEditHideEntity>},
    {80, u"Script sync", &Make<qzEditScriptSync>},
    {81, u"Create HUD", &Make<qzEditCreateHUD>},
};

// The first vector owns the factories, the second holds plain pointers to them at the same index.
// Growth of the first vector moves only the unique_ptrs, so the pointers already stored in the
// entries stay good.
struct qzFactoryTable {
    std::vector<std::unique_ptr<qzNodeFactory>> factories;
    std::vector<qzNodeFactoryEntry> entries;

    qzFactoryTable() {
        for (const qzFactoryRow& row : kRows) {
            // Stored before the entry is made, because the entry takes its pointer from the last
            // element.
            factories.push_back(row.make());
            entries.push_back({row.entry, row.name, factories.back().get()});
        }
        // The names once the whole table exists.
        for (qzNodeFactoryEntry& entry : entries) {
            entry.factory->SetDisplayName(qzSharedString(entry.displayName));
        }
    }
};

// The table is handed out as const and its vectors never change after construction, but the
// factories behind the pointers stay changeable, which RegisterNodeFactories needs in order to set
// their document.
const qzFactoryTable& Table() {
    // Built on first use and kept until the process ends: nodes keep pointers to their makers.
    static const qzFactoryTable* table = new qzFactoryTable;
    return *table;
}

}  // namespace

// The span looks into the table's own vector, so callers may keep it.
std::span<const qzNodeFactoryEntry> NodeFactoryTable() {
    return Table().entries;
}

// Searches by number because an entry is not an index: entry 6 is at index 0, and entry 57 is at
// index 50 since 56 has no row. Asking for 56 runs through the list and gives null.
qzNodeFactory* FindNodeFactory(int32_t entry) {
    for (const qzNodeFactoryEntry& row : Table().entries) {
        if (row.entry == entry) {
            return row.factory;
        }
    }
    return nullptr;
}

// The document stays set in the factories after reading ends. It must outlive any further creation
// through them, or be replaced by another call first.
void RegisterNodeFactories(qzSerializeLoad& reader, qzGraphDocument* document,
                           qzNodeFactory* missionRootFactory) {
    for (const qzNodeFactoryEntry& row : Table().entries) {
        row.factory->SetDocument(document);
        reader.RegisterCreator(*row.factory);
    }
    // Coming last, the root's factory takes effect only if no table row has already claimed its
    // class id.
    if (missionRootFactory) {
        missionRootFactory->SetDocument(document);
        reader.RegisterCreator(*missionRootFactory);
    }
}
