// The console window's toolkit side, built as a module of its own that the program loads only
// when it opens the window (app/console_window_loader.cpp), so that a server without a display
// never maps the toolkit. It takes the engine's symbols from the program that loads it.
#include "app/mfc_console_dialog.h"
#include "platform/text/text.h"

#include <wx/wx.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

wxString ToWx(const qzSharedString& text) {
    return wxString::FromUTF8(qz::platform::ToUtf8(text.CStr(), text.Length()));
}

qzSharedString FromWx(const wxString& text) {
    const wxScopedCharBuffer bytes = text.ToUTF8();
    std::u16string wide = qz::platform::FromUtf8(bytes.data(), bytes.length());
    return qzSharedString::FromWide(wide.data(), static_cast<int32_t>(wide.size()));
}

// The window: a frame laid out as the console dialog always was (dialog units), so that it
// looks the same whatever the font.
class qzConsoleFrame final : public wxFrame, public qzConsoleWindowWaker {
public:
    explicit qzConsoleFrame(qzMFCConsoleDialog* dialog)
        : wxFrame(nullptr, wxID_ANY, ToWx(dialog->Name()), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
          dialog_(dialog) {
        auto* panel = new wxPanel(this);
        log_ = new wxListBox(panel, wxID_ANY, wxDefaultPosition,
                             panel->ConvertDialogToPixels(wxSize(316, 272)), 0, nullptr,
                             wxLB_SINGLE | wxLB_HSCROLL | wxLB_NEEDED_SB);
        command_ =
            new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                           panel->ConvertDialogToPixels(wxSize(263, 14)), wxTE_PROCESS_ENTER);
        execute_ = new wxButton(panel, wxID_ANY, "Execute", wxDefaultPosition,
                                panel->ConvertDialogToPixels(wxSize(50, 14)));

        auto* commandRow = new wxBoxSizer(wxHORIZONTAL);
        commandRow->Add(command_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        commandRow->Add(execute_, 0, wxALIGN_CENTER_VERTICAL);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(panel, wxID_ANY, "Console output:"), 0, wxBOTTOM, 2);
        column->Add(log_, 1, wxEXPAND | wxBOTTOM, 4);
        column->Add(commandRow, 0, wxEXPAND | wxBOTTOM, 2);
        column->Add(new wxStaticText(panel, wxID_ANY, "Type 'exit' to shutdown"));
        auto* margin = new wxBoxSizer(wxVERTICAL);
        margin->Add(column, 1, wxEXPAND | wxALL, panel->ConvertDialogToPixels(wxSize(12, 0)).x);
        panel->SetSizer(margin);
        margin->SetSizeHints(this);

        execute_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExecute(); });
        command_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnExecute(); });
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE) {
                command_->Clear();
            } else {
                event.Skip();
            }
        });
        // The user cannot close the console: closing clears the command field, as Escape does.
        // Only the engine's shut-down closes it, and it cannot be vetoed.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (event.CanVeto()) {
                event.Veto();
                command_->Clear();
            } else {
                Destroy();
            }
        });
        Bind(wxEVT_THREAD, [this](wxThreadEvent&) { ShowWaitingLines(); });
    }

    // Any thread: a queued event, handled on the window's thread.
    void Wake() override { QueueEvent(new wxThreadEvent()); }

    // Types a command and presses Execute, as a user would.
    void Type(const wxString& text) {
        command_->ChangeValue(text);
        wxCommandEvent press(wxEVT_BUTTON, execute_->GetId());
        press.SetEventObject(execute_);
        execute_->ProcessWindowEvent(press);
    }

private:
    void ShowWaitingLines() {
        if (!dialog_->Paint()) {
            return;
        }
        wxArrayString lines;
        for (const qzSharedString& line : dialog_->ShownLines()) {
            lines.Add(ToWx(line));
        }
        log_->Freeze();
        log_->Set(lines);
        if (!lines.IsEmpty()) {
            log_->SetFirstItem(static_cast<int>(lines.GetCount()) - 1);
        }
        log_->Thaw();
    }

    void OnExecute() {
        const qzSharedString text = FromWx(command_->GetValue());
        if (!text.IsEmpty()) {
            command_->Clear();
        }
        dialog_->Execute(text);
    }

    qzMFCConsoleDialog* dialog_;
    wxListBox* log_;
    wxTextCtrl* command_;
    wxButton* execute_;
};

// Creates the window on the toolkit's thread, once the toolkit runs.
class qzUICreation {
public:
    virtual ~qzUICreation() = default;
    virtual bool Create() = 0;
};

// The application object that runs the toolkit on the window's thread.
class qzMFCApp final : public wxApp {
public:
    qzUICreation* creation = nullptr;
    std::promise<bool>* ready = nullptr;

    bool OnInit() override {
        const bool created = creation ? creation->Create() : true;
        // Set whether or not the window came up, so the engine's thread never hangs on it.
        ready->set_value(created);
        ready = nullptr;
        return created;
    }
};

class qzConsoleWindow final : public qzUICreation {
public:
    bool Create() override {
        frame = new qzConsoleFrame(dialog);
        frame->Show();
        dialog->SetWaker(frame);
        TypeTestInput();
        return true;
    }

    void TypeTestInput() {
        const char* input = std::getenv("QZ_TEST_CONSOLE_INPUT");
        if (!input) {
            return;
        }
        wxArrayString commands = wxSplit(wxString::FromUTF8(input), '|', '\0');
        qzConsoleFrame* target = frame;
        target->CallAfter([target, commands] {
            for (const wxString& command : commands) {
                target->Type(command);
            }
        });
    }

    qzMFCConsoleDialog* dialog = nullptr;  // the loader's
    qzConsoleFrame* frame = nullptr;       // the toolkit's; deleted by it after Destroy
    std::thread thread;
};

qzConsoleWindow* g_ConsoleWindow = nullptr;

// The window's thread: the toolkit starts, opens the window and runs until the window goes.
void RunMFCThread(qzConsoleWindow* window, std::promise<bool>* ready) {
    auto* app = new qzMFCApp;
    app->creation = window;
    app->ready = ready;
    wxApp::SetInstance(app);
    int argc = 1;
    char name[] = "qz";
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
        // The toolkit deleted the application object; no display it could use.
        ready->set_value(false);
        return;
    }
    if (wxTheApp->CallOnInit()) {
        wxTheApp->OnRun();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
}

// Starts the window's thread and waits until the window shows or failed to.
bool WaitForMFCReady(qzConsoleWindow* window) {
    std::promise<bool> ready;
    std::future<bool> shown = ready.get_future();
    window->thread = std::thread(RunMFCThread, window, &ready);
    return shown.get();
}

}  // namespace

// Shows `dialog`'s lines in the window and waits until it shows; false when the toolkit cannot
// start on the display. The caller has added the dialog to the hub.
extern "C" bool qzConsoleWindowOpen(qzMFCConsoleDialog* dialog) {
    if (g_ConsoleWindow) {
        return false;
    }
    auto* window = new qzConsoleWindow;
    window->dialog = dialog;
    if (!WaitForMFCReady(window)) {
        window->thread.join();
        delete window;
        return false;
    }
    g_ConsoleWindow = window;
    return true;
}

// Closes the window and waits for its thread to end. The caller has taken the dialog off the hub,
// so no write is under way or to come.
extern "C" void qzConsoleWindowClose() {
    qzConsoleWindow* window = g_ConsoleWindow;
    if (!window) {
        return;
    }
    g_ConsoleWindow = nullptr;
    qzConsoleFrame* frame = window->frame;
    frame->CallAfter([frame, window] {
        window->dialog->SetWaker(nullptr);
        frame->Close(true);  // the last window: the toolkit's loop ends
    });
    window->thread.join();
    delete window;
}
