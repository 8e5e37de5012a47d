#include "video/fixed_function_program.h"

#include "foundation/console.h"

qzVertexProgram* CreateFixedVertexProgram(qzD3D9Video*, const qzSharedString& path) {
    ConsolePrintf(&g_Console, "%ls: fixed-function programs are not supported yet", path.CStr());
    return nullptr;
}

qzPixelProgram* CreateFixedPixelProgram(qzD3D9Video*, const qzSharedString& path) {
    ConsolePrintf(&g_Console, "%ls: fixed-function programs are not supported yet", path.CStr());
    return nullptr;
}

void ResetFixedFunctionState() {}
