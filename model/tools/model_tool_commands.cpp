#include "model/tools/model_tool_commands.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "model/tools/model_file.h"

#include <string_view>
#include <vector>

namespace {

QZ_CONSOLE_COMMAND(qzModelMergeCommand, u"MODELMERGE");
QZ_CONSOLE_COMMAND(qzModelMergeLeafsCommand, u"MODELMERGELEAFS");
QZ_CONSOLE_COMMAND(qzModelExportWiiCommand, u"MODELEXPORTWII");

enum class Tool { kMerge, kMergeLeafs, kExport };

std::vector<qzSharedString> Words(const qzSharedString& text) {
    std::vector<qzSharedString> words;
    const std::u16string_view view = text.View();
    size_t at = 0;
    while (at < view.size()) {
        while (at < view.size() && (view[at] == u' ' || view[at] == u'\t')) {
            ++at;
        }
        const size_t start = at;
        while (at < view.size() && view[at] != u' ' && view[at] != u'\t') {
            ++at;
        }
        if (at > start) {
            words.push_back(
                qzSharedString::FromWide(view.data() + start, static_cast<int32_t>(at - start)));
        }
    }
    return words;
}

void Run(const char* command, Tool tool, const qzSharedString& arguments) {
    const std::vector<qzSharedString> words = Words(arguments);
    if (words.size() != 2) {
        ConsolePrintf(&g_Console, "%s: give the model and the file to write", command);
        return;
    }
    qzModelFile model(words[0]);
    if (!model.Load()) {
        return;  // the reader said why
    }
    bool written = false;
    switch (tool) {
        case Tool::kMerge:
            written = model.MergeVertexGroups() && model.WriteFile(words[1]);
            break;
        case Tool::kMergeLeafs:
            written = model.MergeVertexGroupsSplitLeafs() && model.WriteFile(words[1]);
            break;
        case Tool::kExport:
            written = model.ExportWii(words[1]);
            break;
    }
    if (written) {
        ConsolePrintf(&g_Console, "%s: %ls written", command, words[1].CStr());
    }
}

void qzModelMergeCommand::Execute(const qzSharedString& arguments) {
    Run("MODELMERGE", Tool::kMerge, arguments);
}

void qzModelMergeLeafsCommand::Execute(const qzSharedString& arguments) {
    Run("MODELMERGELEAFS", Tool::kMergeLeafs, arguments);
}

void qzModelExportWiiCommand::Execute(const qzSharedString& arguments) {
    Run("MODELEXPORTWII", Tool::kExport, arguments);
}

}  // namespace

void RegisterModelToolCommands(qzEngine& engine) {
    static qzModelMergeCommand merge;
    static qzModelMergeLeafsCommand mergeLeafs;
    static qzModelExportWiiCommand exportWii;
    engine.AddCommand(&merge);
    engine.AddCommand(&mergeLeafs);
    engine.AddCommand(&exportWii);
}
