// A small well-formedness checker for the XML the arena writes: one root element, properly
// nested and closed tags, quoted and unique attributes, known entities; an optional prolog,
// comments and processing instructions. No DTDs.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace quarlow::arena::testing {

// Checks a text in one forward pass and collects its elements on the way. The checker shares one
// cursor among its methods: check() calls step() until the text ends or an error is recorded, and
// step() picks a method by the characters at the cursor, which moves the cursor past what it read.
// A stack of open tag names proves the nesting, and a count of elements begun with that stack
// empty proves the single root. The first error stops the pass, so elements found before it remain
// in the result.
struct XmlElement {
    std::string name;
    // Values stay as written: entities in them are checked but not decoded, so a &amp; is still
    // five characters here.
    std::map<std::string, std::string> attributes;
};

struct XmlDocument {
    std::string error;                 // empty when the text is well-formed
    std::vector<XmlElement> elements;  // every element, in document order
};

class XmlChecker {
public:
    // Keeps a reference, so the text must outlive the checker.
    explicit XmlChecker(const std::string& text) : text_(text) {}

    XmlDocument check() {
        while (doc_.error.empty() && pos_ < text_.size()) step();
        // These two faults show only at the end of the text: a tag still on the stack, or a root
        // count of 0 (empty text) or 2 and more.
        if (doc_.error.empty() && !open_.empty()) fail("element <" + open_.back() + "> not closed");
        if (doc_.error.empty() && roots_ != 1) fail("expected one root element");
        return doc_;
    }

private:
    // Keeps the first error and ignores later ones, so a caller may carry on after a failed helper
    // without hiding the real cause.
    void fail(const std::string& why) {
        if (doc_.error.empty()) doc_.error = why + " at offset " + std::to_string(pos_);
    }

    bool startsWith(const char* prefix) const {
        return text_.compare(pos_, std::char_traits<char>::length(prefix), prefix) == 0;
    }

    void skipPast(const char* end) {
        const std::size_t found = text_.find(end, pos_);
        if (found == std::string::npos) return fail(std::string("missing ") + end);
        pos_ = found + std::char_traits<char>::length(end);
    }

    void step() {
        if (text_[pos_] != '<') return characterData();
        // The comment test must come before the "<!" test, which would otherwise refuse comments
        // as declarations.
        if (startsWith("<!--")) return skipPast("-->");
        if (startsWith("<?")) return skipPast("?>");
        if (startsWith("<!")) return fail("declarations are not supported");
        if (startsWith("</")) return endTag();
        startTag();
    }

    void characterData() {
        for (; pos_ < text_.size() && text_[pos_] != '<'; ++pos_) {
            // entity() leaves the cursor on the ';', which the loop's own step then passes.
            if (text_[pos_] == '&') entity();
            if (!doc_.error.empty()) return;
            if (open_.empty() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                return fail("text outside the root element");
            }
        }
    }

    void entity() {
        const std::size_t end = text_.find(';', pos_);
        if (end == std::string::npos) return fail("unterminated entity");
        const std::string name = text_.substr(pos_ + 1, end - pos_ - 1);
        // A '#' needs at least one character after it, so "&#;" is unknown.
        const bool known = name == "amp" || name == "lt" || name == "gt" || name == "quot" ||
                           name == "apos" || (name.size() > 1 && name[0] == '#');
        if (!known) return fail("unknown entity &" + name + ";");
        pos_ = end;
    }

    std::string name() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                std::string("-_:.").find(text_[pos_]) != std::string::npos)) {
            ++pos_;
        }
        if (start == pos_) fail("name expected");
        return text_.substr(start, pos_ - start);
    }

    void spaces() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    void endTag() {
        pos_ += 2;
        const std::string tag = name();
        spaces();
        if (pos_ >= text_.size() || text_[pos_] != '>') return fail("'>' expected");
        ++pos_;
        // Only the innermost open element may close: in "<a><b></a>" the top of the stack is b, so
        // </a> is refused.
        if (open_.empty() || open_.back() != tag) return fail("unexpected </" + tag + ">");
        open_.pop_back();
    }

    void startTag() {
        ++pos_;
        XmlElement element{name(), {}};
        // Counted before the tag is pushed, so "<a/><b/>" makes two roots and check() refuses it.
        if (open_.empty()) ++roots_;
        while (doc_.error.empty()) {
            spaces();
            if (startsWith("/>")) {
                pos_ += 2;
                break;
            }
            if (startsWith(">")) {
                ++pos_;
                open_.push_back(element.name);
                break;
            }
            // The loop ends even on cut text: attribute() either moves forward or records an
            // error.
            attribute(element);
        }
        doc_.elements.push_back(element);
    }

    void attribute(XmlElement& element) {
        const std::string key = name();
        spaces();
        if (!doc_.error.empty() || !startsWith("=")) return fail("'=' expected after " + key);
        ++pos_;
        spaces();
        if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
            return fail("quoted value expected for " + key);
        }
        // Remembering which quote opened the value lets the other kind stand inside it.
        const char quote = text_[pos_++];
        const std::size_t start = pos_;
        for (; pos_ < text_.size() && text_[pos_] != quote; ++pos_) {
            if (text_[pos_] == '<') return fail("'<' in the value of " + key);
            if (text_[pos_] == '&') entity();
            if (!doc_.error.empty()) return;
        }
        if (pos_ >= text_.size()) return fail("unterminated value of " + key);
        // emplace does not replace an existing key, so its false result reveals the duplicate.
        if (!element.attributes.emplace(key, text_.substr(start, pos_ - start)).second) {
            return fail("duplicate attribute " + key);
        }
        ++pos_;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    std::vector<std::string> open_;
    int roots_ = 0;
    XmlDocument doc_;
};

inline XmlDocument checkXml(const std::string& text) { return XmlChecker(text).check(); }

}  // namespace quarlow::arena::testing
