#include "vehicles/path_finder.h"

#include "foundation/console.h"
#include "world/roads/path_node.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNoGoal = 1e8f;
constexpr float kWeight = 1.1f;
// Room for every tree node both indexes can hold in one search.
constexpr size_t kIndexBytes = 2 * qzPathFinder::kCapacity * 64;

float StepLength(const qzVector3& from, const qzVector3& to) {
    const float q = Vector3LengthSquared(to - from);
    return q <= 1e-5f ? 0.0f : std::sqrt(q);
}

}  // namespace

qzPathFinder::qzPathFinder()
    : indexBuffer_(kIndexBytes),
      indexMemory_(indexBuffer_.data(), indexBuffer_.size()),
      open_(&indexMemory_),
      closed_(&indexMemory_) {
    pool_.reserve(kCapacity);
    heap_.reserve(kCapacity);
}

qzPathFinder::~qzPathFinder() {
    Reset();
}

float qzPathFinder::GoalDistance(std::span<const qzVector3* const> goals,
                                 const qzVector3& position) {
    float best = kNoGoal;
    for (const qzVector3* goal : goals) {
        if (goal != nullptr) {
            best = std::min(best, Vector3Length(*goal - position));
        }
    }
    return best;
}

qzPathFinder::Record* qzPathFinder::NewRecord(const Record& from) {
    pool_.push_back(from);
    return &pool_.back();
}

void qzPathFinder::Reset() {
    open_.clear();
    closed_.clear();
    heap_.clear();
    pool_.clear();
    indexMemory_.release();
}

float qzPathFinder::FindPath(std::span<const qzVector3* const> goals, const qzPathNode* start,
                             std::vector<qzPathNode*>& path) {
    path.clear();
    if (start == nullptr) {
        return kNoRoute;
    }
    // The heap keeps the smallest estimate on top: a record rises only past strictly larger
    // estimates, and a hole sinks towards the right child between equal ones.
    const auto later = [](const Record* a, const Record* b) { return a->estimate > b->estimate; };
    Record* first = NewRecord({nullptr, 0.0f, GoalDistance(goals, start->position), start});
    heap_.push_back(first);
    open_.insert(first);
    bool found = false;
    while (!heap_.empty() && !found) {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        Record* u = heap_.back();
        heap_.pop_back();
        closed_.insert(u);
        for (const qzPathNode* v : u->node->links) {
            if (v == nullptr || closed_.find(v) != closed_.end()) {
                continue;
            }
            const qzVector3 step = v->position - u->node->position;
            if (levelStepsOnly && step.y * step.y > step.x * step.x + step.z * step.z) {
                continue;
            }
            const float g = u->cost + StepLength(u->node->position, v->position);
            const float e = kWeight * GoalDistance(goals, v->position);
            const float f = g + e;
            if (e < 1.0f) {
                result_ = {u, g, f, v};
                found = true;
                break;
            }
            const auto known = open_.find(v);
            if (known != open_.end()) {
                Record* record = *known;
                if (record->estimate > f) {
                    record->parent = u;
                    record->cost = g;
                    record->estimate = f;
                    std::make_heap(heap_.begin(), heap_.end(), later);
                }
                continue;
            }
            if (pool_.size() >= kCapacity) {
                ConsolePrintf(&g_Console, "Error in pathfinding! Reserved capacity exceeded");
                Reset();
                return kNoRoute;
            }
            Record* record = NewRecord({u, g, f, v});
            heap_.push_back(record);
            std::push_heap(heap_.begin(), heap_.end(), later);
            open_.insert(record);
        }
    }
    if (!found) {
        Reset();
        return kNoRoute;
    }
    // The goal node, then the parents back to the start, read the other way round.
    path.push_back(const_cast<qzPathNode*>(result_.node));
    for (const Record* record = result_.parent; record != nullptr; record = record->parent) {
        path.push_back(const_cast<qzPathNode*>(record->node));
    }
    std::reverse(path.begin(), path.end());
    const float length = result_.cost;
    Reset();
    return length;
}
