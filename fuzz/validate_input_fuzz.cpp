// libFuzzer target for the setup dialogue: validateInput over an input stream holding the
// fuzzer's bytes, asked as the game asks it (a robot count, then one type per robot). For
// every input the dialogue must either answer each question with a value in range or throw
// exactly the input-ended error; reject at most once per line of input (a rejection discards
// the rest of its line, so the dialogue always ends); and write nothing but its prompts and
// range messages, in order. Anything else aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Game.h"

namespace {

const std::string CountPrompt = "Number of robots (5-10): ";
const std::string TypePrompt =
    "  Type (1=SortBot  2=DigDeepBot  3=RandomBot  4=SmartBot  5=LookaheadBot): ";
const std::string InputEnded = "Input ended before setup was complete.";

struct Question {
    const std::string& prompt;
    int min;
    int max;
};

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "validateInput broke its contract: %s\n", what.c_str());
    std::abort();
}

std::string rangeMessage(const Question& q) {
    return "Please enter a valid number between " + std::to_string(q.min) + " and " +
           std::to_string(q.max) + ".\n";
}

// Each question wrote its prompt, then a range message and the prompt again per rejection.
// Returns the number of rejections.
std::size_t expectDialogue(const std::string& out, const std::vector<Question>& asked) {
    std::size_t at = 0;
    std::size_t rejections = 0;
    const auto take = [&](const std::string& text) {
        if (out.compare(at, text.size(), text) != 0) return false;
        at += text.size();
        return true;
    };
    for (const Question& q : asked) {
        if (!take(q.prompt)) broken("a prompt is missing");
        while (take(rangeMessage(q))) {
            if (!take(q.prompt)) broken("a range message is not followed by the prompt");
            ++rejections;
        }
    }
    if (at != out.size()) broken("unexpected output: " + out.substr(at, 200));
    return rejections;
}

// Asks q; returns false when the input ended.
bool ask(std::istream& in, std::ostream& out, const Question& q, int& answer) {
    try {
        answer = quarlow::validateInput(in, out, q.prompt, q.min, q.max);
    } catch (const std::runtime_error& e) {
        if (e.what() != InputEnded) broken(std::string("wrong message: ") + e.what());
        return false;
    }
    if (answer < q.min || answer > q.max) broken("answer out of range");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    std::vector<Question> asked{{CountPrompt, 5, 10}};
    int count = 0;
    if (ask(in, out, asked.back(), count)) {
        for (int i = 0; i < count; ++i) {
            asked.push_back({TypePrompt, 1, 5});
            int type = 0;
            if (!ask(in, out, asked.back(), type)) break;
        }
    }
    // A last line without its newline is a line too.
    const std::size_t lines = static_cast<std::size_t>(std::count(data, data + size, '\n')) +
                              (size > 0 && data[size - 1] != '\n' ? 1 : 0);
    if (expectDialogue(out.str(), asked) > lines) broken("more rejections than input lines");
    return 0;
}
