/*
 * Backs the saved-photo screen, the player's name field, the update notice and the online score
 * table. The photo elements share one selected path and one preview texture: listing or choosing a
 * row sets the path, the preview reloads when its name differs from the path, and deleting clears
 * the path. The score element keeps its entries in its client: a click sends the request, row
 * updates take the replies and redraw the table, and Enter sends the typed name. Both lists reuse
 * their rows, trimming or adding to match the data and then relabelling what is there.
 */
#include "frontend/career/photo_score_menus.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "frontend/career/career.h"
#include "frontend/options/config_func.h"
#include "menu/functions/engine_menu_functions.h"
#include "menu/menu_function.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "platform/os/file.h"
#include "race/hud/functions/hud_function.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "vehicles/drivers/human_driver.h"
#include "video/texture.h"
#include "video/texture_format.h"
#include "video/video.h"

namespace {

constexpr int32_t kPreviewSize = 512;
constexpr int32_t kEnterKey = 28;
constexpr int32_t kKeypadEnterKey = 156;
// The trailing separator matters: file names are appended directly to this, and IsPhotoPath
// measures the prefix with it. The search pattern in qzPhotos::OnUpdateItems spells the folder out
// again, so the two must change together.
constexpr const char16_t* kPhotoFolder = u"Photos\\";

// Made once, kept for the rest of the run (it outlives the menus that show it).
qzTexture* g_photoPreview = nullptr;

// The first child of a row, or the row itself when it has no children.
qzGameMenuItem* RowChild(qzGameMenuItem* row, size_t index) {
    // A row that is not a panel, or an index past its last child, gives null, so a template with
    // fewer children than expected just shows less.
    if (row == nullptr || !row->IsKindOf(qzPanel::kTypeId)) {
        return nullptr;
    }
    auto& children = static_cast<qzPanel*>(row)->children;
    return index < children.size() ? children[index] : nullptr;
}

// Does nothing when the child is missing or is not a text button, so callers need not check the
// template's layout.
void SetChildText(qzGameMenuItem* row, size_t index, const qzSharedString& text) {
    qzGameMenuItem* child = RowChild(row, index);
    if (child != nullptr && child->IsKindOf(qzTextButton::kTypeId)) {
        static_cast<qzTextButton*>(child)->SetText(text);
    }
}

// The row's height: the y of its "Size" (0 for rows that are not panels).
float RowHeight(qzGameMenuItem* row) {
    return row != nullptr && row->IsKindOf(qzPanel::kTypeId) ? static_cast<qzPanel*>(row)->height
                                                             : 0.0f;
}

// Appends a row from the template, moved down by the number of rows before it times its own
// height; null when the template gives no element.
qzGameMenuItem* AppendRowByHeight(qzMenuItemUpdateItemsMsg* payload,
                                  const qzSharedString& templateName) {
    // Counted before the append, which may grow the list itself. With two rows present and a
    // height of 40, the new row moves down by 80 from its template position. A row that is not a
    // panel has height 0 and stays where the template put it.
    const auto before = static_cast<float>(payload->rows->size());
    qzGameMenuItem* row = AppendTemplateRow(payload, templateName, 0.0f, 0.0f);
    if (row != nullptr && row->IsKindOf(qzButton::kTypeId)) {
        static_cast<qzButton*>(row)->y += RowHeight(row) * before;
    }
    return row;
}

// The list owns its rows, so each one is deleted before its pointer is dropped. Rows go from the
// end, which leaves the positions of the remaining ones valid.
void TrimRows(std::vector<qzGameMenuItem*>& rows, size_t count) {
    while (rows.size() > count) {
        delete rows.back();
        rows.pop_back();
    }
}

qzSharedString LoadedLevelScript() {
    qzGameRoot* root = CurrentGameRoot();
    if (root == nullptr || root->Level() == nullptr) {
        return qzSharedString(u"");
    }
    return root->Level()->MainScript();
}

qzSharedString DaloHost() {
    qzVariable& host = g_Variables.Get(u"DALO_HOST");
    return host.IsDefined() ? host.Text() : qzSharedString(u"http://127.0.0.1:8087");
}

}  // namespace

// The one selection shared by the photo list, the preview and the delete button. It is returned by
// reference so that callers can write to it; an empty path means no photo is chosen.
qzSharedString& SelectedPhotoPath() {
    static qzSharedString path;
    return path;
}

// Null until qzPhotos::OnImage first creates the texture, and again after ReleasePhotoPreview. The
// caller does not own the result.
qzTexture* PhotoPreviewTexture() {
    return g_photoPreview;
}

// Accepts only a file directly inside the photo folder. The prefix is compared without regard to
// case and at least one character must follow it, so "photos\a.PNG" passes while the bare folder
// and "Photos\sub\a.PNG" do not. Any ".." in the name is refused, even in the middle, as in
// "a..b.PNG".
bool IsPhotoPath(const qzSharedString& path) {
    const qzSharedString folder(kPhotoFolder);
    if (path.Length() <= folder.Length() || !path.StartsWithNoCase(folder)) {
        return false;
    }
    const qzSharedString file = path.Tail(folder.Length());
    if (file.View() == u"." || file.View().find(u"..") != std::u16string_view::npos) {
        return false;
    }
    return file.View().find_first_of(u"\\/:") == std::u16string_view::npos;
}

// --- photos -------------------------------------------------------------------------------

void qzPhotos::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (payload == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const std::vector<qzSharedString> files = ListFiles(u"Photos\\*.PNG");
    // Together with the loop below this keeps the row count at or under the file count, which is
    // what makes files[i] valid for every row later on.
    TrimRows(rows, files.size());
    qzVariable& templateParameter = payload->parameters.Get(u"Template");
    const qzSharedString templateName =
        templateParameter.IsDefined() ? templateParameter.Text() : u"Profile_Template.qzMenu";
    while (rows.size() < files.size()) {
        if (AppendRowByHeight(payload, templateName) == nullptr) {
            break;  // the rows made so far stay
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        qzSharedString name(kPhotoFolder);
        name.Append(files[i]);
        // The internal name carries the photo's path; selection, highlighting and the preview all
        // work from it, while the visible text is only a label.
        rows[i]->internalName = name;
        // Drops the four characters of the extension: "shot1.PNG" has length 9, so the first 5 are
        // shown. The length test keeps the count from going negative.
        const int32_t shown = files[i].Length() > 4 ? files[i].Length() - 4 : 0;
        SetChildText(rows[i], 0, files[i].Mid(0, shown));
    }
    // Covers both the first visit and the time after a deletion, which leaves the selection empty:
    // the first listed photo becomes the chosen one.
    if (SelectedPhotoPath().IsEmpty() && !rows.empty()) {
        SelectedPhotoPath() = rows.front()->internalName;
    }
}

void qzPhotos::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload != nullptr && payload->row != nullptr) {
        SelectedPhotoPath() = payload->row->internalName;
    }
}

void qzPhotos::OnColor(qzMenuColorMsg* payload) {
    if (payload == nullptr || payload->item == nullptr || SelectedPhotoPath().IsEmpty()) {
        return;
    }
    if (payload->item->internalName.EqualsNoCase(SelectedPhotoPath())) {
        LerpColorFromAttribute(payload, u"SelectedColor", 1.0f);
    }
}

void qzPhotos::OnImage(qzMenuImageMsg* payload) {
    if (payload == nullptr) {
        return;
    }
    // The texture is created on the first request that finds a video system; if either is
    // unavailable the payload is left untouched and the next request tries again.
    if (g_photoPreview == nullptr) {
        qzVideo* video = EngineVideo();
        if (video == nullptr) {
            return;
        }
        qzTextureDesc desc;
        desc.format = kTextureA8R8G8B8;
        desc.usedWidth = desc.width = kPreviewSize;
        desc.usedHeight = desc.height = kPreviewSize;
        desc.mipLevels = 1;
        g_photoPreview = video->CreateTexture(desc, 0);
        if (g_photoPreview == nullptr) {
            return;
        }
        // Cleared to transparent so that the texture has defined pixels even if no photo is ever
        // loaded into it.
        g_photoPreview->Fill({0, 0, kPreviewSize, kPreviewSize}, {0.0f, 0.0f, 0.0f, 0.0f});
    }
    const qzSharedString& path = SelectedPhotoPath();
    // The texture's name records which path was last handled, so the file is read once per change
    // of selection and not on each image request.
    if (!g_photoPreview->GetName().EqualsNoCase(path)) {
        // A file that cannot be loaded leaves the texture as the load leaves it; its name still
        // changes, so the file is not tried again until another photo is chosen.
        if (!path.IsEmpty()) {
            g_photoPreview->LoadFromFile(path);
        }
        g_photoPreview->SetName(path);
    }
    payload->texture = g_photoPreview;
}

// Clearing the pointer lets the next OnImage create a new texture. Pointers handed out earlier,
// through a payload or PhotoPreviewTexture, are invalid after this call.
void ReleasePhotoPreview() {
    delete g_photoPreview;
    g_photoPreview = nullptr;
}

void qzDeletePhoto::OnClicked(qzMenuMessage*) {
    qzSharedString& path = SelectedPhotoPath();
    if (path.IsEmpty()) {
        return;
    }
    // The selection comes from row names and can be written by any caller of SelectedPhotoPath, so
    // the path is checked again right before the file is removed.
    if (!IsPhotoPath(path)) {
        ConsolePrintf(&g_Console, "^1qzDeletePhoto: %ls is not a photo: nothing was deleted",
                      path.CStr());
    } else {
        const std::string host =
            qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length()));
        // A file that is already gone is not reported; only a failed removal of an existing file
        // is.
        if (qz::platform::FileExists(host) && !qz::platform::RemoveFile(host)) {
            ConsolePrintf(&g_Console, "^1qzDeletePhoto: %ls could not be deleted", path.CStr());
        }
    }
    // This is a reference to the shared selection, so the assignment deselects the photo whether
    // or not the removal worked. The next list update then picks the first row.
    path = qzSharedString(u"");
}

void qzDeletePhoto::OnEnabled(qzMenuEnabledMsg* payload) {
    if (payload != nullptr) {
        payload->enabled = SelectedPhotoPath().IsEmpty() ? 0 : 1;
    }
}

// --- player name --------------------------------------------------------------------------

void qzPlayerName::FillText(qzMenuTextMsg* payload) {
    // An empty field that is not being edited is filled from the career, with the cursor at the
    // end. This call returns without setting the payload's text, so the name appears from the next
    // request. While the player is editing, the field may stay empty without the old name coming
    // back.
    if (!editing && editBuffer.text.IsEmpty() && g_Career != nullptr) {
        editBuffer.text = g_Career->playerName;
        editBuffer.cursor = editBuffer.text.Length();
        return;
    }
    qzTextField::FillText(payload);
}

void qzPlayerName::OnTextChanged(qzTextChangedMsg* payload) {
    if (payload != nullptr && g_Career != nullptr) {
        g_Career->playerName = payload->text;
    }
}

// --- update notice ------------------------------------------------------------------------

namespace {

// The multiplayer session that would hold the update flag and address does not exist yet.
bool UpdateRequired() {
    static bool said = false;
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console,
                      "qzRacingUpdates: not available yet in this version: there is no "
                      "multiplayer session to report updates");
    }
    return false;
}

}  // namespace

void qzRacingUpdates::OnEnabled(qzMenuEnabledMsg* payload) {
    if (payload != nullptr) {
        payload->enabled = UpdateRequired() ? 1 : 0;
    }
}

void qzRacingUpdates::OnColor(qzMenuColorMsg* payload) {
    if (payload != nullptr && !UpdateRequired()) {
        payload->colour = {1.0f, 1.0f, 1.0f, 0.0f};
    }
}

void qzRacingUpdates::OnClicked(qzMenuMessage*) {
    // Without a session there is no update address to open.
    UpdateRequired();
}

// --- online mission scores ----------------------------------------------------------------

void InsertScoreEntry(std::vector<qzScoreEntry>& entries, qzScoreEntry entry) {
    // Scores are held as text but ordered as numbers, highest first. The scan also passes equal
    // scores, so a newcomer goes behind its ties: adding 200 to 300, 200, 200, 100 puts it at
    // index 3.
    const int32_t score = entry.score.ToInt();
    auto at = entries.begin();
    while (at != entries.end() && at->score.ToInt() >= score) {
        ++at;
    }
    entries.insert(at, std::move(entry));
}

void qzDaloScoreClient::OnElementStart(const qzSharedString& name, const char** attributes) {
    // The outermost open element decides how everything inside it is handled, so an Entry within
    // OnGetScores is still treated as part of that reply. "Root" is not pushed, which lets each of
    // its children start a reply of its own.
    const qzSharedString reply = elementStack.empty() ? name : elementStack.front().handlerName;
    if (WideEqualsAsciiNoCase(reply, "OnGetScores")) {
        elementStack.push_back({attributes, qzSharedString(u"OnGetScores"), name});
        if (WideEqualsAsciiNoCase(name, "OnGetScores")) {
            const qzSharedString value = GetXmlAttribute(attributes, "Rank", qzSharedString(u""));
            rank = value.IsEmpty() ? 0 : value.ToInt();
        } else if (WideEqualsAsciiNoCase(name, "Entry")) {
            qzScoreEntry entry;
            entry.name = GetXmlAttribute(attributes, "Name", qzSharedString(u""));
            entry.score = GetXmlAttribute(attributes, "Score", qzSharedString(u""));
            InsertScoreEntry(entries, std::move(entry));
        }
    } else if (WideEqualsAsciiNoCase(reply, "OnAddScore")) {
        elementStack.push_back({attributes, qzSharedString(u"OnAddScore"), name});
    } else if (WideEqualsAsciiNoCase(reply, "Root")) {
        // The reader's own document element.
    } else {
        // Unknown elements are pushed too, so that their end pops their own entry and not that of
        // an enclosing element.
        elementStack.push_back({attributes, qzSharedString(u""), name});
        ConsolePrintf(&g_Console, "Received unknown TVL message: %ls", name.CStr());
    }
}

void qzDaloScoreClient::OnElementEnd(const qzSharedString&) {
    // The end of "Root" arrives with nothing on the stack, because its start pushed nothing.
    if (!elementStack.empty()) {
        elementStack.pop_back();
    }
}

qzPlayerScore::qzPlayerScore() {
    client.SetBaseUrl(DaloHost());
}

qzPlayerScore::~qzPlayerScore() {
    // The input system may still hold the address of the receiver, which is a member and dies with
    // this object, so it is taken out first.
    if (qzInput* input = EngineInput()) {
        input->RemoveTextReceiver(&receiver);
    }
}

void qzPlayerScore::OnText(qzMenuTextMsg* payload) {
    if (payload != nullptr) {
        payload->text = FormatElementText(ElementFormat(*payload), {GameScore()});
    }
}

void qzPlayerScore::OnClicked(qzMenuMessage* payload) {
    if (payload == nullptr) {
        return;
    }
    qzPropertyList& parameters = payload->parameters;
    // Old entries go first, since replies are merged into this list and would otherwise mix with
    // the previous table.
    client.entries.clear();
    qzVariable& scriptParameter = parameters.Get(u"Script");
    script = scriptParameter.IsDefined() ? scriptParameter.Text() : LoadedLevelScript();
    qzVariable& scoreParameter = parameters.Get(u"Score");
    // Copied before the game score is reset below, so the request still carries the real value.
    const int32_t score = scoreParameter.IsDefined() ? scoreParameter.GetInt(0) : GameScore();
    qzVariable& addScore = parameters.Get(u"AddScore");
    if (addScore.IsDefined() && addScore.GetInt(0) != 0) {
        qzScoreEntry own;
        own.name = u"Type your name";
        own.score = FormatString(u"%d", static_cast<int>(score));
        own.colour = {1.0f, 0.0f, 0.0f, 1.0f};
        // Marks the player's row. OwnEntryIndex finds it by this flag, since its position shifts
        // as better scores arrive.
        own.ownEntry = 1;
        InsertScoreEntry(client.entries, std::move(own));
        if (qzInput* input = EngineInput()) {
            input->AddTextReceiver(&receiver);
        } else {
            ConsolePrintf(&g_Console, "qzPlayerScore: no input system: the name cannot be typed");
        }
        GameScore() = 0;
    }
    const qzSharedString encodedScript = EncodeQueryValue(script);
    client.RequestF(u"/Dalo_GetScores.php", "?Score=%d&Script=%ls", static_cast<int>(score),
                    encodedScript.CStr());
}

// Gives 0 both when the first entry is the player's and when none is, so the result may be used as
// an index only if the list is not empty.
size_t qzPlayerScore::OwnEntryIndex() const {
    for (size_t i = 0; i < client.entries.size(); ++i) {
        if (client.entries[i].ownEntry != 0) {
            return i;
        }
    }
    return 0;
}

void qzPlayerScore::SubmitTypedName() {
    if (client.entries.empty()) {
        return;
    }
    const qzScoreEntry& entry = client.entries[OwnEntryIndex()];
    // The score comes from the player's entry, because the game score was set to 0 when that entry
    // was made.
    const qzSharedString score = EncodeQueryValue(entry.score);
    const qzSharedString name = EncodeQueryValue(receiver.text);
    const qzSharedString scriptName = EncodeQueryValue(LoadedLevelScript());
    client.RequestF(u"/Dalo_AddScore.php", "?Score=%ls&Name=%ls&Script=%ls", score.CStr(),
                    name.CStr(), scriptName.CStr());
}

void qzPlayerScore::NameReceiver::Update() {
    qzInput* input = EngineInput();
    if (input == nullptr || !(input->WasPressed(kEnterKey) || input->WasPressed(kKeypadEnterKey))) {
        return;
    }
    // Unregistered before sending, so typing stops and another press of Enter does not submit the
    // name again.
    input->RemoveTextReceiver(this);
    owner_.SubmitTypedName();
}

void qzPlayerScore::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    // Done before the payload checks, so replies are taken even when there are no rows to fill,
    // and before the entries are counted below.
    client.TakeResponses(0.01f);
    if (payload == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const std::vector<qzScoreEntry>& entries = client.entries;
    TrimRows(rows, entries.size());
    const qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    while (rows.size() < entries.size()) {
        if (AppendRowByHeight(payload, templateName) == nullptr) {
            break;
        }
    }
    const auto own = static_cast<int32_t>(OwnEntryIndex());
    for (size_t i = 0; i < rows.size(); ++i) {
        const qzScoreEntry& entry = entries[i];
        // The player's row is numbered rank + 1 and the others count from it. With rank 7 and the
        // player at index 2, the rows read 6, 7, 8, 9. Without a player's entry the first row gets
        // rank + 1.
        SetChildText(rows[i], 0,
                     FormatString(u"%d.", static_cast<int>(client.rank - own +
                                                           static_cast<int32_t>(i) + 1)));
        // The player's row shows the text typed so far, so it follows the keyboard from one update
        // to the next.
        SetChildText(rows[i], 1, entry.ownEntry != 0 ? receiver.text : entry.name);
        qzGameMenuItem* nameChild = RowChild(rows[i], 1);
        if (nameChild != nullptr && nameChild->IsKindOf(qzButton::kTypeId)) {
            static_cast<qzButton*>(nameChild)->normalColour = entry.colour;
        }
        SetChildText(rows[i], 2, entry.score);
    }
}

std::span<const qzMenuFunctionEntry> PlayerNameFunctions() {
    // Static because the returned span only points at the array and does not keep it alive.
    static constexpr qzMenuFunctionEntry kFunctions[] = {MenuFunctionEntry<qzPlayerName>()};
    return kFunctions;
}

std::span<const qzMenuFunctionEntry> PhotoAndScoreFunctions() {
    static constexpr qzMenuFunctionEntry kFunctions[] = {
        MenuFunctionEntry<qzRacingUpdates>(), MenuFunctionEntry<qzPhotos>(),
        MenuFunctionEntry<qzDeletePhoto>(), MenuFunctionEntry<qzPlayerScore>()};
    return kFunctions;
}
