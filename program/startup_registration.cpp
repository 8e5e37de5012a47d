#include "program/startup_registration.h"

#include "aircraft/registration.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "attachments/registration.h"
#include "audio/audio_device_install.h"
#include "characters/character_registration.h"
#include "editor/app/mission_editor.h"
#include "effects/actions/action_trigger.h"
#include "effects/actions/force_field.h"
#include "effects/camera/camera_effects.h"
#include "effects/decals/decal_emitter.h"
#include "effects/emitters/effect_emitter.h"
#include "effects/emitters/entity_emitter.h"
#include "effects/emitters/exploding_mesh.h"
#include "effects/emitters/mesh_emitter.h"
#include "effects/lights/effect_light.h"
#include "effects/particles/particle_container.h"
#include "effects/props/physics_prop.h"
#include "effects/screen/screen_particle_container.h"
#include "effects/sound/effect_sound.h"
#include "effects/sparks/spark_container.h"
#include "effects/system/effect_system.h"
#include "effects/world/car_shadow.h"
#include "effects/world/hud_map.h"
#include "effects/world/lens_flare.h"
#include "effects/world/skid_marks.h"
#include "effects/world/view_ray.h"
#include "frontend/car_customisation_registrar.h"
#include "frontend/career/career_registrar.h"
#include "frontend/career/garage_render.h"
#include "frontend/career/profile_file.h"
#include "frontend/game_flow_functions.h"
#include "frontend/menu_console_commands.h"
#include "frontend/options_registrar.h"
#include "frontend/profile_menus.h"
#include "frontend/results_functions.h"
#include "input/install_input.h"
#include "menu/editor/menu_editor.h"
#include "menu/editor/menu_editor_command.h"
#include "menu/functions/engine_menu_functions.h"
#include "menu/menu_commands.h"
#include "menu/player_controls.h"
#include "mission/objects/create_ai_driver.h"
#include "mission/script/script_commands.h"
#include "mission_actions/presentation_registration.h"
#include "mission_actions/registration.h"
#include "model/physics/physics_library.h"
#include "model/tools/model_tool_commands.h"
#include "net/online/menus/tvl_functions.h"
#include "net/session/racing_tvl.h"
#include "pedestrians/ped_spawner.h"
#include "pedestrians/ped_type.h"
#include "program/demo_menu_functions.h"
#include "program/movie.h"
#include "race/game_commands.h"
#include "race/hud/functions/hud_function.h"
#include "race/hud/hud.h"
#include "race/replay/replay.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "render/capture/cube_mapper.h"
#include "render/variants/perf_test.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/drivers/tram.h"
#include "vehicles/types/car_catalogue.h"
#include "video/animated_texture.h"
#include "video/font.h"
#include "video/font_commands.h"
#include "video/formats/texture_decoders.h"
#include "weapons/registration.h"
#include "world/objects/collision_view_commands.h"

void RegisterBeforeConfiguration(qzEngine& engine) {
    RegisterPhysics();                      // model/physics/: the physics library, before any use
    RegisterCoreCommands();                 // app/: queue control, VAR, APPNAME, INITENGINE...
    RegisterTextureDecoders();              // video/formats/: .QZT and image files
    RegisterAnimatedTextureTicks(engine);   // video/: flip-book textures move on every frame
    RegisterFontCommands(engine);           // video/: InitFonts
    RegisterAudio(engine);                  // audio/: sound decoders, PRINTAUDIOSTATS
    RegisterInputCommands(engine);          // input/: BIND and UNBIND
    RegisterModelToolCommands(engine);      // model/tools/: MODELMERGE, MODELEXPORTWII...
    RegisterMenus(engine);                  // menu/: CREATEMENU, PUSHMENU, POPMENU, MENUENABLED
    CreatePlayerControls();                 // menu/: every player's key controls, unbound
    RegisterDemoMenuFunctions(engine);      // program/: what the demo menus show and change
    RegisterEngineMenuFunctions();          // menu/functions/: the built-in menu functions
    RegisterMenuEditorCommand(engine);      // menu/editor/: MENUEDITOR
    RegisterVehicleCommands(engine);        // vehicles/: CARREFRESH
    RegisterRaceRules();                    // race/rules/: the race finish object, end menus
    RegisterMissionActions();               // mission_actions/: every mission action and event
    RegisterTraffic();                      // traffic/: the ambient traffic spawner
    RegisterPedestrians();                  // pedestrians/: the pedestrian spawner
    RegisterHUDCommands(engine);            // race/hud/: CREATEHUD, HUDREFRESH, PRINTHUDSTACK
    RegisterHUDFunctionCommands(engine);    // race/hud/functions/: LOADRACINGHUDFUNCTIONS
    RegisterCareerCommands(engine);         // frontend/career/: LOADRACINGFUNCTIONS
    RegisterMenuConsoleCommands(engine);    // frontend/: PRINTMENUSTACK, MENUREFRESH
    RegisterOptionCommands(engine);         // frontend/: LOADOPTIONS
    RegisterHighscoreCommands(engine);      // frontend/: LOADHIGHSCOREFUNCTIONS
    RegisterProfileCommands(engine);        // frontend/: LOADPROFILEFUNCTIONS
    RegisterTVLCommands(engine);            // net/online/menus/: LOADTVLFUNCTIONS
    InstallOnlinePulseEffectMaker();        // frontend/: the online menus' colour pulse
    RegisterEffectSystem();                 // effects/system/: effects, "EffectSystem" models
    RegisterParticleElements();             // effects/particles/: particle pools and emitters
    RegisterScreenParticleElements();       // effects/screen/: particles on a player's view
    RegisterEntityEmitters();               // effects/emitters/: emitters of meshes and the rest
    RegisterMeshEmitters();                 // effects/emitters/: mesh pools and flying meshes
    RegisterDecalElements();                // effects/decals/: decal pools and decal emitters
    RegisterExplodingMeshes();              // effects/emitters/: models that blow apart
    RegisterEffectEmitters();               // effects/emitters/: flying effects
    RegisterPhysicsProps();                 // effects/props/: debris thrown as rigid bodies
    RegisterHUDMap();                       // effects/world/: the level's minimap
    RegisterLensFlare();                    // effects/world/: the sky's lens flare
    RegisterSkidMarks();                    // effects/world/: the wheels' skid marks
    RegisterEffectSounds();                 // effects/sound/: the models' "Sound" attachment
    RegisterCameraEffects();                // effects/camera/: rumble, motion blur, preloads
    RegisterActionTrigger();                // effects/actions/: the action trigger
    RegisterEffectLights();                 // effects/lights/: effect lights, "Light" models
    RegisterSparkElements();                // effects/sparks/: spark pools and spark emitters
    RegisterForceFields();                  // effects/actions/: fields that shove bodies
    RegisterCarShadow();                    // effects/world/: the cars' ground shadows
    RegisterVisibilityRay();                // effects/world/: the visibility tools' probes
    RegisterCombatDriverSight();            // effects/world/: the combat drivers' line of sight
    RegisterCharacters();                   // characters/: the driver figures' character types
    RegisterWeapons();                      // weapons/: "qzTurret" models and the weapon kinds
    RegisterAircraft();                     // aircraft/: the cars' "Ufo" special saucer
    InstallAITargetLister();                // mission/objects/: what combat drivers hunt
    RegisterCarTraceCommand(engine);        // vehicles/car/: CARTRACE
    RegisterCarWaterContact();              // vehicles/car/: splashes and drowning in water
    RegisterCarReflectionSubjects();        // vehicles/car/: the cube reflection's centre
    InstallTramMaker();                     // vehicles/drivers/: the trams on the tram tracks
    RegisterScriptCommands(engine);         // mission/script/: RUNSCRIPTIMAGE
    RegisterCollisionViewCommands(engine);  // world/objects/: SHOWCOLLISION, SHOWCOLLISIONFACES
    RegisterGraphicsDetection(engine);      // render/variants/: DETECTFIRSTRUN
}

void RegisterWithDevices(qzEngine& engine) {
    (void)engine;
    AttachPlayerControls();          // menu/: the key controls follow their binding variables
    RegisterRaceCommands(engine);    // race/session/: CREATESPGAME, LOADSCRIPT, LOADMAP...
    RegisterReplayCommands(engine);  // race/replay/: LOADREPLAY, SEEK; levels record replays
    RegisterGameCommands();          // program/: levels, scripts, the content tools, game time
    // attachments/: what models attach by name (rotators, mesh objects, lamps and their glows)
    RegisterMeshAttachmentFactories();
    RegisterMissionEditor();  // editor/app/: MISSIONEDITOR of DEBUG levels, dropped missions
}

void RegisterWithoutDevices(qzEngine& engine) {
    (void)engine;
    RegisterRaceCommands(engine);    // race/session/: as with devices
    RegisterReplayCommands(engine);  // race/replay/: as with devices
    RegisterGameCommands();          // program/: as with devices
    // attachments/: as with devices
    RegisterMeshAttachmentFactories();
    RegisterMissionEditor();  // editor/app/: as with devices (it says it needs a display)
}

void RegisterProcessFactories(qzEngine& engine) {
    (void)engine;
    RegisterCubeMapperFactory();  // program/: PUSHMLP qzCubeMapper mesh
    RegisterMovieFactory();       // program/: PUSHMLP qzMovie movie file
}

void ReleaseAtShutdown() {
    ReleasePresentationActions();        // mission_actions/: the end-game menu, before the menus
    ReleaseHighscoreFunctions();         // frontend/: the replay screen's menu, before the menus
    ReleaseMenus();                      // menu/: the main menu and the loaded menu elements
    ReleasePlayerControls();             // menu/: the key controls and their variable watchers
    ReleaseDemoMenuFunctions();          // program/: after the menus that bind them
    ReleaseOptionFunctions();            // frontend/: likewise; their watchers and pictures
    ReleaseProfileFunctions();           // frontend/: likewise
    ReleaseGarageRender();               // frontend/career/: its scene, before the video device
    ReleaseCarCustomisationFunctions();  // frontend/: the track pictures, before the video device
    ReleaseGameCommands();               // program/: the preloaded files, the menu functions
    ReleaseRaceRules();                  // race/rules/: the end menus' continue button
    ReleaseReplayCommands();             // race/replay/: the end menus' replay button
    UnregisterEngineMenuFunctions();     // menu/functions/: likewise
    UnregisterEditorFunctions();         // menu/editor/: likewise
    DestroyRacingSession();              // net/session/: its transport, before the career it reads
    ReleaseTVLFunctions();               // net/online/menus/: after the menus that bind them
    ReleaseRoomConfig();                 // net/online/: the online session and its connections
    ReleaseCareer();                     // frontend/career/: its images, before the video device
    ReleaseCharacters();                 // characters/: the character types and their attacks
    ReleasePedTypes();                   // pedestrians/: their bodies, before the video device
    ReleaseCarTypes();                   // vehicles/: their textures, before the video device
    ReleaseFonts();                      // video/: the glyph pages are the video device's textures
    ShutdownPhysics();                   // model/physics/: after every world is gone
}
