// What the graph model needs of the editor's document: the list that nodes made for the mission
// reader join. The editor's document implements it (editor/app); the list holds every node of
// the graph in creation order, the order in which the view draws and hit-tests them. The nodes
// themselves are owned through their runtime parts by the document's entity manager.
#pragma once

#include <vector>

class qzEntityManager;
class qzGraphNode;

class qzGraphDocument {
public:
    virtual void AppendNode(qzGraphNode* node) = 0;
    virtual std::vector<qzGraphNode*>& Nodes() = 0;
    virtual qzEntityManager* GetEntityManager() = 0;

protected:
    ~qzGraphDocument() = default;
};
