#include "video/shader_instance.h"

#include "foundation/decoder_factory.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader.h"
#include "video/video.h"

namespace {

std::map<uint32_t, uint32_t> g_sharedPassMasks;
std::map<uint32_t, int32_t> g_sharedTechniques;

uint32_t DefaultStyleId() {
    static const uint32_t id = HashResourceName(u"Default");
    return id;
}

}  // namespace

qzShaderInstanceBase::qzShaderInstanceBase()
    : passMaskCache(&g_sharedPassMasks), techniqueCache(&g_sharedTechniques) {}

qzShaderInstance::qzShaderInstance(qzVideo* owner, const qzSharedString& fileName,
                                   const qzPropertyList& parameters)
    : owner_(owner) {
    qzSharedString path;
    if (!g_ShaderFactory.FindFile(path, fileName, true)) {
        return;
    }
    qzSharedString key = path;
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
            effect->cacheKey = key;
        }
        cache.emplace(key, effect);
    }
    Bind(effect);
}

qzShaderInstance::qzShaderInstance(const qzShaderInstance& source) : owner_(source.owner_) {
    if (source.effect_) {
        Bind(source.effect_);
    }
}

void qzShaderInstance::Bind(qzShader* effect) {
    effect_ = effect;
    ++effect->useCount;
    BuildCaches();
    styleIndex_ = effect->styles.empty() ? -1 : 0;
    styleId_ = effect->styles.empty() ? 0 : effect->styles[0].id;
    passMaskCache = &effect->passMaskCache;
    techniqueCache = &effect->techniqueCache;
    defaultStyleLatch_ = -3;
}

qzShaderInstance::~qzShaderInstance() {
    if (effect_ && owner_) {
        owner_->ForgetShaderInstance(this);
    }
    if (effect_ && --effect_->useCount <= 0) {
        EffectCache().erase(effect_->cacheKey);
        LetGoOfEffect(effect_);
    }
}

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
    if (styleIndex_ >= static_cast<int32_t>(effect_->styles.size()) || styleIndex_ < 0) {
        styleIndex_ = effect_->styles.empty() ? -1 : 0;
    }
    styleId_ = styleIndex_ >= 0 ? effect_->styles[static_cast<size_t>(styleIndex_)].id : 0;
}

int32_t qzShaderInstance::ChosenTechnique(int32_t style) const {
    if (!effect_ || style < 0 || static_cast<size_t>(style) >= effect_->styles.size()) {
        return -1;
    }
    return effect_->styles[static_cast<size_t>(style)].chosenTechnique;
}

qzShaderInstance::FragmentCache* qzShaderInstance::CacheFor(int32_t style, int32_t passKey,
                                                            int32_t fragment) {
    const int32_t technique = ChosenTechnique(style);
    if (technique < 0 || static_cast<size_t>(style) >= caches_.size()) {
        return nullptr;
    }
    StyleCache& styleCache = caches_[static_cast<size_t>(style)];
    if (static_cast<size_t>(technique) >= styleCache.size()) {
        return nullptr;
    }
    TechniqueCache& passes = styleCache[static_cast<size_t>(technique)];
    PassCache* pass = nullptr;
    for (PassCache& each : passes) {
        if (each.key == passKey) {
            pass = &each;
            break;
        }
    }
    if (!pass && !passes.empty()) {
        pass = &passes.front();
    }
    if (!pass || fragment < 0 || static_cast<size_t>(fragment) >= pass->fragments.size()) {
        return nullptr;
    }
    return &pass->fragments[static_cast<size_t>(fragment)];
}

int32_t qzShaderInstance::FindStyleIndex(uint32_t styleId) {
    if (!effect_) {
        return -1;
    }
    EnsureCaches();
    const auto found = effect_->styleIndexMap.find(styleId);
    return found == effect_->styleIndexMap.end() ? -1 : found->second;
}

bool qzShaderInstance::Begin(int32_t passKey, int32_t styleIndex) {
    EnsureCaches();
    if (!effect_ || ChosenTechnique(styleIndex) < 0) {
        return false;
    }
    return effect_->Validate(styleIndex,
                             effect_->styles[static_cast<size_t>(styleIndex)].chosenTechnique,
                             passKey, this);
}

void qzShaderInstance::BeginTechnique(int32_t passKey, int32_t styleIndex) {
    Begin(passKey, styleIndex);
}

int32_t qzShaderInstance::GetFragmentCount(int32_t passKey, int32_t styleIndex) {
    EnsureCaches();
    const int32_t technique = ChosenTechnique(styleIndex);
    return technique < 0 ? 0 : effect_->GetFragmentCount(styleIndex, technique, passKey);
}

bool qzShaderInstance::Apply(int32_t passKey, int32_t fragment, int32_t styleIndex) {
    EnsureCaches();
    FragmentCache* cache = CacheFor(styleIndex, passKey, fragment);
    if (!cache) {
        return false;
    }
    return effect_->ApplyFragment(styleIndex, ChosenTechnique(styleIndex), passKey, fragment, this,
                                  cache->vertex, cache->pixel, cache->stencil);
}

void qzShaderInstance::ApplyFragment(int32_t passKey, int32_t fragment, int32_t styleIndex) {
    Apply(passKey, fragment, styleIndex);
}

void qzShaderInstance::SetParent(qzShaderVarSet* parent) {
    if (parent != Parent()) {
        Refresh();
    }
    qzShaderVarSet::SetParent(parent);
}

void qzShaderInstance::Refresh() {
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
    techniqueCache->emplace(styleId, -1);
    return false;
}

void qzShaderInstance::SetStrictValidation(bool strict) {
    if (effect_) {
        effect_->strictValidation = strict ? 1 : 0;
    }
}

bool qzShaderInstance::SelectStyleByName(const qzSharedString& name) {
    if (!effect_) {
        return false;
    }
    EnsureCaches();
    for (size_t i = 0; i < effect_->styles.size(); ++i) {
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
    return style.chosenTechnique;
}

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
    return std::less<const qzShader*>()(effect_, other.effect_);
}
