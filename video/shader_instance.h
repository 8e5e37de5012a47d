// Shader instances: materials. An instance binds one effect (video/shader.h) to the variables
// of one user (a mesh part, a light, a sprite batch); it is a variable set itself and may chain
// to a parent set whose variables it inherits.
//
// `qzShaderInstanceBase` is what the draw path asks of an instance: `qzVideo::SetShader` makes
// one current; `qzVideo::Draw` and `qzVideo::DrawIndexed` begin its technique and ask for the
// fragment count in one call (`BeginDraw`), then apply each fragment before drawing; an
// indexed draw asks for the count and the first fragment in one call (`BeginDrawAndApply`).
// `qzShaderInstance` is the implementation on effect files: instances of one resolved file and
// parameter list share one effect through the global effect cache; the last instance to go lets go
// of the effect, which is kept for the next instance of its file while its files read the same
// (video/shader.h).
//
//     qzShaderInstance sprite(video, u"Sprite.QZS", parameters);
//     sprite.SetPointer(sprite.Declare(u"DiffuseTex", kShaderVarObject, false, false), texture);
//     video->SetShader(&sprite, 0, 0);
//     video->Draw({0, 4}, kPrimitiveTriangleFan);
//
// Each instance keeps, per style, technique, pass and fragment, the constant caches the
// programs fill, so a draw looks no variable up by id; `Refresh` empties them (a new parent,
// a reload). A draw asks three questions of one pass (begin, count, apply each fragment): the
// instance resolves style, technique and pass for the first and keeps them for the others
// and for the next draw, while the effect's generation, the style's chosen technique and the
// pass key stay the same. Main (render) thread only.
#pragma once

#include "foundation/property_list.h"
#include "video/shader_program.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <map>
#include <vector>

class qzShader;
struct qzShaderPass;
struct qzShaderTechnique;
class qzVideo;

class qzShaderInstanceBase : public qzShaderVarSet {
public:
    qzShaderInstanceBase();
    ~qzShaderInstanceBase() override = default;

    // The index of the effect's style with this id (HashResourceName of its name).
    virtual int32_t FindStyleIndex(uint32_t styleId) = 0;
    virtual int32_t CurrentStyleIndex() const = 0;
    virtual void BeginTechnique(int32_t passKey, int32_t styleIndex) = 0;
    virtual int32_t GetFragmentCount(int32_t passKey, int32_t styleIndex) = 0;
    virtual void ApplyFragment(int32_t passKey, int32_t fragment, int32_t styleIndex) = 0;
    // BeginTechnique, then GetFragmentCount: what a draw asks first.
    virtual int32_t BeginDraw(int32_t passKey, int32_t styleIndex) {
        BeginTechnique(passKey, styleIndex);
        return GetFragmentCount(passKey, styleIndex);
    }
    // BeginDraw, then ApplyFragment of fragment 0 when there is one: what a draw asks before
    // its first fragment. An instance that overrides BeginDraw or ApplyFragment overrides this
    // too, or leaves both as they are.
    virtual int32_t BeginDrawAndApply(int32_t passKey, int32_t styleIndex) {
        const int32_t fragments = BeginDraw(passKey, styleIndex);
        if (fragments > 0) {
            ApplyFragment(passKey, 0, styleIndex);
        }
        return fragments;
    }

    // Style id to pass mask and to chosen technique (-1: the style is missing): other code
    // reads these before asking the instance. Both belong to the effect; instances without an
    // effect point at shared maps.
    std::map<uint32_t, uint32_t>* passMaskCache;
    std::map<uint32_t, int32_t>* techniqueCache;
};

class qzShaderInstance : public qzShaderInstanceBase {
public:
    // The owner is told when the instance goes; null for none.
    qzShaderInstance(qzVideo* owner, const qzSharedString& fileName,
                     const qzPropertyList& parameters);
    ~qzShaderInstance() override;

    // Draw path.
    int32_t FindStyleIndex(uint32_t styleId) override;
    int32_t CurrentStyleIndex() const override { return styleIndex_; }
    void BeginTechnique(int32_t passKey, int32_t styleIndex) override;
    int32_t GetFragmentCount(int32_t passKey, int32_t styleIndex) override;
    void ApplyFragment(int32_t passKey, int32_t fragment, int32_t styleIndex) override;
    int32_t BeginDraw(int32_t passKey, int32_t styleIndex) override;
    // Applies fragment 0 with the pass that beginning resolved, without resolving it again.
    int32_t BeginDrawAndApply(int32_t passKey, int32_t styleIndex) override;
    // The draw path's answers.
    bool Begin(int32_t passKey, int32_t styleIndex);
    bool Apply(int32_t passKey, int32_t fragment, int32_t styleIndex);

    // A new parent empties the caches first.
    void SetParent(qzShaderVarSet* parent) override;
    void Refresh();
    qzShaderInstance* Clone();
    bool HasAllPrograms();
    qzSharedString GetFileName() const;
    bool HasStyle(uint32_t styleId);
    void SetStrictValidation(bool strict);
    bool SelectStyleByName(const qzSharedString& name);
    bool SelectStyle(int32_t index);
    bool SelectStyleById(uint32_t id);
    int32_t GetStyleIndex() const { return styleIndex_; }
    uint32_t GetStyleId() const { return styleId_; }
    void ChooseTechniqueForLevel(int32_t level);
    int32_t ValidateCurrent();
    int32_t HasValidTechnique(bool current);
    void ApplyAll();
    bool IsStyleValid(uint32_t styleId);
    uint32_t GetPassMask(uint32_t styleId);
    bool SameEffect(const qzShaderInstance& other) const { return effect_ == other.effect_; }
    bool EffectBefore(const qzShaderInstance& other) const;

    qzShader* Effect() const { return effect_; }

private:
    struct FragmentCache {
        qzConstantCache vertex;
        qzConstantCache pixel;
        qzConstantCache stencil;
    };
    struct PassCache {
        int32_t key = 0;
        std::vector<FragmentCache> fragments;
    };
    using TechniqueCache = std::vector<PassCache>;
    using StyleCache = std::vector<TechniqueCache>;

    // The pass the draws resolved last: its key, and where it stands in the effect and in the
    // caches. Valid while `generation` and `technique` still match the effect's.
    struct DrawPass {
        uint32_t generation = 0;
        int32_t style = -1;
        int32_t passKey = 0;
        int32_t technique = -1;
        qzShaderTechnique* techniqueData = nullptr;
        qzShaderPass* pass = nullptr;
        PassCache* caches = nullptr;
    };

    qzShaderInstance(const qzShaderInstance& source);
    // The pass a draw of `passKey` in `style` uses, or null when the style has no technique
    // chosen or the technique no pass. The check of the kept pass is inline; finding another
    // is not.
    const DrawPass* ResolveDrawPass(int32_t passKey, int32_t style);
    const DrawPass* FindDrawPass(int32_t passKey, int32_t style);
    // BeginDraw's answer, with the pass it resolved (null with 0).
    int32_t BeginPass(int32_t passKey, int32_t styleIndex, const DrawPass*& pass);
    bool ApplyPass(const DrawPass* d, int32_t fragment);
    void Bind(qzShader* effect);
    // Rebuilds the caches when the effect was reloaded since they were made.
    void EnsureCaches();
    void BuildCaches();
    int32_t ChosenTechnique(int32_t style) const;

    qzVideo* owner_;
    uint32_t styleId_ = 0;
    qzShader* effect_ = nullptr;
    int32_t styleIndex_ = -1;
    std::vector<StyleCache> caches_;
    uint32_t cacheGeneration_ = 0;
    int64_t defaultStyleLatch_ = -3;
    DrawPass drawPass_;
};
