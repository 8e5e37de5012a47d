// The photo browser, the player-name field, the update notice and the online score table of
// scripted missions.
//
//     <qzMultiList><Update Func="qzPhotos" Template="Photo_Row.qzMenu"/> ... rows "Photos\a.PNG"
//     <Image><Image Func="qzPhotos"/></Image>           the selected photo, 512 x 512
//     <Text Key="Delete"><Clicked Func="qzDeletePhoto"/></Text>
//     <Text><Text Func="qzPlayerName"/><Clicked Func="qzPlayerName"/></Text>
//     <Text Key="Updates"><Clicked Func="qzRacingUpdates"/></Text>
//     <Text Key="Score: %d"><Text Func="qzPlayerScore"/></Text>
//     <Text Key="Enter"><Clicked Func="qzPlayerScore" AddScore="1" Script="Demo"/></Text>
//     <qzMultiList><Update Func="qzPlayerScore" Template="Score_Row.qzMenu"/>
//
// - `qzPhotos` lists "Photos\*.PNG" (sorted, one row per file, moved down by the row's height,
//   named "Photos\<file>", showing the name without its extension), keeps the selected photo's
//   path (the first photo when none is selected), draws the selected row in "SelectedColor" and
//   shows the selected photo in a 512 x 512 texture, loaded again only when the path changes.
// - `qzDeletePhoto` deletes the selected photo from the disk (relative to the working folder)
//   and empties the selection; it is enabled while a photo is selected.
// - `qzPlayerName` is a text field over the career's player name.
// - `qzPlayerScore` shows the pending mission score (`GameScore`, which the human driver counts
//   from the network actions' score messages: kind 0 adds, kind 1 takes) through the element's
//   text as a format, queries the score service ("/Dalo_GetScores.php") and, with "AddScore",
//   inserts the player's own red entry, takes the typed name until Enter and submits it
//   ("/Dalo_AddScore.php"). The table is ordered by the integer value of the score, highest
//   first; row i is numbered rank - k + i + 1 with k the own entry's index.
//
// Decisions:
// - The update notice reads the update flag of the multiplayer session, which this version
//   does not have: it stays disabled and invisible, and says so on the console once.
// - A photo path is deleted only when it names a file directly inside "Photos\" (no "..", no
//   separator, no drive): row names are built from listed file names, but the path is never
//   trusted to stay there on its own.
// - The score service's address is the variable "DALO_HOST" (default "http://127.0.0.1:8087",
//   no server ships with the system); queries begin with "?" as web servers expect. The typed
//   name, the script name and the score text are percent-encoded in the queries, so what a
//   player types can never add or change a parameter.
// - Without a video device the preview texture is not made and the image is left as it is.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/colour.h"
#include "foundation/shared_string.h"
#include "input/input.h"
#include "menu/functions/text_field.h"
#include "menu/menu_function_set.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"
#include "net/web_service_client.h"

#include <cstdint>
#include <span>
#include <vector>

class qzTexture;

// The path of the photo chosen in the browser ("Photos\<file>"), empty when none.
qzSharedString& SelectedPhotoPath();
// The preview texture, null until the first image request with a video device.
qzTexture* PhotoPreviewTexture();
// Deletes the preview texture (tests; the program keeps it to the end).
void ReleasePhotoPreview();
// Whether the path names a file directly inside "Photos\".
bool IsPhotoPath(const qzSharedString& path);

class qzPhotos : public qzEntity {
    QZ_CLASS(qzPhotos, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuColor, OnColor), QZ_ON(qzMessages::qzMenuImage, OnImage))
public:
    void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
    void OnImage(qzMenuImageMsg* payload);
};

class qzDeletePhoto : public qzEntity {
    QZ_CLASS(qzDeletePhoto, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg*) {}
};

class qzPlayerName : public qzTextField {
    QZ_CLASS(qzPlayerName, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void FillText(qzMenuTextMsg* payload) override;
    void OnTextChanged(qzTextChangedMsg* payload);
};

class qzRacingUpdates : public qzEntity {
    QZ_CLASS(qzRacingUpdates, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnColor), QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

struct qzScoreEntry {
    qzSharedString name;
    qzSharedString score;
    qzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t ownEntry = 0;
};

// Inserts before the first entry whose integer score is smaller (after all equal ones).
void InsertScoreEntry(std::vector<qzScoreEntry>& entries, qzScoreEntry entry);

class qzDaloScoreClient : public qzWebServiceClient {
public:
    void OnElementStart(const qzSharedString& name, const char** attributes) override;
    void OnElementEnd(const qzSharedString& name) override;

    int32_t rank = 0;
    std::vector<qzScoreEntry> entries;
};

class qzPlayerScore : public qzEntity {
    QZ_CLASS(qzPlayerScore, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems))
public:
    qzPlayerScore();
    ~qzPlayerScore() override;

    void OnText(qzMenuTextMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);

    // The name being typed: the input system updates it every frame while it is registered.
    class NameReceiver : public qzTextReceiver {
    public:
        explicit NameReceiver(qzPlayerScore& owner) : owner_(owner) {}
        void Update() override;

    private:
        qzPlayerScore& owner_;
    };

    // Sends the add-score request for the own entry (the first entry without one) and the
    // typed name; nothing without entries.
    void SubmitTypedName();
    // Index of the own entry, 0 when none.
    size_t OwnEntryIndex() const;

    qzDaloScoreClient client;
    NameReceiver receiver{*this};
    qzSharedString script;  // the script of the last query
};

// The registrar's two places for these functions (menu/menu_function_set.h): the player name
// first, then the update notice, the photo browser, the delete button and the score table.
std::span<const qzMenuFunctionEntry> PlayerNameFunctions();
std::span<const qzMenuFunctionEntry> PhotoAndScoreFunctions();
