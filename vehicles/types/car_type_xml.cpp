// The vehicle description file "Vehicles\<name>\Properties.XML": the one file of vehicles/
// that sees expat.
//
// Only start tags matter: each is handled on its own by its element name, whatever its parent;
// nesting, text and end tags are ignored, and so are unknown elements and attributes. Element
// and attribute names match without regard to case. Values convert as the C library's atof and
// atoi do in the C locale (the longest leading number, 0 when there is none); texts widen their
// bytes one by one.
//
// ChassisModel, Skin, Part, PartVariation, Decal, DecalVariation, Camera, EngineSound and Weapon
// add one entry per start tag; every other element sets single fields, later occurrences
// overwriting earlier ones attribute by attribute. A PartVariation before any Part, or a
// DecalVariation before any Decal, has nowhere to go: it is skipped with a console line.
//
// Reading again (CARREFRESH) empties the skins, cameras and engine sounds first but appends to
// the chassis models, part groups, decal slots and weapons, as the game has always done.
//
// The "Camera" element's reader also serves the list-form types outside vehicles/ (helicopter
// types) through `ReadCameraElements` (vehicles/types/cam_mode.h): the same attributes, the same
// placement files, every other element ignored.
#include "foundation/console.h"
#include "foundation/name_hash.h"
#include "foundation/property_list.h"
#include "foundation/xml_values.h"
#include "vehicles/types/car_type.h"
#include "vehicles/types/file_bytes.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/video.h"

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The attribute list as (name, value) pairs.
struct Attributes {
    // Expat's own array, borrowed for the length of one handler call: names and values alternate,
    // and a null name ends it.
    const char** list;

    template <typename Visit>
    void ForEach(Visit&& visit) const {
        // Stepping by two keeps name and value together. A null list, or an element without
        // attributes, gives no visits, and the visitor never receives a null string.
        for (const char** a = list; a && a[0] && a[1]; a += 2) {
            visit(a[0], a[1]);
        }
    }
};

// Sets a float field when the attribute has its name.
struct FloatField {
    std::string_view name;
    // Points into the object being filled and is not owned; it has to stay valid only for the
    // SetFloat call that uses it.
    float* field;
};

// Tries the fields in order and writes the first whose name matches, so several names may share
// one target, as RPMStart0 and Start0 do. Without a match no field changes and the result is
// false; the callers here ignore it, which is how unknown attributes get dropped.
bool SetFloat(const char* name, const char* value, std::initializer_list<FloatField> fields) {
    for (const FloatField& f : fields) {
        if (XmlNameIs(name, f.name)) {
            *f.field = XmlFloat(value);
            return true;
        }
    }
    return false;
}

// Reports nothing back, so callers go on testing the same attribute against their own names. That
// works because no caller has an attribute of its own called Effect or AttachedEffect.
void EffectPair(const char* name, const char* value, qzCarEffectPair& pair) {
    if (XmlNameIs(name, "AttachedEffect")) {
        pair.attachedEffect = XmlText(value);
    } else if (XmlNameIs(name, "Effect")) {
        pair.effect = XmlText(value);
    }
}

// Camera attributes whose value goes unchanged into a block field; the digit picks the block.
struct CameraField {
    std::string_view name;
    // Byte offset inside qzCamData. CameraAttribute writes a float at that place, so a field
    // listed in the table must be a float.
    size_t offset;
};

// Names stand here without their block digit: LocalLerp1 lands in Data[1].LocalLerp, and
// MotionBlur0 in Data[0].EaseValue. FOV, Vel and WorldLerp are absent because CameraAttribute
// converts or duplicates their values.
constexpr CameraField kCameraFields[] = {
    {"LocalLerp", offsetof(qzCamData, LocalLerp)},
    {"WorldYLerp", offsetof(qzCamData, WorldYLerp)},
    {"TargetLerp", offsetof(qzCamData, TargetLerp)},
    {"RotLerp", offsetof(qzCamData, RotLerp)},
    {"PosRumbleMult", offsetof(qzCamData, PosRumbleMult)},
    {"RotRumbleMult", offsetof(qzCamData, RotRumbleMult)},
    {"RumbleLerp", offsetof(qzCamData, RumbleLerp)},
    {"PosShock", offsetof(qzCamData, PosShock)},
    {"RotShock", offsetof(qzCamData, RotShock)},
    {"ShockLerp", offsetof(qzCamData, ShockLerp)},
    {"RotateAngle", offsetof(qzCamData, RotateAngle)},
    {"RotateLerp", offsetof(qzCamData, RotateLerp)},
    // The car files' names of the last six block fields.
    {"EffectRumbleLerp", offsetof(qzCamData, RumbleDecay)},
    {"MotionBlur", offsetof(qzCamData, EaseValue)},
    {"MotionBlurLerp", offsetof(qzCamData, EaseRate)},
    {"HeightOffset", offsetof(qzCamData, Height)},
    {"HeightOffsetLerp", offsetof(qzCamData, HeightLerp)},
    {"LocalHeightOffsetScalar", offsetof(qzCamData, HeightSplit)},
};

// Tests the two flags that have no digit first, then splits the last character off as the block
// number and looks up the rest. FOV1="90" gives block 1 and base "FOV", so Data[1].FOV becomes
// about 1.5708. Attributes that are not given leave the camera as LoadCameraView returned it.
void CameraAttribute(qzCamMode& camera, const char* name, const char* value) {
    if (XmlNameIs(name, "EntityVisible")) {
        // Any nonzero number means true. A word such as "true" has no leading number, converts to
        // 0 and so means false.
        camera.EntityVisible = XmlInt(value) != 0;
        return;
    }
    if (XmlNameIs(name, "Attached")) {
        camera.Attached = XmlInt(value) != 0;
        return;
    }
    const size_t length = std::strlen(name);
    // Only a trailing 0 or 1 with something before it passes, which keeps the index into Data
    // within 0 and 1. "FOV" and "FOV2" both stop here.
    if (length < 2 || (name[length - 1] != '0' && name[length - 1] != '1')) {
        return;
    }
    const int block = name[length - 1] - '0';
    // A view into expat's string, not a copy; it is used only within this call.
    const std::string_view base(name, length - 1);
    qzCamData& data = camera.Data[block];
    const float number = XmlFloat(value);
    auto is = [&](std::string_view field) { return XmlNameIs(base, field); };
    // Vel belongs to the camera mode itself, not to a block, so the digit chooses between two
    // members. The value is scaled on the way in: 36 is stored as about 100.
    if (is("Vel")) {
        (block ? camera.Vel1 : camera.Vel0) = number * 2.7777776f;
    } else if (is("FOV")) {
        // The file gives degrees and the block holds radians; the factor is pi / 180.
        data.FOV = number * 0.017453293f;
    } else if (is("WorldLerp")) {
        // One attribute sets both fields. Expat delivers attributes in the order written, so a
        // WorldYLerp0 after WorldLerp0 gives the Y field its own value, while one before it is
        // overwritten.
        data.WorldLerp = number;
        data.WorldYLerp = number;
    } else {
        for (const CameraField& field : kCameraFields) {
            if (is(field.name)) {
                // The offset counts bytes, so the address is formed through char* before it
                // becomes a float pointer.
                float* target =
                    reinterpret_cast<float*>(reinterpret_cast<char*>(&data) + field.offset);
                *target = number;
                // This compares the table's own spelling, so the line is printed whatever case the
                // file uses. A value that arrives through WorldLerp is not printed.
                if (field.name == "WorldYLerp") {
                    ConsolePrintf(&g_Console, "Camera.Data[%d].WorldYLerp = %f", block,
                                  static_cast<double>(number));
                }
                return;
            }
        }
    }
}

// Looks up an action name in one of two columns: `ram` for the UniqueRam element, `special` for
// SpecialAction. A name the chosen column does not accept, or one not in the table, returns
// `unchanged`, so the caller can assign the result without a test.
int32_t SpecialActionKind(const char* value, bool uniqueRam, int32_t unchanged) {
    struct Kind {
        std::string_view name;
        int32_t special;
        int32_t ram;
    };
    // -2 marks a name that the column does not accept. "Fart" gives 1 for SpecialAction but leaves
    // a UniqueRam action alone; "Delay" gives 5 for UniqueRam and changes nothing for
    // SpecialAction.
    constexpr Kind kKinds[] = {{"Ram", 0, 0},  {"Fart", 1, -2}, {"Slick", 2, 2},
                               {"Ufo", 3, -2}, {"Slip", 4, 4},  {"Delay", -2, 5}};
    for (const Kind& kind : kKinds) {
        if (XmlNameIs(value, kind.name)) {
            const int32_t result = uniqueRam ? kind.ram : kind.special;
            return result == -2 ? unchanged : result;
        }
    }
    return unchanged;
}

// Expat calls plain functions, so the object travels as user data. The cast is right only because
// LoadXmlText registers `this`, a qzCarType pointer, with the same parser.
void XMLCALL StartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    static_cast<qzCarType*>(userData)->OnXmlElement(name, attributes);
}

// Does nothing, since nesting is not tracked; it fills the second place of XML_SetElementHandler
// for both parsers.
void XMLCALL EndElement(void*, const XML_Char*) {}

// The path of the file being read, for console lines of the element handler.
thread_local const qzSharedString* g_readingPath = nullptr;

// What `ReadCameraElements` fills: the type's folder and its camera list.
struct CameraList {
    const qzSharedString* folder;
    // Appended to, never cleared; entries the caller already had also count towards the number of
    // the next placement file.
    std::vector<qzCamMode>* cameras;
};

void XMLCALL CameraStartElement(void* userData, const XML_Char* name,
                                const XML_Char** attributeList) {
    if (!XmlNameIs(name, "Camera")) {
        return;
    }
    CameraList& list = *static_cast<CameraList*>(userData);
    // The number is taken before the entry is added: an empty list asks for camera 1, a list of
    // two for camera 3.
    const qzSharedString file =
        CameraFilePath(*list.folder, static_cast<int32_t>(list.cameras->size() + 1));
    // The placement file is loaded first so that the attributes can override it. The reference
    // holds only until the next append, which may move the entries, so it is not kept beyond this
    // call.
    qzCamMode& camera = list.cameras->emplace_back(LoadCameraView(file, true));
    const Attributes attributes{attributeList};
    attributes.ForEach([&](const char* n, const char* v) { CameraAttribute(camera, n, v); });
}

}  // namespace

// Parses the whole text with a parser of its own and appends one entry per Camera tag. Handlers
// run while expat reads, so after a syntax error the result is false but the cameras met before
// the error stay in the list.
bool ReadCameraElements(const qzSharedString& folder, const char* text, size_t length,
                        std::vector<qzCamMode>& cameras) {
    // Expat takes an int length; a text beyond it is not a description file.
    if (length > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        return false;
    }
    // Lives on the stack and holds pointers to the arguments; that is enough because XML_Parse
    // runs every handler before it returns.
    CameraList list{&folder, &cameras};
    XML_SetUserData(parser, &list);
    XML_SetElementHandler(parser, CameraStartElement, EndElement);
    // The final 1 says that this is the last piece of the document, so text that ends too early,
    // or holds no element at all, counts as an error.
    const bool parsed =
        XML_Parse(parser, text ? text : "", static_cast<int>(length), 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return parsed;
}

// A missing file takes the same route as a present one, so the car still ends up with its default
// chassis model, skin and camera.
void qzCarType::LoadXml() {
    const qzSharedString path = FormatString(u"Vehicles\\%ls\\Properties.XML", name.CStr());
    std::vector<uint8_t> bytes;
    if (!ReadVehicleFile(path, bytes)) {
        ConsolePrintf(&g_Console, "Cannot find %ls", path.CStr());
        // Length -1 means that there is nothing to parse. An empty file is different: its length 0
        // goes to expat, which reports an error for a document without elements.
        LoadXmlText(path, nullptr, -1);
        return;
    }
    LoadXmlText(path, reinterpret_cast<const char*>(bytes.data()),
                static_cast<int32_t>(bytes.size()));
}

// The order matters: clear the lists, parse, fill those still empty, then scale the weapon
// chances. A syntax error only prints a line; whatever was read before it is kept, and the steps
// after parsing still run.
void qzCarType::LoadXmlText(const qzSharedString& path, const char* text, int32_t length) {
    engineSounds.clear();
    skins.clear();
    cameras.clear();
    if (length >= 0) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (parser) {
            // The earlier pointer is put back afterwards, so a reading begun inside another one
            // would not lose the outer path.
            const qzSharedString* previous = g_readingPath;
            g_readingPath = &path;
            XML_SetUserData(parser, this);
            XML_SetElementHandler(parser, StartElement, EndElement);
            if (XML_Parse(parser, text ? text : "", length, 1) == XML_STATUS_ERROR) {
                ConsolePrintf(&g_Console, "Car reading error in %ls", path.CStr());
            }
            g_readingPath = previous;
            XML_ParserFree(parser);
        } else {
            ConsolePrintf(&g_Console, "Car reading error in %ls", path.CStr());
        }
    }
    // Chassis models survive from an earlier reading, so on a repeat this default is added only if
    // the list has stayed empty.
    if (chassisModels.empty()) {
        chassisModels.push_back(
            {FormatString(u"Vehicles\\%ls\\Chassis1.QZM", name.CStr()), 0.0f, 1.0f});
    }
    // From here on the car has at least one skin, even if the file names none or cannot be read.
    if (skins.empty()) {
        skins.emplace_back();
    }
    // The default entry is built without LoadCameraView, so no CAM file is looked for here.
    if (cameras.empty()) {
        cameras.emplace_back();
    }
    // Has to wait for the whole file, because each share depends on the sum over all weapons.
    NormaliseWeaponChances();
}

// Turns each of the four chance columns into shares that add up to 1, independently of the others.
// Two weapons with Chance1 of 1 and 3 have the sum 4 and end with 0.25 and 0.75.
void qzCarType::NormaliseWeaponChances() {
    for (int column = 0; column < 4; ++column) {
        float sum = 0.0f;
        for (const qzCarWeapon& weapon : weapons) {
            sum += weapon.chances[column];
        }
        // A column whose sum is zero stays as it is, which avoids dividing by zero.
        if (sum > 0.0f) {
            for (qzCarWeapon& weapon : weapons) {
                weapon.chances[column] /= sum;
            }
        }
    }
}

// Called once per start tag through StartElement. The chain picks one branch by element name, and
// that branch passes each attribute to a small visitor. References from emplace_back are used only
// within the call, since a later append may move the entries.
void qzCarType::OnXmlElement(const char* element, const char** attributeList) {
    const Attributes attributes{attributeList};
    // Inside this lambda `name` is the parameter; in the branches below it is the car's own name,
    // used to build paths.
    auto is = [element](std::string_view name) { return XmlNameIs(element, name); };
    // May be null. The texture and shader attributes test it and are then skipped, while the rest
    // of the file is read as usual.
    qzVideo* video = VehicleVideoDevice();

    if (is("ChassisModel")) {
        qzCarChassisModel& model = chassisModels.emplace_back();
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "FileName")) {
                // FileName is taken as a complete path, while CompatibleFileName is placed in the
                // car's folder: "Body.QZM" for a car named Foo becomes Vehicles\Foo\Body.QZM. Both
                // write the same field, so the one written later in the tag wins.
                model.path = XmlText(v);
            } else if (XmlNameIs(n, "CompatibleFileName")) {
                model.path = FormatString(u"Vehicles\\%ls\\%ls", name.CStr(), XmlText(v).CStr());
            } else {
                SetFloat(n, v, {{"MinHP", &model.minHP}, {"MaxHP", &model.maxHP}});
            }
        });
    } else if (is("Skin")) {
        qzCarSkin& skin = skins.emplace_back();
        attributes.ForEach([&](const char* n, const char* v) {
            // This is 1 / 255, so a colour value of 255 becomes 1.0 and 51 becomes 0.2.
            constexpr double kByte = 0.00392156862745098;
            const std::string_view colours[4] = {"MenuR", "MenuG", "MenuB", "MenuA"};
            const std::string_view shadows[3] = {"ShadowR", "ShadowG", "ShadowB"};
            for (int i = 0; i < 4; ++i) {
                if (XmlNameIs(n, colours[i])) {
                    skin.menuColour[i] = static_cast<float>(XmlFloat(v) * kByte);
                    // Leaves the visitor for this attribute only; ForEach carries on with the next
                    // one.
                    return;
                }
            }
            for (int i = 0; i < 3; ++i) {
                if (XmlNameIs(n, shadows[i])) {
                    skin.shadowColour[i] = static_cast<float>(XmlFloat(v) * kByte);
                    return;
                }
            }
            if (XmlNameIs(n, "Name")) {
                skin.name = XmlText(v);
            } else if (XmlNameIs(n, "ShadowShader")) {
                skin.shadowShader = XmlText(v);
            } else if (XmlNameIs(n, "ShadowTexture")) {
                skin.shadowTexture = XmlText(v);
            } else if (XmlNameIs(n, "ShadowStyle")) {
                skin.shadowStyle = TypeNameId(XmlText(v));
            } else if (XmlNameIs(n, "ShadowA")) {
                // Unlike the other colour values this one is not divided by 255: ShadowA="0.5" is
                // stored as 0.5.
                skin.shadowColour[3] = XmlFloat(v);
            } else if (XmlNameIs(n, "ScaleX")) {
                // The stored width and length are twice the scale in the file: ScaleX="1.5" gives
                // a width of 3.
                skin.shadowWidth = 2.0f * XmlFloat(v);
            } else if (XmlNameIs(n, "ScaleY")) {
                skin.shadowLength = 2.0f * XmlFloat(v);
            }
        });
    } else if (is("Part")) {
        qzCarPartGroup& group = partGroups.emplace_back();
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "Name")) {
                group.number = XmlInt(v);
            }
        });
    } else if (is("PartVariation")) {
        // back() on an empty vector is undefined, so this test must come before the lookup below.
        if (partGroups.empty()) {
            ConsolePrintf(&g_Console, "%ls: a PartVariation before any Part is skipped",
                          g_readingPath ? g_readingPath->CStr() : u"");
            return;
        }
        // Joins the most recent Part, even one whose end tag has already passed, because only the
        // order of start tags counts.
        qzCarPartOption& option = partGroups.back().options.emplace_back();
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "Name")) {
                option.number = XmlInt(v);
            } else if (XmlNameIs(n, "Ref")) {
                option.submesh = XmlText(v);
            }
        });
    } else if (is("Decal")) {
        qzCarDecalSlot& slot = decalSlots.emplace_back();
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "Name")) {
                slot.number = XmlInt(v);
            } else if (XmlNameIs(n, "Reference")) {
                slot.reference = XmlText(v);
            } else if (XmlNameIs(n, "Aspect")) {
                // A plain number, not a ratio expression: "4:3" would be read as 4.
                slot.aspect = XmlFloat(v);
            }
        });
    } else if (is("DecalVariation")) {
        if (decalSlots.empty()) {
            ConsolePrintf(&g_Console, "%ls: a DecalVariation before any Decal is skipped",
                          g_readingPath ? g_readingPath->CStr() : u"");
            return;
        }
        // As with parts, the variation goes to the latest Decal read, including one kept from an
        // earlier reading.
        qzCarDecalVariation& variation = decalSlots.back().variations.emplace_back();
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "Name")) {
                variation.number = XmlInt(v);
            } else if (XmlNameIs(n, "Texture") && video) {
                variation.texture.reset(video->LoadTexture(XmlText(v)));
                // The pointer is tested before the addressing modes are set, so a null result from
                // the load leaves the variation without a texture and the reading goes on.
                if (variation.texture) {
                    variation.texture->SetAddressU(3);
                    variation.texture->SetAddressV(3);
                }
            } else if (XmlNameIs(n, "Shader") && video) {
                // The shader is requested with an empty property list, as the file offers no
                // variables for it.
                const qzPropertyList noVariables;
                variation.shader.reset(video->LoadShader(XmlText(v), noVariables));
            }
        });
    } else if (is("Camera")) {
        // Counted before the append, so the first Camera tag reads 1.CAM and the third 3.CAM.
        // LoadXmlText empties the list beforehand, which restarts the numbering on each reading.
        const qzSharedString file = FormatString(u"Vehicles\\%ls\\%d.CAM", name.CStr(),
                                                 static_cast<int>(cameras.size() + 1));
        qzCamMode& camera = cameras.emplace_back(LoadCameraView(file, true));
        attributes.ForEach([&](const char* n, const char* v) { CameraAttribute(camera, n, v); });
    } else if (is("FakeSteer")) {
        attributes.ForEach([&](const char* n, const char* v) {
            // This table fixes the meaning of each index in fakeSteer: five 0/1 pairs, then
            // FinalLerp at 10. Changing the order here means changing each use of the array.
            SetFloat(n, v,
                     {{"Mult0", &fakeSteer[0]},
                      {"Mult1", &fakeSteer[1]},
                      {"LerpF0", &fakeSteer[2]},
                      {"LerpF1", &fakeSteer[3]},
                      {"LerpR0", &fakeSteer[4]},
                      {"LerpR1", &fakeSteer[5]},
                      {"Vel0", &fakeSteer[6]},
                      {"Vel1", &fakeSteer[7]},
                      {"Pow0", &fakeSteer[8]},
                      {"Pow1", &fakeSteer[9]},
                      {"FinalLerp", &fakeSteer[10]}});
        });
    } else if (is("Image")) {
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "Name")) {
                imageName = XmlText(v);
            } else if (XmlNameIs(n, "HUD")) {
                hudIcon = XmlText(v);
            } else if (XmlNameIs(n, "Hit") && video) {
                // Loaded at once, unlike Name and HUD, which are kept as text; without a video
                // device the earlier hitTexture stays.
                hitTexture.reset(video->LoadTexture(XmlText(v)));
            }
        });
    } else if (is("Physics")) {
        attributes.ForEach([&](const char* n, const char* v) {
            SetFloat(n, v,
                     {{"AirControl", &airControl},
                      {"AirForce", &airForce},
                      {"AccelBrakeSuspension", &accelBrakeSuspension},
                      {"SteerSuspension", &steerSuspension},
                      {"WheelPosScalar", &wheelPositionScale}});
        });
    } else if (is("RamSettings")) {
        attributes.ForEach([&](const char* n, const char* v) {
            SetFloat(n, v,
                     {{"RamForce", &ramForce},
                      {"RamTimer", &ramTimer},
                      {"RamMinSpeed", &ramMinSpeed},
                      {"RamRot", &ramRotation},
                      {"RamDelay", &ramDelay}});
        });
    } else if (is("UniqueRam")) {
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "Force")) {
                // The sign is turned round: Force="500" is stored as -500. ForwardRam below keeps
                // the sign as written.
                uniqueRamForce = -XmlFloat(v);
            } else if (XmlNameIs(n, "SpecialAction")) {
                // Passing the current value as the fallback means that an unaccepted name leaves
                // the action alone.
                uniqueRamAction = SpecialActionKind(v, true, uniqueRamAction);
            } else {
                SetFloat(n, v,
                         {{"Duration", &uniqueRamDuration},
                          {"SteerMultiplier", &uniqueRamSteerMultiplier},
                          {"DamageMultiplier", &uniqueRamDamageMultiplier}});
            }
        });
    } else if (is("CarUniqueActionSettings")) {
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "UniqueType")) {
                uniqueActionType = XmlText(v);
            } else {
                SetFloat(
                    n, v,
                    {{"UniqueTimer", &uniqueTimer}, {"UniqueCantUseTimer", &uniqueCantUseTimer}});
            }
        });
    } else if (is("ForwardRam")) {
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "Force")) {
                forwardRamForce = XmlFloat(v);
            } else if (XmlNameIs(n, "DisableSteering")) {
                // Kept as the number in the file, not reduced to 0 or 1.
                forwardRamDisablesSteering = XmlInt(v);
            }
        });
    } else if (is("JumpSettings")) {
        attributes.ForEach([&](const char* n, const char* v) {
            SetFloat(n, v,
                     {{"JumpTimer", &jumpTimer},
                      {"JumpForce", &jumpForce},
                      {"CantJumpTimer", &cantJumpTimer}});
        });
    } else if (is("ComboSettings")) {
        attributes.ForEach([&](const char* n, const char* v) {
            SetFloat(n, v, {{"ComboTimer", &comboTimer}, {"CollisionSpeed", &comboCollisionSpeed}});
        });
    } else if (is("Crashing")) {
        attributes.ForEach([&](const char* n, const char* v) {
            SetFloat(n, v,
                     {{"CrashSpeed", &crashSpeed},
                      {"Rotations", &crashRotations},
                      {"DecreaseSpeed", &crashSpeedDecrease},
                      {"RotationSpeed", &crashRotationSpeed}});
        });
    } else if (is("Slick")) {
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "SlickTexture")) {
                slickTexture = XmlText(v);
            } else if (XmlNameIs(n, "SlickShader")) {
                slickShader = XmlText(v);
            } else {
                // Each axis is set by itself, so an axis missing from the tag keeps its earlier
                // value.
                SetFloat(
                    n, v,
                    {{"SizeX", &slickSize.x}, {"SizeY", &slickSize.y}, {"SizeZ", &slickSize.z}});
            }
        });
    } else if (is("Slip")) {
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "SlickMeshFile")) {
                slipMeshFile = XmlText(v);
            }
        });
    } else if (is("Ufo")) {
        attributes.ForEach([&](const char* n, const char* v) {
            SetFloat(n, v,
                     {{"HeightAdd", &ufoHeightAdd},
                      {"HeightMul", &ufoHeightMul},
                      {"MoveTTL", &ufoMoveTime},
                      {"HangTTL", &ufoHangTime},
                      {"TTL", &ufoLifetime}});
        });
    } else if (is("Spin")) {
        attributes.ForEach([&](const char* n, const char* v) {
            // Both helpers see every attribute; their names do not overlap, so at most one of them
            // writes.
            EffectPair(n, v, spinEffects);
            SetFloat(n, v,
                     {{"AxisMinX", &spinAxisMin.x},
                      {"AxisMinY", &spinAxisMin.y},
                      {"AxisMinZ", &spinAxisMin.z},
                      {"AxisMaxX", &spinAxisMax.x},
                      {"AxisMaxY", &spinAxisMax.y},
                      {"AxisMaxZ", &spinAxisMax.z},
                      {"Speed", &spinSpeed}});
        });
    } else if (is("Delay")) {
        attributes.ForEach([&](const char* n, const char* v) {
            EffectPair(n, v, delayEffects);
            SetFloat(n, v, {{"Force", &delayForce}});
        });
    } else if (is("Hit")) {
        attributes.ForEach([&](const char* n, const char* v) {
            EffectPair(n, v, hitEffects);
            SetFloat(n, v, {{"Time", &hitTime}});
        });
    } else if (is("SteerBlock")) {
        attributes.ForEach(
            [&](const char* n, const char* v) { EffectPair(n, v, steerBlockEffects); });
    } else if (is("RandomSteer")) {
        attributes.ForEach(
            [&](const char* n, const char* v) { EffectPair(n, v, randomSteerEffects); });
    } else if (is("HornSound")) {
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "FileName")) {
                hornSound = XmlText(v);
            }
        });
    } else if (is("EngineSound")) {
        qzCarEngineSound& layer = engineSounds.emplace_back();
        attributes.ForEach([&](const char* n, const char* v) {
            if (XmlNameIs(n, "FileName")) {
                layer.fileName = XmlText(v);
            } else if (XmlNameIs(n, "type")) {
                layer.type = XmlInt(v);
            } else {
                // Most RPM fields accept a long and a short name for the same target. If a tag
                // carries both, the later one stands.
                SetFloat(n, v,
                         {{"RPMStart0", &layer.startRpm0},
                          {"Start0", &layer.startRpm0},
                          {"RPMStart1", &layer.startRpm1},
                          {"Start1", &layer.startRpm1},
                          {"RPMEnd0", &layer.endRpm0},
                          {"End0", &layer.endRpm0},
                          {"RPMEnd1", &layer.endRpm1},
                          {"End1", &layer.endRpm1},
                          {"RPMVolume", &layer.volume},
                          {"Volume", &layer.volume},
                          {"PitchStart", &layer.pitchStart},
                          {"PitchEnd", &layer.pitchEnd},
                          {"VolumeWeight", &layer.volumeWeight},
                          {"VolumeScale", &layer.volumeScale},
                          {"AccelScale", &layer.accelScale}});
            }
        });
    } else if (is("CarSounds")) {
        attributes.ForEach([&](const char* n, const char* v) {
            // Minimum distances sit at even indexes and maximum ones at the odd index after:
            // EngineMin is 6 and EngineMax 7. The array needs room for twelve values.
            float* d = soundDistances;
            SetFloat(n, v,
                     {{"BurnoutMin", &d[0]},
                      {"BurnoutMax", &d[1]},
                      {"SkidMin", &d[2]},
                      {"SkidMax", &d[3]},
                      {"GearSwitchMin", &d[4]},
                      {"GearSwitchMax", &d[5]},
                      {"EngineMin", &d[6]},
                      {"EngineMax", &d[7]},
                      {"CrashMin", &d[8]},
                      {"CrashMax", &d[9]},
                      {"HornMin", &d[10]},
                      {"HornMax", &d[11]}});
        });
    } else if (is("SpecialAction")) {
        attributes.ForEach([&](const char* n, const char* v) {
            EffectPair(n, v, specialEffects);
            if (XmlNameIs(n, "Required")) {
                specialRequired = XmlInt(v);
            } else if (XmlNameIs(n, "Cost")) {
                specialCost = XmlInt(v);
            } else if (XmlNameIs(n, "RechargeTime")) {
                specialRechargeTime = XmlFloat(v);
            } else if (XmlNameIs(n, "SpecialActionType")) {
                // Uses the other column than UniqueRam does: "Ufo" gives 3 here, while there it
                // changes nothing.
                specialActionKind = SpecialActionKind(v, false, specialActionKind);
            }
        });
    } else if (is("Weapon")) {
        qzCarWeapon& weapon = weapons.emplace_back();
        attributes.ForEach([&](const char* n, const char* v) {
            EffectPair(n, v, weapon.effects);
            if (XmlNameIs(n, "ShowObject")) {
                weapon.showObject = XmlText(v);
            } else {
                // Chance1 to Chance4 go to columns 0 to 3 as raw weights; NormaliseWeaponChances
                // scales them once the parse is over.
                SetFloat(n, v,
                         {{"AutoActivate", &weapon.autoActivate},
                          {"VisibleTime", &weapon.visibleTime},
                          {"Chance1", &weapon.chances[0]},
                          {"Chance2", &weapon.chances[1]},
                          {"Chance3", &weapon.chances[2]},
                          {"Chance4", &weapon.chances[3]}});
            }
        });
    }
    // "Fart" and every other element: nothing is read.
}
