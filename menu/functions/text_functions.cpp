/*
 * Each function here answers a menu message by writing into the payload it receives, so a payload
 * left alone keeps the value it came with. Language texts are found by numeric key, and qzTextKey
 * can hand the same payload on to a second function that builds on its answer. Two things outlive
 * a message: the picture cache shared by all qzTextKey functions and the choices held in each
 * qzRandomText. Both are emptied by event messages, after which the next query fills them again.
 */
#include "menu/functions/text_functions.h"

#include "app/engine.h"
#include "input/input.h"
#include "menu/menu_function.h"
#include "menu/menu_resources.h"
#include "platform/text/random.h"
#include "video/texture.h"

namespace {

bool ClearReference(const qzPropertyList& parameters) {
    return parameters.Get(u"ClearReference").GetInt(0) != 0;
}

}  // namespace

void qzCursorPos::OnPos(qzMenuPosMsg* payload) {
    qzInput* input = EngineInput();
    if (!input) {
        return;
    }
    const qzIntPoint position =
        input->GetMousePosition(payload->parameters.Get(u"MouseIndex").GetInt(0));
    // Added, not assigned: an incoming x of 10 with the pointer at 200 gives 210.
    payload->x += static_cast<float>(position.x);
    payload->y += static_cast<float>(position.y);
}

void qzCursorPos::OnText(qzMenuTextMsg* payload) {
    qzInput* input = EngineInput();
    if (!input) {
        return;
    }
    const qzSharedString& value = payload->parameters.Get(u"Value").Text();
    const qzIntPoint position =
        input->GetMousePosition(payload->parameters.Get(u"MouseIndex").GetInt(0));
    // With any other "Value" the text stays as it came.
    if (value.EqualsNoCase(u"x")) {
        payload->text.Format(u"%d", position.x);
    } else if (value.EqualsNoCase(u"y")) {
        payload->text.Format(u"%d", position.y);
    }
}

void qzTextKey::OnText(qzMenuTextMsg* payload) {
    const int32_t key =
        payload->parameters.Get(u"TextKey").GetInt(0) + payload->parameters.Get(u"Key").GetInt(0);
    payload->text = g_Engine.Language().GetText(key);
    const qzSharedString& next = payload->parameters.Get(u"TextFunc").Text();
    if (next.IsEmpty()) {
        return;
    }
    // The text is already set, so the next function can extend or replace it. Without the test
    // against this, a function that names itself would be called again with the same payload
    // without end.
    if (qzEntity* function = FindMenuFunctionByName(next); function && function != this) {
        SendMessageTo(function, qzMessages::qzMenuText, payload);
    }
}

void qzTextKey::OnImage(qzMenuImageMsg* payload) {
    const int32_t key =
        payload->parameters.Get(u"TextKey").GetInt(0) + payload->parameters.Get(u"Key").GetInt(0);
    // The language text comes first: "flag_" with Name "de.tga" asks for "flag_de.tga".
    const qzSharedString file =
        g_Engine.Language().GetText(key).Concat(payload->parameters.Get(u"Name").Text());
    auto& cache = TextKeyImageCache();
    auto found = cache.find(file);
    if (found == cache.end()) {
        // A picture that cannot be had is remembered as missing until the next clear.
        found = cache.emplace(file.Clone(), LoadMenuTexture(file)).first;
    }
    // The payload only borrows the texture: the pointer is good until ClearTextKeyImages runs.
    payload->texture = found->second;
    const qzSharedString& next = payload->parameters.Get(u"ImageFunc").Text();
    if (next.IsEmpty()) {
        return;
    }
    if (qzEntity* function = FindMenuFunctionByName(next); function && function != this) {
        SendMessageTo(function, qzMessages::qzMenuImage, payload);
    }
}

std::map<qzSharedString, qzTexture*, qzNameLess>& TextKeyImageCache() {
    static std::map<qzSharedString, qzTexture*, qzNameLess> cache;
    return cache;
}

void ClearTextKeyImages() {
    for (auto& [name, texture] : TextKeyImageCache()) {
        delete texture;
    }
    // Emptied in the same call as the deletes, so no later query can find a deleted texture.
    // Entries of failed loads are null, which delete accepts.
    TextKeyImageCache().clear();
}

void qzTextKey::OnClicked(qzMenuMessage*) {
    ClearTextKeyImages();
}

void qzRandomText::OnActivate(qzMenuMessage* payload) {
    OnClicked(payload);
}

void qzRandomText::OnDeactivate(qzMenuMessage* payload) {
    OnClicked(payload);
}

void qzRandomText::OnClicked(qzMenuMessage* payload) {
    if (!ClearReference(payload->parameters)) {
        return;
    }
    const qzSharedString& name = payload->parameters.Get(u"Name").Text();
    if (name.IsEmpty()) {
        choices.clear();
    } else {
        choices.erase(name);
    }
}

void qzRandomText::OnText(qzMenuTextMsg* payload) {
    const qzSharedString& name = payload->parameters.Get(u"Name").Text();
    // Elements without a "Name" share the choice stored under the empty name. A stored choice wins
    // even when a later query brings another range.
    auto found = choices.find(name);
    int32_t key = 0;
    if (found != choices.end()) {
        key = found->second;
    } else {
        const int32_t start = payload->parameters.Get(u"Start").GetInt(0);
        const int32_t end = payload->parameters.Get(u"End").GetInt(0);
        // An empty range has one key: its start. The span is taken in 64 bits, so that no
        // pair of 32-bit bounds overflows it.
        const int64_t span = static_cast<int64_t>(end) - start;
        const int32_t r = qz::platform::Rand();
        // "End" itself is not drawn: Start 100 and End 105 give a span of 5, and r = 12 gives 100
        // + 2 = 102. The test for 0 also avoids a division by zero.
        key = span == 0 ? start : static_cast<int32_t>(start + r % span);
        choices[name.Clone()] = key;
    }
    // The key is remembered, not the text, so the text is looked up afresh on each query.
    payload->text = g_Engine.Language().GetText(key);
}

void qzTextHelper::OnText(qzMenuTextMsg* payload) {
    // Each constructor sets one of the three pointers, and reading through it here shows the
    // variable's present value.
    if (text_) {
        payload->text =
            SubstituteText(g_Engine.Language().GetText(payload->textKey.CStr()), *text_);
    } else if (integer_) {
        payload->text.Format(u"%d", *integer_);
    } else if (real_) {
        payload->text.Format(u"%.2f", static_cast<double>(*real_));
    }
}

qzSharedString SubstituteText(const qzSharedString& format, const qzSharedString& value) {
    const std::u16string_view text = format.View();
    const size_t at = text.find(u"%ls");
    if (at == std::u16string_view::npos) {
        return format;
    }
    qzSharedString result = format.Mid(0, static_cast<int32_t>(at));
    result.Append(value);
    // Skips the three characters of "%ls": "Hi %ls!" with "Bob" has at = 3 and becomes "Hi " +
    // "Bob" + "!". The value is not searched, so a "%ls" inside it stays as text.
    result.Append(format.Tail(static_cast<int32_t>(at + 3)));
    return result;
}
