#include "foundation/time_scale.h"

#include "foundation/containers.h"

qzTimeScaled::~qzTimeScaled() {
    if (parent_) {
        parent_->EraseChild(this);
    }
}

float qzTimeScaled::EffectiveScale() const {
    return parent_ ? scale_ * parent_->GetScale() : scale_;
}

qzTimeScale::~qzTimeScale() {
    // Children outliving their parent must not reach back into it.
    for (qzTimeScaled* child : children_) {
        child->parent_ = nullptr;
    }
    children_.clear();
}

void qzTimeScale::SetScale(float factor) {
    scale_ = factor;
    // By index: a child's SetScale may add or remove children of this node.
    for (size_t i = 0; i < children_.size(); ++i) {
        qzTimeScaled* child = children_[i];
        child->SetScale(child->scale_);
    }
}

void qzTimeScale::AddChild(qzTimeScaled* child) {
    if (!child || child == this) {
        return;
    }
    if (child->parent_ != this) {
        if (child->parent_) {
            child->parent_->EraseChild(child);
        }
        children_.push_back(child);
        child->parent_ = this;
    }
    child->SetScale(child->scale_);
}

void qzTimeScale::RemoveChild(qzTimeScaled* child) {
    if (!child || child->parent_ != this) {
        return;
    }
    RemovePointer(children_, child);
    child->SetScale(child->scale_);
    child->parent_ = nullptr;
}

void qzTimeScale::EraseChild(qzTimeScaled* child) {
    if (child && RemovePointer(children_, child) && child->parent_ == this) {
        child->parent_ = nullptr;  // unlisted children must not keep a pointer that can dangle
    }
}
