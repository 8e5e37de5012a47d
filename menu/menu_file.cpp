// The reader of ".qzMenu" files: the one file of the menu code that sees expat.
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "menu/menu_loader.h"

#include <expat.h>

#include <vector>

namespace {

// Includes and loads of menus from inside menus nest at most this deep.
constexpr int32_t kMaxParseDepth = 32;
int32_t g_parseDepth = 0;
// Elements, with those of included files, nest at most this deep: menus are walked by recursion
// (input, update, drawing), which a file nesting its elements without end would overflow.
constexpr size_t kMaxElementDepth = 256;

struct ParseState {
    qzMenuLoadContext* context;
    XML_Parser parser;
    bool tooDeep = false;
};

void XMLCALL StartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<ParseState*>(userData);
    qzMenuLoadContext* context = state->context;
    if (context->stack.size() >= kMaxElementDepth) {
        state->tooDeep = true;
        XML_StopParser(state->parser, XML_FALSE);
        return;
    }
    if (context->stack.empty()) {
        if (qzGameMenuItem* element = CreateMenuElement(name)) {
            RegisterMenuRoot(element,
                             context->includes.empty() ? context->path : context->includes.back());
            context->roots.push_back(element);
            context->stack.push_back(element);
        }
        return;
    }
    qzGameMenuItem* top = context->stack.back();
    context->stack.push_back(top);
    top->ParseElement(*context, name, attributes);
}

void XMLCALL EndElement(void* userData, const XML_Char* name) {
    qzMenuLoadContext* context = static_cast<ParseState*>(userData)->context;
    std::vector<qzGameMenuItem*>& stack = context->stack;
    if (stack.empty()) {
        return;
    }
    qzGameMenuItem* top = stack.back();
    if (stack.size() == 1 || stack[stack.size() - 2] != top) {
        top->Init();
    }
    top->EndElement(*context, name);
    stack.pop_back();
}

}  // namespace

bool ParseMenuText(qzMenuLoadContext& context, const char* text, int32_t length) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        ConsolePrintf(&g_Console, "Menu: %ls contains errors", context.path.CStr());
        return false;
    }
    ParseState state{&context, parser};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, StartElement, EndElement);
    bool ok = XML_Parse(parser, text, length, 1) != XML_STATUS_ERROR;
    if (state.tooDeep) {
        ConsolePrintf(&g_Console,
                      "Menu: %ls nests its elements more than %d deep; the rest is not read",
                      context.path.CStr(), static_cast<int>(kMaxElementDepth));
    } else if (!ok) {
        ConsolePrintf(&g_Console, "Menu: %ls contains errors", context.path.CStr());
    }
    XML_ParserFree(parser);
    return ok;
}

void ParseMenuFile(qzMenuLoadContext& context, const qzSharedString& path) {
    if (g_parseDepth >= kMaxParseDepth) {
        ConsolePrintf(&g_Console, "Menu: %ls is nested too deep; it is not read", path.CStr());
        return;
    }
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    int32_t size = in->Size();
    if (size < 0) {
        ConsolePrintf(&g_Console, "Cannot find menu %ls", path.CStr());
        return;
    }
    std::vector<char> bytes(static_cast<size_t>(size));
    int32_t read = size > 0 ? in->Read(bytes.data(), size) : 0;
    in.reset();
    if (read < 0) {
        read = 0;
    }
    ++g_parseDepth;
    context.includes.push_back(path);
    // A broken include must not leave its unclosed elements on the stack of the file that
    // includes it: the including file's next end tag would close the wrong element.
    size_t stackDepth = context.stack.size();
    ParseMenuText(context, bytes.data(), read);
    if (context.stack.size() > stackDepth) {
        context.stack.resize(stackDepth);
    }
    context.includes.pop_back();
    --g_parseDepth;
}
