/*
 * Turns menu messages about the player's car, race mode and track into configuration variables and
 * the shared `SingleRace` state, then builds a race from them. Car, skin and decal handlers only
 * write variables; the variable listeners then redraw the garage preview with the new value. A
 * click on the track list sets a flag that `OnFrame` consumes, which leads through
 * `StartSingleRace` to `StartSingleRaceIn`, where slots are filled and the script started. The
 * last ghost and the track pictures are kept between calls and must be released with
 * `ReleaseSingleRaceImages` while the video device still exists.
 */
#include "frontend/single_race_menus.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/language.h"
#include "frontend/career/car_lists.h"
#include "frontend/career/garage_render.h"
#include "frontend/options/config_func.h"
#include "menu/image_button.h"
#include "menu/live_menu.h"
#include "menu/multi_list.h"
#include "net/online/car_config.h"
#include "platform/text/random.h"
#include "race/rules/race_time.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "vehicles/drivers/ghost.h"
#include "vehicles/drivers/player_slot.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"
#include "video/texture.h"
#include "video/video.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t kTrackImages = 5;
constexpr int32_t kPlateCharacters = 15;
const char16_t kGhostPath[] = u"Scripts\\Ghost.qzGhost";

qzTVLTrackList* g_trackList = nullptr;
// The ghost of the last ghost race; its slot refers to it.
std::unique_ptr<qzGhost> g_ghost;
// Where the last ghost file that could not be loaded was said, so it is said once.
qzSharedString g_toldMissingGhost;

// Returns the cache entry by reference, so that `OnImage` can fill it and
// `ReleaseSingleRaceImages` can clear it. The caller must pass an index from 0 to `kTrackImages`.
qzTexture*& TrackImage(int32_t index) {
    static qzTexture* images[kTrackImages + 1] = {};
    return images[index];
}

// The fallback stands in for a parameter that was not given; one given as 0 stays 0, so
// OffsetY="0" does not turn into the default spacing.
float FloatParameter(const qzPropertyList& parameters, const char16_t* name, float fallback) {
    qzVariable& variable = parameters.Get(name);
    return variable.IsDefined() ? variable.GetFloat(fallback) : fallback;
}

// The value when it designates one of `count` entries, else the first.
int32_t InRange(int32_t value, size_t count) {
    // With a count of 0 the result is still 0, so a caller that goes on to index the list must
    // check for an empty one itself.
    return value >= 0 && static_cast<size_t>(value) < count ? value : 0;
}

// A missing row gives 0, the same as the row named "0". Handlers that must keep the current choice
// when nothing is selected therefore test `payload->row` themselves.
int32_t RowNumber(const qzMenuItemSelectionChangedMsg* payload) {
    return payload->row != nullptr ? payload->row->internalName.ToInt(0) : 0;
}

// Only the first decal slot of a type is offered, so its variations set both the number of decal
// rows and the range of the "Decal" value.
size_t DecalCount(const qzCarType& type) {
    return type.decalSlots.empty() ? 0 : type.decalSlots.front().variations.size();
}

// The part value of every group of the type, each bounded to the group's variations.
std::vector<int32_t> ConfiguredParts(const qzCarType& type, size_t limit) {
    std::vector<int32_t> parts;
    const size_t count = std::min(type.partGroups.size(), limit);
    for (size_t n = 0; n < count; ++n) {
        // A part value is bounded against its own group: with options of sizes 3 and 2 and both
        // variables at 2, the result is 2 and 0.
        parts.push_back(InRange(qzCarConfig::GetPart(static_cast<int32_t>(n)),
                                type.partGroups[n].options.size()));
    }
    return parts;
}

// The catalogue is loaded before the lookup. An unknown name gives a random type, so two calls
// with the same name can return different types; a caller that needs one consistent type should
// call once and keep the pointer.
qzCarType* CarTypeNamed(const qzSharedString& name) {
    LoadCarTypes();
    return CarTypeAt(FindCarTypeIndexByName(name, true));
}

// Numbered rows: the "Template" row k placed k x ("OffsetX", "OffsetY") apart, named "k".
void FitNumberedRows(qzMenuItemUpdateItemsMsg* payload, size_t count) {
    FitTemplateRows(payload, count, payload->parameters.Get(u"Template").Text(),
                    FloatParameter(payload->parameters, u"OffsetX", 0.0f),
                    FloatParameter(payload->parameters, u"OffsetY", 24.0f), true,
                    [](qzGameMenuItem* row, size_t index) {
                        // The name is the row's index as text; `RowNumber` reads it back, and the
                        // initial selections of skins and decals are written in the same form.
                        row->internalName = FormatString(u"%d", static_cast<int>(index));
                    });
}

// Shows a texture the caller keeps in an image element's first two slots (not owned by it).
void ShowBorrowedImage(qzGameMenuItem* element, qzTexture* texture) {
    // The type is checked before the cast because a template's child can be any menu item; other
    // kinds are left alone. Only `currentTextures` is written, since `textures` is the owning
    // array.
    if (element != nullptr && element->IsKindOf(qzImageButton::kTypeId)) {
        auto* image = static_cast<qzImageButton*>(element);
        image->currentTextures[0] = texture;
        image->currentTextures[1] = texture;
    }
}

// Loads a picture into an image element's first two slots, which own it.
void LoadOwnedImage(qzGameMenuItem* element, const qzSharedString& name) {
    qzVideo* video = EngineVideo();
    if (video == nullptr || element == nullptr || !element->IsKindOf(qzImageButton::kTypeId)) {
        return;
    }
    auto* image = static_cast<qzImageButton*>(element);
    for (int32_t slot = 0; slot < 2; ++slot) {
        // Each slot deletes the texture it holds and loads one of its own, so the two slots never
        // have to share ownership. This also lets the function be called again on the same
        // element.
        delete image->textures[slot];
        image->textures[slot] = video->LoadTexture(name);
        image->currentTextures[slot] = image->textures[slot];
    }
}

void SayMissingGhostOnce(const qzSharedString& path) {
    if (g_toldMissingGhost.EqualsNoCase(path)) {
        return;
    }
    g_toldMissingGhost = path;
    ConsolePrintf(&g_Console, "Single race: the ghost %ls is not there; the race runs without one",
                  path.CStr());
}

qzPlayerSlot& AppendSlot(std::vector<qzPlayerSlot>& slots, const qzSharedString& name,
                         const qzSharedString& car, const qzCarSetup& setup, int32_t number,
                         uint8_t ai) {
    qzPlayerSlot& slot = AddPlayerSlot(slots, qzPlayerSlot());
    slot.name = name;
    slot.carName = car;
    slot.SetCarSetup(setup);
    slot.slotNumber = number;
    slot.aiFlag = ai;
    return slot;
}

// The ghost race's two slots; false (nothing added) when the ghost did not load.
bool AddGhostSlots(std::vector<qzPlayerSlot>& slots, const qzCarSetup& setup) {
    // The ghost is loaded into a local first, so a failed load returns before the slots, the best
    // time or `g_ghost` have been touched, and the caller can add the player alone.
    auto ghost = std::make_unique<qzGhost>();
    if (!FileExists(kGhostPath) || !ghost->Load(kGhostPath)) {
        SayMissingGhostOnce(kGhostPath);
        return false;
    }
    // Forgetting the reported path after a successful load means that a ghost which goes missing
    // later is reported again.
    g_toldMissingGhost = qzSharedString();
    SingleRace().bestGhostTime = std::min(ghost->raceTime, ghost->recordedTime);
    const qzSharedString player = OnlinePlayerName();
    // The player takes the number the ghost does not have: a ghost recorded in slot 0 puts the
    // player in 1, and one recorded in slot 1 puts the player in 0.
    AppendSlot(slots, player, qzCarConfig::GetCar(), setup, 1 - ghost->slotNumber, 0);
    qzPlayerSlot slot;
    // A ghost driven under the player's own name is shown with a language text instead, so that
    // the two entries can be told apart.
    slot.name = ghost->driverName.EqualsNoCase(player) ? g_Engine.Language().GetText(80031)
                                                       : ghost->driverName;
    slot.carName = ghost->carTypeName;
    slot.SetCarSetup(ghost->setup);
    slot.slotNumber = ghost->slotNumber;
    slot.aiFlag = 0;
    slot.ghost = ghost.get();
    // A recorded slot outside the list goes to its nearest end.
    const int32_t at = std::clamp(ghost->slotNumber, 0, static_cast<int32_t>(slots.size()));
    // The list holds only the player when called from `StartSingleRaceIn`, so the ghost goes in
    // front for recorded slot 0 and behind for slot 1.
    slots.insert(slots.begin() + at, slot);
    // Moving the pointer does not move the ghost itself, so the address stored in the slot stays
    // valid for as long as `g_ghost` keeps it.
    g_ghost = std::move(ghost);
    return true;
}

}  // namespace

qzSingleRaceState& SingleRace() {
    static qzSingleRaceState state;
    return state;
}

qzSharedString SingleRaceScript(int32_t raceMode, int32_t trackIndex) {
    // Track index 2 gives "Vantorel_TRACK3" in mode 0, while every other mode ignores the index
    // and gives "Vantorel_TRACK5".
    return FormatString(u"Scripts\\Vantorel_TRACK%d.qzScript",
                        static_cast<int>(raceMode == 0 ? trackIndex + 1 : 5));
}

int32_t SingleRaceTrackCount(int32_t raceMode) {
    const int32_t tracks = raceMode == 0 ? 4 : 1;
    int32_t present = 0;
    // Counting stops at the first gap so that row numbers stay equal to track indices: with
    // scripts 1, 2 and 4 present the result is 2, and rows 0 and 1 both lead to an existing
    // script.
    while (present < tracks && FileExists(SingleRaceScript(raceMode, present))) {
        ++present;
    }
    return present;
}

qzCarType* ConfiguredCarType() {
    return CarTypeNamed(qzCarConfig::GetCar());
}

qzCarSetup ConfiguredCarSetup(const qzCarType& type) {
    qzCarSetup setup(0);
    setup.skinIndex = InRange(qzCarConfig::GetSkin(), type.skins.size());
    const std::vector<int32_t> parts = ConfiguredParts(type, qzCarSetup::kPartGroups);
    // `reserved4` holds the number of valid entries in `partVariants`; `StartSingleRaceIn` relies
    // on it when it refills the parts. The limit passed above keeps the copy inside the array.
    setup.reserved4 = static_cast<int32_t>(parts.size());
    std::copy(parts.begin(), parts.end(), setup.partVariants);
    const qzSharedString plate = qzCarConfig::GetLicensePlate();
    // Fifteen characters take 30 of the field's 32 bytes, which leaves the last character free for
    // the terminating zero.
    const int32_t length = std::min(plate.Length(), kPlateCharacters);
    for (int32_t i = 0; i < length; ++i) {
        setup.plateText[i] = plate.CStr()[i];
    }
    return setup;
}

void ShowCarConfigInGarage(const qzSharedString* car, const int32_t* skin, const int32_t* decal) {
    // Without a preview nothing is looked up: no catalogue read, no random type drawn.
    qzGarageRender* garage = CurrentGarageRender();
    if (garage == nullptr) {
        return;
    }
    qzCarType* type = car != nullptr ? CarTypeNamed(*car) : ConfiguredCarType();
    if (type == nullptr) {
        return;
    }
    // The skin and decal are bounded against the type being shown, not against the one they were
    // chosen for. With "SKIN" at 5, a switch to a car with three skins shows skin 0 and leaves the
    // variable at 5.
    const int32_t skinValue =
        InRange(skin != nullptr ? *skin : qzCarConfig::GetSkin(), type->skins.size());
    const int32_t decalValue =
        InRange(decal != nullptr ? *decal : qzCarConfig::GetDecal(), DecalCount(*type));
    garage->LoadCar(type, skinValue, decalValue, 0, false,
                    ConfiguredParts(*type, type->partGroups.size()));
}

bool StartSingleRaceIn(qzGameRoot& root) {
    const qzSingleRaceState& state = SingleRace();
    // The type is resolved before anything in the game root or the menu changes, so a start
    // without car types returns with both untouched.
    const qzCarType* type = ConfiguredCarType();
    if (type == nullptr) {
        ConsolePrintf(&g_Console, "Single race: there is no car type to race with");
        return false;
    }
    const qzCarSetup setup = ConfiguredCarSetup(*type);
    const qzSharedString script = SingleRaceScript(state.raceMode, state.trackIndex);
    // The ghost file is emptied first and set again further down for mode 1 only, so no path from
    // an earlier race is carried over. The HUD prefix, by contrast, keeps its value in modes other
    // than 0 and 1.
    root.ghostFile = qzSharedString();
    if (state.raceMode == 0) {
        root.hudPrefix = u"SR_";
    } else if (state.raceMode == 1) {
        root.hudPrefix = u"GR_";
    }
    root.noPause = 0;
    if (g_RootMenu != nullptr) {
        if (EngineVideo() != nullptr) {
            g_RootMenu->DeactivateAll();
        }
        g_RootMenu->active = 0;
    }
    std::vector<qzPlayerSlot>& slots = root.players;
    // The slots go before the ghost, because a slot from the last ghost race holds a plain pointer
    // to it.
    slots.clear();
    g_ghost.reset();
    if (state.raceMode == 1) {
        root.ghostFile = kGhostPath;
    }
    const qzSharedString player = OnlinePlayerName();
    const qzSharedString car = qzCarConfig::GetCar();
    // Mode 0 never tries the ghost. In the other modes `AddGhostSlots` adds the player itself, so
    // the player is appended here only when it failed; otherwise there would be two.
    if (state.raceMode == 0 || !AddGhostSlots(slots, setup)) {
        AppendSlot(slots, player, car, setup, 0, 0);
    }
    if (state.raceMode == 0) {
        for (int32_t i = 0; i < 7; ++i) {
            // Each opponent starts from the player's set-up, including the plate. One draw then
            // picks a skin from 0 to 8 and a second picks one part value from 0 to 2, used for all
            // of the car's groups.
            qzCarSetup copy = setup;
            copy.skinIndex = qz::platform::Rand() % 9;
            const int32_t part = qz::platform::Rand() % 3;
            std::fill_n(copy.partVariants, copy.reserved4, part);
            AppendSlot(slots, player, car, copy, 0, 1);
        }
    }
    root.StopReplay();
    return root.StartScript(script, true, true, true);
}

bool StartSingleRace() {
    const qzSharedString script = SingleRaceScript(SingleRace().raceMode, SingleRace().trackIndex);
    const bool started = StartFrontMenuGame(
        script, [](qzGameRoot& root) { return StartSingleRaceIn(root); },
        [] {
            if (g_RootMenu != nullptr) {
                g_RootMenu->active = 1;
            }
        });
    // `StartSingleRaceIn` switches the front menu off before it starts the script, so a script
    // that fails to start would leave the player without a menu if it were not switched on again
    // here.
    if (!started && g_RootMenu != nullptr) {
        g_RootMenu->active = 1;
    }
    return started;
}

// ---- the car

void qzTVLPlayerCar::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    payload->selection = qzCarConfig::GetCar();
}

// Rows are only added, never removed: a type whose name already has a row, ignoring case, is
// skipped, so repeated updates do not load its picture again. The row's internal name is the
// type's name, which `OnSelectionChanged` stores as the chosen car.
void qzTVLPlayerCar::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    if (rows.empty()) {
        LoadCarTypes();
    }
    qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    if (templateName.IsEmpty()) {
        templateName = u"Options_Controls_ListBoxTemplate.qzMenu";
    }
    const float offsetX = FloatParameter(payload->parameters, u"OffsetX", 0.0f);
    const float offsetY = FloatParameter(payload->parameters, u"OffsetY", 20.0f);
    for (int32_t i = 0; i < CarTypeCount(); ++i) {
        const qzCarType* type = CarTypeAt(i);
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](qzGameMenuItem* row) {
            return row->internalName.EqualsNoCase(type->name);
        });
        if (listed) {
            continue;
        }
        qzGameMenuItem* row = AppendTemplateRow(payload, templateName, offsetX, offsetY);
        if (row == nullptr) {
            return;
        }
        row->internalName = type->name;
        LoadOwnedImage(TemplateRowChild(row, 0), type->imageName);
        SetRowText(TemplateRowChild(row, 1), g_Engine.Language().GetText(type->name.CStr()));
    }
}

void qzTVLPlayerCar::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row != nullptr) {
        qzCarConfig::SetCar(payload->row->internalName);
    }
}

void qzTVLPlayerCar::OnClicked(qzMenuMessage* payload) {
    LoadCarTypes();
    const int32_t count = CarTypeCount();
    if (count == 0) {
        return;
    }
    // The count was checked above, so the modulo below never divides by zero. With three types,
    // next from index 2 gives 0, and previous from 0 gives 2.
    int32_t index = FindCarTypeIndexByName(qzCarConfig::GetCar(), true);
    if (payload->parameters.Get(u"Next").GetInt(0) != 0) {
        index = (index + 1) % count;
    } else {
        index = index == 0 ? count - 1 : index - 1;
    }
    qzCarConfig::SetCar(CarTypeAt(index)->name);
}

bool qzTVLPlayerCar::OnChanged(const qzSharedString&, const qzSharedString& text) {
    // The new name is handed over directly because the listener reports a value that is still
    // being set; reading the configured car here could show the former one.
    ShowCarConfigInGarage(&text);
    ApplyCarConfig();
    return true;
}

// ---- skins

void qzTVLCarSkins::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    payload->selection = FormatString(u"%d", static_cast<int>(qzCarConfig::GetSkin()));
}

void qzTVLCarSkins::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    const qzCarType* type = ConfiguredCarType();
    if (type != nullptr && payload->rows != nullptr) {
        FitSkinRows(payload, *type, false);
    }
}

void qzTVLCarSkins::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row != nullptr) {
        qzCarConfig::SetSkin(RowNumber(payload));
    }
}

void qzTVLCarSkins::OnClicked(qzMenuMessage* payload) {
    const qzCarType* type = ConfiguredCarType();
    if (type == nullptr || type->skins.empty()) {
        return;
    }
    const auto count = static_cast<int32_t>(type->skins.size());
    // An out-of-range skin is bounded before stepping. With four skins, a stored 9 counts as 0, so
    // next gives 1 and previous gives 3.
    const int32_t skin = InRange(qzCarConfig::GetSkin(), type->skins.size());
    if (payload->parameters.Get(u"Next").GetInt(0) != 0) {
        qzCarConfig::SetSkin((skin + 1) % count);
    } else {
        qzCarConfig::SetSkin(skin == 0 ? count - 1 : skin - 1);
    }
}

bool qzTVLCarSkins::OnChanged(const qzSharedString&, const qzSharedString& text) {
    const int32_t skin = text.ToInt(0);
    ShowCarConfigInGarage(nullptr, &skin);
    return true;
}

// ---- decals

void qzTVLCarDecals::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    payload->selection = FormatString(u"%d", static_cast<int>(qzCarConfig::GetDecal()));
}

void qzTVLCarDecals::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (payload->rows == nullptr) {
        return;
    }
    const qzCarType* type = ConfiguredCarType();
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const size_t count = type != nullptr ? DecalCount(*type) : 0;
    // The pictures belong to the car type: a row lets go of them before it is deleted.
    for (size_t i = count; i < rows.size(); ++i) {
        ShowBorrowedImage(TemplateRowChild(rows[i], 0), nullptr);
    }
    FitNumberedRows(payload, count);
    // Both limits are needed: the list may end up with fewer rows than there are decals, and
    // `type` may only be used when the count is above 0, since it can be null otherwise.
    for (size_t i = 0; i < rows.size() && i < count; ++i) {
        ShowBorrowedImage(TemplateRowChild(rows[i], 0),
                          type->decalSlots.front().variations[i].texture.get());
    }
    // The item is remembered without ownership, and `OnClicked` scrolls through this pointer, so
    // it must not outlive the list.
    list = payload->item;
}

void qzTVLCarDecals::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row != nullptr) {
        qzCarConfig::SetDecal(RowNumber(payload));
        ApplyCarConfig();
    }
}

void qzTVLCarDecals::OnClicked(qzMenuMessage* payload) {
    if (list == nullptr || !list->IsKindOf(qzMultiList::kTypeId)) {
        return;
    }
    qzScrollBar& bar = static_cast<qzMultiList*>(list)->panel.scrollBar;
    const float end = bar.Range();
    const float position = bar.positionY + FloatParameter(payload->parameters, u"Amount", 0.0f);
    // The position is held between 0 and the end of the range: with a range of 100, a step of 24
    // from 90 stops at 100, and a step of -24 from 10 stops at 0.
    bar.positionY = position < 0.0f ? 0.0f : std::min(position, end);
}

bool qzTVLCarDecals::OnChanged(const qzSharedString&, const qzSharedString& text) {
    const int32_t decal = text.ToInt(0);
    ShowCarConfigInGarage(nullptr, nullptr, &decal);
    return true;
}

// ---- the licence plate

void qzTVLLicensePlate::OnTextChanged(qzTextChangedMsg* payload) {
    // Typing writes the variable, and `OnChanged` below copies a variable change into the edit
    // buffer, so the field also follows values set elsewhere.
    g_Variables.Set(u"LicensePlate", payload->text);
}

bool qzTVLLicensePlate::OnChanged(const qzSharedString&, const qzSharedString& text) {
    editBuffer.text = text;
    // The cursor moves to the end because its old position could lie beyond a shorter new text.
    editBuffer.cursor = text.Length();
    return true;
}

// ---- parts, mode, tracks, difficulty

void qzTVLCarPartVariations::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    const int32_t value = RowNumber(payload);
    for (int32_t n = 0; n < 4; ++n) {
        qzCarConfig::SetPart(n, value);
    }
    // The preview is refreshed by hand here, since the listeners in these menus react to the car,
    // skin and decal but not to the part values.
    ShowCarConfigInGarage();
}

void qzTVLRaceMode::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    SingleRace().raceMode = RowNumber(payload);
    // The old index may not exist in the new mode: track 3 of mode 0 has no counterpart in mode 1,
    // which has a single track.
    SingleRace().trackIndex = 0;
}

void qzTVLTrackList::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (payload->rows == nullptr) {
        return;
    }
    const int32_t mode = SingleRace().raceMode;
    const auto count = static_cast<size_t>(SingleRaceTrackCount(mode));
    FitNumberedRows(payload, count);
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    for (size_t i = 0; i < rows.size() && i < count; ++i) {
        qzGameMenuItem* row = rows[i];
        qzGameMenuItem* child = TemplateRowChild(row, 0);
        // A template row without children carries the text itself. Row 3 of mode 0 uses text 6033,
        // and row 0 of mode 1 uses 6035.
        SetRowText(child != nullptr ? child : row,
                   g_Engine.Language().GetText(6030 + 5 * mode + static_cast<int>(i)));
    }
}

void qzTVLTrackList::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    const int32_t track = RowNumber(payload);
    // The row is tested as well as the number, because a missing row reads as 0 and would
    // otherwise select the first track.
    if (payload->row != nullptr && track >= 0 &&
        track < SingleRaceTrackCount(SingleRace().raceMode)) {
        SingleRace().trackIndex = track;
    }
}

void qzTVLTrackList::OnImage(qzMenuImageMsg* payload) {
    const qzSingleRaceState& state = SingleRace();
    // Ghost mode gives 0 + 5 x 1 = 5, which is capped to 4, so it shows "MenuTrack4.QZT".
    const int32_t index = std::min(state.trackIndex + 5 * state.raceMode, kTrackImages - 1);
    qzVideo* video = EngineVideo();
    if (index < 0 || video == nullptr) {
        return;
    }
    qzTexture*& image = TrackImage(index);
    // The picture is loaded on first use and then kept. If loading gives null, the entry stays
    // empty and the next request tries again.
    if (image == nullptr) {
        image = video->LoadTexture(FormatString(u"MenuTrack%d.QZT", static_cast<int>(index)));
    }
    payload->texture = image;
}

void qzTVLTrackList::OnText(qzMenuTextMsg* payload) {
    const float best = SingleRace().bestGhostTime;
    // A best time of 0 means that no ghost has been loaded yet, and the element keeps the text it
    // had.
    if (best != 0.0f) {
        payload->text = FormatRaceTime(best, u"%d:%05.2f", true);
    }
}

void qzTVLTrackList::OnColor(qzMenuColorMsg* payload) {
    if (SingleRace().raceMode == 1) {
        // Zero alpha makes the element that asks for its colour fully transparent in ghost mode.
        payload->colour.a = 0.0f;
    }
}

void qzTVLTrackList::OnFrame(float) {
    if (pendingStart == 0) {
        return;
    }
    // The flag is cleared before the start, so one click makes one attempt and a failed start is
    // not repeated on each later frame.
    pendingStart = 0;
    StartSingleRace();
}

void qzTVLDifficulty::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    SingleRace().difficulty = RowNumber(payload);
}

qzTVLTrackList* SingleRaceTrackList() {
    return g_trackList;
}

void SetSingleRaceTrackList(qzTVLTrackList* list) {
    g_trackList = list;
}

void ReleaseSingleRaceImages() {
    // The loop includes `kTrackImages` because the cache has one entry more than that constant.
    // Clearing each entry after the delete makes a second call harmless and lets `OnImage` load
    // afresh.
    for (int32_t i = 0; i <= kTrackImages; ++i) {
        delete TrackImage(i);
        TrackImage(i) = nullptr;
    }
    // Slots of the last ghost race still point to this ghost, so they must not be used after this
    // call.
    g_ghost.reset();
}
