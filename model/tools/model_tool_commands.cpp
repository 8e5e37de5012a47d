/*
 * Runs four model tools from the console and registers them with the engine. The text after a
 * command is cut into words; the two merges and the export then share one path that loads,
 * converts and writes, while the reduction also checks a fraction and goes through the mesh
 * reducer. The steps are chained, so a failed one stops those after it and the success line is not
 * printed.
 */
#include "model/tools/model_tool_commands.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "model/model_file.h"
#include "model/tools/mesh_reducer.h"

#include <cmath>

#include <string_view>
#include <vector>

namespace {

QZ_CONSOLE_COMMAND(qzModelMergeCommand, u"MODELMERGE");
QZ_CONSOLE_COMMAND(qzModelMergeLeafsCommand, u"MODELMERGELEAFS");
QZ_CONSOLE_COMMAND(qzModelExportWiiCommand, u"MODELEXPORTWII");
QZ_CONSOLE_COMMAND(qzModelReduceCommand, u"MODELREDUCE");

enum class Tool { kMerge, kMergeLeafs, kExport };

// Runs of blanks and tabs count as one separator, so no empty word comes out: "a  b " gives "a"
// and "b". The callers rely on this when they compare the number of words.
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
            // The && keeps WriteFile from running on a model whose merge failed.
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

// A fraction written as plain decimal digits with at most one point ("0.25", "1", ".5").
bool ParseFraction(const qzSharedString& word, float& fraction) {
    const std::u16string_view text = word.View();
    size_t digits = 0, points = 0;
    for (char16_t c : text) {
        digits += c >= u'0' && c <= u'9';
        points += c == u'.';
    }
    // Digits and points must account for the whole word, which refuses signs and exponents: "-1"
    // has one digit in two characters. A lone "." fails for want of a digit.
    if (digits == 0 || points > 1 || digits + points != text.size()) {
        return false;
    }
    fraction = word.ToFloat();
    // No lower bound is needed, as a minus sign was refused above. "1.5" is refused here, after
    // fraction has been written, so the caller must go by the result.
    return std::isfinite(fraction) && fraction <= 1.0f;
}

void qzModelReduceCommand::Execute(const qzSharedString& arguments) {
    const std::vector<qzSharedString> words = Words(arguments);
    float fraction = 0;
    if (words.size() != 3) {
        ConsolePrintf(&g_Console,
                      "MODELREDUCE: give the model, the fraction of its vertices to keep and the "
                      "file to write");
        return;
    }
    if (!ParseFraction(words[1], fraction)) {
        ConsolePrintf(&g_Console, "MODELREDUCE: %ls is not a fraction from 0 to 1",
                      words[1].CStr());
        return;
    }
    qzMeshReducer reducer(nullptr);
    qzModelFile reduced;
    // The order matters: reduced is written, and its first vertex group read for the message,
    // after ReduceModel has succeeded.
    if (reducer.Load(words[0]) && reducer.ReduceModel(fraction, reduced) &&
        reduced.WriteFile(words[2])) {
        ConsolePrintf(&g_Console, "MODELREDUCE: %ls written (%u of %u vertices)", words[2].CStr(),
                      reduced.vertexGroups[0].VertexCount(), reducer.VertexCount());
    }
}

}  // namespace

void RegisterModelToolCommands(qzEngine& engine) {
    // Static, because AddCommand is given the addresses: the objects must outlive this call.
    static qzModelMergeCommand merge;
    static qzModelMergeLeafsCommand mergeLeafs;
    static qzModelExportWiiCommand exportWii;
    engine.AddCommand(&merge);
    engine.AddCommand(&mergeLeafs);
    engine.AddCommand(&exportWii);
    static qzModelReduceCommand reduce;
    engine.AddCommand(&reduce);
}
