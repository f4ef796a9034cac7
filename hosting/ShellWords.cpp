/*
 * Splits a command line in one left-to-right pass, joining adjacent quoted and unquoted pieces
 * into one word.
 */
#include "ShellWords.h"

#include <stdexcept>
#include <utility>

namespace quarlow {

std::vector<std::string> splitCommand(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Tracked apart from the word's text so that a quoted empty argument, '' or "", still yields
    // an empty word.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is emptied before the next word.
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i >= text.size()) throw std::invalid_argument("a trailing backslash");
            if (text[i] != '\n') word += text[i];
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) throw std::invalid_argument("an unterminated '");
            word += text.substr(i + 1, end - i - 1);
            // Stops on the closing quote, which the loop's ++i then passes: a'b c'd gives the
            // single word ab cd.
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) throw std::invalid_argument("an unterminated \"");
                if (text[i] == '"') break;
                // A backslash that ends the text is kept as plain, and the next pass throws for
                // the missing quote.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos) {
                    ++i;
                    if (text[i] != '\n') word += text[i];
                } else {
                    word += text[i];
                }
            }
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    if (words.empty()) throw std::invalid_argument("no command");
    return words;
}

}  // namespace quarlow
