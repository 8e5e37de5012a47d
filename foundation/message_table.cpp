#include "foundation/message_table.h"

#include <map>

void qzMessageTable::FillOnce(std::span<const qzMessageRow> rows) {
    qzLockGuard guard(g_MessageTableLock);
    if (!registered_) {
        rows_.insert(rows_.end(), rows.begin(), rows.end());
        registered_ = true;
        done_.store(true, std::memory_order_release);
    }
}

const qzMessageRow* qzMessageTable::FindAndRemember(int32_t messageId) const {
    for (const qzMessageRow& row : rows_) {
        if (row.messageId == messageId) {
            cache_.store(&row, std::memory_order_relaxed);
            return &row;
        }
    }
    return nullptr;
}

namespace {

// Nothing in the engine reads the names back; they are kept for debugging.
std::map<int32_t, qzSharedString>& MessageNames() {
    static std::map<int32_t, qzSharedString> names;
    return names;
}

}  // namespace

void RegisterMessageName(int32_t messageId, const qzSharedString& name) {
    MessageNames().try_emplace(messageId, name);
}

const qzSharedString* FindMessageName(int32_t messageId) {
    auto& names = MessageNames();
    auto it = names.find(messageId);
    return it == names.end() ? nullptr : &it->second;
}
