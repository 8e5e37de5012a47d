// Effect descriptions: the XML files ("FX\*.xml") that say what an effect is made of.
//
// A description is read by a stack of handlers. Every element start goes to the handler on top
// of the stack (`OnDescriptionElement`), which pushes exactly one handler (itself, or a new
// object that will read the element's content) and then reads the element's attributes; every
// element end goes to the handler on top (`OnDescriptionEnd`), which pops one. So the handler
// that received an element's start also receives everything inside it, and a document that one
// handler does not understand still balances. Character data is ignored.
//
//     class qzPuff : public qzDescriptionHandler {
//         void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
//                                   const char** attributes) override {
//             stack.Push(this);
//             if (DescriptionNameIs(name, "Puff")) {
//                 ForEachAttribute(attributes, [&](const char* key, const char* value) {
//                     if (DescriptionNameIs(key, "Size")) size = DescriptionFloat(value);
//                 });
//             }
//         }
//     };
//     qzDescriptionStack stack;
//     stack.Push(&root);
//     if (!ReadDescription(stack, text, length)) { /* malformed: what was read stays */ }
//
// Element and attribute names compare without regard to letter case. Numbers are decimal text:
// leading blanks skipped, the longest numeric prefix taken, 0 when there is none. Texts are
// UTF-8 in the file and become wide strings.
//
// Main thread only (a stack belongs to one reading).
#pragma once

#include "foundation/shared_string.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class qzDescriptionStack;

class qzDescriptionHandler {
public:
    virtual ~qzDescriptionHandler() = default;
    // An element start that reached this handler; `attributes` is the name/value list ending
    // in a null name. Must push exactly one handler.
    virtual void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                      const char** attributes) = 0;
    // The end of an element this handler pushed itself for; pops the top handler.
    virtual void OnDescriptionEnd(qzDescriptionStack& stack);
};

class qzDescriptionStack {
public:
    void Push(qzDescriptionHandler* handler) { handlers_.push_back(handler); }
    // Pops the top handler; an empty stack stays empty.
    void Pop();
    qzDescriptionHandler* Top() const { return handlers_.empty() ? nullptr : handlers_.back(); }
    int32_t Depth() const { return static_cast<int32_t>(handlers_.size()); }

private:
    std::vector<qzDescriptionHandler*> handlers_;
};

// Parses a whole document in one piece, driving the stack. An element that arrives while the
// stack is empty is skipped with its content. False for a malformed document: what the
// handlers built before the fault stays.
bool ReadDescription(qzDescriptionStack& stack, const char* text, size_t length);

bool DescriptionNameIs(const char* name, const char* expected);
float DescriptionFloat(const char* text);
int32_t DescriptionInt(const char* text);
qzSharedString DescriptionText(const char* text);

template <typename Visit>
void ForEachAttribute(const char** attributes, Visit&& visit) {
    for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        visit(a[0], a[1] != nullptr ? a[1] : "");
    }
}

// A colour element's "r", "g", "b" and "a" into the four values; a channel left out keeps its
// value.
void ReadColourAttributes(const char** attributes, float (&colour)[4]);
