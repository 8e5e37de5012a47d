// Named text variables and the configuration scripts that fill them.
//
// `qzPropertyList` is a table of variables keyed by name without regard to letter case. Each
// `qzVariable` holds text and parses it once on demand into an integer or a float (one cache for
// both: the first typed read after a change fixes the cached value). Lists are cheap to copy:
// copies share one table until one of them writes. Look-ups never fail: a missing name reads as
// the shared undefined variable, whose typed readers return the caller's default. A variable can
// be watched; watchers are told of changes in the order they were added.
//
// The global table `g_Variables` holds the command-line items, configuration values and
// console variables.
//
// Configuration scripts are 8-bit text, one "NAME value" per line ending in LF, CR or the pair
// (foundation/text_lines.h), ";" starting a comment, and "FILE path" including another script.
// `qzPropertyList::WriteConfig` writes a list back as "VAR name value" lines that the command
// queue reads back.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class qzVariableListener {
public:
    virtual ~qzVariableListener() = default;
    // Called with the variable's name and new text; false stops the watchers behind this one.
    virtual bool OnChanged(const qzSharedString& name, const qzSharedString& text) = 0;
};

class qzVariable {
public:
    qzVariable() = default;
    explicit qzVariable(bool defined) : defined_(defined) {}

    int32_t GetInt(int32_t defaultValue);
    float GetFloat(float defaultValue);

    const qzSharedString& Text() const { return text_; }
    bool IsDefined() const { return defined_; }
    const std::vector<qzVariableListener*>& Watchers() const { return watchers_; }

private:
    friend class qzPropertyList;

    qzSharedString text_;
    uint32_t cache_ = 0;  // the last parsed integer, or a float's bits
    bool defined_ = false;
    bool parsed_ = false;
    std::vector<qzVariableListener*> watchers_;  // not owned
};

class qzVariableTable {
public:
    using Map =
        std::unordered_map<qzStringKey, qzVariable, qzStringKey::Hasher, qzStringKey::Equal>;

    qzVariable* Find(const qzStringKey& key);
    qzVariable& Insert(const qzSharedString& name, qzVariable variable);

    Map& Entries() { return entries_; }
    int32_t refCount = 1;

private:
    Map entries_;
};

class qzPropertyList {
public:
    qzPropertyList() = default;
    qzPropertyList(const qzPropertyList& other);
    qzPropertyList(const qzSharedString& text, const qzSharedString& basePath);
    qzPropertyList& operator=(const qzPropertyList& other);
    ~qzPropertyList();

    void EnsureTable();

    // Look-ups: the own table first, then the fallback lists in order.
    qzVariable* Lookup(const qzStringKey& key) const;
    bool Contains(const qzSharedString& name) const;
    bool Contains(const char16_t* name) const;
    qzVariable& Get(const qzSharedString& name) const;
    qzVariable& Get(const char16_t* name) const;
    qzVariable& Find(const qzSharedString& name) const { return Get(name); }
    qzVariable& Find(const char16_t* name) const { return Get(name); }

    // Sets the text. A text that differs only in letter case changes nothing unless forced.
    qzVariable& Set(const qzSharedString& name, const qzSharedString& text, bool force = false);
    qzVariable& GetOrCreate(const qzSharedString& name);

    // Adds a watcher (creating the variable with the default text when missing) and tells it the
    // current text at once; returns its answer.
    bool AddListener(const qzSharedString& name, qzVariableListener* watcher,
                     const qzSharedString& defaultText);
    void RemoveListener(const qzSharedString& name, qzVariableListener* watcher);
    void RemoveListenerEverywhere(qzVariableListener* watcher);

    qzSharedString ToConfigText() const;
    qzSharedString ToAttributeText() const;
    void Load(const qzSharedString& fileName);
    void ParseText(const qzSharedString& text);
    // False (and a console line) when the file could not be written; a test build ("TESTBUILD"
    // non-zero) writes nothing and counts as written. Variables that hold secrets
    // (`IsMemoryOnlyVariable`) are never written.
    bool WriteConfig(const qzSharedString& fileName);

    // Further lists searched after this one's own table; not owned, never copied.
    std::vector<const qzPropertyList*>& Fallbacks() { return fallbacks_; }

    // Visits every variable of the own table in table order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        if (table_) {
            for (auto& [key, variable] : table_->Entries()) {
                visit(key.Owned(), variable);
            }
        }
    }

private:
    void MakeTableOwn();
    void ReleaseTable();

    qzVariableTable* table_ = nullptr;
    std::vector<const qzPropertyList*> fallbacks_;
};

// Reads a configuration script into the list; includes open `basePath` + the named path.
void ParseConfigText(const qzSharedString& text, const qzSharedString& basePath,
                     qzPropertyList* list);

// Variables kept for the run only, never written to a configuration file: the online
// service's password, "TVL_PASS".
bool IsMemoryOnlyVariable(const qzSharedString& name);

// The variable every failed look-up returns: never defined, always empty.
qzVariable& UndefinedVariable();

extern qzPropertyList g_Variables;
