// The menu file reader on arbitrary bytes: no crash, hang or leak, whatever the XML holds, and
// the elements it builds survive a frame of input, update and drawing messages.
//
// Seeds: fuzz/corpus/menu_file; dictionary: fuzz/menu_file.dict (element kinds and the names
// nested inside them), e.g. `fuzz_menu_file -dict=fuzz/menu_file.dict fuzz/corpus/menu_file`.
#include "menu/button.h"
#include "menu/menu_element_kinds.h"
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
    for (qzGameMenuItem* root : context.roots) {
        root->IsEnabled();
        if (root->IsKindOf(qzButton::kTypeId)) {
            static_cast<qzButton*>(root)->HitTest(0, 0);
        }
        root->GetRect();
        qzDialogStack stack{root};
        qzGameMenuInputMsg input(&stack);
        input.pointerX = 10.0f;
        input.pointerY = 10.0f;
        SendMessageTo(root, qzMessages::qzGameMenuInput, &input);
        qzGameMenuUpdateMsg update(&stack);
        SendMessageTo(root, qzMessages::qzGameMenuUpdate, &update);
        qzGameMenuRenderMsg render(&stack);
        SendMessageTo(root, qzMessages::qzGameMenuRender, &render);
        root->Deactivate(&stack);
        DeleteMenuRoot(root);
    }
    return 0;
}
