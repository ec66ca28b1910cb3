/*
 * Parses XML text in one forward pass over a string_view, with Pos_ as the single cursor every
 * method moves. Parse checks the encoding and the prolog, ParseElements walks start tags, end tags
 * and content, and ParseAttributes, ParseAttributeValue and ParseReference decode each tag's
 * attributes into reusable slots. Each start tag goes to the callback at once, and only its name
 * is kept on the Open_ stack, so memory grows with nesting depth and attribute count only. Every
 * error goes through Fail, which reports the line of Pos_.
 */
#include "core/XmlReader.h"

#include "base/Unicode.h"
#include "reports/XMLText.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

namespace {

constexpr std::size_t MaxDepth = 64;
constexpr std::size_t MaxAttributes = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class TXmlReader {
public:
        explicit TXmlReader(std::string_view text) : Text_(text) {}

    void Parse(const TXmlStartTag& onStartTag)
    {
        // The byte-order mark is skipped, so it neither fails the character check nor counts as
        // text before the root.
        if (Text_.substr(0, 3) == "\xEF\xBB\xBF")
            Pos_ = 3;
        // XML 1.0 allows neither invalid UTF-8 nor control characters other
        // than tab, CR and LF anywhere, written literally.
        if (const std::size_t bad = FindNonXMLCharacter(Text_.substr(Pos_)); bad != std::string_view::npos) {
            // bad is relative to the checked rest of the text, so adding it moves Pos_ onto the
            // offending byte and Fail reports that byte's line.
            Pos_ += bad;
            Fail("invalid UTF-8 or a character XML does not allow");
        }
        SkipMisc();
        if (AtEnd() || Text_[Pos_] != '<')
            Fail("no root element");
        ParseElements(onStartTag);
        SkipMisc();
        if (!AtEnd())
            Fail("text after the root element");
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        const long line = 1 + std::count(Text_.begin(), Text_.begin() + std::min(Pos_, Text_.size()), '\n');
        throw EXmlSyntax("Invalid XML at line " + std::to_string(line) + ": " + what);
    }

    bool AtEnd() const { return Pos_ >= Text_.size(); }
    bool LookingAt(std::string_view s) const { return Text_.substr(Pos_, s.size()) == s; }
    bool Eat(char c)
    {
        if (AtEnd() || Text_[Pos_] != c)
            return false;
        ++Pos_;
        return true;
    }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(Text_[Pos_]))
            ++Pos_;
    }
    // Moves past the next Terminator; fails when there is none.
    void SkipPast(std::string_view terminator, const char* what)
    {
        const std::size_t end = Text_.find(terminator, Pos_);
        if (end == std::string_view::npos)
            Fail(std::string("unterminated ") + what);
        Pos_ = end + terminator.size();
    }

    // Whitespace, comments and processing instructions (the declaration too).
    void SkipMisc()
    {
        for (;;) {
            SkipSpace();
            // "<!--" must be tested before "<!", which would otherwise refuse every comment as a
            // declaration.
            if (LookingAt("<!--"))
                SkipPast("-->", "comment");
            else if (LookingAt("<?"))
                SkipPast("?>", "processing instruction");
            else if (LookingAt("<!"))
                Fail("document type declarations are not supported");
            else
                return;
        }
    }

    static bool IsNameStart(unsigned char c)
    {
        // Any byte of 0x80 or above counts, so a multi-byte UTF-8 character passes whole.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    }
    static bool IsNameChar(unsigned char c) { return IsNameStart(c) || IsDigit(static_cast<char>(c)) || c == '-' || c == '.'; }

    std::string_view ParseName()
    {
        const std::size_t start = Pos_;
        if (AtEnd() || !IsNameStart(static_cast<unsigned char>(Text_[Pos_])))
            Fail("name expected");
        while (!AtEnd() && IsNameChar(static_cast<unsigned char>(Text_[Pos_])))
            ++Pos_;
        return Text_.substr(start, Pos_ - start);
    }

    // A reference after '&', appended to Out.
    void ParseReference(std::string& out)
    {
        const std::size_t end = Text_.find(';', Pos_);
        // A reference longer than 12 bytes before its ';' is refused; "#x10FFFF" has 8.
        if (end == std::string_view::npos || end - Pos_ > 12)
            Fail("bad reference");
        const std::string_view ref = Text_.substr(Pos_, end - Pos_);
        Pos_ = end + 1;
        static constexpr std::pair<std::string_view, char> Named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [name, c] : Named)
            if (ref == name) {
                out += c;
                return;
            }
        // Anything other than the five named entities must be a character reference such as "#65"
        // or "#x41".
        if (ref.size() < 2 || ref[0] != '#')
            Fail("unknown entity &" + std::string(ref) + ";");
        // Only a lower-case 'x' marks hex; in "#X41" the 'X' is not a digit and fails.
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty())
            Fail("bad character reference");
        std::uint32_t value = 0;
        for (char c : digits) {
            int d;
            if (IsDigit(c))
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                Fail("bad character reference");
            // Checking after each digit keeps value at most 0x10FFFF before a step, so value*16+15
            // always fits in 32 bits. Example: "#x41" gives 4, then 65, the letter A.
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            if (value > 0x10FFFF)
                Fail("bad character reference");
        }
        // Excludes the surrogates D800 to DFFF, FFFE, FFFF and the control characters other than
        // tab, LF and CR.
        const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                             (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
        if (!allowed)
            Fail("character reference to a character XML does not allow");
        out += CodePointsToUtf8(std::u32string(1, static_cast<char32_t>(value)));
    }

    void ParseAttributeValue(std::string& value)
    {
        if (AtEnd() || (Text_[Pos_] != '"' && Text_[Pos_] != '\''))
            Fail("attribute value expected");
        const char quote = Text_[Pos_++];
        value.clear();
        for (;;) {
            if (AtEnd())
                Fail("unterminated attribute value");
            const char c = Text_[Pos_++];
            if (c == quote)
                return;
            if (c == '<')
                Fail("'<' in an attribute value");
            if (c == '&') {
                // A character written as a reference is appended as decoded and not normalised, so
                // "&#10;" keeps a line feed in the value.
                ParseReference(value);
            } else if (c == '\r' || c == '\n' || c == '\t') {
                // Attribute-value normalisation: a literal line break (CR LF
                // counting as one) or tab reads as a blank.
                if (c == '\r' && !AtEnd() && Text_[Pos_] == '\n')
                    ++Pos_;
                // Example: "a", CR, LF, "b" reads "a b".
                value += ' ';
            } else {
                value += c;
            }
        }
    }

    // The attributes of the start tag at Pos_, up to and past its ">" or "/>";
    // true for an empty-element tag.
    bool ParseAttributes()
    {
        AttributeCount_ = 0;
        for (;;) {
            // Marks where this round started, so each attribute needs whitespace before it; in <a
            // x="1"y="2"> the cursor stands at y without having moved, and parsing fails.
            const std::size_t before = Pos_;
            SkipSpace();
            if (LookingAt("/>")) {
                Pos_ += 2;
                return true;
            }
            if (LookingAt(">")) {
                ++Pos_;
                return false;
            }
            if (Pos_ == before)
                Fail("blank expected before an attribute");
            const std::string_view name = ParseName();
            SkipSpace();
            if (!Eat('='))
                Fail("'=' expected");
            SkipSpace();
            // Searches only the slots filled for this tag, so slots left over from earlier tags
            // never count as duplicates.
            if (FindAttribute(TXmlAttributes(Attributes_.data(), AttributeCount_), name))
                Fail("attribute " + std::string(name) + " given twice");
            if (AttributeCount_ >= MaxAttributes)
                Fail("too many attributes");
            // The slots are reused from element to element, with their buffers.
            if (AttributeCount_ == Attributes_.size())
                Attributes_.emplace_back();
            TXmlAttribute& attribute = Attributes_[AttributeCount_];
            // A view into Text_, valid as long as the text.
            attribute.Name = name;
            ParseAttributeValue(attribute.Value);
            ++AttributeCount_;
        }
    }

    void ParseElements(const TXmlStartTag& onStartTag)
    {
        for (;;) {
            // At '<' of a start tag.
            ++Pos_;
            const std::string_view name = ParseName();
            const bool empty = ParseAttributes();
            // Depth is the count of open elements before this one is pushed, 0 for the root; an
            // empty-element tag is reported at its depth but never pushed.
            onStartTag(Open_.size(), name, TXmlAttributes(Attributes_.data(), AttributeCount_));
            if (!empty) {
                if (Open_.size() >= MaxDepth)
                    Fail("elements nested too deeply");
                Open_.push_back(name);
            }
            // Content up to the next start tag, or the end of the root.
            for (;;) {
                // The stack empties after the root's end tag, or at once when the root is an
                // empty-element tag; Parse then checks what follows.
                if (Open_.empty())
                    return;
                // Character data running to the text's end also arrives here, so an element left
                // open is reported.
                if (AtEnd())
                    Fail("unterminated element " + std::string(Open_.back()));
                if (LookingAt("</")) {
                    Pos_ += 2;
                    // An end tag must name the innermost open element exactly; blanks may come
                    // before its '>'.
                    if (ParseName() != Open_.back())
                        Fail("end tag does not match " + std::string(Open_.back()));
                    SkipSpace();
                    if (!Eat('>'))
                        Fail("'>' expected");
                    Open_.pop_back();
                } else if (LookingAt("<!--")) {
                    SkipPast("-->", "comment");
                } else if (LookingAt("<![CDATA[")) {
                    // CDATA content is skipped unread, like character data.
                    SkipPast("]]>", "CDATA section");
                } else if (LookingAt("<?")) {
                    SkipPast("?>", "processing instruction");
                } else if (LookingAt("<!")) {
                    Fail("declaration inside an element");
                } else if (LookingAt("<")) {
                    break;
                } else if (Text_[Pos_] == '&') {
                    // References in character data are still checked, but their result goes into
                    // Ignored_ and is dropped.
                    ++Pos_;
                    Ignored_.clear();
                    ParseReference(Ignored_);
                } else {
                    // Character data is skipped up to the next markup or reference.
                    Pos_ = std::min(Text_.find_first_of("<&", Pos_), Text_.size());
                }
            }
        }
    }

    std::string_view Text_;
    std::size_t Pos_ = 0;
    // Names of the open elements, innermost last (views into Text_).
    std::vector<std::string_view> Open_;
    // Slots keep their string buffers from tag to tag; AttributeCount_ tells how many belong to
    // the current tag.
    std::vector<TXmlAttribute> Attributes_;
    std::size_t AttributeCount_ = 0;
    std::string Ignored_;
};

} // namespace

// Linear search that returns the first match; ParseAttributes already refuses repeated names.
const std::string* FindAttribute(TXmlAttributes attributes, std::string_view name)
{
    for (const TXmlAttribute& a : attributes)
        if (a.Name == name)
            return &a.Value;
    return nullptr;
}

void ReadXml(std::string_view text, const TXmlStartTag& onStartTag)
{
    // A fresh reader per call, so no state carries over from one text to the next.
    TXmlReader(text).Parse(onStartTag);
}

}
