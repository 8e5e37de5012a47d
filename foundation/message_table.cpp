/*
 * Fills and searches the message table of a class, and keeps one process-wide registry of message
 * ids with their names and payload sizes. A table gets its rows once under g_MessageTableLock and
 * is then searched without a lock. The registry is used under a lock of its own, and
 * RegisterMessage compares a repeated id with its first entry.
 */
#include "foundation/message_table.h"

#include "foundation/console.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

// Two threads may both pass the flag test in Fill; registered_, tested again under the lock, lets
// only the first append the rows.
void qzMessageTable::FillOnce(std::span<const qzMessageRow> rows) {
    qzLockGuard guard(g_MessageTableLock);
    if (!registered_) {
        rows_.insert(rows_.end(), rows.begin(), rows.end());
        registered_ = true;
        // Stored after the insert with release order, so a thread that reads true in Fill also
        // sees the finished rows.
        done_.store(true, std::memory_order_release);
    }
}

const qzMessageRow* qzMessageTable::FindAndRemember(int32_t messageId) const {
    for (const qzMessageRow& row : rows_) {
        if (row.messageId == messageId) {
            // The address stays good because rows_ is not changed after its one fill.
            cache_.store(&row, std::memory_order_relaxed);
            return &row;
        }
    }
    return nullptr;
}

namespace {

struct qzMessageRegistry {
    qzLock lock;
    std::map<int32_t, qzMessageEntry> entries;
    std::vector<std::string> clashes;
};

qzMessageRegistry& Registry() {
    static qzMessageRegistry registry;
    return registry;
}

std::string Narrow(const qzSharedString& text) {
    std::string narrow;
    for (char16_t c : text.View()) {
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return narrow;
}

}  // namespace

bool RegisterMessage(int32_t messageId, const qzSharedString& name, int32_t payloadSize) {
    qzMessageRegistry& registry = Registry();
    std::string clash;
    {
        qzLockGuard guard(registry.lock);
        auto [it, entered] = registry.entries.try_emplace(messageId);
        qzMessageEntry& entry = it->second;
        if (entered) {
            entry = qzMessageEntry{messageId, name, payloadSize};
            return true;
        }
        if (entry.name.View() != name.View()) {
            clash = Narrow(entry.name) + " and " + Narrow(name) + ": one id, two names";
        } else if (payloadSize >= 0 && entry.payloadSize >= 0 && payloadSize != entry.payloadSize) {
            clash = Narrow(name) + ": payloads of " + std::to_string(entry.payloadSize) + " and " +
                    std::to_string(payloadSize) + " bytes";
        } else {
            // A known size fills in an unknown one: -1 and then 12 leaves 12, and a later 16 is a
            // clash.
            if (entry.payloadSize < 0) {
                entry.payloadSize = payloadSize;
            }
            return true;
        }
        // A clash already kept is refused again but not logged again.
        if (std::find(registry.clashes.begin(), registry.clashes.end(), clash) !=
            registry.clashes.end()) {
            return false;
        }
        registry.clashes.push_back(clash);
    }
    // Printed after the block has released the lock, so console output does not hold up other
    // registrations.
    ConsolePrintf(&g_Console, "Message clash: %s\n", clash.c_str());
    return false;
}

void RegisterMessageName(int32_t messageId, const qzSharedString& name) {
    RegisterMessage(messageId, name, -1);
}

const qzSharedString* FindMessageName(int32_t messageId) {
    qzMessageRegistry& registry = Registry();
    qzLockGuard guard(registry.lock);
    auto it = registry.entries.find(messageId);
    // Entries are never removed, so the name stays where it is.
    return it == registry.entries.end() ? nullptr : &it->second.name;
}

std::vector<qzMessageEntry> RegisteredMessages() {
    qzMessageRegistry& registry = Registry();
    qzLockGuard guard(registry.lock);
    std::vector<qzMessageEntry> list;
    list.reserve(registry.entries.size());
    for (const auto& [id, entry] : registry.entries) {
        list.push_back(entry);
    }
    return list;
}

std::vector<std::string> MessageClashes() {
    qzMessageRegistry& registry = Registry();
    qzLockGuard guard(registry.lock);
    return registry.clashes;
}
