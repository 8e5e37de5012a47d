// The menu file reader on arbitrary bytes: no crash, hang or leak, whatever the XML holds.
#include "menu/button.h"
#include "menu/menu_loader.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = [] {
        RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzButton>>());
        return true;
    }();
    (void)registered;
    qzMenuLoadContext context;
    context.path = u"Menu\\Fuzz.qzMenu";
    ParseMenuText(context, reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    for (qzGameMenuItem* root : context.roots) {
        root->IsEnabled();
        static_cast<qzButton*>(root)->HitTest(0, 0);
        DeleteMenuRoot(root);
    }
    return 0;
}
