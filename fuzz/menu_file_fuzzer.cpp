// The menu file reader on arbitrary bytes: no crash, hang or leak, whatever the XML holds, and
// the elements it builds take a frame of input, update and drawing without harm.
#include "menu/button.h"
#include "menu/menu_loader.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = [] {
        RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzButton>>());
        RegisterMenuElementKinds();
        return true;
    }();
    (void)registered;
    qzMenuLoadContext context;
    context.path = u"Menu\\Fuzz.qzMenu";
    ParseMenuText(context, reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    qzDialogStack stack;
    for (qzGameMenuItem* root : context.roots) {
        root->IsEnabled();
        root->GetRect();
        if (auto* button = dynamic_cast<qzButton*>(root)) {
            button->HitTest(0, 0);
        }
        qzGameMenuInputMsg input(&stack);
        SendMessageTo(root, qzMessages::qzGameMenuInput, &input);
        qzGameMenuUpdateMsg update(&stack);
        SendMessageTo(root, qzMessages::qzGameMenuUpdate, &update);
        qzGameMenuRenderMsg render(&stack);
        SendMessageTo(root, qzMessages::qzGameMenuRender, &render);
        DeleteMenuRoot(root);
    }
    return 0;
}
