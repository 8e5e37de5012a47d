/*
 * Gives the menu loader one factory for each element class listed here, which is how menu files
 * come to create them. A new element class needs its header included above and a registration line
 * below.
 */
#include "menu/menu_element_kinds.h"

#include "menu/image_button.h"
#include "menu/list_box.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/scroll_bar.h"
#include "menu/slider.h"
#include "menu/text_button.h"

#include <memory>

void RegisterMenuElementKinds() {
    // Once per process; a kind registered earlier under the same id stays.
    static bool registered = false;
    // Later calls return here, so callers may ask before each menu they load without building the
    // factories again.
    if (registered) {
        return;
    }
    registered = true;
    // Containers, scroll bars and lists.
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzPanel>>());
    // Each factory is passed as a temporary `unique_ptr`, so ownership leaves this function with
    // the call.
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzDialog>>());
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzOffset>>());
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzScrollBar>>());
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzMultiList>>());
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzListBox>>());
    // Texts, images and sliders.
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzTextButton>>());
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzImageButton>>());
    RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzSlider>>());
}
