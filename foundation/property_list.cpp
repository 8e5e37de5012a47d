/*
 * Holds named text variables in tables that lists can share, and fills lists from script text. A
 * copied list shares its source's table until Set or GetOrCreate gives it one of its own. Reads
 * look in the list's table and then in its fallback lists, while Set writes to the list's own
 * table and tells the variable's watchers. Scripts reach the same Set line by line, and
 * WriteConfig puts defined variables into a file.
 */
#include "foundation/property_list.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/text_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The whole file, each byte widened to one character; false when no source has the file.
bool ReadScript(const qzSharedString& path, qzSharedString& text) {
    std::unique_ptr<qzInputStream> stream = OpenFile(path);
    if (stream->Size() == -1) {
        return false;
    }
    std::vector<char> bytes(static_cast<size_t>(stream->Size()));
    int32_t got = bytes.empty() ? 0 : stream->Read(bytes.data(), stream->Size());
    text = qzSharedString::FromNarrowBytes(bytes.data(), std::max(got, 0));
    return true;
}

}  // namespace

// --- Variables ------------------------------------------------------------------------------

int32_t qzVariable::GetInt(int32_t defaultValue) {
    if (!defined_) {
        return defaultValue;
    }
    if (!parsed_) {
        cache_ = static_cast<uint32_t>(text_.ToInt(0));
        parsed_ = true;
    }
    return static_cast<int32_t>(cache_);
}

float qzVariable::GetFloat(float defaultValue) {
    if (!defined_) {
        return defaultValue;
    }
    if (!parsed_) {
        cache_ = std::bit_cast<uint32_t>(text_.ToFloat(0));
        parsed_ = true;
    }
    return std::bit_cast<float>(cache_);
}

// One object stands for every name that is not found, so Get can return a reference; a change made
// to it would show up in every later miss.
qzVariable& UndefinedVariable() {
    static qzVariable undefined(false);
    return undefined;
}

// --- Tables ---------------------------------------------------------------------------------

qzVariable* qzVariableTable::Find(const qzStringKey& key) {
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

qzVariable& qzVariableTable::Insert(const qzSharedString& name, qzVariable variable) {
    // The stored key owns a private copy of the name.
    return entries_.emplace(qzStringKey::Own(name.Clone()), std::move(variable)).first->second;
}

// --- Lists ----------------------------------------------------------------------------------

qzPropertyList::qzPropertyList(const qzPropertyList& other) : table_(other.table_) {
    if (table_) {
        ++table_->refCount;
    }
}

qzPropertyList::qzPropertyList(const qzSharedString& text, const qzSharedString& basePath) {
    EnsureTable();
    ParseConfigText(text, basePath, this);
}

qzPropertyList& qzPropertyList::operator=(const qzPropertyList& other) {
    qzVariableTable* shared = other.table_;
    // Counted up before the release, so assigning a list to itself takes the count from 1 to 2 and
    // back instead of deleting the table.
    if (shared) {
        ++shared->refCount;
    }
    ReleaseTable();
    table_ = shared;
    return *this;
}

qzPropertyList::~qzPropertyList() {
    ReleaseTable();
}

void qzPropertyList::ReleaseTable() {
    if (table_ && --table_->refCount <= 0) {
        delete table_;
    }
    table_ = nullptr;
}

void qzPropertyList::EnsureTable() {
    if (!table_) {
        table_ = new qzVariableTable;
    }
}

// Splits a shared table before a write. With a count of 3, the other holders keep the old table at
// 2 and this list goes on with a copy; variable references taken earlier still point into the old
// table.
void qzPropertyList::MakeTableOwn() {
    EnsureTable();
    if (table_->refCount != 1) {
        --table_->refCount;
        auto* copy = new qzVariableTable;
        for (auto& [key, variable] : table_->Entries()) {
            copy->Insert(key.Owned(), variable);
        }
        table_ = copy;
    }
}

// The list's own variable hides one of the same name in a fallback, and fallbacks are asked in
// order, each with its own fallbacks. They must not lead back to this list, or a missing name
// would recurse without end.
qzVariable* qzPropertyList::Lookup(const qzStringKey& key) const {
    // Without a table the search ends here, before the fallbacks.
    if (!table_) {
        return nullptr;
    }
    if (qzVariable* own = table_->Find(key)) {
        return own;
    }
    for (const qzPropertyList* fallback : fallbacks_) {
        if (qzVariable* found = fallback->Lookup(key)) {
            return found;
        }
    }
    return nullptr;
}

bool qzPropertyList::Contains(const qzSharedString& name) const {
    qzStringKey key = qzStringKey::Borrow(name.CStr(), name.Length());
    if (Lookup(key)) {
        return true;
    }
    // Matters only for a list without a table, where Lookup has not asked the fallbacks.
    return std::any_of(fallbacks_.begin(), fallbacks_.end(),
                       [&](const qzPropertyList* fallback) { return fallback->Lookup(key); });
}

bool qzPropertyList::Contains(const char16_t* name) const {
    return Contains(qzSharedString(name ? name : u""));
}

qzVariable& qzPropertyList::Get(const qzSharedString& name) const {
    qzVariable* found = Lookup(qzStringKey::Borrow(name.CStr(), name.Length()));
    return found ? *found : UndefinedVariable();
}

qzVariable& qzPropertyList::Get(const char16_t* name) const {
    qzVariable* found = Lookup(qzStringKey::Borrow(name ? name : u""));
    return found ? *found : UndefinedVariable();
}

// A name found only in a fallback gets a new variable here, and the fallback's stays as it is. A
// new variable has no watchers, so nobody is told.
qzVariable& qzPropertyList::Set(const qzSharedString& name, const qzSharedString& text,
                                bool force) {
    MakeTableOwn();
    qzVariable* variable = table_->Find(qzStringKey::Borrow(name.CStr(), name.Length()));
    if (!variable) {
        qzVariable added(true);
        added.text_ = text;
        return table_->Insert(name, std::move(added));
    }
    // Case alone is no change: "on" over "ON" keeps the old text and wakes no watcher unless
    // forced.
    if (force || variable->text_.DiffersNoCase(text)) {
        // All three fields are set before the watchers run, so a watcher that reads the variable
        // finds the new value.
        variable->text_ = text;
        variable->parsed_ = false;
        variable->defined_ = true;
        // A watcher may add or remove watchers: notify from a snapshot.
        std::vector<qzVariableListener*> watchers = variable->watchers_;
        for (qzVariableListener* watcher : watchers) {
            // A watcher that returns false keeps the rest from being told; the new text stays.
            if (!watcher->OnChanged(name, text)) {
                break;
            }
        }
    }
    return *variable;
}

qzVariable& qzPropertyList::GetOrCreate(const qzSharedString& name) {
    MakeTableOwn();
    if (qzVariable* variable = table_->Find(qzStringKey::Borrow(name.CStr(), name.Length()))) {
        return *variable;
    }
    // An undefined variable gives the getters' defaults until Set defines it, yet Lookup finds it,
    // so it hides a fallback's variable of the same name.
    return table_->Insert(name, qzVariable(false));
}

bool qzPropertyList::AddListener(const qzSharedString& name, qzVariableListener* watcher,
                                 const qzSharedString& defaultText) {
    EnsureTable();
    qzVariable* variable = table_->Find(qzStringKey::Borrow(name.CStr(), name.Length()));
    if (!variable) {
        qzVariable added(true);
        added.text_ = defaultText;
        variable = &table_->Insert(name, std::move(added));
    }
    variable->watchers_.push_back(watcher);
    // The watcher is told the current text at once. Its answer is returned but does not undo the
    // registration.
    return watcher->OnChanged(name, variable->text_);
}

void qzPropertyList::RemoveListener(const qzSharedString& name, qzVariableListener* watcher) {
    if (!table_) {
        return;
    }
    if (qzVariable* variable = table_->Find(qzStringKey::Borrow(name.CStr(), name.Length()))) {
        auto& watchers = variable->watchers_;
        auto found = std::find(watchers.begin(), watchers.end(), watcher);
        // Takes out one registration, so a watcher added twice under a name has to be removed
        // twice.
        if (found != watchers.end()) {
            watchers.erase(found);
        }
    }
}

void qzPropertyList::RemoveListenerEverywhere(qzVariableListener* watcher) {
    if (!table_) {
        return;
    }
    for (auto& [key, variable] : table_->Entries()) {
        auto& watchers = variable.watchers_;
        auto found = std::find(watchers.begin(), watchers.end(), watcher);
        if (found != watchers.end()) {
            watchers.erase(found);
        }
    }
}

qzSharedString qzPropertyList::ToConfigText() const {
    qzSharedString text = qzSharedString::CreateSized(0);
    ForEach([&](const qzSharedString& name, const qzVariable& variable) {
        text.Append(u"VAR ");
        text.Append(name);
        text.Append(u" ");
        text.Append(variable.Text());
        text.Append(u"\r\n");
    });
    return text;
}

qzSharedString qzPropertyList::ToAttributeText() const {
    qzSharedString text = qzSharedString::CreateSized(0);
    ForEach([&](const qzSharedString& name, const qzVariable& variable) {
        text.Append(name);
        text.Append(u"=\"");
        text.Append(variable.Text());
        text.Append(u"\" ");
    });
    return text;
}

void qzPropertyList::Load(const qzSharedString& fileName) {
    EnsureTable();
    qzSharedString text;
    // The file's lines are set over what the list holds; a missing file leaves the variables as
    // they are.
    if (ReadScript(fileName, text)) {
        ParseConfigText(text, qzSharedString(), this);
    }
}

void qzPropertyList::ParseText(const qzSharedString& text) {
    ParseConfigText(text, qzSharedString(), this);
}

bool IsMemoryOnlyVariable(const qzSharedString& name) {
    return name.EqualsNoCase(u"TVL_PASS");
}

bool qzPropertyList::WriteConfig(const qzSharedString& fileName) {
    ConsolePrintf(&g_Console, "qzPropertyList::WriteConfig: %ls", fileName.CStr());
    EnsureTable();
    qzVariable& testBuild = Get(u"TESTBUILD");
    // With a non-zero TESTBUILD nothing is written and the caller still gets true.
    if (testBuild.IsDefined() && testBuild.GetInt(0) != 0) {
        return true;
    }
    std::string bytes;
    ForEach([&](const qzSharedString& name, const qzVariable& variable) {
        if (!variable.IsDefined() || IsMemoryOnlyVariable(name)) {
            return;
        }
        bytes += "VAR ";
        bytes.append(name.NewNarrow().get(), name.Length());
        bytes += ' ';
        auto value = variable.Text().NewNarrow();
        bytes.append(value.get(), variable.Text().Length());
        bytes += "\r\n";
    });
    std::unique_ptr<qzOutputStream> stream = OpenFileForWrite(fileName, 0x4000);
    const int32_t size = static_cast<int32_t>(bytes.size());
    const bool written = stream->Write(bytes.data(), size) == size;
    if (stream->Flush() != 0 || !written) {
        ConsolePrintf(&g_Console, "^1qzPropertyList::WriteConfig: %ls was not written",
                      fileName.CStr());
        return false;
    }
    return true;
}

// --- Scripts --------------------------------------------------------------------------------

namespace {

// Guards against a script that includes itself, directly or through others.
constexpr int kMaxIncludeDepth = 32;

// Splits each line at its first blank: "Volume 5 6" sets Volume to "5 6", and a line without a
// blank sets empty text. A FILE line is replaced by the script it names, so lines after it
// override that script's values.
void ParseConfigTextAtDepth(const qzSharedString& text, const qzSharedString& basePath,
                            qzPropertyList* list, int depth) {
    constexpr int32_t kLineChars = 512;
    const char16_t* chars = text.CStr();
    const int32_t length = text.Length();
    size_t position = 0;
    qzTextLine textLine;
    while (TakeTextLine(chars, static_cast<size_t>(length), position, textLine)) {
        // A line longer than the buffer is cut at its size; the rest of it is skipped.
        const int32_t lineLength = std::min(static_cast<int32_t>(textLine.length), kLineChars - 1);
        const char16_t* line = chars + textLine.start;
        if (lineLength == 0 || line[0] == u';') {
            continue;
        }
        int32_t blank = 0;
        while (blank < lineLength && line[blank] != u' ') {
            ++blank;
        }
        qzSharedString key = qzSharedString::FromWide(line, blank);
        qzSharedString value =
            blank < lineLength ? qzSharedString::FromWide(line + blank + 1, lineLength - blank - 1)
                               : qzSharedString::CreateSized(0);
        if (CompareNoCase(key.CStr(), key.Length(), u"FILE", 4) == 0) {
            // basePath is handed on unchanged, so FILE lines in an included script are not
            // relative to that script's own place.
            qzSharedString path = basePath.Concat(value);
            qzSharedString included;
            if (!ReadScript(path, included)) {
                ConsolePrintf(&g_Console, "Script %ls not found", path.CStr());
            } else if (depth >= kMaxIncludeDepth) {
                // The outer text is depth 0 and scripts down to depth 32 are parsed; a FILE line
                // at that depth is reported and skipped.
                ConsolePrintf(&g_Console, "Script %ls includes itself", path.CStr());
            } else {
                ParseConfigTextAtDepth(included, basePath, list, depth + 1);
            }
            continue;
        }
        // Not forced, so loading a script again with the same values wakes no watcher.
        list->Set(key, value, false);
    }
}

}  // namespace

void ParseConfigText(const qzSharedString& text, const qzSharedString& basePath,
                     qzPropertyList* list) {
    ParseConfigTextAtDepth(text, basePath, list, 0);
}
