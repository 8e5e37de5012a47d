/*
 * Draws the mission graph's boxes and arrows, tests points against them and edits their links. A
 * node stores no links itself: it keeps borrowed pointers to id lists and slots, so these must be
 * bound before a link operation can have an effect. LinkIds gathers the ids of a kind; drawing and
 * link picking then turn each id into a node with FindNodeOfEntity, which asks the entity by
 * message. TryLinkTo is the checked way to ConnectTo, which itself tests neither permission nor
 * duplicates. Moves and resizes end in SetRect, which qzTriggerNode forwards to the runtime part.
 */
#include "editor/graph/graph_node.h"

#include "foundation/entity.h"
#include "foundation/entity_manager.h"
#include "mission/core/trigger_payloads.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// GetLine returns a reference, so the empty answer has to be an object that outlives the call.
const qzSharedString& EmptyLine() {
    static const qzSharedString empty;
    return empty;
}

// Guards every index into linkLists_ and linkSlots_, which hold exactly kLinkKindCount entries.
bool ValidKind(int32_t kind) {
    return kind >= 0 && kind < kLinkKindCount;
}

int32_t Truncate(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Casting a float outside the int32 range is undefined, so the value is first held within
    // 2,000,000,000 either way, just inside the limit of 2,147,483,647.
    return static_cast<int32_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}

}  // namespace

qzGraphColour LinkKindColour(int32_t kind) {
    switch (kind) {
    case kLinkSubject:
        return 0x00C000;
    case kLinkTarget:
        return 0x0000FF;
    case kLinkAlternate:
        return 0xFF8000;
    default:
        return 0x000000;
    }
}

qzSharedString BoolToText(bool value) {
    return qzSharedString(value ? u"True" : u"False");
}

// --- description lines ---

void qzNodeDescription::SetLineCount(int32_t count) {
    // A negative count cast straight to size_t would become a huge size, hence the floor of 0.
    lines_.resize(static_cast<size_t>(std::max(count, 0)));
}

void qzNodeDescription::SetLine(int32_t index, const qzSharedString& text) {
    if (index >= 0 && index < GetLineCount()) {
        lines_[static_cast<size_t>(index)] = text;
    }
}

const qzSharedString& qzNodeDescription::GetLine(int32_t index) const {
    if (index >= 0 && index < GetLineCount()) {
        return lines_[static_cast<size_t>(index)];
    }
    return EmptyLine();
}

void qzNodeDescription::Draw(qzGraphSurface& surface, const qzIntRect& rect,
                             const qzGraphFont& font, qzGraphColour colour) const {
    surface.Save();
    surface.IntersectClip(rect);
    surface.SelectFont(font);
    surface.SetTransparentBackground();
    surface.SetTextColour(colour);
    // Measured after SelectFont so that the line spacing follows the font the text is drawn in.
    const int32_t lineHeight = surface.TextHeight();
    for (int32_t i = 0; i < GetLineCount(); ++i) {
        surface.TextOut(rect.left + 1, rect.top + 1 + i * lineHeight, lines_[static_cast<size_t>(i)]);
    }
    surface.Restore();
}

// --- lookup and geometry ---

qzGraphNode* FindNodeOfEntity(qzEntityManager* manager, int32_t entityId) {
    if (!manager) {
        return nullptr;
    }
    qzEntity* entity = manager->GetEntity(entityId);
    if (!entity) {
        return nullptr;
    }
    RegisterTriggerPayloadNames();
    // The message carries the address of this pointer, and qzEditNode::OnGetNodeMessage writes the
    // node into it. An entity that does not answer leaves it null, which is how callers recognise
    // an object without a node.
    qzGraphNode* node = nullptr;
    SendMessageTo(entity, qzMessages::qzGetNodeMessage, &node);
    return node;
}

qzGraphPoint BoxCentre(const qzIntRect& box) {
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
}

// Compares the slope of the direction with that of the box's diagonal to pick the edge, then
// scales the direction to reach it. For the box (0, 0, 100, 50) and the point (150, 45), dx is 100
// and dy is 20; 0.2 x 100 = 20 does not exceed the height 50, so the line leaves through the right
// edge at y = 25 + 50 x 20 / 100 = 35.
qzGraphPoint BoxEdgePoint(const qzIntRect& box, qzGraphPoint toward) {
    const int32_t halfWidth = (box.right - box.left) / 2;
    const int32_t halfHeight = (box.bottom - box.top) / 2;
    const qzGraphPoint centre = BoxCentre(box);
    const int32_t dx = toward.x - centre.x;
    const int32_t dy = toward.y - centre.y;
    if (dx == 0 && dy == 0) {
        return centre;
    }
    const float adx = std::fabs(static_cast<float>(dx));
    const float ady = std::fabs(static_cast<float>(dy));
    // A vertical direction leaves through the top or bottom edge; the ratio would divide by 0.
    const bool throughTopOrBottom =
        dy != 0 && (dx == 0 || ady / adx * static_cast<float>(box.right - box.left) >
                                   static_cast<float>(box.bottom - box.top));
    if (throughTopOrBottom) {
        const float x = static_cast<float>(box.left + halfWidth) +
                        static_cast<float>(halfHeight) * static_cast<float>(dx) / ady;
        return {Truncate(x), toward.y < centre.y ? box.top : box.bottom};
    }
    // adx cannot be 0 here: with dx 0 and dy not 0 the branch above was taken, and with both 0 the
    // centre was returned.
    const float y = static_cast<float>(box.top + halfHeight) +
                    static_cast<float>(halfWidth) * static_cast<float>(dy) / adx;
    return {toward.x >= centre.x ? box.right : box.left, Truncate(y)};
}

bool LinkHitTest(qzGraphPoint a, qzGraphPoint b, qzGraphPoint point) {
    // Ordering the ends by x makes dx below zero or positive, never negative, so only the sign of
    // dy tells whether the link rises or falls.
    const qzGraphPoint left = a.x <= b.x ? a : b;
    const qzGraphPoint right = a.x <= b.x ? b : a;
    if (point.x < left.x || point.x > right.x || point.y < std::min(left.y, right.y) ||
        point.y > std::max(left.y, right.y)) {
        return false;
    }
    const int32_t dx = right.x - left.x;
    const int32_t dy = right.y - left.y;
    if (dx == 0) {
        return std::abs(point.x - left.x) <= 2;
    }
    const float slope = static_cast<float>(dy) / static_cast<float>(dx);
    // The distance is measured along the axis in which the link changes less, so a steep link is
    // not judged by its fast-changing y. From (0, 0) to (100, 50), the point (40, 21) gives y =
    // 20, which is 1 away and a hit. In the other case the slope is at least 1 in size, so
    // dividing by it is sound.
    if (std::abs(dy) < std::abs(dx)) {
        const int32_t y = Truncate(slope * static_cast<float>(point.x - left.x));
        return std::abs(y - (point.y - left.y)) <= 2;
    }
    const int32_t x = Truncate(static_cast<float>(point.y - left.y) / slope);
    return std::abs(x - (point.x - left.x)) <= 2;
}

// The strokes run from one barb to the tip and from the tip to the other barb. For a link from (0,
// 0) to (100, 0) with its tip at (80, 0), the barbs are (60, -4) and (60, 4).
std::optional<std::array<qzGraphPoint, 4>> ArrowHeadStrokes(qzGraphPoint a, qzGraphPoint b,
                                                            qzGraphPoint tip) {
    const float dx = static_cast<float>(b.x - a.x);
    const float dy = static_cast<float>(b.y - a.y);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) {
        return std::nullopt;
    }
    float angle = std::asin(std::clamp(dy / length, -1.0f, 1.0f));
    // asin only yields angles pointing right. Replacing the angle by -(angle + pi) negates its
    // cosine and keeps its sine, which turns the arrow left without changing its vertical
    // direction.
    if (dx < 0.0f) {
        angle = -(angle + std::numbers::pi_v<float>);
    }
    const float ux = std::cos(angle);
    const float uy = std::sin(angle);
    // The normal (sin a, -cos a), 4 units either side of the shaft 20 units back from the tip.
    const float nx = std::sin(angle);
    const float ny = -std::cos(angle);
    const float px = static_cast<float>(tip.x);
    const float py = static_cast<float>(tip.y);
    return std::array<qzGraphPoint, 4>{
        qzGraphPoint{Truncate(px - 20.0f * ux + 4.0f * nx), Truncate(py - 20.0f * uy + 4.0f * ny)},
        tip, tip,
        qzGraphPoint{Truncate(px - 20.0f * ux - 4.0f * nx), Truncate(py - 20.0f * uy - 4.0f * ny)}};
}

// --- qzGraphNode ---

qzGraphNode::qzGraphNode() = default;
// In qzEditNode the runtime part is a later base and is destroyed before this runs, so the bound
// lists and slots must not be followed here.
qzGraphNode::~qzGraphNode() = default;

bool qzGraphNode::AcceptsLink(int32_t kind) const {
    return ValidKind(kind) && (!linkLists_[kind].empty() || linkSlots_[kind] != nullptr);
}

void qzGraphNode::ConnectTo(qzGraphNode& target, int32_t kind) {
    if (!ValidKind(kind)) {
        return;
    }
    const int32_t id = target.GetRuntimeId();
    // Lists take precedence over a slot. qzEditNode's constructor binds a trigger's Targets() to
    // kind 0 before the concrete class's constructor body runs, so new normal links of such a node
    // go there. A slot holds one id, and a new link replaces the old one.
    if (!linkLists_[kind].empty()) {
        linkLists_[kind].front()->push_back(id);
    } else if (linkSlots_[kind]) {
        *linkSlots_[kind] = id;
    }
}

void qzGraphNode::DisconnectFrom(qzGraphNode& target, int32_t kind) {
    if (!ValidKind(kind)) {
        return;
    }
    // The caller must name a target that is really linked: a slot is set to 0 without comparing
    // its id.
    if (!linkLists_[kind].empty()) {
        RemoveFirstId(*linkLists_[kind].front(), target.GetRuntimeId());
    } else if (linkSlots_[kind]) {
        *linkSlots_[kind] = 0;
    }
}

qzGraphSize qzGraphNode::GetSize() const {
    return {50, titleHeight_};
}

bool qzGraphNode::CanLinkTo(qzGraphNode&, int32_t) {
    return false;
}

bool qzGraphNode::CanBeLinkedFrom(qzGraphNode&, int32_t) {
    return false;
}

bool qzGraphNode::EditSettings(qzEditorWindow* parent) {
    return ShowNoSettingsMessage(parent);
}

// The node leaves the list whether or not the settings change, and the erase invalidates the
// caller's iterators from that position on.
bool qzGraphNode::EditAndCollect(qzEditorWindow* parent, std::vector<qzGraphNode*>& nodes) {
    auto it = std::find(nodes.begin(), nodes.end(), this);
    if (it != nodes.end()) {
        nodes.erase(it);
    }
    return EditSettings(parent);
}

qzEntity* qzGraphNode::GetRuntimeObject() {
    return nullptr;
}

int32_t qzGraphNode::GetRuntimeId() {
    const qzEntity* runtime = GetRuntimeObject();
    return runtime ? runtime->GetEntityId() : 0;
}

void qzGraphNode::Draw(qzGraphSurface& surface) {
    surface.Save();
    const qzIntRect rect = GetRect();
    surface.IntersectClip(rect);
    surface.SelectFont(headerFont_);
    // The header's height comes from the header font just selected, not from titleHeight_, which
    // the size and the description's position use.
    const int32_t headerBottom = rect.top + surface.TextHeight() + 2;
    surface.SelectBrush(selected_ ? selectedHeader_ : normalHeader_);
    surface.Rectangle({rect.left, rect.top, rect.right, headerBottom});
    surface.SelectBrush(selected_ ? selectedBody_ : normalBody_);
    surface.Rectangle({rect.left, headerBottom, rect.right, rect.bottom});
    surface.SelectFont(textFont_);
    surface.SetTransparentBackground();
    surface.SetTextColour(titleColour_);
    surface.TextOut(rect.left + 1, rect.top + 1, displayName_);
    surface.Restore();
    // The handles lie outside the rectangle, so they are drawn after Restore has lifted the clip
    // that would cut them off.
    if (selected_) {
        for (const qzIntRect& handle : HandleSquares()) {
            surface.FillRect(handle, 0x000000);
        }
    }
}

void qzGraphNode::DrawLinks(qzEntityManager* manager, const std::vector<qzSelectedLink>& selected,
                            qzGraphSurface& surface) {
    const int32_t sourceId = GetRuntimeId();
    for (int32_t kind = 0; kind < kLinkKindCount; ++kind) {
        for (int32_t id : LinkIds(kind)) {
            qzGraphNode* target = FindNodeOfEntity(manager, id);
            if (!target) {
                continue;
            }
            // Selection is matched by value, so an id listed twice under one kind shows both of
            // its links as selected.
            const bool isSelected = std::find(selected.begin(), selected.end(),
                                              qzSelectedLink{sourceId, id, kind}) != selected.end();
            surface.Save();
            surface.SelectPen(isSelected ? kSelectedLinkColour : LinkKindColour(kind),
                              isSelected ? kSelectedLinkWidth : 1);
            const qzGraphPoint a = Centre();
            const qzGraphPoint b = target->Centre();
            // The shaft runs from edge to edge, but its direction is taken from the two centres,
            // so the arrow head lines up with it and touches the target's border.
            const qzGraphPoint tip = BoxEdgePoint(target->GetRect(), a);
            surface.Line(BoxEdgePoint(GetRect(), b), tip);
            if (auto strokes = ArrowHeadStrokes(a, b, tip)) {
                surface.Line((*strokes)[0], (*strokes)[1]);
                surface.Line((*strokes)[2], (*strokes)[3]);
            }
            surface.Restore();
        }
    }
}

// Stores the address, not a copy: the vector must stay where it is for the node's lifetime.
// Binding order matters, since ConnectTo and DisconnectFrom change only the first list.
void qzGraphNode::BindLinkList(std::vector<int32_t>& ids, int32_t kind) {
    if (ValidKind(kind)) {
        linkLists_[kind].push_back(&ids);
    }
}

void qzGraphNode::BindLinkSlot(int32_t& id, int32_t kind) {
    if (ValidKind(kind)) {
        linkSlots_[kind] = &id;
    }
}

std::vector<int32_t> qzGraphNode::LinkIds(int32_t kind) const {
    std::vector<int32_t> ids;
    if (!ValidKind(kind)) {
        return ids;
    }
    if (!linkLists_[kind].empty()) {
        for (const std::vector<int32_t>* list : linkLists_[kind]) {
            ids.insert(ids.end(), list->begin(), list->end());
        }
    } else if (linkSlots_[kind]) {
        // An unset slot therefore yields one id of 0, not an empty result.
        ids.push_back(*linkSlots_[kind]);
    }
    return ids;
}

bool qzGraphNode::HasLink(int32_t targetId, int32_t kind) const {
    const std::vector<int32_t> ids = LinkIds(kind);
    return std::find(ids.begin(), ids.end(), targetId) != ids.end();
}

const std::vector<std::vector<int32_t>*>& qzGraphNode::LinkLists(int32_t kind) const {
    static const std::vector<std::vector<int32_t>*> none;
    return ValidKind(kind) ? linkLists_[kind] : none;
}

int32_t* qzGraphNode::LinkSlot(int32_t kind) const {
    return ValidKind(kind) ? linkSlots_[kind] : nullptr;
}

// An unsupported kind or a link to itself fails silently, while a refusal by the rules beeps. The
// no-consent flag belongs to this source node and skips only the target's say, not its own
// CanLinkTo.
bool qzGraphNode::TryLinkTo(qzGraphNode& target, int32_t kind) {
    if (&target == this || !AcceptsLink(kind)) {
        return false;
    }
    if (!CanLinkTo(target, kind) || (!noConsent_ && !target.CanBeLinkedFrom(*this, kind))) {
        EditorWarningBeep();
        return false;
    }
    // HasLink looks through every bound list, so an id found only in a second list is not added to
    // the first again.
    if (!HasLink(target.GetRuntimeId(), kind)) {
        ConnectTo(target, kind);
    }
    return true;
}

// Each square touches a corner from outside. As BoxContains leaves out right and bottom edges, no
// point is in both the box and a handle.
std::array<qzIntRect, 4> qzGraphNode::HandleSquares() const {
    const qzIntRect r = GetRect();
    const int32_t s = kHandleSize;
    return {qzIntRect{r.left - s, r.top - s, r.left, r.top},
            qzIntRect{r.right, r.top - s, r.right + s, r.top},
            qzIntRect{r.left - s, r.bottom, r.left, r.bottom + s},
            qzIntRect{r.right, r.bottom, r.right + s, r.bottom + s}};
}

bool qzGraphNode::HitTest(qzGraphPoint point) const {
    if (BoxContains(GetRect(), point)) {
        return true;
    }
    if (selected_) {
        for (const qzIntRect& handle : HandleSquares()) {
            if (BoxContains(handle, point)) {
                return true;
            }
        }
    }
    return false;
}

void qzGraphNode::Drag(qzGraphPoint from, qzGraphPoint to) {
    const int32_t dx = to.x - from.x;
    const int32_t dy = to.y - from.y;
    // Handles are taken from the rectangle before the change, and the selected flag is not
    // consulted. With the box (10, 10, 60, 40), a drag from (62, 42) to (72, 52) starts in the
    // bottom-right handle and gives (10, 10, 70, 50).
    const std::array<qzIntRect, 4> handles = HandleSquares();
    qzIntRect r = GetRect();
    if (BoxContains(handles[0], from)) {
        r.left += dx;
        r.top += dy;
    } else if (BoxContains(handles[1], from)) {
        r.right += dx;
        r.top += dy;
    } else if (BoxContains(handles[2], from)) {
        r.left += dx;
        r.bottom += dy;
    } else if (BoxContains(handles[3], from)) {
        r.right += dx;
        r.bottom += dy;
    } else {
        r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    // BoxContains finds nothing in a box with crossed edges, so the order is restored before the
    // rectangle is stored.
    if (r.left > r.right) {
        std::swap(r.left, r.right);
    }
    if (r.top > r.bottom) {
        std::swap(r.top, r.bottom);
    }
    SetRect(r);
}

bool qzGraphNode::InBand(const qzIntRect& band, bool containAll) const {
    const qzIntRect b{std::min(band.left, band.right), std::min(band.top, band.bottom),
                      std::max(band.left, band.right), std::max(band.top, band.bottom)};
    const qzIntRect r = GetRect();
    const qzGraphPoint corners[] = {
        {r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    int32_t inside = 0;
    for (const qzGraphPoint& corner : corners) {
        // A corner on the band's right or bottom edge counts as outside. A band (0, 0, 100, 100)
        // over the box (50, 50, 100, 80) holds two corners: enough for a touch, not for
        // contain-all. A band lying wholly within a box holds none.
        inside += BoxContains(b, corner) ? 1 : 0;
    }
    return containAll ? inside == 4 : inside > 0;
}

std::optional<qzGraphNode::LinkAt> qzGraphNode::FindLinkAt(qzEntityManager* manager,
                                                           qzGraphPoint point) const {
    for (int32_t kind = 0; kind < kLinkKindCount; ++kind) {
        for (int32_t id : LinkIds(kind)) {
            const qzGraphNode* target = FindNodeOfEntity(manager, id);
            // The test runs from centre to centre, unlike the drawn shaft, so a point over either
            // box can also hit the link.
            if (target && LinkHitTest(Centre(), target->Centre(), point)) {
                return LinkAt{id, kind};
            }
        }
    }
    return std::nullopt;
}

// --- qzEditorNode ---

qzGraphSize qzEditorNode::GetSize() const {
    // Three lines give 3 x 16 + 16 + 5 = 69 units with the default heights.
    return {150, description_.GetLineCount() * GetLineHeight() + GetTitleHeight() + 5};
}

// Consent is the default here; AcceptsLink still limits links to bound kinds, and a concrete class
// overrides this to be stricter.
bool qzEditorNode::CanLinkTo(qzGraphNode&, int32_t) {
    return true;
}

bool qzEditorNode::CanBeLinkedFrom(qzGraphNode&, int32_t) {
    return true;
}

void qzEditorNode::Draw(qzGraphSurface& surface) {
    qzGraphNode::Draw(surface);
    const qzIntRect r = GetRect();
    // The base Draw has restored the surface by now, so the description sets its own clip, inset
    // by one unit at the sides and bottom to stay off the box's outline.
    description_.Draw(surface, {r.left + 1, r.top + GetTitleHeight() + 2, r.right - 1, r.bottom - 1},
                      GetTextFont(), GetTextColor());
}

// --- qzTriggerNode ---

bool qzTriggerNode::EditSettings(qzEditorWindow* parent) {
    return ShowNoSettingsMessage(parent);
}

bool ShowNoSettingsMessage(qzEditorWindow* parent) {
    EditorMessageBox(parent, qzSharedString(u"No settings available for this object."),
                     qzSharedString(u"Settings"), qzEditorIcon::Information);
    return false;
}
