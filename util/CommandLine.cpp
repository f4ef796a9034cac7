#include "CommandLine.h"

#include <algorithm>

namespace quarlow {

namespace {

// The short options' letters of a getopt option string, with what each one takes.
bool isShortOption(char letter, const char* shortOptions) {
    const char* scan = shortOptions;
    while (*scan == '+' || *scan == '-') ++scan;
    for (; *scan != '\0'; ++scan) {
        if (*scan != ':' && *scan == letter) return true;
    }
    return false;
}

const option* longOptionOf(int code, const option* longOptions) {
    for (const option* o = longOptions; o->name != nullptr; ++o) {
        if (o->val == code && o->flag == nullptr) return o;
    }
    return nullptr;
}

// The option a getopt_long result is about, by its own name; `word` is the argument it came
// from. A short option is its letter; a long one its full name, found by `code` where known.
std::string nameOf(std::string_view word, int code, const option* longOptions) {
    if (!word.starts_with("--")) return std::string{'-', static_cast<char>(code)};
    const option* found = code != 0 ? longOptionOf(code, longOptions) : nullptr;
    if (found) return std::string("--") + found->name;
    return std::string(word.substr(0, word.find('=')));
}

// Owns the words and the argv of char pointers getopt_long scans.
struct ArgumentVector {
    explicit ArgumentVector(const std::vector<std::string>& args) : words{"program"} {
        words.insert(words.end(), args.begin(), args.end());
        for (std::string& word : words) pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }

    std::vector<std::string> words;
    std::vector<char*> pointers;
};

}  // namespace

bool isOptionName(std::string_view word, const char* shortOptions, const option* longOptions) {
    if (word.size() == 2 && word[0] == '-' && word[1] != '-') {
        return isShortOption(word[1], shortOptions);
    }
    if (!word.starts_with("--") || word.size() == 2) return false;
    const std::string_view name = word.substr(2, word.find('=') - 2);
    if (name.empty()) return false;
    for (const option* o = longOptions; o->name != nullptr; ++o) {
        if (std::string_view(o->name).starts_with(name)) return true;
    }
    return false;
}

std::vector<CommandWord> scanCommandLine(const std::vector<std::string>& args,
                                         const char* shortOptions, const option* longOptions,
                                         OptionsGo where) {
    using Kind = CommandWord::Kind;
    ArgumentVector argv(args);
    // '-': every word in its place, operands as code 1; ':': a missing value is ':', not '?'.
    const std::string optionString = std::string("-:") + shortOptions;
    std::vector<CommandWord> words;
    optind = 0;  // glibc: 0 restarts the scan from scratch, so the scan can run again
    opterr = 0;
    while (true) {
        // In this order getopt_long never permutes, so the word a result comes from is the
        // one optind points at before the call (within a cluster of letters, too).
        const int before = std::max(optind, 1);
        int index = -1;
        const int code = getopt_long(argv.argc(), argv.pointers.data(), optionString.c_str(),
                                     longOptions, &index);
        if (code == -1) break;
        const std::string_view word = argv.pointers[before];
        CommandWord next;
        if (code == 1) {
            next.value = optarg;
            if (where == OptionsGo::BeforeOperands) {
                words.push_back(std::move(next));
                break;  // optind is past it: the rest are operands, read below
            }
        } else if (code == ':') {
            next = {Kind::MissingValue, 0, nameOf(word, optopt, longOptions), ""};
        } else if (code == '?') {
            const bool unwanted = word.starts_with("--") && optopt != 0;
            next = {unwanted ? Kind::UnwantedValue : Kind::Unknown, 0,
                    nameOf(word, optopt, longOptions), ""};
        } else {
            const std::string name = index >= 0 ? std::string("--") + longOptions[index].name
                                                : std::string{'-', static_cast<char>(code)};
            const std::string value = optarg != nullptr ? optarg : "";
            const bool optionAsValue =
                optarg != nullptr && isOptionName(value, shortOptions, longOptions);
            next = {optionAsValue ? Kind::OptionAsValue : Kind::Option, code, name, value};
        }
        words.push_back(std::move(next));
        if (words.back().isError()) return words;
    }
    for (int i = optind; i < argv.argc(); ++i) {  // after "--" or the first operand
        words.push_back({Kind::Operand, 0, "", argv.words[static_cast<std::size_t>(i)]});
    }
    return words;
}

std::string refusal(const CommandWord& word) {
    using Kind = CommandWord::Kind;
    const std::string name = "'" + word.name + "'";
    switch (word.kind) {
        case Kind::Operand: return "unexpected argument '" + word.value + "'";
        case Kind::MissingValue: return "option " + name + " needs a value";
        case Kind::OptionAsValue:
            return "option " + name + " needs a value, got the option '" + word.value + "'";
        case Kind::UnwantedValue: return "option " + name + " takes no value";
        default: return "unknown option " + name;
    }
}

std::string usageError(std::string_view program, std::string_view what) {
    std::string line(program);
    line += ": ";
    line += what;
    line += "; try '";
    line += program;
    return line + " --help'";
}

}  // namespace quarlow
