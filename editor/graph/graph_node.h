// The mission editor's graph model: a mission is a graph of boxes, one node per mission object,
// joined by links of four kinds.
//
// Every box is a node that embeds the runtime mission object it edits (its runtime part, see
// editor/graph/edit_node.h). The graph has no link objects of its own: a link is an entity id
// in one of the runtime part's target lists, so a mission file read back shows its links again
// without any conversion, and the box rectangle lives in the runtime part, which saves it.
//
// Three layers:
// - `qzGraphNode`: drawing state (fonts, body and header colours, title), the selected flag, the
//   bindings of the four link kinds to the runtime part's id lists and id slots, the link
//   operations and the geometric tests the view uses (hit tests, handles, drag, band, links).
// - `qzEditorNode`: adds the description lines drawn in the body.
// - `qzTriggerNode`: the layer of every concrete editor class; its rectangle is the runtime
//   part's box rectangle, and it reaches the runtime part through the operations that
//   edit_node.h supplies.
//
// Link kinds are int32 values: 0 normal (black 000000), 1 subject (green 00C000), 2 target
// (blue 0000FF), 3 alternate (orange FF8000). A kind's ids are every id of every list bound to
// it, list by list in binding order; or, when no list is bound and a slot is, the one id in the
// slot (which may be 0). Connecting appends to the FIRST bound list (or stores into the slot);
// disconnecting removes the first occurrence from the first list only (or stores 0), so ids in
// a second list (read from a file) are drawn and selectable but not removed this way. A link is
// identified as (source runtime entity id, target entity id, kind). Deleting a node leaves its id
// in other nodes' lists; such ids resolve to no node and are neither drawn nor selectable.
//
// The node of an entity id is found by asking the entity `qzGetNodeMessage`
// (`FindNodeOfEntity`). Drawing goes through `qzGraphSurface` (graph_surface.h); the settings
// box of kinds without settings through the editor's UI (editor_ui.h). Colours are 0xRRGGBB.
//
// When two box centres coincide, or lie on one vertical or horizontal line, the edge point and
// arrow head computations would divide by zero; the edge point is then the box centre moved to
// the nearest edge in the direction that exists (or the centre itself), and the arrow head is
// not drawn, so every result is finite.
//
// Main thread only.
#pragma once

#include "editor/graph/editor_ui.h"
#include "editor/graph/graph_surface.h"
#include "foundation/math/rect.h"
#include "foundation/shared_string.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class qzEntity;
class qzEntityManager;
class qzGraphDocument;
class qzGraphNode;
class qzLevelMLP;
class qzNodeFactory;

// The four link kinds.
inline constexpr int32_t kLinkNormal = 0;
inline constexpr int32_t kLinkSubject = 1;
inline constexpr int32_t kLinkTarget = 2;
inline constexpr int32_t kLinkAlternate = 3;
inline constexpr int32_t kLinkKindCount = 4;

// The pen colour of a link kind (kinds outside 0 to 3: black).
qzGraphColour LinkKindColour(int32_t kind);
inline constexpr qzGraphColour kSelectedLinkColour = 0xFF0000;
inline constexpr int32_t kSelectedLinkWidth = 2;

// The category of the mission root, which cannot be deleted; every other node has 0.
inline constexpr int32_t kMissionRootCategory = 4;

// A link as the graph editor selects it.
struct qzSelectedLink {
    int32_t source = 0;  // runtime entity id of the node the link starts at
    int32_t target = 0;
    int32_t kind = 0;
    friend constexpr bool operator==(const qzSelectedLink&, const qzSelectedLink&) = default;
};

struct qzGraphSize {
    int32_t width = 0;
    int32_t height = 0;
    friend constexpr bool operator==(const qzGraphSize&, const qzGraphSize&) = default;
};

// "True" or "False", for description lines.
qzSharedString BoolToText(bool value);

// The text lines drawn in a node's body.
class qzNodeDescription {
public:
    // Keeps the first min(n, old count) lines; new lines are empty. Negative counts give 0.
    void SetLineCount(int32_t count);
    int32_t GetLineCount() const { return static_cast<int32_t>(lines_.size()); }
    // Lines outside the count are ignored.
    void SetLine(int32_t index, const qzSharedString& text);
    // An empty string for lines outside the count.
    const qzSharedString& GetLine(int32_t index) const;
    // Line i at (left + 1, top + 1 + i x text height), clipped to the rectangle, transparent.
    void Draw(qzGraphSurface& surface, const qzIntRect& rect, const qzGraphFont& font,
              qzGraphColour colour) const;

private:
    std::vector<qzSharedString> lines_;
};

// The node of an entity: asks the entity `qzGetNodeMessage`; null for a missing entity, a null
// manager, or an object that is no editor node's runtime part.
qzGraphNode* FindNodeOfEntity(qzEntityManager* manager, int32_t entityId);

// Geometry in graph units.
// ((left + right) / 2, (top + bottom) / 2), integer division.
qzGraphPoint BoxCentre(const qzIntRect& box);
// Where the line from the box's centre toward the point leaves the box.
qzGraphPoint BoxEdgePoint(const qzIntRect& box, qzGraphPoint toward);
// Whether the point lies on the link between the two ends (2 units either side).
bool LinkHitTest(qzGraphPoint a, qzGraphPoint b, qzGraphPoint point);
// The two strokes of the arrow head at `tip` of a link heading from centre `a` to centre `b`:
// (start, end) of the first stroke, then of the second. None when the two centres coincide.
std::optional<std::array<qzGraphPoint, 4>> ArrowHeadStrokes(qzGraphPoint a, qzGraphPoint b,
                                                            qzGraphPoint tip);
// Left and top inside, right and bottom outside.
inline bool BoxContains(const qzIntRect& box, qzGraphPoint p) {
    return box.left <= p.x && p.x < box.right && box.top <= p.y && p.y < box.bottom;
}

class qzGraphNode {
public:
    static constexpr int32_t kHandleSize = 6;
    static constexpr qzGraphColour kSelectedBodyColour = 0xFFFF00;
    static constexpr qzGraphColour kNormalBodyColour = 0xC8C800;
    static constexpr qzGraphColour kNormalHeaderColour = 0x000064;
    static constexpr qzGraphColour kSelectedHeaderColour = 0x0000C4;
    static constexpr qzGraphColour kTitleColour = 0xFFFFFF;
    static constexpr qzGraphColour kDescriptionColour = 0x000000;

    qzGraphNode();
    virtual ~qzGraphNode();
    qzGraphNode(const qzGraphNode&) = delete;
    qzGraphNode& operator=(const qzGraphNode&) = delete;

    // True when the kind has a bound list or a bound slot.
    virtual bool AcceptsLink(int32_t kind) const;
    virtual void ConnectTo(qzGraphNode& target, int32_t kind);
    virtual void DisconnectFrom(qzGraphNode& target, int32_t kind);
    // (50, title height).
    virtual qzGraphSize GetSize() const;
    virtual qzIntRect GetRect() const = 0;
    virtual void SetRect(const qzIntRect& rect) = 0;
    // False here; an editor node's default is true.
    virtual bool CanLinkTo(qzGraphNode& target, int32_t kind);
    virtual bool CanBeLinkedFrom(qzGraphNode& source, int32_t kind);
    // Opens the settings; true when the user changed them. Here: the "no settings" box, false.
    virtual bool EditSettings(qzEditorWindow* parent);
    // Removes this node from the list, then EditSettings.
    virtual bool EditAndCollect(qzEditorWindow* parent, std::vector<qzGraphNode*>& nodes);
    // The runtime part's message target; null for a node without one.
    virtual qzEntity* GetRuntimeObject();
    virtual void Draw(qzGraphSurface& surface);
    virtual void DrawLinks(qzEntityManager* manager, const std::vector<qzSelectedLink>& selected,
                           qzGraphSurface& surface);

    // The runtime entity id, 0 without a runtime part.
    int32_t GetRuntimeId();

    // Binds a runtime id list to a kind (appended to the kind's lists) or a runtime id field
    // (the kind's slot). The node keeps pointers into its own runtime part.
    void BindLinkList(std::vector<int32_t>& ids, int32_t kind);
    void BindLinkSlot(int32_t& id, int32_t kind);
    // The kind's ids (see the top of this header); empty for kinds outside 0 to 3.
    std::vector<int32_t> LinkIds(int32_t kind) const;
    bool HasLink(int32_t targetId, int32_t kind) const;
    // The bound lists and slot of a kind (for copying and remapping links).
    const std::vector<std::vector<int32_t>*>& LinkLists(int32_t kind) const;
    int32_t* LinkSlot(int32_t kind) const;

    // Whether a link from this node to the target of the kind may be made, and makes it: false
    // and nothing when this node does not accept the kind; a refusal by CanLinkTo, or by the
    // target's CanBeLinkedFrom unless the no-consent flag is set, beeps and gives false; a link
    // that exists already changes nothing (true).
    bool TryLinkTo(qzGraphNode& target, int32_t kind);

    void SetSelectedColor(qzGraphColour colour) { selectedBody_ = colour; }
    void SetNormalColor(qzGraphColour colour) { normalBody_ = colour; }
    void SetTitleColor(qzGraphColour colour) { titleColour_ = colour; }
    void SetTextColor(qzGraphColour colour) { descriptionColour_ = colour; }
    qzGraphColour GetSelectedColor() const { return selectedBody_; }
    qzGraphColour GetNormalColor() const { return normalBody_; }
    qzGraphColour GetTitleColor() const { return titleColour_; }
    qzGraphColour GetTextColor() const { return descriptionColour_; }

    void SetSelected(bool selected) { selected_ = selected; }
    bool IsSelected() const { return selected_; }
    const qzSharedString& GetDisplayName() const { return displayName_; }
    void SetDisplayName(const qzSharedString& name) { displayName_ = name; }
    bool GetNoConsent() const { return noConsent_; }
    void SetNoConsent(bool noConsent) { noConsent_ = noConsent; }
    qzNodeFactory* GetFactory() const { return factory_; }
    void SetFactory(qzNodeFactory* factory) { factory_ = factory; }
    qzGraphDocument* GetDocument() const { return document_; }
    void SetDocument(qzGraphDocument* document) { document_ = document; }
    int32_t GetCategory() const { return category_; }
    void SetCategory(int32_t category) { category_ = category; }
    const qzGraphFont& GetTextFont() const { return textFont_; }
    const qzGraphFont& GetHeaderFont() const { return headerFont_; }
    int32_t GetTitleHeight() const { return titleHeight_; }
    int32_t GetLineHeight() const { return lineHeight_; }

    // Geometry (graph units).
    qzGraphPoint Centre() const { return BoxCentre(GetRect()); }
    // The four corner handles: top-left, top-right, bottom-left, bottom-right.
    std::array<qzIntRect, 4> HandleSquares() const;
    // Inside the rectangle, or in a handle when selected.
    bool HitTest(qzGraphPoint point) const;
    // Resizes by a handle under `from`, else moves the box; edges that crossed are swapped.
    void Drag(qzGraphPoint from, qzGraphPoint to);
    // All four corners (contain-all) or one corner inside the band (normalised first).
    bool InBand(const qzIntRect& band, bool containAll) const;
    // The first link of this node (kinds 0 to 3, ids in order) whose target node exists and
    // whose centre-to-centre line passes the link hit test.
    struct LinkAt {
        int32_t target = 0;
        int32_t kind = 0;
    };
    std::optional<LinkAt> FindLinkAt(qzEntityManager* manager, qzGraphPoint point) const;

private:
    qzGraphFont textFont_;
    qzGraphFont headerFont_;
    qzGraphColour selectedBody_ = kSelectedBodyColour;
    qzGraphColour normalBody_ = kNormalBodyColour;
    qzGraphColour normalHeader_ = kNormalHeaderColour;
    qzGraphColour selectedHeader_ = kSelectedHeaderColour;
    qzGraphColour titleColour_ = kTitleColour;
    qzGraphColour descriptionColour_ = kDescriptionColour;
    int32_t titleHeight_ = 16;
    int32_t lineHeight_ = 16;
    bool selected_ = false;
    std::array<std::vector<std::vector<int32_t>*>, kLinkKindCount> linkLists_;
    std::array<int32_t*, kLinkKindCount> linkSlots_{};
    qzNodeFactory* factory_ = nullptr;
    qzSharedString displayName_;
    bool noConsent_ = false;
    qzGraphDocument* document_ = nullptr;
    int32_t category_ = 0;
};

class qzEditorNode : public qzGraphNode {
public:
    // (150, line count x line height + title height + 5).
    qzGraphSize GetSize() const override;
    bool CanLinkTo(qzGraphNode& target, int32_t kind) override;
    bool CanBeLinkedFrom(qzGraphNode& source, int32_t kind) override;
    // The box, then the description in the body.
    void Draw(qzGraphSurface& surface) override;

    qzNodeDescription& Description() { return description_; }
    const qzNodeDescription& Description() const { return description_; }

private:
    qzNodeDescription description_;
};

// The layer of every concrete editor class (edit_node.h), which derives from it and from the
// runtime class it edits.
class qzTriggerNode : public qzEditorNode {
public:
    qzIntRect GetRect() const override { return RuntimeBoxRect(); }
    void SetRect(const qzIntRect& rect) override { SetRuntimeBoxRect(rect); }
    // The "no settings" box, false.
    bool EditSettings(qzEditorWindow* parent) override;
    // Called once on every fresh copy of a node.
    virtual void OnCloned() {}
    // Brings the node up to date after its runtime part has read its record (the description
    // lines, the colours, or nothing: each kind's own); nothing here.
    virtual void RefreshAfterLoad() {}

    // The runtime part's box rectangle and owner; supplied by edit_node.h.
    virtual qzIntRect RuntimeBoxRect() const = 0;
    virtual void SetRuntimeBoxRect(const qzIntRect& rect) = 0;
    virtual void SetRuntimeOwner(qzLevelMLP* owner) = 0;
};

// The box "No settings available for this object." captioned "Settings"; false.
bool ShowNoSettingsMessage(qzEditorWindow* parent);
