/*
 * Ties a user of a shader to an effect shared through EffectCache and carries out its draws. The
 * effect holds styles, techniques, passes and fragments, while an instance adds its own selected
 * style and a parallel tree of constant caches. A draw resolves a pass key and style index to a
 * DrawPass, validates it if needed, then applies fragments with the caches that match. Reloads
 * show as a changed effect generation, and EnsureCaches must catch up before old indices or caches
 * are used. The chosen technique lives in the effect, so a change made through one instance
 * reaches the others sharing it.
 */
#include "video/shader_instance.h"

#include "foundation/decoder_factory.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader.h"
#include "video/video.h"

namespace {

std::map<uint32_t, uint32_t> g_sharedPassMasks;
std::map<uint32_t, int32_t> g_sharedTechniques;

// The name is hashed on the first call only; the function-local static keeps the id for later
// calls.
uint32_t DefaultStyleId() {
    static const uint32_t id = HashResourceName(u"Default");
    return id;
}

}  // namespace

// Both pointers start at the maps shared across instances, so HasStyle can record a result even
// when no effect was bound. Bind redirects them to the effect's own maps.
qzShaderInstanceBase::qzShaderInstanceBase()
    : passMaskCache(&g_sharedPassMasks), techniqueCache(&g_sharedTechniques) {}

qzShaderInstance::qzShaderInstance(qzVideo* owner, const qzSharedString& fileName,
                                   const qzPropertyList& parameters)
    : owner_(owner) {
    qzSharedString path;
    // A file that cannot be found leaves the instance unbound, which is why the other methods test
    // effect_ before using it.
    if (!g_ShaderFactory.FindFile(path, fileName, true)) {
        return;
    }
    qzSharedString key = path;
    // The parameters are part of the key: the same file with two different parameter texts yields
    // two effects, while equal texts share one.
    key.Append(parameters.ToConfigText());
    auto& cache = EffectCache();
    auto found = cache.find(key);
    qzShader* effect = nullptr;
    if (found != cache.end()) {
        effect = found->second;
    } else {
        // Effects compile on the Direct3D 9 device; on any other owner the effect keeps its
        // styles and compiles nothing, as with no device.
        qzD3D9Video* device = dynamic_cast<qzD3D9Video*>(owner);
        effect = TakeKeptEffect(key, device);
        if (!effect) {
            effect = new qzShader(device, path, parameters);
            effect->detailLevel = EffectDetailLevel();
            // The effect carries its own key so that the last instance to go can remove the right
            // cache entry.
            effect->cacheKey = key;
        }
        cache.emplace(key, effect);
    }
    Bind(effect);
}

// Shares the source's effect but builds separate caches. No base initializer is named, so the base
// is default-constructed, and Bind starts at the first style whatever the source had selected;
// Clone calls CopyFrom afterwards.
qzShaderInstance::qzShaderInstance(const qzShaderInstance& source) : owner_(source.owner_) {
    if (source.effect_) {
        Bind(source.effect_);
    }
}

// Takes one use of the effect, which the destructor gives back. Nothing here releases an earlier
// effect, so it must run at most once per instance. effect_ has to be set before BuildCaches,
// which reads it.
void qzShaderInstance::Bind(qzShader* effect) {
    effect_ = effect;
    ++effect->useCount;
    BuildCaches();
    styleIndex_ = effect->styles.empty() ? -1 : 0;
    styleId_ = effect->styles.empty() ? 0 : effect->styles[0].id;
    passMaskCache = &effect->passMaskCache;
    techniqueCache = &effect->techniqueCache;
    // -3 marks that GetPassMask has not yet tried to select the default style.
    defaultStyleLatch_ = -3;
}

qzShaderInstance::~qzShaderInstance() {
    if (effect_ && owner_) {
        owner_->ForgetShaderInstance(this);
    }
    // The last user removes the cache entry before letting the effect go, so no later constructor
    // can find it under that key. The key is read from the effect, which also requires this order.
    if (effect_ && --effect_->useCount <= 0) {
        EffectCache().erase(effect_->cacheKey);
        LetGoOfEffect(effect_);
    }
}

// Rebuilds the tree so that caches_[style][technique][pass] has the same positions as the effect's
// lists, with one entry per fragment. FindDrawPass depends on that match. Recording the generation
// last marks the tree as current.
void qzShaderInstance::BuildCaches() {
    caches_.clear();
    for (const qzShaderStyle& style : effect_->styles) {
        StyleCache styleCache;
        for (const qzShaderTechnique& technique : style.techniques) {
            TechniqueCache techniqueCaches;
            for (const qzShaderPass& pass : technique.passes) {
                PassCache passCache;
                passCache.key = pass.index;
                passCache.fragments.resize(pass.fragments.size());
                techniqueCaches.push_back(std::move(passCache));
            }
            styleCache.push_back(std::move(techniqueCaches));
        }
        caches_.push_back(std::move(styleCache));
    }
    cacheGeneration_ = effect_->Generation();
}

void qzShaderInstance::EnsureCaches() {
    if (!effect_ || cacheGeneration_ == effect_->Generation()) {
        return;
    }
    // A reload replaced the styles: nothing cached points at them any longer, and a current
    // style past the new list falls back to the first.
    BuildCaches();
    // The selection survives a reload by position, not by id: index 1 of three styles stays 1 if
    // two remain, but index 2 becomes 0. The id is then read afresh from that position.
    if (styleIndex_ >= static_cast<int32_t>(effect_->styles.size()) || styleIndex_ < 0) {
        styleIndex_ = effect_->styles.empty() ? -1 : 0;
    }
    styleId_ = styleIndex_ >= 0 ? effect_->styles[static_cast<size_t>(styleIndex_)].id : 0;
}

// Gives -1 for a missing effect or an index out of range as well as for a style without a choice,
// so callers need only one test before indexing styles.
int32_t qzShaderInstance::ChosenTechnique(int32_t style) const {
    if (!effect_ || style < 0 || static_cast<size_t>(style) >= effect_->styles.size()) {
        return -1;
    }
    return effect_->styles[static_cast<size_t>(style)].chosenTechnique;
}

int32_t qzShaderInstance::FindStyleIndex(uint32_t styleId) {
    if (!effect_) {
        return -1;
    }
    EnsureCaches();
    const auto found = effect_->styleIndexMap.find(styleId);
    return found == effect_->styleIndexMap.end() ? -1 : found->second;
}

// Fast path for repeated draws: the last resolved pass is reused while generation, style, key and
// chosen technique all still match. The technique must be compared separately because
// ChooseTechniqueForLevel changes it without rebuilding the caches. Checking generation and style
// first keeps the index into styles within range.
inline const qzShaderInstance::DrawPass* qzShaderInstance::ResolveDrawPass(int32_t passKey,
                                                                           int32_t styleIndex) {
    // The kept pass was found with caches of the effect's current generation.
    const DrawPass& d = drawPass_;
    if (effect_ && d.generation == effect_->Generation() && d.style == styleIndex &&
        d.passKey == passKey && d.pass &&
        d.technique == effect_->styles[static_cast<size_t>(styleIndex)].chosenTechnique) {
        return &d;
    }
    return FindDrawPass(passKey, styleIndex);
}

// Looks the pass up afresh and stores it in drawPass_. The returned pointer refers to that one
// member, so the next lookup overwrites what it points to.
const qzShaderInstance::DrawPass* qzShaderInstance::FindDrawPass(int32_t passKey,
                                                                 int32_t styleIndex) {
    EnsureCaches();
    const int32_t technique = ChosenTechnique(styleIndex);
    if (technique < 0) {
        return nullptr;
    }
    DrawPass& d = drawPass_;
    // Overwriting the whole record first drops the old pointers, so a lookup that fails below
    // cannot leave an earlier pass looking current.
    d = DrawPass{cacheGeneration_, styleIndex, passKey, technique};
    auto& techniques = effect_->styles[static_cast<size_t>(styleIndex)].techniques;
    if (static_cast<size_t>(technique) >= techniques.size()) {
        return nullptr;
    }
    d.techniqueData = &techniques[static_cast<size_t>(technique)];
    d.pass = d.techniqueData->FindPassOrFirst(passKey);
    // The caches mirror the effect's passes one for one (BuildCaches), in the same order.
    if (d.pass && static_cast<size_t>(styleIndex) < caches_.size() &&
        static_cast<size_t>(technique) < caches_[static_cast<size_t>(styleIndex)].size()) {
        TechniqueCache& passes =
            caches_[static_cast<size_t>(styleIndex)][static_cast<size_t>(technique)];
        // The distance from the start of the array is the pass's position; a pass found at
        // &passes[2] gives 2 and takes the third cache entry. The key would not do, since
        // FindPassOrFirst may return a pass with another key.
        const auto at = static_cast<size_t>(d.pass - d.techniqueData->passes.data());
        d.caches = at < passes.size() ? &passes[at] : nullptr;
    }
    return d.pass ? &d : nullptr;
}

bool qzShaderInstance::Begin(int32_t passKey, int32_t styleIndex) {
    const DrawPass* d = ResolveDrawPass(passKey, styleIndex);
    if (!d) {
        return false;
    }
    // Validated already: the technique, or this very pass (the effect's Validate says the same
    // without looking them up again).
    if (d->techniqueData->valid || (d->pass->index == passKey && d->pass->valid)) {
        return true;
    }
    return effect_->Validate(styleIndex,
                             effect_->styles[static_cast<size_t>(styleIndex)].chosenTechnique,
                             passKey, this);
}

void qzShaderInstance::BeginTechnique(int32_t passKey, int32_t styleIndex) {
    Begin(passKey, styleIndex);
}

// Accepts a null pass and an out-of-range fragment by returning false, so callers can hand over a
// lookup result unchecked. The cache entries passed on belong to this instance, not to the shared
// effect.
inline bool qzShaderInstance::ApplyPass(const DrawPass* d, int32_t fragment) {
    if (!d || !d->caches || fragment < 0 ||
        static_cast<size_t>(fragment) >= d->caches->fragments.size()) {
        return false;
    }
    FragmentCache& cache = d->caches->fragments[static_cast<size_t>(fragment)];
    return effect_->ApplyPassFragment(*d->pass, fragment, this, cache.vertex, cache.pixel,
                                      cache.stencil);
}

// Returns the fragment count and hands back the resolved pass, or 0 and null when there is none.
// The result of Begin is not consulted; only the second lookup decides.
inline int32_t qzShaderInstance::BeginPass(int32_t passKey, int32_t styleIndex,
                                           const DrawPass*& pass) {
    const DrawPass* d = ResolveDrawPass(passKey, styleIndex);
    if (!d) {
        pass = nullptr;
        return 0;
    }
    if (!d->techniqueData->valid && !(d->pass->index == passKey && d->pass->valid)) {
        // Validation may choose another technique, and with it another pass.
        Begin(passKey, styleIndex);
        d = ResolveDrawPass(passKey, styleIndex);
    }
    pass = d;
    return d ? static_cast<int32_t>(d->pass->fragments.size()) : 0;
}

int32_t qzShaderInstance::BeginDraw(int32_t passKey, int32_t styleIndex) {
    const DrawPass* d = nullptr;
    return BeginPass(passKey, styleIndex, d);
}

// Saves a second lookup for the first fragment. Callers go on with Apply from fragment 1: a return
// of 3 leaves fragments 1 and 2.
int32_t qzShaderInstance::BeginDrawAndApply(int32_t passKey, int32_t styleIndex) {
    // Nothing happens between beginning and the first fragment: the pass resolved to begin is
    // the one Apply would resolve.
    const DrawPass* d = nullptr;
    const int32_t fragments = BeginPass(passKey, styleIndex, d);
    if (fragments > 0) {
        ApplyPass(d, 0);
    }
    return fragments;
}

// Counts without validating, so the number belongs to the technique chosen at this moment.
int32_t qzShaderInstance::GetFragmentCount(int32_t passKey, int32_t styleIndex) {
    const DrawPass* d = ResolveDrawPass(passKey, styleIndex);
    return d ? static_cast<int32_t>(d->pass->fragments.size()) : 0;
}

bool qzShaderInstance::Apply(int32_t passKey, int32_t fragment, int32_t styleIndex) {
    return ApplyPass(ResolveDrawPass(passKey, styleIndex), fragment);
}

void qzShaderInstance::ApplyFragment(int32_t passKey, int32_t fragment, int32_t styleIndex) {
    Apply(passKey, fragment, styleIndex);
}

// Constants cached under the old parent must not carry over to the new one, so the caches are
// cleared before the switch. Setting the same parent again keeps them.
void qzShaderInstance::SetParent(qzShaderVarSet* parent) {
    if (parent != Parent()) {
        Refresh();
    }
    qzShaderVarSet::SetParent(parent);
}

void qzShaderInstance::Refresh() {
    // Only the pointers are nulled; count stays, so the caches keep their size.
    auto clear = [](qzConstantCache& cache) {
        for (uint32_t i = 0; i < cache.count; ++i) {
            cache.data[i] = nullptr;
        }
    };
    for (StyleCache& style : caches_) {
        for (TechniqueCache& technique : style) {
            for (PassCache& pass : technique) {
                for (FragmentCache& fragment : pass.fragments) {
                    clear(fragment.vertex);
                    clear(fragment.pixel);
                    clear(fragment.stencil);
                }
            }
        }
    }
    EnsureCaches();
}

qzShaderInstance* qzShaderInstance::Clone() {
    auto* copy = new qzShaderInstance(*this);
    copy->CopyFrom(*this);
    return copy;
}

// A single fragment lacking either its vertex or its pixel program makes the answer false; a
// technique without passes gives true.
bool qzShaderInstance::HasAllPrograms() {
    EnsureCaches();
    const int32_t technique = ChosenTechnique(styleIndex_);
    if (technique < 0) {
        return false;
    }
    const qzShaderTechnique& t = effect_->styles[static_cast<size_t>(styleIndex_)]
                                     .techniques[static_cast<size_t>(technique)];
    for (const qzShaderPass& pass : t.passes) {
        for (const auto& fragment : pass.fragments) {
            if (!fragment->vertexProgram || !fragment->pixelProgram) {
                return false;
            }
        }
    }
    return true;
}

qzSharedString qzShaderInstance::GetFileName() const {
    return effect_ ? effect_->fileName : qzSharedString(u"");
}

bool qzShaderInstance::HasStyle(uint32_t styleId) {
    if (effect_) {
        EnsureCaches();
        for (const qzShaderStyle& style : effect_->styles) {
            if (style.id == styleId) {
                techniqueCache->emplace(styleId, style.chosenTechnique);
                return style.chosenTechnique != -1;
            }
        }
    }
    // An unknown style is recorded as -1, the same value that stands for a style with no chosen
    // technique.
    techniqueCache->emplace(styleId, -1);
    return false;
}

void qzShaderInstance::SetStrictValidation(bool strict) {
    if (effect_) {
        // The flag sits on the effect, so it applies to each instance bound to it.
        effect_->strictValidation = strict ? 1 : 0;
    }
}

bool qzShaderInstance::SelectStyleByName(const qzSharedString& name) {
    if (!effect_) {
        return false;
    }
    EnsureCaches();
    for (size_t i = 0; i < effect_->styles.size(); ++i) {
        // Case is ignored, and the first match wins if names repeat.
        if (effect_->styles[i].name.EqualsNoCase(name)) {
            return SelectStyle(static_cast<int32_t>(i));
        }
    }
    return false;
}

bool qzShaderInstance::SelectStyle(int32_t index) {
    if (!effect_) {
        return false;
    }
    EnsureCaches();
    // A bad index is refused and the earlier selection stays in place.
    if (index < 0 || static_cast<size_t>(index) >= effect_->styles.size()) {
        return false;
    }
    styleIndex_ = index;
    styleId_ = effect_->styles[static_cast<size_t>(index)].id;
    return true;
}

bool qzShaderInstance::SelectStyleById(uint32_t id) {
    if (!effect_) {
        return false;
    }
    EnsureCaches();
    for (size_t i = 0; i < effect_->styles.size(); ++i) {
        if (effect_->styles[i].id == id) {
            return SelectStyle(static_cast<int32_t>(i));
        }
    }
    return false;
}

// Picks the first technique whose detailId reaches the level, or the last one if none does. With
// detailIds 1, 2, 3 in that order, level 2 picks index 1 and level 5 picks index 2.
void qzShaderInstance::ChooseTechniqueForLevel(int32_t level) {
    if (!effect_ || styleIndex_ < 0) {
        return;
    }
    EnsureCaches();
    qzShaderStyle& style = effect_->styles[static_cast<size_t>(styleIndex_)];
    if (style.techniques.empty()) {
        style.chosenTechnique = -1;
        return;
    }
    style.chosenTechnique = static_cast<int32_t>(style.techniques.size()) - 1;
    for (size_t i = 0; i < style.techniques.size(); ++i) {
        if (style.techniques[i].detailId >= level) {
            style.chosenTechnique = static_cast<int32_t>(i);
            break;
        }
    }
}

int32_t qzShaderInstance::ValidateCurrent() {
    EnsureCaches();
    if (ChosenTechnique(styleIndex_) < 0) {
        return -1;
    }
    qzShaderStyle& style = effect_->styles[static_cast<size_t>(styleIndex_)];
    effect_->Validate(styleIndex_, style.chosenTechnique, 0, this);
    // Read after Validate through a reference, so a technique switched during validation is the
    // one returned.
    return style.chosenTechnique;
}

// Answers 1 if any technique of the style is valid, 0 if none is, and -1 if there is no style or
// chosen technique to look at. Without current, the style mapped to id 0 is examined instead of
// the selected one.
int32_t qzShaderInstance::HasValidTechnique(bool current) {
    if (!effect_) {
        return -1;
    }
    EnsureCaches();
    int32_t index = styleIndex_;
    if (!current) {
        const auto found = effect_->styleIndexMap.find(0);
        index = found == effect_->styleIndexMap.end() ? -1 : found->second;
    }
    if (ChosenTechnique(index) < 0) {
        return -1;
    }
    for (const qzShaderTechnique& technique :
         effect_->styles[static_cast<size_t>(index)].techniques) {
        if (technique.valid) {
            return 1;
        }
    }
    return 0;
}

// Applies the fragments of the selected style's chosen technique pass by pass. Begin is not called
// here, so callers who need validation must do it first.
void qzShaderInstance::ApplyAll() {
    EnsureCaches();
    const int32_t technique = ChosenTechnique(styleIndex_);
    if (technique < 0) {
        return;
    }
    const auto& passes = effect_->styles[static_cast<size_t>(styleIndex_)]
                             .techniques[static_cast<size_t>(technique)]
                             .passes;
    for (size_t k = 0; k < passes.size(); ++k) {
        const int32_t key = static_cast<int32_t>(k);
        const int32_t fragments = effect_->GetFragmentCount(styleIndex_, technique, key);
        for (int32_t i = 0; i < fragments; ++i) {
            Apply(key, i, styleIndex_);
        }
    }
}

bool qzShaderInstance::IsStyleValid(uint32_t styleId) {
    if (!effect_) {
        return false;
    }
    EnsureCaches();
    int32_t index = -1;
    if (styleId == 0) {
        // An id of 0 asks about the selected style. It is found again through its own id, except
        // when that id is itself 0 and the index has to serve.
        index = styleId_ == 0 ? styleIndex_ : FindStyleIndex(styleId_);
    } else {
        index = FindStyleIndex(styleId);
    }
    const int32_t technique = ChosenTechnique(index);
    if (technique < 0) {
        return false;
    }
    return effect_->styles[static_cast<size_t>(index)]
               .techniques[static_cast<size_t>(technique)]
               .valid != 0;
}

uint32_t qzShaderInstance::GetPassMask(uint32_t styleId) {
    EnsureCaches();
    const int64_t defaultId = DefaultStyleId();
    // The latch is 64 bits wide, so -3 cannot equal a 32-bit style id. The first call after Bind
    // tries to select the default style; storing its id then stops later calls from overriding a
    // style the caller selects. If the effect has no such style, the selection stays as it was.
    if (defaultStyleLatch_ != defaultId &&
        (defaultStyleLatch_ == -3 || defaultStyleLatch_ == static_cast<int64_t>(styleId_))) {
        SelectStyleById(DefaultStyleId());
        defaultStyleLatch_ = defaultId;
    }
    if (!effect_) {
        return 0;
    }
    int32_t index = styleIndex_;
    if (styleId != 0) {
        // An id that matches no style leaves -1, which ChosenTechnique turns into a mask of 0.
        index = -1;
        for (size_t i = 0; i < effect_->styles.size(); ++i) {
            if (effect_->styles[i].id == styleId) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
    }
    const int32_t technique = ChosenTechnique(index);
    return technique < 0 ? 0 : effect_->GetPassMask(index, technique);
}

bool qzShaderInstance::EffectBefore(const qzShaderInstance& other) const {
    // std::less gives a total order even for pointers to unrelated objects, which a plain < does
    // not promise. Instances sharing an effect compare as equal, so sorting puts them side by
    // side.
    return std::less<const qzShader*>()(effect_, other.effect_);
}
