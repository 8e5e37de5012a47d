/*
 * Turns Direct3D render state values into GL calls. GroupOf finds the group of GL settings a state
 * feeds, and ApplyGroup works that whole group out again from the value table, since one GL call
 * often combines several states. Small lookup functions translate Direct3D numbers into GL enums
 * and return false for numbers they don't know. Each GL call goes out only when IssuedRenderStates
 * reports its value as changed, so code that sets the same GL state directly would leave that
 * record out of step.
 */
#include "platform/d3d/render_state_gl.h"

#include <epoxy/gl.h>

#include <cstring>

namespace qz::platform::d3d {

namespace {

enum class Group { kNone, kFill, kDepth, kCull, kBlend, kColourWrite, kStencil, kBias };

// States without a case give kNone and cause no GL call here; kRsAlphaFunc, kRsTextureFactor and
// kRsLighting are among them. A state that ApplyGroup starts to read needs a case here too, or
// changing it alone through ApplyRenderState has no effect.
Group GroupOf(uint32_t state) {
    switch (state) {
        case kRsFillMode:
            return Group::kFill;
        case kRsZEnable:
        case kRsZWriteEnable:
        case kRsZFunc:
            return Group::kDepth;
        case kRsCullMode:
            return Group::kCull;
        case kRsAlphaBlendEnable:
        case kRsSrcBlend:
        case kRsDestBlend:
        case kRsBlendOp:
        case kRsSeparateAlphaBlendEnable:
        case kRsSrcBlendAlpha:
        case kRsDestBlendAlpha:
        case kRsBlendOpAlpha:
            return Group::kBlend;
        case kRsColorWriteEnable:
            return Group::kColourWrite;
        case kRsStencilEnable:
        case kRsStencilFail:
        case kRsStencilZFail:
        case kRsStencilPass:
        case kRsStencilFunc:
        case kRsStencilRef:
        case kRsStencilMask:
        case kRsStencilWriteMask:
        case kRsTwoSidedStencilMode:
        case kRsCcwStencilFail:
        case kRsCcwStencilZFail:
        case kRsCcwStencilPass:
        case kRsCcwStencilFunc:
            return Group::kStencil;
        case kRsDepthBias:
        case kRsSlopeScaleDepthBias:
            return Group::kBias;
        default:
            return Group::kNone;
    }
}

// Values outside the tables (0x7FFFFFFF from an unknown keyword) leave GL as it was.
bool CompareFunction(uint32_t value, GLenum& function) {
    static const GLenum kFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    if (value < 1 || value > 8) {
        return false;
    }
    // Direct3D numbers these from 1, so 4 picks index 3, GL_LEQUAL.
    function = kFunctions[value - 1];
    return true;
}

// Translates a source and destination pair together, because a source of 12 or 13 decides both.
// Source 5 with destination 6 gives GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA; source 12 gives the
// same pair whatever valid destination comes with it.
bool BlendFactors(uint32_t source, uint32_t destination, GLenum& glSource, GLenum& glDestination) {
    static const GLenum kFactors[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_DST_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA_SATURATE,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_CONSTANT_COLOR,
                                      GL_ONE_MINUS_CONSTANT_COLOR};
    // The destination must be in range even when the source overrides it. On false neither output
    // has been written.
    if (source < 1 || source > 15 || destination < 1 || destination > 15) {
        return false;
    }
    // The "both" factors set the destination from the source.
    if (source == 12) {
        glSource = GL_SRC_ALPHA;
        glDestination = GL_ONE_MINUS_SRC_ALPHA;
    } else if (source == 13) {
        glSource = GL_ONE_MINUS_SRC_ALPHA;
        glDestination = GL_SRC_ALPHA;
    } else {
        glSource = kFactors[source - 1];
        glDestination = kFactors[destination - 1];
    }
    return true;
}

// On false the output stays as it was, possibly uninitialised, so callers test the result before
// they use the equation. CompareFunction and StencilOperation work the same way.
bool BlendEquation(uint32_t value, GLenum& equation) {
    static const GLenum kEquations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                        GL_MIN, GL_MAX};
    if (value < 1 || value > 5) {
        return false;
    }
    equation = kEquations[value - 1];
    return true;
}

bool StencilOperation(uint32_t value, GLenum& operation) {
    static const GLenum kOperations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                         GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    if (value < 1 || value > 8) {
        return false;
    }
    operation = kOperations[value - 1];
    return true;
}

// The GL states kept in `IssuedRenderStates`; several GL values packed into one where GL
// sets them in one call.
enum Issued : uint32_t {
    kPolygonMode,
    kDepthTest,
    kDepthMask,
    kDepthFunc,
    kCullFace,
    kCullFaceMode,
    kBlend,
    kBlendFunc,      // four 16-bit factors
    kBlendEquation,  // two 16-bit equations
    kColourMask,
    kStencilTest,
    kStencilMask,
    kStencilFuncFront,  // function, reference, read mask
    kStencilFuncBack,
    kStencilOpFront,  // fail, depth fail, pass
    kStencilOpBack,
    kPolygonOffsetFill,
    kPolygonOffset,  // the bits of the two floats
};

// Puts a in the lowest 16 bits and d in the highest. Factors 0x0302, 0x0303, 1 and 0 pack to
// 0x0000000103030302. Anything above 16 bits is cut off, so two values that differ only there
// would look unchanged; the GL enums and 8-bit stencil values packed here fit.
uint64_t Pack(uint64_t a, uint64_t b, uint64_t c = 0, uint64_t d = 0) {
    return (a & 0xFFFF) | (b & 0xFFFF) << 16 | (c & 0xFFFF) << 32 | (d & 0xFFFF) << 48;
}

void Enable(IssuedRenderStates& issued, uint32_t item, GLenum capability, bool on) {
    if (!issued.Changed(item, on ? 1 : 0)) {
        return;
    }
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// The stencil function and operations are kept per face; a call for both faces goes out as
// one call when both differ, or for the one face that does.
GLenum FacesToIssue(IssuedRenderStates& issued, uint32_t frontItem, uint32_t backItem, GLenum faces,
                    uint64_t value) {
    // A face outside the call is not asked about, so its record is left alone. Both faces are
    // asked in separate statements, since a short circuit between them would skip the back. If a
    // call for both finds only the back different, the result is GL_BACK.
    const bool front = faces != GL_BACK && issued.Changed(frontItem, value);
    const bool back = faces != GL_FRONT && issued.Changed(backItem, value);
    if (front && back) {
        return GL_FRONT_AND_BACK;
    }
    return front ? GL_FRONT : back ? GL_BACK : GL_NONE;
}

void StencilFunction(IssuedRenderStates& issued, GLenum faces, GLenum function, GLint reference,
                     GLuint readMask) {
    const GLenum issue = FacesToIssue(issued, kStencilFuncFront, kStencilFuncBack, faces,
                                      Pack(function, static_cast<uint64_t>(reference), readMask));
    if (issue != GL_NONE) {
        glStencilFuncSeparate(issue, function, reference, readMask);
    }
}

void StencilOperations(IssuedRenderStates& issued, GLenum faces, GLenum fail, GLenum depthFail,
                       GLenum pass) {
    const GLenum issue =
        FacesToIssue(issued, kStencilOpFront, kStencilOpBack, faces, Pack(fail, depthFail, pass));
    if (issue != GL_NONE) {
        glStencilOpSeparate(issue, fail, depthFail, pass);
    }
}

// Bits 0 to 3 are red, green, blue and alpha, so 7 writes colour and keeps the stored alpha.
// Higher bits are dropped before the comparison and can't cause a needless call.
void ColourMask(IssuedRenderStates& issued, uint32_t mask) {
    if (issued.Changed(kColourMask, mask & 15)) {
        glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }
}

void DepthMask(IssuedRenderStates& issued, bool on) {
    if (issued.Changed(kDepthMask, on ? 1 : 0)) {
        glDepthMask(on ? GL_TRUE : GL_FALSE);
    }
}

// Cut to eight bits before the comparison, so the default 0xFFFFFFFF and the 0xFF from
// OpenWriteMasks count as the same mask.
void StencilMask(IssuedRenderStates& issued, uint32_t mask) {
    if (issued.Changed(kStencilMask, mask & 0xFF)) {
        glStencilMask(mask & 0xFF);
    }
}

// The state table holds floats as their bit patterns: 0x3F800000 comes back as 1.0. A cast would
// convert the integer's value instead, and memcpy avoids reading it through a pointer of another
// type.
float AsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Brings one group of GL settings in line with the table. It reads every state of the group, not
// just the one that changed, and values the lookups refuse leave the matching GL setting as it
// was.
void ApplyGroup(const RenderStateValues& s, Group group, IssuedRenderStates& issued) {
    switch (group) {
        case Group::kNone:
            break;
        case Group::kFill: {
            const uint32_t mode = s[kRsFillMode];
            // 1 is points and 2 is lines; any other value, unknown ones included, fills.
            const GLenum polygonMode = mode == 2 ? GL_LINE : mode == 1 ? GL_POINT : GL_FILL;
            if (issued.Changed(kPolygonMode, polygonMode)) {
                glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
            }
            break;
        }
        case Group::kDepth: {
            Enable(issued, kDepthTest, GL_DEPTH_TEST, s[kRsZEnable] != 0);
            DepthMask(issued, s[kRsZWriteEnable] != 0);
            GLenum function;
            // The lookup has to come first: when it fails, function is unset and must not reach
            // Changed.
            if (CompareFunction(s[kRsZFunc], function) && issued.Changed(kDepthFunc, function)) {
                glDepthFunc(function);
            }
            break;
        }
        case Group::kCull:
            // The device makes screen-clockwise faces GL's front faces, as Direct3D's are.
            if (s[kRsCullMode] == 2 || s[kRsCullMode] == 3) {
                Enable(issued, kCullFace, GL_CULL_FACE, true);
                // Mode 2 culls the clockwise faces, which are GL's front, and 3 culls the back.
                // Mode 1 turns culling off, and other values change neither the enable nor the
                // face.
                const GLenum face = s[kRsCullMode] == 2 ? GL_FRONT : GL_BACK;
                if (issued.Changed(kCullFaceMode, face)) {
                    glCullFace(face);
                }
            } else if (s[kRsCullMode] == 1) {
                Enable(issued, kCullFace, GL_CULL_FACE, false);
            }
            break;
        case Group::kBlend: {
            Enable(issued, kBlend, GL_BLEND, s[kRsAlphaBlendEnable] != 0);
            const bool separate = s[kRsSeparateAlphaBlendEnable] != 0;
            GLenum source, destination, alphaSource, alphaDestination, equation, alphaEquation;
            if (!BlendFactors(s[kRsSrcBlend], s[kRsDestBlend], source, destination)) {
                // Leaves the whole group, so an unknown factor also keeps the blend equation as it
                // was. The GL_BLEND enable above has already been applied.
                break;
            }
            // Without separate alpha blending, alpha uses the colour factors. With it,
            // BlendFactors overwrites both copies from the alpha states.
            alphaSource = source;
            alphaDestination = destination;
            if (separate && !BlendFactors(s[kRsSrcBlendAlpha], s[kRsDestBlendAlpha], alphaSource,
                                          alphaDestination)) {
                break;
            }
            if (issued.Changed(kBlendFunc,
                               Pack(source, destination, alphaSource, alphaDestination))) {
                glBlendFuncSeparate(source, destination, alphaSource, alphaDestination);
            }
            if (BlendEquation(s[kRsBlendOp], equation)) {
                // The same scheme for the equations: alpha follows colour unless separate blending
                // is on, and then both numbers must be known before either is issued.
                alphaEquation = equation;
                if ((!separate || BlendEquation(s[kRsBlendOpAlpha], alphaEquation)) &&
                    issued.Changed(kBlendEquation, Pack(equation, alphaEquation))) {
                    glBlendEquationSeparate(equation, alphaEquation);
                }
            }
            break;
        }
        case Group::kColourWrite:
            ColourMask(issued, s[kRsColorWriteEnable]);
            break;
        case Group::kStencil: {
            Enable(issued, kStencilTest, GL_STENCIL_TEST, s[kRsStencilEnable] != 0);
            const auto reference = static_cast<GLint>(s[kRsStencilRef] & 0xFF);
            const GLuint readMask = s[kRsStencilMask] & 0xFF;
            StencilMask(issued, s[kRsStencilWriteMask]);
            const bool twoSided = s[kRsTwoSidedStencilMode] != 0;
            // One-sided stencil gives both faces the same settings, so turning two-sided mode off
            // also replaces what the back face had. In two-sided mode the plain states go to the
            // front, which is the clockwise side, and the Ccw states to the back.
            const GLenum faces = twoSided ? GL_FRONT : GL_FRONT_AND_BACK;
            GLenum function, fail, depthFail, pass;
            if (CompareFunction(s[kRsStencilFunc], function)) {
                StencilFunction(issued, faces, function, reference, readMask);
            }
            // One GL call sets all three operations, so a single unknown number holds back the
            // call. The function above is handled separately and may still change.
            if (StencilOperation(s[kRsStencilFail], fail) &&
                StencilOperation(s[kRsStencilZFail], depthFail) &&
                StencilOperation(s[kRsStencilPass], pass)) {
                StencilOperations(issued, faces, fail, depthFail, pass);
            }
            // The back face has its own function and operations but shares the reference, read
            // mask and write mask with the front.
            if (twoSided) {
                if (CompareFunction(s[kRsCcwStencilFunc], function)) {
                    StencilFunction(issued, GL_BACK, function, reference, readMask);
                }
                if (StencilOperation(s[kRsCcwStencilFail], fail) &&
                    StencilOperation(s[kRsCcwStencilZFail], depthFail) &&
                    StencilOperation(s[kRsCcwStencilPass], pass)) {
                    StencilOperations(issued, GL_BACK, fail, depthFail, pass);
                }
            }
            break;
        }
        case Group::kBias: {
            const float bias = AsFloat(s[kRsDepthBias]);
            const float slope = AsFloat(s[kRsSlopeScaleDepthBias]);
            const bool on = bias != 0.0f || slope != 0.0f;
            Enable(issued, kPolygonOffsetFill, GL_POLYGON_OFFSET_FILL, on);
            // Direct3D's bias is in depth units; GL's in steps of a 24-bit buffer.
            const float units = bias * 16777216.0f;
            // A bias of 0.0001 becomes about 1678 units, while the slope factor passes through
            // unscaled. Both floats are compared by their bits, packed into one 64-bit value.
            uint32_t slopeBits, unitBits;
            std::memcpy(&slopeBits, &slope, sizeof slopeBits);
            std::memcpy(&unitBits, &units, sizeof unitBits);
            // The slope is widened before the shift, because shifting a 32-bit value by 32 is
            // undefined.
            if (issued.Changed(kPolygonOffset, static_cast<uint64_t>(slopeBits) << 32 | unitBits)) {
                glPolygonOffset(slope, units);
            }
            break;
        }
    }
}

}  // namespace

// Fills the table only and sends nothing to GL; ApplyAllRenderStates does that. States not listed
// stay 0, which leaves blending, stencil, two-sided stencil, separate alpha blending and depth
// bias off. The numbers are Direct3D's: source blend 2 and destination 1 become GL_ONE and
// GL_ZERO, depth function 4 becomes GL_LEQUAL.
void DefaultRenderStates(RenderStateValues& states, bool depthBuffer) {
    states.fill(0);
    // Depth testing starts on only when there is a depth buffer; depth writes are set to 1 either
    // way.
    states[kRsZEnable] = depthBuffer ? 1 : 0;
    states[kRsFillMode] = 3;
    states[kRsZWriteEnable] = 1;
    states[kRsSrcBlend] = 2;
    states[kRsDestBlend] = 1;
    states[kRsCullMode] = 3;
    states[kRsZFunc] = 4;
    states[kRsAlphaFunc] = 8;
    states[kRsStencilFail] = states[kRsStencilZFail] = states[kRsStencilPass] = 1;
    states[kRsStencilFunc] = 8;
    states[kRsStencilMask] = states[kRsStencilWriteMask] = 0xFFFFFFFFu;
    states[kRsTextureFactor] = 0xFFFFFFFFu;
    states[kRsLighting] = 1;
    states[kRsColorWriteEnable] = 15;
    states[kRsBlendOp] = 1;
    states[kRsCcwStencilFail] = states[kRsCcwStencilZFail] = states[kRsCcwStencilPass] = 1;
    states[kRsCcwStencilFunc] = 8;
    states[kRsSrcBlendAlpha] = 2;
    states[kRsDestBlendAlpha] = 1;
    states[kRsBlendOpAlpha] = 1;
}

// The table must already hold the new value, since state only selects the group and its value is
// read from there.
void ApplyRenderState(const RenderStateValues& states, uint32_t state, IssuedRenderStates& issued) {
    ApplyGroup(states, GroupOf(state), issued);
}

void ApplyAllRenderStates(const RenderStateValues& states, IssuedRenderStates& issued) {
    // The groups touch separate GL settings, so their order doesn't matter. A new group has to be
    // added to this list as well as to GroupOf and ApplyGroup.
    for (Group group : {Group::kFill, Group::kDepth, Group::kCull, Group::kBlend,
                        Group::kColourWrite, Group::kStencil, Group::kBias}) {
        ApplyGroup(states, group, issued);
    }
}

// Opens the chosen masks fully; glClear, for one, obeys them. The state table isn't touched, so
// the masks stay open until the colour write, depth or stencil group is applied again. Going
// through the issued record lets that later call compare against the opened mask.
void OpenWriteMasks(bool colour, bool depth, bool stencil, IssuedRenderStates& issued) {
    if (colour) {
        ColourMask(issued, 15);
    }
    if (depth) {
        DepthMask(issued, true);
    }
    if (stencil) {
        StencilMask(issued, 0xFF);
    }
}

}  // namespace qz::platform::d3d
