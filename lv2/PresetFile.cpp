/*
 * Converts presets between the effect's parameters and LV2 Turtle text. For writing, each
 * parameter becomes a port value and then a number in a port's blank node. For reading, the text
 * is first checked for size and nesting, then serd's callbacks gather its statements into one flat
 * list, and from that list a preset is chosen and its ports followed to fill the parameters. What
 * cannot be written or understood is refused with a PresetError, so a caller never gets a
 * half-filled preset.
 */
#include "PresetFile.h"

#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <serd/serd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "PluginPorts.h"
#include "PortValues.h"
#include "TurtleNumber.h"

namespace vemra::lv2 {

namespace {

// Statements are compared with their URIs expanded, so these names are spelled in full; Turtle's
// "a" stands for this one.
constexpr const char* kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

// An IRI as Turtle writes it between angle brackets: no spaces, controls or the characters
// that end or escape one, and a scheme.
bool IsWritableIri(const std::string& iri) {
    // A colon in first place would leave the scheme empty, so it is refused like a missing one.
    const std::size_t colon = iri.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    // Unsigned, so that the bytes of a UTF-8 character, 0x80 and up, pass instead of counting as
    // negative and failing the first test.
    for (unsigned char c : iri)
        if (c <= 0x20 || std::strchr("<>\"{}|^`\\", c)) return false;
    return true;
}

// A Turtle string: quotes, backslashes and control characters escaped.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            out += escape;
        } else {
            // Bytes from 0x80 up go out unchanged, so UTF-8 text stays as it was.
            out += char(c);
        }
    }
    return out + "\"";
}

// The statements of a Turtle file, with every URI expanded and resolved.
struct Statement {
    // Blank nodes appear as "_:" and their label, alike as subject and as object, which is what
    // lets a port be followed from its preset. The datatype is empty where the node has none.
    std::string subject, predicate, object, datatype;
    // Tells a literal object from a URI that has the same text.
    bool literal = false;
};

// The handle given to each serd callback. ReadStatements creates and frees env; the strings in the
// statements are copies and outlive it.
struct Reading {
    SerdEnv* env = nullptr;
    std::vector<Statement> statements;
    std::string error;
};

std::string NodeText(const Reading& r, const SerdNode* node) {
    if (!node || node->type == SERD_NOTHING) return {};
    if (node->type == SERD_BLANK)
        return "_:" + std::string(reinterpret_cast<const char*>(node->buf), node->n_bytes);
    if (node->type == SERD_URI || node->type == SERD_CURIE) {
        SerdNode expanded = serd_env_expand_node(r.env, node);
        // A name that does not expand is kept as it was written.
        if (!expanded.buf) return std::string(reinterpret_cast<const char*>(node->buf));
        std::string text(reinterpret_cast<const char*>(expanded.buf), expanded.n_bytes);
        // The expanded node is owned here, so it is freed once its text has been copied.
        serd_node_free(&expanded);
        return text;
    }
    return std::string(reinterpret_cast<const char*>(node->buf), node->n_bytes);
}

// This and OnPrefix keep the environment in step with the directives as the reader meets them, so
// that each later name expands by what is declared at that point.
SerdStatus OnBase(void* handle, const SerdNode* uri) {
    return serd_env_set_base_uri(static_cast<Reading*>(handle)->env, uri);
}

SerdStatus OnPrefix(void* handle, const SerdNode* name, const SerdNode* uri) {
    return serd_env_set_prefix(static_cast<Reading*>(handle)->env, name, uri);
}

SerdStatus OnStatement(void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                       const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype,
                       const SerdNode*) {
    // Names are expanded now rather than after the parse, because a later directive may bind the
    // same prefix to something else.
    auto& r = *static_cast<Reading*>(handle);
    Statement s;
    s.subject = NodeText(r, subject);
    s.predicate = NodeText(r, predicate);
    s.object = NodeText(r, object);
    s.literal = object->type == SERD_LITERAL;
    s.datatype = NodeText(r, datatype);
    r.statements.push_back(std::move(s));
    return SERD_SUCCESS;
}

SerdStatus OnError(void* handle, const SerdError* error) {
    auto& r = *static_cast<Reading*>(handle);
    if (!r.error.empty()) return SERD_SUCCESS;  // the first error says where it went wrong
    char text[512];
    va_list args;
    // Formatting uses up an argument list, so it works on a copy and leaves serd's own untouched.
    va_copy(args, *error->args);
    std::vsnprintf(text, sizeof text, error->fmt, args);
    va_end(args);
    std::string what = text;
    while (!what.empty() && what.back() == '\n') what.pop_back();
    r.error = "line " + std::to_string(error->line) + ": " + what;
    return SERD_SUCCESS;
}

// A preset is a few hundred bytes, nested two deep; hosts' own are a few kilobytes. Anything
// far past that is no preset, and the parser must not meet it: it recurses once per level of
// nesting, and 100,000 levels take it down.
constexpr std::size_t kMostPresetBytes = 1 << 20;
// The 64th open bracket still passes and the 65th is refused; PresetTurtle's own output nests one
// deep.
constexpr int kMostNesting = 64;

// The file's text, refused where it is larger than a preset could be.
std::string ReadText(const std::string& path) {
    // Owning the handle closes the file on the throwing paths below as well.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw PresetError("cannot read " + path + ": " + std::strerror(errno));
    std::string text;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        text.append(chunk, got);
        // Tested after each chunk, so a huge file is given up at most one chunk past the limit. A
        // file of exactly 1,048,576 bytes passes.
        if (text.size() > kMostPresetBytes)
            throw PresetError(path + " is larger than 1 MiB, which no preset is");
    }
    // A read of zero bytes ends the loop both at the end of the file and on an error; only this
    // tells them apart.
    if (std::ferror(file.get()))
        throw PresetError("cannot read " + path + ": " + std::strerror(errno));
    return text;
}

// Refuses text whose blank nodes and collections nest deeper than kMostNesting, and a NUL byte
// (which no Turtle text holds), before the parser sees it. Strings, IRIs and comments hold no
// nesting.
void RequireShallow(const std::string& path, const std::string& text) {
    // One pass with a single counter and no recursion. Each skipping branch leaves i on the last
    // character of what it skipped, and the loop's own step moves past it.
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') throw PresetError(path + " holds a NUL byte, which Turtle text never does");
        // A # inside an IRI or a string does not get here, as those branches have already stepped
        // over it.
        if (c == '#') {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '<') {
            i = text.find('>', i);
            if (i == std::string::npos) break;
        } else if (c == '"' || c == '\'') {
            // Three quotes in a row open a long string, in which single quotes are plain text. An
            // empty "" followed by a space is not long: the search finds its end at once, on the
            // second quote.
            const bool isLong = text.compare(i, 3, std::string(3, c)) == 0;
            const std::string end = isLong ? std::string(3, c) : std::string(1, c);
            for (i += end.size(); i < text.size() && text.compare(i, end.size(), end) != 0; ++i)
                if (text[i] == '\\') ++i;  // an escape: the next character is taken as it is
            // An unterminated string leaves i past the end, which ends the scan; judging the
            // syntax is the parser's task.
            i += end.size() - 1;
        } else if (c == '[' || c == '(') {
            if (++depth > kMostNesting)
                throw PresetError(path + " is nested more than 64 deep, which no preset is");
        } else if ((c == ']' || c == ')') && depth > 0) {
            // A closing bracket without an opening one is ignored, so the depth cannot go below
            // zero and make room for deeper nesting later.
            --depth;
        }
    }
}

std::vector<Statement> ReadStatements(const std::string& path) {
    const std::string text = ReadText(path);
    RequireShallow(path, text);

    // Relative IRIs (a host's "<>" for the preset itself) resolve against the file's own URI.
    SerdNode base = serd_node_new_file_uri(reinterpret_cast<const uint8_t*>(path.c_str()), nullptr,
                                           nullptr, true);
    Reading r;
    // The environment must exist before the reading starts, since the callbacks set prefixes in it
    // and expand names with it.
    r.env = serd_env_new(&base);
    SerdReader* reader =
        serd_reader_new(SERD_TURTLE, &r, nullptr, OnBase, OnPrefix, OnStatement, nullptr);
    serd_reader_set_error_sink(reader, OnError, &r);
    const SerdStatus status =
        serd_reader_read_string(reader, reinterpret_cast<const uint8_t*>(text.c_str()));
    // All three are freed before the result is judged, so the throw below leaks none of them.
    serd_reader_free(reader);
    serd_env_free(r.env);
    serd_node_free(&base);
    // Either sign is enough to refuse the file: a failing status, or an error reported along the
    // way.
    if (status != SERD_SUCCESS || !r.error.empty())
        throw PresetError(path + " is not valid Turtle" +
                          (r.error.empty() ? std::string() : " (" + r.error + ")"));
    // A member is not moved by a plain return, so the move saves copying the whole list.
    return std::move(r.statements);
}

// For messages only. Nine significant digits tell any two different floats apart.
std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

}  // namespace

// This must stand ahead of the text of PresetManifestEntry, which uses these prefixes without
// declaring them; PresetTurtle puts it in itself.
std::string PresetPrefixes() {
    return "@prefix lv2: <" LV2_CORE_PREFIX
           "> .\n"
           "@prefix pset: <" LV2_PRESETS_PREFIX
           "> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
}

// Both arguments go between angle brackets as given, so they must already be valid there. One
// entry covers the stereo and the mono plug-in.
std::string PresetManifestEntry(const std::string& uri, const std::string& file) {
    return "<" + uri + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + kStereoUri + "> ,\n\t\t<" +
           kMonoUri + "> ;\n\trdfs:seeAlso <" + file + "> .\n";
}

// Notes are appended to inexact, which is not cleared first; with null, the nearest values are
// written without notes.
std::string PresetTurtle(const Preset& preset, std::vector<std::string>* inexact) {
    if (!IsWritableIri(preset.uri)) throw PresetError("not a URI for a preset: " + preset.uri);
    std::string ports;
    for (std::uint32_t i = 0; i < kParameterPorts; ++i) {
        const float value = preset.params.*kEffectParameterFields[i];
        // The same i names the port and the parameter, as the parameter ports come first and in
        // record order.
        const PortValue port = PortOfParameter(i, value);
        const std::string number = TurtleFloat(port.value);
        if (!std::isfinite(value) || number.empty())
            throw PresetError(std::string(kEffectParameterNames[i]) + " is " +
                              (std::isnan(value) ? "NaN" : "infinite") +
                              ", which LV2 hosts cannot read back from a preset");
        // A gain of -0.5, which no decibel value reaches, goes out as -120 dB, and the note says
        // that this gives 0.
        if (!port.exact && inexact)
            inexact->push_back(std::string(kEffectParameterNames[i]) + " " + Number(value) +
                               " is no value of the decibel port " + kControlPortInfo[i].symbol +
                               ": written as the nearest, " + number + " dB, which gives " +
                               Number(ParameterOfPort(i, port.value)));
        // The commas make all the ports one object list of a single lv2:port, each a blank node
        // with its symbol and value.
        ports += std::string(i == 0 ? "" : " , ") + "[\n\t\tlv2:symbol " +
                 Quoted(kControlPortInfo[i].symbol) + " ;\n\t\tpset:value " + number + "\n\t]";
    }
    return PresetPrefixes() + "\n<" + preset.uri + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" +
           kStereoUri + "> ,\n\t\t<" + kMonoUri + "> ;\n\trdfs:label " + Quoted(preset.label) +
           " ;\n\tlv2:port " + ports + " .\n";
}

Preset ReadPresetFile(const std::string& path, const std::string& uri) {
    const std::vector<Statement> statements = ReadStatements(path);

    std::vector<std::string> presets;
    for (const Statement& s : statements)
        if (s.predicate == kRdfType && s.object == LV2_PRESETS__Preset && !s.literal)
            presets.push_back(s.subject);
    Preset preset{{}, {}, DefaultEffectState()};
    // A given uri must equal a preset's expanded URI exactly. Without one, the file must describe
    // a single preset, so that none is picked by chance.
    if (!uri.empty()) {
        bool found = false;
        for (const std::string& p : presets) found = found || p == uri;
        if (!found) throw PresetError(path + " describes no preset " + uri);
        preset.uri = uri;
    } else if (presets.size() == 1) {
        preset.uri = presets[0];
    } else if (presets.empty()) {
        throw PresetError(path + " describes no preset");
    } else {
        std::string list;
        for (const std::string& p : presets) list += " " + p;
        throw PresetError(path + " describes several presets; choose one with --uri:" + list);
    }

    // The preset's ports, then each port's symbol and value.
    std::map<std::string, std::vector<const Statement*>> about;
    // The pointers refer into statements, which is const and so stays in place while they are
    // used.
    for (const Statement& s : statements) about[s.subject].push_back(&s);
    bool given[kEffectParameterCount] = {};
    // Looking up a port that has no statements inserts an empty list into the map; std::map does
    // that without disturbing the list being walked here.
    for (const Statement* s : about[preset.uri]) {
        // With several labels the last one read stays; with none the label stays empty.
        if (s->predicate == kRdfsLabel && s->literal) preset.label = s->object;
        if (s->predicate != LV2_CORE__port || s->literal) continue;
        std::vector<const Statement*> symbols, values;
        for (const Statement* p : about[s->object]) {
            if (p->predicate == LV2_CORE__symbol && p->literal) symbols.push_back(p);
            if (p->predicate == LV2_PRESETS__value) values.push_back(p);
        }
        if (symbols.size() != 1)
            throw PresetError(path + ": a port of the preset has no single lv2:symbol");
        const std::string& symbol = symbols[0]->object;
        const int index = ControlPortIndex(symbol.c_str());
        // Skipped before the checks on the value, so an Enabled port is accepted whatever value it
        // has, or with none.
        if (index == int(kEnabledPort)) continue;  // the host's bypass, no parameter
        if (index < 0)
            throw PresetError(path + ": port " + symbol + " is not a port of VemraKalidor");
        if (given[index]) throw PresetError(path + ": port " + symbol + " is given twice");
        if (values.size() != 1 || !values[0]->literal)
            throw PresetError(path + ": port " + symbol + " has no single pset:value");
        const TurtleFloatReading value = ReadTurtleFloat(values[0]->object, values[0]->datatype);
        if (!value.value)
            throw PresetError(path + ": the value of " + symbol + ", " + values[0]->object + ", " +
                              value.refusal);
        // A gain port's decibels become linear here: 0 dB gives 1 and -120 dB gives 0, while a
        // width of 0.5 is stored as it is.
        preset.params.*kEffectParameterFields[index] =
            ParameterOfPort(std::uint32_t(index), *value.value);
        given[index] = true;
    }
    // Each parameter has to be given, so none of the defaults that preset started with can pass
    // silently for a value from the file.
    for (std::uint32_t i = 0; i < kParameterPorts; ++i)
        if (!given[i])
            throw PresetError(path + ": the preset gives no value for " +
                              kControlPortInfo[i].symbol);
    return preset;
}

}  // namespace vemra::lv2
