// The process-wide `#define` pairs handed to every shader program compile, in front of each
// effect's own defines. The video device sets the pixel-shader model defines here when it
// starts; a define set later reaches only programs compiled afterwards.
//
//     SetShaderDefine(u"PS20", u"1");
#pragma once

#include "foundation/shared_string.h"

#include <vector>

struct qzShaderDefine {
    qzSharedString name;
    qzSharedString value;
};

// Replaces any define of the name (compared without regard to case) and appends the pair at
// the end, spelled as given here.
void SetShaderDefine(const qzSharedString& name, const qzSharedString& value);

// The global defines, in the order they were last set.
const std::vector<qzShaderDefine>& ShaderDefines();
