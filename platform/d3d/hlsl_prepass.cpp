/*
 * Cuts HLSL effect text into tokens, drops the effect-framework syntax and rewrites the global
 * declarations that are left. Tokenize loses nothing, so joining its tokens gives the source back.
 * PrepareHlsl gathers those tokens into one top-level statement at a time and writes it out when
 * it ends: a statement closed by ';' goes through FinishDeclaration first, while function bodies,
 * structures and preprocessor lines are written as they came. The statement vector is the shared
 * working state, so indices and pointers into it hold good just until it is changed.
 */
#include "platform/d3d/hlsl_prepass.h"

#include <algorithm>

#include <cctype>
#include <cstring>

namespace qz::platform::d3d {

namespace {

// Comments count as kSpace, so code that skips blanks skips them too and they still reach the
// output. Each kPunct token holds one character: "<=" becomes two tokens.
enum class TokenKind { kSpace, kDirective, kIdentifier, kNumber, kString, kPunct };

struct Token {
    TokenKind kind;
    std::string text;
};

bool IsIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Each branch consumes at least one character and stores exactly what it consumed, so the loop
// ends and the tokens joined in order equal the input.
std::vector<Token> Tokenize(const std::string& text) {
    std::vector<Token> tokens;
    size_t i = 0;
    const size_t n = text.size();
    // Blanks and comments leave this flag as it is, so an indented '#' still opens a directive. A
    // '#' after other code on the line is plain punctuation.
    bool lineStart = true;
    while (i < n) {
        const size_t start = i;
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            // The newline is left for the blank branch, which has to see it to set lineStart
            // again.
            while (i < n && text[i] != '\n') {
                ++i;
            }
            tokens.push_back({TokenKind::kSpace, text.substr(start, i - start)});
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // A block comment that is never closed swallows the rest of the text.
            i = end == std::string::npos ? n : end + 2;
            tokens.push_back({TokenKind::kSpace, text.substr(start, i - start)});
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) {
                if (text[i] == '\n') {
                    lineStart = true;
                }
                ++i;
            }
            tokens.push_back({TokenKind::kSpace, text.substr(start, i - start)});
            continue;
        }
        if (c == '#' && lineStart) {
            // A directive runs to the end of its line, with backslash continuations.
            while (i < n && text[i] != '\n') {
                if (text[i] == '\\' && i + 1 < n && text[i + 1] == '\n') {
                    ++i;
                }
                ++i;
            }
            tokens.push_back({TokenKind::kDirective, text.substr(start, i - start)});
            continue;
        }
        lineStart = false;
        if (IsIdentifierStart(c)) {
            while (i < n && IsIdentifierChar(text[i])) {
                ++i;
            }
            tokens.push_back({TokenKind::kIdentifier, text.substr(start, i - start)});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n &&
                    std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            // Letters are taken too, so "1.5f" is one token. "1e-3" splits into "1e", "-" and "3",
            // which join up again on output.
            while (i < n && (IsIdentifierChar(text[i]) || text[i] == '.')) {
                ++i;
            }
            tokens.push_back({TokenKind::kNumber, text.substr(start, i - start)});
        } else if (c == '"') {
            ++i;
            while (i < n && text[i] != '"' && text[i] != '\n') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string. An unclosed string stops at the end of its line.
                i += (text[i] == '\\' && i + 1 < n) ? 2 : 1;
            }
            i = i < n ? i + 1 : n;
            tokens.push_back({TokenKind::kString, text.substr(start, i - start)});
        } else {
            tokens.push_back({TokenKind::kPunct, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

bool IsPunct(const Token& token, char c) {
    return token.kind == TokenKind::kPunct && token.text[0] == c;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    // The lengths must agree first: comparing just a.size() characters would let "tex" match
    // "texture".
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

bool IsTextureType(const std::string& word) {
    static const char* const kTypes[] = {"texture",   "texture1D",   "texture2D",
                                         "texture3D", "textureCUBE", "texture2DArray"};
    for (const char* type : kTypes) {
        if (EqualsNoCase(word, type)) {
            return true;
        }
    }
    return false;
}

bool IsEffectBlock(const std::string& word) {
    return word == "technique" || word == "technique10" || word == "technique11" ||
           word == "Technique" || word == "pass" || word == "Pass";
}

// The deepest nesting of (), [] and {}; a closing bracket with nothing open is passed over.
size_t DeepestNesting(const std::vector<Token>& tokens) {
    size_t nesting = 0;
    size_t deepest = 0;
    for (const Token& token : tokens) {
        if (IsPunct(token, '(') || IsPunct(token, '[') || IsPunct(token, '{')) {
            // For "f(a[b(c)])" the count climbs 1, 2, 3, and 3 is returned.
            deepest = std::max(deepest, ++nesting);
        } else if ((IsPunct(token, ')') || IsPunct(token, ']') || IsPunct(token, '}')) &&
                   nesting > 0) {
            --nesting;
        }
    }
    return deepest;
}

// Index of the token that closes the bracket opened at `open`, or tokens.size().
size_t MatchingClose(const std::vector<Token>& tokens, size_t open, char opening, char closing) {
    // Counts one kind of bracket, so others in between need not balance. Brackets in strings,
    // comments and directives sit inside larger tokens and are not seen. Callers must allow for
    // tokens.size() coming back when the bracket stays open.
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        if (IsPunct(tokens[i], opening)) {
            ++depth;
        } else if (IsPunct(tokens[i], closing)) {
            if (--depth == 0) {
                return i;
            }
        }
    }
    return tokens.size();
}

// The pointer leads into the statement itself, so it is stale once a token is added or removed.
// Null means the statement holds nothing but blanks and comments.
const Token* PreviousSignificant(const std::vector<Token>& statement) {
    for (auto it = statement.rbegin(); it != statement.rend(); ++it) {
        if (it->kind != TokenKind::kSpace) {
            return &*it;
        }
    }
    return nullptr;
}

bool Contains(const std::vector<Token>& statement, char c) {
    for (const Token& token : statement) {
        if (IsPunct(token, c)) {
            return true;
        }
    }
    return false;
}

// Rewrites one top-level declaration ending in ';' and notes its registers and integer types.
void FinishDeclaration(std::vector<Token>& statement, HlslPrepass& result) {
    // Blanks stay in the statement to keep the layout of the source. The checks below step through
    // this index list instead, so "float4  x" and "float4 x" look the same.
    std::vector<size_t> words;  // indices of significant tokens
    for (size_t i = 0; i < statement.size(); ++i) {
        if (statement[i].kind != TokenKind::kSpace) {
            words.push_back(i);
        }
    }
    if (words.empty()) {
        return;
    }
    if (statement[words[0]].kind == TokenKind::kIdentifier &&
        IsTextureType(statement[words[0]].text)) {
        // The whole declaration goes, its ';' included, so flush has nothing left to write for it.
        statement.clear();
        return;
    }
    size_t w = 0;
    bool constant = false;
    // Steps over the qualifiers to the type. In "uniform extern float4 tint;" it stops with w at
    // 2, on "float4".
    while (w < words.size() && statement[words[w]].kind == TokenKind::kIdentifier) {
        const std::string& word = statement[words[w]].text;
        if (word == "static" || word == "const") {
            constant = true;
        } else if (word != "uniform" && word != "extern" && word != "shared" &&
                   word != "row_major" && word != "column_major" && word != "volatile") {
            break;
        }
        ++w;
    }
    // A type and at least one more token are needed. A lone ';', such as the one after a
    // structure's closing brace, leaves here unchanged.
    if (w + 1 >= words.size() || statement[words[w]].kind != TokenKind::kIdentifier) {
        return;
    }
    Token& type = statement[words[w]];
    size_t nameWord = w + 1;
    // The type arguments stand between the type and the name: for "vector<float, 4> v" the scan
    // runs to '>' and then one further, to "v".
    if ((type.text == "vector" || type.text == "matrix") && IsPunct(statement[words[w + 1]], '<')) {
        while (nameWord < words.size() && !IsPunct(statement[words[nameWord]], '>')) {
            ++nameWord;
        }
        ++nameWord;
    }
    if (nameWord >= words.size() || statement[words[nameWord]].kind != TokenKind::kIdentifier) {
        return;
    }
    // A prototype, not a variable.
    if (nameWord + 1 < words.size() && IsPunct(statement[words[nameWord + 1]], '(')) {
        return;
    }
    const std::string name = statement[words[nameWord]].text;
    uint32_t integerType = 0;
    // A static or const global keeps its integer type, since its value comes from the program text
    // and not from a constant register.
    if (!constant) {
        static const char* const kBool[] = {"bool", "bool1", "bool2", "bool3", "bool4"};
        static const char* const kInt[] = {"int", "int1", "int2", "int3", "int4"};
        static const char* const kFloat[] = {"float", "float1", "float2", "float3", "float4"};
        // The same index gives the matching float form: "int3" is found at 3, becomes "float3" and
        // is noted as type 2.
        for (int i = 0; i < 5; ++i) {
            if (type.text == kBool[i] || type.text == kInt[i]) {
                integerType = type.text == kBool[i] ? 1 : 2;
                type.text = kFloat[i];
            }
        }
    }
    // Declarators after the first share the type.
    std::vector<std::string> names{name};
    // Commas inside brackets do not part declarators. In "float2 a = {1, 2}, b;" the first comma
    // is at depth 1 and just the second starts a new name.
    int parens = 0;
    bool inInitializer = false;
    for (size_t i = nameWord + 1; i < words.size(); ++i) {
        const Token& token = statement[words[i]];
        if (IsPunct(token, '(') || IsPunct(token, '{') || IsPunct(token, '[')) {
            ++parens;
        } else if (IsPunct(token, ')') || IsPunct(token, '}') || IsPunct(token, ']')) {
            --parens;
        } else if (parens == 0 && IsPunct(token, '=')) {
            inInitializer = true;
        } else if (parens == 0 && IsPunct(token, ',')) {
            inInitializer = false;
            if (i + 1 < words.size() && statement[words[i + 1]].kind == TokenKind::kIdentifier) {
                names.push_back(statement[words[i + 1]].text);
            }
        } else if (!inInitializer && token.kind == TokenKind::kIdentifier &&
                   token.text == "register" && i + 2 < words.size() &&
                   IsPunct(statement[words[i + 1]], '(') && i >= 1 &&
                   IsPunct(statement[words[i - 1]], ':')) {
            // The slot is the token after "register(", such as "c5" or "b0". Its first letter
            // names the register kind, in either case.
            const std::string& slot = statement[words[i + 2]].text;
            const char kind = slot.empty() ? 0 : static_cast<char>(std::tolower(slot[0]));
            // names.back() is the declarator being walked, so in "float4 a, b : register(c3);" the
            // register is noted for "b" and not for "a".
            if (kind == 'c' && integerType == 0) {
                result.explicitRegisters.push_back(names.back());
            } else if (kind == 'b' || kind == 'i' || (kind == 'c' && integerType != 0)) {
                // Integer and boolean registers do not exist here, and a float declared from an
                // integer takes its register by the common rule.
                const size_t close = MatchingClose(statement, words[i + 1], '(', ')');
                // Blanks out everything from the ':' to the ')'. The tokens are overwritten and
                // not erased, because the indices in `words` must stay right for the rest of the
                // loop. For "int n : register(c3);" the output is "float n", some blanks and ";".
                for (size_t k = words[i - 1]; k <= close && k < statement.size(); ++k) {
                    statement[k] = {TokenKind::kSpace, " "};
                }
            }
        }
    }
    if (integerType != 0) {
        for (const std::string& each : names) {
            result.integerGlobals.emplace_back(each, integerType);
        }
    }
}

}  // namespace

HlslPrepass PrepareHlsl(const std::string& source) {
    const std::vector<Token> tokens = Tokenize(source);
    HlslPrepass result;
    std::vector<Token> statement;
    // Writes out the gathered statement and empties it. With `declaration` false the tokens are
    // copied untouched.
    auto flush = [&](bool declaration) {
        if (declaration) {
            FinishDeclaration(statement, result);
        }
        for (const Token& token : statement) {
            result.text += token.text;
        }
        statement.clear();
    };
    size_t i = 0;
    while (i < tokens.size()) {
        const Token& token = tokens[i];
        if (token.kind == TokenKind::kDirective) {
            // Whatever was gathered before the directive goes out first, which keeps the order of
            // the source.
            flush(false);
            result.text += token.text;
            ++i;
            continue;
        }
        const Token* previous = PreviousSignificant(statement);
        // A '<' opens an annotation if it follows a name or ']' and no '=' or '(' came before,
        // which rules out comparisons in initialisers. The excluded type names take '<' for their
        // arguments, as in "vector<float, 4>".
        if (IsPunct(token, '<') && previous && !Contains(statement, '=') &&
            !Contains(statement, '(') &&
            (previous->kind == TokenKind::kIdentifier || IsPunct(*previous, ']')) &&
            previous->text != "vector" && previous->text != "matrix" &&
            !IsTextureType(previous->text)) {
            // An annotation block: it may hold ';' of its own.
            const size_t close = MatchingClose(tokens, i, '<', '>');
            // Nothing is pushed, so the block vanishes while the declaration around it goes on. If
            // '>' is missing, this passes the end and the rest of the text is dropped.
            i = close + 1;
            continue;
        }
        if (IsPunct(token, '{')) {
            const size_t close = MatchingClose(tokens, i, '{', '}');
            const Token* first = nullptr;
            for (const Token& each : statement) {
                if (each.kind != TokenKind::kSpace) {
                    first = &each;
                    break;
                }
            }
            if (previous && previous->kind == TokenKind::kIdentifier &&
                previous->text == "sampler_state") {
                // Drop "= sampler_state { ... }"; the declaration goes on to its ';'.
                while (!statement.empty() && !IsPunct(statement.back(), '=')) {
                    // Works backwards from "sampler_state" through the '=' and the blanks before
                    // it: "sampler s = sampler_state {...};" leaves "sampler s", and the ';' then
                    // ends it as usual.
                    statement.pop_back();
                }
                if (!statement.empty()) {
                    statement.pop_back();
                }
                while (!statement.empty() && statement.back().kind == TokenKind::kSpace) {
                    statement.pop_back();
                }
                i = close + 1;
                continue;
            }
            if (first && first->kind == TokenKind::kIdentifier && IsEffectBlock(first->text)) {
                // Passes nested inside a technique go with it, because the matching brace is the
                // technique's own.
                statement.clear();
                i = close + 1;
                continue;
            }
            // A brace after '=' belongs to an initialiser, so the statement has to stay open until
            // its ';' for FinishDeclaration to see it whole. Any other block is a function or
            // structure body and ends the statement.
            const bool initializer = Contains(statement, '=');
            // The second bound matters when the brace is never closed: `close` is then
            // tokens.size(), one past the last token.
            for (size_t k = i; k <= close && k < tokens.size(); ++k) {
                statement.push_back(tokens[k]);
            }
            i = close + 1;
            if (!initializer) {
                flush(false);
            }
            continue;
        }
        statement.push_back(token);
        ++i;
        if (IsPunct(token, ';')) {
            flush(true);
        }
    }
    // Text after the last ';' or '}' is kept as it stands.
    flush(false);
    // Measured on the text handed on, which is what the compiler parses: what the pass removes
    // (an annotation holding closing brackets, say) can leave it nesting deeper than the source.
    result.deepestNesting = DeepestNesting(Tokenize(result.text));
    return result;
}

}  // namespace qz::platform::d3d
