// The process-wide objects of the foundation, built in this order before any other static
// object of the program (so that a static constructor anywhere may print or read variables),
// and released at exit in reverse order.
#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/engine_names.h"
#include "foundation/mlp.h"
#include "foundation/property_list.h"
#include "foundation/registered_name.h"
#include "foundation/resource_factory.h"
#include "foundation/startup_switches.h"
#include "foundation/time_scale.h"

__attribute__((init_priority(101))) qzConsole g_Console;
__attribute__((init_priority(102))) qzPropertyList g_Variables;
__attribute__((init_priority(103))) qzRegisteredNameTable g_RegisteredNames;
namespace {
// Fills the name table right after it is built: every name's string exists before any other
// static constructor, and they are made in one fixed order whatever the link order.
struct qzEngineNameRegistration {
    qzEngineNameRegistration() { RegisterEngineNames(g_RegisteredNames); }
};
__attribute__((init_priority(103))) qzEngineNameRegistration g_EngineNameRegistration;
}  // namespace
__attribute__((init_priority(104))) qzLock g_MessageTableLock;
__attribute__((init_priority(105))) qzLock g_CommandLock;
__attribute__((init_priority(106))) qzSharedString g_ConfigFileName(u"Autoexec.cfg");
__attribute__((init_priority(107)))
qzDecoderFactory g_TextureFactory(u"TextureFactory", u"Texture");
__attribute__((init_priority(107))) qzDecoderFactory g_ShaderFactory(u"ShaderFactory", u"Shader");
__attribute__((init_priority(107))) qzDecoderFactory g_SoundFactory(u"SoundFactory", u"Sound");
__attribute__((init_priority(107)))
qzResourceFactory g_MeshFactory(u"ResourceFactory", u"Resource");
__attribute__((init_priority(108))) qzTimeScale g_TimeScaleRoot;
__attribute__((init_priority(108))) qzTimeScale g_GameTimeScale;
__attribute__((init_priority(108))) qzTimeScale g_LevelTimeScale;
__attribute__((init_priority(108))) qzTimeScale g_MusicTimeScale;
__attribute__((init_priority(108))) qzTimeScale g_EffectSoundTimeScale;
__attribute__((init_priority(108))) const qzSharedString g_SavedConfigFileName(u"Config.cfg");
uint8_t g_OutputFiles = 0;
