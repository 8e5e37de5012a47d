// Time scales: how fast time runs for something, relative to real time.
//
// Everything whose time may run slower or faster than real time (game objects, sounds, the
// engine's frame time) is a `qzTimeScaled` with its own factor, and may hang under a
// `qzTimeScale` node. Its effective scale is its own factor times its parent's effective
// scale, up to the root of the tree, computed afresh on every GetScale. Slowing or pausing the
// game sets the factor of one node; the node then calls SetScale(own factor) on each child,
// which lets objects that cache their effective scale (a sound's playback rate) follow, and
// lets child nodes pass the call on down.
//
//     qzTimeScale game;            // factor 1
//     game.AddChild(&car.timeScale);
//     game.SetScale(0.5f);         // the car's GetScale is now half its own factor
//
// Nodes hold only pointers to one another and own neither children nor parent. A child is
// listed once, under one parent: adding it again re-applies its factor, and adding it to
// another node takes it from the old one. Whichever of parent and child is destroyed first
// unlinks the pair. Main thread only.
#pragma once

#include <vector>

class qzTimeScale;

class qzTimeScaled {
public:
    qzTimeScaled() = default;
    virtual ~qzTimeScaled();
    qzTimeScaled(const qzTimeScaled&) = delete;
    qzTimeScaled& operator=(const qzTimeScaled&) = delete;

    // Stores the own factor (and applies the effective scale to whatever the object drives).
    virtual void SetScale(float factor) = 0;
    // The effective scale.
    virtual float GetScale() const = 0;

    float OwnScale() const { return scale_; }
    qzTimeScale* Parent() const { return parent_; }

protected:
    // The own factor times the parent's effective scale; the own factor alone at the root.
    float EffectiveScale() const;

    float scale_ = 1.0f;

private:
    friend class qzTimeScale;

    qzTimeScale* parent_ = nullptr;
};

class qzTimeScale : public qzTimeScaled {
public:
    qzTimeScale() = default;
    ~qzTimeScale() override;

    void SetScale(float factor) override;
    float GetScale() const override { return EffectiveScale(); }

    // Hangs the child under this node and has it re-apply its own factor.
    void AddChild(qzTimeScaled* child);
    // Takes the child out of the list, has it re-apply its own factor while it still refers to
    // this node (so a cached value still includes this node's scale), then detaches it.
    void RemoveChild(qzTimeScaled* child);
    // Takes the child out of the list and detaches it, without telling it.
    void EraseChild(qzTimeScaled* child);

    const std::vector<qzTimeScaled*>& Children() const { return children_; }

private:
    std::vector<qzTimeScaled*> children_;
};

// The process-wide scales, detached and at factor 1 when the program starts: the game commands
// hang the game and level scales under the root and the effect sounds' scale under the game's;
// music sounds hang under the music scale, the effects' sounds (effects/sound/) under theirs.
extern qzTimeScale g_TimeScaleRoot;
extern qzTimeScale g_GameTimeScale;
extern qzTimeScale g_LevelTimeScale;
extern qzTimeScale g_MusicTimeScale;
extern qzTimeScale g_EffectSoundTimeScale;
