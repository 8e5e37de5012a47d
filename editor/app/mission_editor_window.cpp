// The mission editor's windows, built as a module of its own ("qz_mission_editor.so") that the
// program loads at the first MISSIONEDITOR (editor/app/mission_editor.h), so that a program that
// never opens the editor never maps the toolkit. It takes the engine's symbols from the program.
//
// The application runs on the engine's main thread: `qzMissionEditorRun` starts the toolkit,
// builds the main frame and the document template, opens the level's mission and runs the
// toolkit's loop until the main frame closes. The loop's idle time drives the engine
// (`MissionEditorIdle`). Documents are `CNodewrightDoc`, views `CNodewrightView` on a scrolled
// canvas that draws the graph's boxes and links through the graph's drawing surface.
//
// For tests, the environment variable QZ_TEST_EDITOR_COMMANDS holds menu command ids separated
// by "|" that the main frame issues one after another once it shows (57603 Save, 32823 Run
// mission, 57665 Exit...).
#include "editor/app/mission_editor_window.h"
#include "editor/app/mission_document.h"
#include "editor/app/mission_editor.h"
#include "editor/graph/editor_ui.h"
#include "editor/graph/graph_node.h"
#include "editor/graph/graph_surface.h"
#include "editor/nodes/edit_mission.h"
#include "foundation/entity_manager.h"
#include "platform/text/text.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/wx.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Goes through UTF-8 because the engine's 16-bit characters and the toolkit's strings need not
// share a character width.
wxString ToWx(const qzSharedString& text) {
    return wxString::FromUTF8(qz::platform::ToUtf8(text.CStr(), text.Length()));
}

// The way back, again through UTF-8. Both buffers are named locals so that they outlive the calls
// reading their raw pointers, and the lengths are passed on instead of relying on a terminator.
qzSharedString FromWx(const wxString& text) {
    const wxScopedCharBuffer bytes = text.ToUTF8();
    std::u16string wide = qz::platform::FromUtf8(bytes.data(), bytes.length());
    return qzSharedString::FromWide(wide.data(), static_cast<int32_t>(wide.size()));
}

namespace {

// Engine paths use backslashes and stay relative to the current folder where they can.
qzSharedString EnginePathFromHost(const wxString& host) {
    wxString path = host;
    // The slash at the end makes the prefix match whole folder names: with the current folder
    // /games/qz, "/games/qz/Scripts/Demo.qzScript" becomes "Scripts\Demo.qzScript", while
    // "/games/qz2/Demo.qzScript" is left absolute.
    const wxString here = wxGetCwd() + "/";
    if (path.StartsWith(here)) {
        path = path.Mid(here.length());
    }
    // A path still absolute here lies outside the current folder and keeps its forward slashes.
    if (!path.StartsWith("/")) {
        path.Replace("/", "\\");
    }
    return FromWx(path);
}

// Turns the separators only: a relative engine path stays relative, so the result depends on the
// current folder when the file is opened.
wxString HostPathFromEngine(const qzSharedString& path) {
    wxString host = ToWx(path);
    host.Replace("\\", "/");
    return host;
}

// Red is in the highest of the three bytes: 0xFF8000 gives red 255, green 128, blue 0. Bits above
// the lower 24 are ignored.
wxColour Colour(qzGraphColour colour) {
    return wxColour((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// The graph's drawing surface over a device context.
class qzWxSurface final : public qzGraphSurface {
public:
    // Applies the default state at once, so drawing does not depend on what the device context was
    // set to before.
    explicit qzWxSurface(wxDC& dc) : dc_(dc) { Apply(); }

    // Pushes a copy of the whole state, clip included; the matching Restore brings all of it back.
    void Save() override { saved_.push_back(state_); }
    void Restore() override {
        // A Restore without a Save before it changes nothing.
        if (saved_.empty()) {
            return;
        }
        state_ = saved_.back();
        saved_.pop_back();
        Apply();
    }
    void IntersectClip(const qzIntRect& rect) override {
        wxRect clip(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        // The clip can only shrink here: after 0, 0, 100, 100, a call with 50, 50, 150, 150 leaves
        // the 50 x 50 square at 50, 50. Only Restore widens it again.
        state_.clip = state_.clipped ? state_.clip.Intersect(clip) : clip;
        state_.clipped = true;
        Apply();
    }
    void SelectFont(const qzGraphFont& font) override {
        // The size is in pixels; width 0 lets the toolkit choose the natural width for the height.
        // Weights from 700 up become bold and lighter ones are drawn normal.
        state_.font =
            wxFont(wxFontInfo(wxSize(0, font.height))
                       .FaceName(ToWx(qzSharedString(font.face)))
                       .Bold(font.weight >= 700)
                       .Family(font.romanFamily ? wxFONTFAMILY_ROMAN : wxFONTFAMILY_DEFAULT));
        Apply();
    }
    // Measures the font selected last, which is already on the device context because SelectFont
    // applies it immediately.
    int32_t TextHeight() override { return dc_.GetCharHeight(); }
    void SelectPen(qzGraphColour colour, int32_t width) override {
        state_.pen = wxPen(Colour(colour), width);
        Apply();
    }
    void SelectBrush(qzGraphColour colour) override {
        state_.brush = wxBrush(Colour(colour));
        Apply();
    }
    void SetTextColour(qzGraphColour colour) override {
        state_.text = Colour(colour);
        Apply();
    }
    void SetTransparentBackground() override {
        // No call turns this off again; a caller that needs an opaque text background later has to
        // bracket the change with Save and Restore.
        state_.transparent = true;
        Apply();
    }
    void Rectangle(const qzIntRect& rect) override {
        // The right and bottom edges are turned into a size: left 10, right 30 draws 20 pixels
        // wide. The current pen draws the border and the current brush fills it.
        dc_.DrawRectangle(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    void FillRect(const qzIntRect& rect, qzGraphColour colour) override {
        // The pen and brush go straight to the device context, not into state_, so the Apply at
        // the end brings the caller's own back. Without a pen, the fill gets no border.
        dc_.SetPen(*wxTRANSPARENT_PEN);
        dc_.SetBrush(wxBrush(Colour(colour)));
        dc_.DrawRectangle(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        Apply();
    }
    void TextOut(int32_t x, int32_t y, const qzSharedString& text) override {
        dc_.DrawText(ToWx(text), x, y);
    }
    void Line(qzGraphPoint from, qzGraphPoint to) override {
        dc_.DrawLine(from.x, from.y, to.x, to.y);
    }

private:
    // Everything Save and Restore carry. The members' initial values are the surface's defaults,
    // among them a bold font 16 pixels high; clip has a meaning only while clipped is true.
    struct State {
        wxPen pen{*wxBLACK, 1};
        wxBrush brush{*wxWHITE};
        wxFont font{wxFontInfo(wxSize(0, 16)).Bold()};
        wxColour text{*wxBLACK};
        bool transparent = false;
        bool clipped = false;
        wxRect clip;
    };
    // Sends the whole state to the device context after each change, so Restore needs no record of
    // what differed.
    void Apply() {
        dc_.SetPen(state_.pen);
        dc_.SetBrush(state_.brush);
        dc_.SetFont(state_.font);
        dc_.SetTextForeground(state_.text);
        dc_.SetBackgroundMode(state_.transparent ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
        // The toolkit intersects a new clipping region with the one in force, so the old one has
        // to go first; otherwise a Restore could not widen the clip.
        dc_.DestroyClippingRegion();
        if (state_.clipped) {
            dc_.SetClippingRegion(state_.clip);
        }
    }

    // Borrowed: the device context has to outlive the surface.
    wxDC& dc_;
    State state_;
    std::vector<State> saved_;
};

// Carries message boxes and the beep from callers that know only qzEditorUi to the toolkit, so
// that they need none of its headers.
class qzWxEditorUi final : public qzEditorUi {
public:
    void MessageBox(qzEditorWindow* parent, const qzSharedString& text,
                    const qzSharedString& caption, qzEditorIcon icon) override {
        // The icon kind adds one flag to the OK button, and None adds nothing. A null parent stays
        // null through WindowOf, which the toolkit accepts as a box without a parent.
        long style = wxOK;
        switch (icon) {
            case qzEditorIcon::Information:
                style |= wxICON_INFORMATION;
                break;
            case qzEditorIcon::Warning:
                style |= wxICON_WARNING;
                break;
            case qzEditorIcon::Error:
                style |= wxICON_ERROR;
                break;
            case qzEditorIcon::None:
                break;
        }
        wxMessageBox(ToWx(text), ToWx(caption), style, WindowOf(parent));
    }
    void WarningBeep() override { wxBell(); }
};

// Installed by the application's OnInit and taken out in its OnExit, so callers reach it only
// while the toolkit is up.
qzWxEditorUi g_Ui;

// Window ids of the editor's own commands (the toolkit takes ids below 0x7FFF only); the
// command numbers of the editor's resources map onto them (`CommandIdOf`).
enum : int {
    kRunMission = wxID_HIGHEST + 1,
    kRunSelection,
    kCarSettings,
    kCharacterSettings,
    kLightingSettings,
    kViewToolBar,
    kViewStatusBar,
    kNextPane,
    kPreviousPane,
};

// The window id of a resource command number (the platform's standard commands and the
// editor's own); the number itself when it is none of them.
int CommandIdOf(long number) {
    static const std::pair<long, int> kCommands[] = {
        {57600, wxID_NEW},      {57601, wxID_OPEN},          {57603, wxID_SAVE},
        {57604, wxID_SAVEAS},   {57606, wxID_PRINT_SETUP},   {57607, wxID_PRINT},
        {57609, wxID_PREVIEW},  {57665, wxID_EXIT},          {57664, wxID_ABOUT},
        {57643, wxID_UNDO},     {57635, wxID_CUT},           {57634, wxID_COPY},
        {57637, wxID_PASTE},    {32823, kRunMission},        {32824, kRunSelection},
        {32825, kCarSettings},  {32827, kCharacterSettings}, {32828, kLightingSettings},
        {59392, kViewToolBar},  {59393, kViewStatusBar},     {57680, kNextPane},
        {57681, kPreviousPane},
    };
    for (const auto& [resource, id] : kCommands) {
        if (resource == number) {
            return id;
        }
    }
    return static_cast<int>(number);
}

// Declared ahead because the canvas keeps a pointer to its view, and the view in turn creates the
// canvas.
class CNodewrightView;

// Adapts the toolkit's document to qzMissionDocument: the framework decides when to create, open,
// save or close, and the mission does the work. Each document holds its own mission and so its own
// entity manager, which goes when the document is deleted.
class CNodewrightDoc final : public wxDocument {
public:
    bool OnNewDocument() override {
        if (!wxDocument::OnNewDocument()) {
            return false;
        }
        return mission_.NewDocument();
    }
    bool OnOpenDocument(const wxString& filename) override {
        // A file without a root is reported but still opens: the function goes on and answers
        // true, so the window stays with the nodes that were read. SaveMission refuses such a
        // document because it has no root.
        if (!mission_.OpenDocument(EnginePathFromHost(filename))) {
            wxMessageBox(wxString::Format("%s holds no mission the editor can show.", filename),
                         "Nodewright", wxOK | wxICON_WARNING);
        }
        SetFilename(filename, true);
        SetDocumentSaved(true);
        UpdateAllViews();
        return true;
    }
    bool OnSaveDocument(const wxString& filename) override {
        // The toolkit's own saving is not called, since the mission writes both of its files
        // itself. The document takes the new name only after success, so a failed attempt here
        // leaves the old name in place.
        const bool saved = mission_.SaveMission(EnginePathFromHost(filename));
        if (saved) {
            wxMessageBox("Mission saved", "Ostrevan", wxOK);
            SetFilename(filename, true);
        } else {
            wxMessageBox(wxString::Format("The mission was not saved to %s (the console says why).",
                                          filename),
                         "Ostrevan", wxOK | wxICON_ERROR);
        }
        return saved;
    }
    // Save writes whenever asked (a document is never marked changed); one never saved asks for
    // its name first.
    bool Save() override {
        if (GetFilename().empty()) {
            return SaveAs();
        }
        return OnSaveDocument(GetFilename());
    }
    // No editor operation marks a document changed, so closing never asks to save.
    bool IsModified() const override { return false; }
    void Modify(bool) override {}

    qzMissionDocument& Mission() { return mission_; }
    qzSharedString EnginePath() const {
        return GetFilename().empty() ? qzSharedString() : EnginePathFromHost(GetFilename());
    }

private:
    qzMissionDocument mission_;
    wxDECLARE_DYNAMIC_CLASS(CNodewrightDoc);
};
// Lets the document template create the class from its CLASSINFO, which also requires a
// constructor without arguments.
wxIMPLEMENT_DYNAMIC_CLASS(CNodewrightDoc, wxDocument);

// The scrolled canvas of one view: the boxes in creation order, then their links.
class qzGraphCanvas final : public wxScrolledWindow {
public:
    qzGraphCanvas(wxWindow* parent, CNodewrightView* view);
    void OnDraw(wxDC& dc) override;

private:
    // Borrowed. The canvas is a child of the view's frame and is deleted with that frame.
    CNodewrightView* view_;
};

// Joins a document to its child frame and canvas. OnCreate builds the windows, the canvas sends
// painting and double-clicks to Draw and EditAt, and the event table brings in the two run
// commands.
class CNodewrightView final : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    // wxView requires this method, but on screen the canvas paints through Draw instead.
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject*) override {
        // canvas_ is null until OnCreate has built the windows, and an update before that has
        // nothing to repaint.
        if (canvas_ != nullptr) {
            canvas_->Refresh();
        }
    }
    bool OnClose(bool deleteWindow) override {
        // The base class closes the document first and can refuse; the view then stays as it is.
        if (!wxView::OnClose(deleteWindow)) {
            return false;
        }
        // Deactivated before its frame is destroyed, so the document manager stops treating the
        // view as the current one.
        Activate(false);
        if (deleteWindow && GetFrame() != nullptr) {
            GetFrame()->Destroy();
            // Forgetting the frame keeps a second close from destroying it again.
            SetFrame(nullptr);
        }
        return true;
    }

    // The cast holds because the application's only document template pairs this view class with
    // CNodewrightDoc.
    CNodewrightDoc* Doc() const { return static_cast<CNodewrightDoc*>(GetDocument()); }
    std::vector<qzGraphNode*>& Selection() { return selection_; }

    void Draw(wxDC& dc) {
        qzMissionDocument& mission = Doc()->Mission();
        // A new surface for each paint, so no pen, font or clip carries over from the last one.
        qzWxSurface surface(dc);
        // All links come first and the boxes in a second pass, so a box covers the lines running
        // beneath it, also those that belong to nodes later in the list.
        for (qzGraphNode* node : mission.Nodes()) {
            node->DrawLinks(mission.GetEntityManager(), selectedLinks_, surface);
        }
        for (qzGraphNode* node : mission.Nodes()) {
            node->Draw(surface);
        }
    }

    // Double-click on a box: its settings.
    void EditAt(qzGraphPoint point) {
        std::vector<qzGraphNode*>& nodes = Doc()->Mission().Nodes();
        // Searched from the end, because later nodes are drawn over earlier ones: where the nodes
        // at index 0 and 3 overlap, the click goes to 3, the one on top. The first hit ends the
        // search, and a click beside every box does nothing.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if ((*it)->HitTest(point)) {
                (*it)->EditSettings(reinterpret_cast<qzEditorWindow*>(canvas_));
                // The settings may have changed what the box shows, so the canvas is painted again
                // once EditSettings returns.
                canvas_->Refresh();
                return;
            }
        }
    }

    // The result is dropped in both handlers: when no game runs a level, the document itself says
    // so on the console.
    void OnRunMission(wxCommandEvent&) { Doc()->Mission().RunMission(Doc()->EnginePath()); }
    void OnRunSelection(wxCommandEvent&) { Doc()->Mission().RunSelection(selection_); }

private:
    // Created in OnCreate as a child of the frame, which owns it.
    qzGraphCanvas* canvas_ = nullptr;
    std::vector<qzGraphNode*> selection_;
    std::vector<qzSelectedLink> selectedLinks_;
    wxDECLARE_DYNAMIC_CLASS(CNodewrightView);
    wxDECLARE_EVENT_TABLE();
};
wxIMPLEMENT_DYNAMIC_CLASS(CNodewrightView, wxView);
// The framework offers menu commands to the active view, so these entries run the mission the user
// is working in without searching for it.
wxBEGIN_EVENT_TABLE(CNodewrightView, wxView) EVT_MENU(kRunMission, CNodewrightView::OnRunMission)
    EVT_MENU(kRunSelection, CNodewrightView::OnRunSelection) wxEND_EVENT_TABLE()

        qzGraphCanvas::qzGraphCanvas(wxWindow* parent, CNodewrightView* view)
    : wxScrolledWindow(parent, wxID_ANY), view_(view) {
    SetBackgroundColour(*wxWHITE);
    // One scroll step is 16 pixels, so the fixed area of 4000 x 4000 is 250 steps each way. It
    // does not grow with the graph: a box placed beyond it cannot be scrolled to.
    SetScrollRate(16, 16);
    SetVirtualSize(4000, 4000);
    // With several documents open, the pointer moves to another manager as soon as the mouse
    // crosses that document's canvas; no click is needed.
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        // The level's edit mode works on the document under the mouse.
        g_MissionEditor.currentEntityManager = view_->Doc()->Mission().GetEntityManager();
        event.Skip();
    });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        // Mouse positions are relative to the visible part, boxes to the whole graph: scrolled
        // down 10 steps, 160 pixels, a click at y 40 means graph y 200.
        const wxPoint p = CalcUnscrolledPosition(event.GetPosition());
        view_->EditAt({p.x, p.y});
    });
}

// The scrolled window has already shifted the device context by the scroll position, so Draw can
// work in graph coordinates.
void qzGraphCanvas::OnDraw(wxDC& dc) {
    view_->Draw(dc);
}

class CChildFrame final : public wxDocMDIChildFrame {
public:
    using wxDocMDIChildFrame::wxDocMDIChildFrame;
};

wxMenuBar* MakeMenuBar(bool withDocument);

bool CNodewrightView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) {
        return false;
    }
    // Needs the main frame to be the top window by now, so OnInit calls SetTopWindow before it
    // creates a document.
    auto* parent = wxStaticCast(wxTheApp->GetTopWindow(), wxDocMDIParentFrame);
    auto* frame = new CChildFrame(doc, this, parent, wxID_ANY, "Mission");
    frame->SetMenuBar(MakeMenuBar(true));
    // As the only child of the frame, the canvas is stretched to fill it; no layout code is
    // needed.
    canvas_ = new qzGraphCanvas(frame, this);
    // Gives the view the frame that OnClose will later destroy.
    SetFrame(frame);
    frame->Show(true);
    return true;
}

// Builds a new bar on each call, because a menu bar belongs to the one frame it is set on. The
// main frame asks for the short form without document commands, and each child frame for the full
// one. The run commands are in neither: the tool bar issues them.
wxMenuBar* MakeMenuBar(bool withDocument) {
    auto* file = new wxMenu;
    file->Append(wxID_NEW, "&New\tCtrl+N");
    file->Append(wxID_OPEN, "&Open...\tCtrl+O");
    if (withDocument) {
        file->Append(wxID_SAVE, "&Save\tCtrl+S");
        file->Append(wxID_SAVEAS, "Save &As...");
        file->AppendSeparator();
        file->Append(wxID_PRINT, "&Print...\tCtrl+P");
        file->Append(wxID_PREVIEW, "Print Pre&view");
    }
    file->Append(wxID_PRINT_SETUP, "P&rint Setup...");
    file->AppendSeparator();
    file->Append(wxID_EXIT, "E&xit");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    if (withDocument) {
        auto* edit = new wxMenu;
        edit->Append(wxID_UNDO, "&Undo\tCtrl+Z");
        edit->AppendSeparator();
        edit->Append(wxID_CUT, "Cu&t\tCtrl+X");
        edit->Append(wxID_COPY, "&Copy\tCtrl+C");
        edit->Append(wxID_PASTE, "&Paste\tCtrl+V");
        bar->Append(edit, "&Edit");
    }
    auto* view = new wxMenu;
    view->AppendCheckItem(kViewToolBar, "&Toolbar");
    view->AppendCheckItem(kViewStatusBar, "&Status Bar");
    bar->Append(view, "&View");
    if (withDocument) {
        auto* misc = new wxMenu;
        misc->Append(kCarSettings, "Car Settings");
        misc->Append(kCharacterSettings, "Character Settings");
        misc->Append(kLightingSettings, "Lighting Settings");
        bar->Append(misc, "Misc");
        auto* window = new wxMenu;
        window->Append(wxID_MDI_WINDOW_NEXT, "&New Window");
        window->Append(wxID_MDI_WINDOW_CASCADE, "&Cascade");
        window->Append(wxID_MDI_WINDOW_TILE_HORZ, "&Tile");
        window->Append(wxID_MDI_WINDOW_ARRANGE_ICONS, "&Arrange Icons");
        bar->Append(window, "&Window");
    }
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About Nodewright...");
    bar->Append(help, "&Help");
    return bar;
}

// A tool-bar picture of 16 x 15 pixels: a triangle for run mission, a framed one for a
// selection.
wxBitmap RunBitmap(bool selection) {
    wxBitmap bitmap(16, 15);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxLIGHT_GREY_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(wxColour(0, 160, 0)));
    const wxPoint triangle[] = {{4, 2}, {13, 7}, {4, 12}};
    dc.DrawPolygon(3, triangle);
    // Drawn over the triangle with a transparent brush, so the dotted frame does not paint the
    // triangle out.
    if (selection) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(0, 0, 16, 15);
    }
    // The bitmap has to be released from the drawing context before it is handed out and used
    // elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The outer window: it builds the tool bar, status bar and shortcuts, and its bindings decide
// which commands are enabled. What acts on a single mission is left to that mission's view or
// document.
class CMainFrame final : public wxDocMDIParentFrame {
public:
    CMainFrame(wxDocManager* manager)
        : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Nodewright", wxDefaultPosition,
                              wxSize(1000, 700)) {
        SetMenuBar(MakeMenuBar(false));
        wxToolBar* tools = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT, kViewToolBar);
        tools->SetToolBitmapSize(wxSize(16, 15));
        const wxSize size(16, 15);
        tools->AddTool(wxID_NEW, "New", wxArtProvider::GetBitmap(wxART_NEW, wxART_TOOLBAR, size),
                       "New");
        tools->AddTool(wxID_OPEN, "Open",
                       wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_TOOLBAR, size), "Open");
        tools->AddTool(wxID_SAVE, "Save",
                       wxArtProvider::GetBitmap(wxART_FILE_SAVE, wxART_TOOLBAR, size), "Save");
        tools->AddSeparator();
        tools->AddTool(wxID_CUT, "Cut", wxArtProvider::GetBitmap(wxART_CUT, wxART_TOOLBAR, size),
                       "Cut");
        tools->AddTool(wxID_COPY, "Copy", wxArtProvider::GetBitmap(wxART_COPY, wxART_TOOLBAR, size),
                       "Copy");
        tools->AddTool(wxID_PASTE, "Paste",
                       wxArtProvider::GetBitmap(wxART_PASTE, wxART_TOOLBAR, size), "Paste");
        tools->AddSeparator();
        tools->AddTool(kRunMission, "Run mission", RunBitmap(false), "Run mission");
        tools->AddSeparator();
        tools->AddTool(kRunSelection, "Run selection", RunBitmap(true), "Run selection");
        tools->AddTool(wxID_ABOUT, "About",
                       wxArtProvider::GetBitmap(wxART_HELP, wxART_TOOLBAR, size), "About");
        // Called after the last tool is added, since the tool bar shows its tools only once it is
        // realized.
        tools->Realize();
        CreateStatusBar(4, wxSTB_DEFAULT_STYLE, kViewStatusBar);
        SetStatusText("Ready");

        const wxAcceleratorEntry keys[] = {
            {wxACCEL_CTRL, 'C', wxID_COPY},        {wxACCEL_CTRL, WXK_INSERT, wxID_COPY},
            {wxACCEL_SHIFT, WXK_DELETE, wxID_CUT}, {wxACCEL_CTRL, 'X', wxID_CUT},
            {wxACCEL_CTRL, 'V', wxID_PASTE},       {wxACCEL_SHIFT, WXK_INSERT, wxID_PASTE},
            {wxACCEL_ALT, WXK_BACK, wxID_UNDO},    {wxACCEL_CTRL, 'Z', wxID_UNDO},
            {wxACCEL_CTRL, 'N', wxID_NEW},         {wxACCEL_CTRL, 'O', wxID_OPEN},
            {wxACCEL_CTRL, 'R', kRunMission},      {wxACCEL_CTRL, 'S', wxID_SAVE},
            {wxACCEL_NORMAL, WXK_F6, kNextPane},   {wxACCEL_SHIFT, WXK_F6, kPreviousPane},
        };
        // Beside the shortcuts in the menu texts, the table adds the older pairs such as
        // Shift+Delete for cut, and Ctrl+R, which is the only keyboard way to run the mission.
        SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));

        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { Toggle(GetToolBar()); }, kViewToolBar);
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { Toggle(GetStatusBar()); }, kViewStatusBar);
        // The check marks are read from the bars themselves each time the toolkit updates its
        // menus, so no separate flag can fall out of step with what is shown.
        Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(GetToolBar()->IsShown()); },
            kViewToolBar);
        Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(GetStatusBar()->IsShown()); },
            kViewStatusBar);
        // Cut and Lighting Settings do nothing; commands without a handler show disabled.
        Bind(
            wxEVT_MENU, [](wxCommandEvent&) {}, wxID_CUT);
        Bind(
            wxEVT_MENU, [](wxCommandEvent&) {}, kLightingSettings);
        Bind(
            wxEVT_MENU, [](wxCommandEvent&) { OpenCarSettingsDialog(); }, kCarSettings);
        // The casts give the list one element type; the toolkit's ids and the editor's own come
        // from different enumerations, and the braces could not be deduced without them.
        for (int id : {static_cast<int>(wxID_ABOUT), static_cast<int>(wxID_UNDO),
                       static_cast<int>(wxID_COPY), static_cast<int>(wxID_PASTE),
                       static_cast<int>(kCharacterSettings)}) {
            Bind(
                wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, id);
        }
        for (int id : {static_cast<int>(kRunMission), static_cast<int>(kRunSelection)}) {
            Bind(
                wxEVT_UPDATE_UI,
                [this](wxUpdateUIEvent& e) { e.Enable(GetDocumentManager()->GetCurrentView()); },
                id);
        }
    }

private:
    void Toggle(wxWindow* bar) {
        if (bar != nullptr) {
            bar->Show(!bar->IsShown());
            // Makes the frame lay itself out again, so that the other windows take the space of a
            // hidden bar or give it back.
            SendSizeEvent();
        }
    }
};

// Issues the test commands of QZ_TEST_EDITOR_COMMANDS, one an idle turn apart.
void IssueTestCommands(wxFrame* frame, wxArrayString commands) {
    // Ends the chain: each call takes one command off the list and passes on the rest.
    if (commands.IsEmpty()) {
        return;
    }
    long id = 0;
    commands[0].ToLong(&id);
    commands.RemoveAt(0);
    // Queued rather than run now, so the loop can handle what the last command caused. The list is
    // captured by value because the local one is gone by then. With "57603|57665", the save is
    // processed first, and only then is the exit queued.
    frame->CallAfter([frame, id, commands] {
        wxWindow* target = frame;
        if (auto* parent = dynamic_cast<wxMDIParentFrame*>(frame)) {
            // Sent to the active child if there is one, so that a save or a run reaches its
            // document; the main frame is the fallback.
            if (wxMDIChildFrame* child = parent->GetActiveChild()) {
                target = child;
            }
        }
        wxCommandEvent command(wxEVT_MENU, CommandIdOf(id));
        target->GetEventHandler()->ProcessEvent(command);
        IssueTestCommands(frame, commands);
    });
}

// The toolkit's application object, which owns the run of the editor: OnInit builds everything,
// OnIdle feeds the engine while the loop runs, and OnExit takes it down in reverse dependence,
// documents before their manager.
class qzMissionEditor final : public wxApp {
public:
    // The application's start: the frame, the document template, the level's mission.
    bool OnInit() override {
        SetAppName("qzEngine Application");
        // Comes before any document is opened, since it may mount the file source that files are
        // read from.
        PrepareMissionEditorStart();
        manager_ = new wxDocManager;
        manager_->SetMaxDocsOpen(1000);
        // Not stored or deleted here: the template registers itself with the manager, which owns
        // it from then on.
        new wxDocTemplate(manager_, "Mission files", "*.qzScript", "", "qzScript", "Mission",
                          "Mission", CLASSINFO(CNodewrightDoc), CLASSINFO(CNodewrightView));
        frame_ = new CMainFrame(manager_);
        SetTopWindow(frame_);
        SetEditorUi(&g_Ui);
        InstallMissionDialogs();
        // A null frame_ tells OnIdle that the main window has been closed. Skip lets the normal
        // closing go on.
        frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            frame_ = nullptr;
            event.Skip();
        });

        qzGameRoot* game = CurrentGameRoot();
        qzLevelRuntime* level = game != nullptr ? game->Level() : nullptr;
        // Opens the script of the running level when it has one, otherwise an empty mission.
        // wxDOC_SILENT keeps the toolkit from asking for a file name.
        if (level != nullptr && !level->MainScript().IsEmpty()) {
            manager_->CreateDocument(HostPathFromEngine(level->MainScript()), wxDOC_SILENT);
        } else {
            manager_->CreateNewDocument();
        }
        frame_->Maximize(true);
        frame_->Show(true);
        // Bound last, so no engine frame is run from here while the frame and the first document
        // are still being built.
        Bind(wxEVT_IDLE, &qzMissionEditor::OnIdle, this);

        if (const char* commands = std::getenv("QZ_TEST_EDITOR_COMMANDS")) {
            // The '\0' switches off escape characters in the split, so every "|" separates two
            // commands.
            IssueTestCommands(frame_, wxSplit(wxString::FromUTF8(commands), '|', '\0'));
        }
        return true;
    }

    int OnExit() override {
        // The engine side holds pointers into this module's objects; they are withdrawn before
        // those objects go.
        SetEditorUi(nullptr);
        SetMissionDialogs(nullptr);
        if (manager_ == nullptr) {
            return wxApp::OnExit();
        }
        // Documents close with their views; the manager goes last.
        manager_->CloseDocuments(true);
        delete manager_;
        // From here on Open answers false instead of using a deleted manager.
        manager_ = nullptr;
        return wxApp::OnExit();
    }

    bool Open(const qzSharedString& path) {
        return manager_ != nullptr &&
               manager_->CreateDocument(HostPathFromEngine(path), wxDOC_SILENT) != nullptr;
    }

private:
    void OnIdle(wxIdleEvent& event) {
        event.Skip();
        // One engine step per idle event. RequestMore at the end asks for the next one at once,
        // which keeps the game moving without user input. Without a game window the method returns
        // before that, so the loop sleeps until a message arrives.
        switch (MissionEditorIdle()) {
            case qzEditorIdleResult::kNoGameWindow:
                if (frame_ == nullptr) {
                    // Neither the game window nor the main frame is left, so the process ends here
                    // instead of returning to the engine.
                    std::exit(-1);
                }
                return;
            case qzEditorIdleResult::kQuit:
                ExitMainLoop();
                return;
            case qzEditorIdleResult::kHeld:
                // Nothing to draw until the game window is in front again: no need to spin.
                wxMilliSleep(10);
                break;
            case qzEditorIdleResult::kFrameRun:
                break;
        }
        event.RequestMore();
    }

    wxDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
};

// Set while qzMissionEditorRun is active and null otherwise, which is how the other entry point
// knows whether there is an application to open files in.
qzMissionEditor* g_App = nullptr;

}  // namespace

wxWindow* WindowOf(qzEditorWindow* window) {
    return reinterpret_cast<wxWindow*>(window);
}

// Plain C names, because the program looks both entry points up by these exact strings. The call
// blocks until the loop ends and answers true once the application had started.
extern "C" bool qzMissionEditorRun() {
    g_App = new qzMissionEditor;
    // Handed over before the toolkit starts, so it uses this object; the toolkit also deletes it,
    // which is why nothing here does.
    wxApp::SetInstance(g_App);
    int argc = 1;
    char name[] = "qz";
    // A made-up command line: one writable name and the closing null pointer, matching argc of 1.
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
        // The toolkit deleted the application object: no display it could use.
        g_App = nullptr;
        return false;
    }
    bool ran = false;
    if (wxTheApp->CallOnInit()) {
        wxTheApp->OnRun();
        ran = true;
    }
    // Called by hand because wxEntry, which would normally do it, is not used here.
    wxTheApp->OnExit();
    // Cleared before the cleanup, which deletes the application object.
    g_App = nullptr;
    wxEntryCleanup();
    return ran;
}

extern "C" bool qzMissionEditorOpenDocument(const qzSharedString& path) {
    return g_App != nullptr && g_App->Open(path);
}
