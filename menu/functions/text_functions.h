// Menu functions that supply what an element shows: texts from numeric language keys
// (`qzTextKey`), a random text from a range of keys remembered per name (`qzRandomText`), an
// element that follows a pointer and the pointer's coordinates as text (`qzCursorPos`), and a
// text that follows one of the program's variables (`qzTextHelper`).
//
//     <Text Func="qzTextKey" TextKey="1000" Key="5"/>             <!-- language text 1005 -->
//     <Text Func="qzRandomText" Name="Tip" Start="100" End="105"/> <!-- one of 100..104 -->
//     <Activate Func="qzRandomText" Name="Tip" ClearReference="1"/>
//
// The random choice draws from the process's one run-time generator (platform/text/random.h),
// so a replayed seed gives the same texts. `qzTextHelper` puts its variable into the language
// text of the element's key at its one "%ls" only: a language text is data and is never read
// as a format of its own. Main thread only.
#pragma once

#include "foundation/containers.h"
#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <cstdint>
#include <map>

class qzTexture;

class qzCursorPos : public qzEntity {
    QZ_CLASS(qzCursorPos, qzEntity, QZ_ON(qzMessages::qzMenuPos, OnPos),
             QZ_ON(qzMessages::qzMenuText, OnText))
public:
    // Adds the position of pointer "MouseIndex" to the asked position.
    virtual void OnPos(qzMenuPosMsg* payload);
    // "Value" "x" or "y" (any case): the pointer's coordinate as text.
    virtual void OnText(qzMenuTextMsg* payload);
};

class qzTextKey : public qzEntity {
    QZ_CLASS(qzTextKey, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuImage, OnImage), QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    // The text of key "TextKey" + "Key", then passed on to the function named by "TextFunc".
    virtual void OnText(qzMenuTextMsg* payload);
    // The picture named by that key's text followed by "Name", loaded once; then passed on to
    // the function named by "ImageFunc".
    virtual void OnImage(qzMenuImageMsg* payload);
    // Releases every picture loaded by language key.
    virtual void OnClicked(qzMenuMessage* payload);
};

class qzRandomText : public qzEntity {
    QZ_CLASS(qzRandomText, qzEntity, QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnText))
public:
    // The three events forget the choice of "Name" (all choices for an empty name) when
    // "ClearReference" is set.
    virtual void OnActivate(qzMenuMessage* payload);
    virtual void OnDeactivate(qzMenuMessage* payload);
    virtual void OnClicked(qzMenuMessage* payload);
    virtual void OnText(qzMenuTextMsg* payload);

    // "Name" (letter case ignored) to the chosen language key.
    std::map<qzSharedString, int32_t, qzNameLess> choices;
};

// Text that follows a program variable; the variable must outlive the helper.
class qzTextHelper : public qzEntity {
    QZ_CLASS(qzTextHelper, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    explicit qzTextHelper(const qzSharedString& bound) : text_(&bound) {}
    explicit qzTextHelper(const int32_t& bound) : integer_(&bound) {}
    explicit qzTextHelper(const float& bound) : real_(&bound) {}

    // A string goes into the language text of the payload's key; numbers as "%d" and "%.2f".
    virtual void OnText(qzMenuTextMsg* payload);

private:
    const qzSharedString* text_ = nullptr;
    const int32_t* integer_ = nullptr;
    const float* real_ = nullptr;
};

// Pictures that `qzTextKey` loaded by file name (letter case ignored); a failed load is kept as
// null until the next clear. The cache owns the textures.
std::map<qzSharedString, qzTexture*, qzNameLess>& TextKeyImageCache();
void ClearTextKeyImages();

// Replaces the first "%ls" of the format by the value and keeps every other character as it
// stands; without a "%ls" the format is the answer.
qzSharedString SubstituteText(const qzSharedString& format, const qzSharedString& value);
