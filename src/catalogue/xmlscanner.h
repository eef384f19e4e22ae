// A small reader of the XML a workbook keeps its sheets and shared strings
// in, fed the bytes piece by piece as they unpack. It hands a handler each
// start tag (with its attributes), end tag and text, entities resolved, and
// keeps only the unfinished end of the last piece: a sheet of 100,000 rows
// is read without holding it. It checks what makes the XML whole (tags
// closed in order, one root element, known entities) and refuses elements
// nested deeper than a limit and document type declarations, which a
// workbook never has and which only serve to blow a file up.
#pragma once

#include <QtGlobal>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class XmlScanner {
public:
    // Why the XML was refused.
    struct Error : std::runtime_error {
        enum Kind { Malformed, TooDeep };
        explicit Error(Kind k) : std::runtime_error(k == TooDeep ? "nested too deep" : "malformed XML"), kind(k) {}
        Kind kind;
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        // name: the element's name without its namespace prefix ("x:row" is
        // "row"); the attributes are read through the scanner meanwhile.
        virtual void startElement(std::string_view name) = 0;
        virtual void endElement(std::string_view name) = 0;
        // UTF-8 text of an element; one text may come in several pieces.
        virtual void text(std::string_view utf8) = 0;
    };

    XmlScanner(Handler& handler, int maxDepth) : handler_(handler), maxDepth_(maxDepth) {}

    // The next piece of the part; data null: the part ended. Throws Error,
    // and whatever the handler throws.
    void feed(const char* data, qint64 size);
    // The part ended after its root element closed.
    bool finished() const { return ended_ && rootClosed_; }

    struct Attribute {
        std::string_view name;
        std::string_view value; // entities resolved
        std::size_t resolvedAt; // where in the scanner's own text a value with entities went; npos: none
    };
    // The attributes of the start tag being handled.
    const std::vector<Attribute>& attributes() const { return attributes_; }
    // One of them; empty when the tag has none of that name.
    std::string_view attribute(std::string_view name) const;

private:
    // Scans from `from`; returns where an unfinished token starts (or end).
    const char* scan(const char* from, const char* end);
    // Each returns past the token, or null when the token is not all there.
    const char* startTag(const char* p, const char* end);
    const char* endTag(const char* p, const char* end);
    const char* skipPast(const char* p, const char* end, std::string_view terminator);
    const char* cdata(const char* p, const char* end);
    // entity: the text holds a '&'.
    void emitText(const char* p, const char* end, bool entity);
    // Text with its entities resolved, written to out; throws on an unknown one.
    static void resolveEntities(std::string_view raw, std::string& out);

    Handler& handler_;
    const int maxDepth_;
    std::string pending_;           // the unfinished end of the pieces so far
    std::string openNames_;         // names of the open elements, outermost first, one after the other
    std::vector<std::size_t> open_; // where each starts in openNames_
    int depth_ = 0;
    std::vector<Attribute> attributes_;
    std::string attributeText_; // attribute values that held entities
    std::string resolvedText_;
    bool started_ = false; // past a byte-order mark
    bool rootClosed_ = false;
    bool ended_ = false;
};
