/*
 * Reads an XML document pushed in pieces and reports its start tags, end tags and texts to a
 * handler as each becomes whole. feed appends every piece to pending_, scan consumes each complete
 * token, and whatever is unfinished (a cut tag, comment or section, or a text's tail at a possible
 * entity) waits in pending_ for the next piece. A null data pointer marks the end, after which
 * leftover bytes are malformed. Start tags push their full name onto openNames_, with its offset
 * in open_, so each end tag is matched against the innermost open name and depth_ follows the
 * nesting. Faults throw XmlScanner::Error, Malformed or TooDeep.
 */
#include "catalogue/xmlscanner.h"

#include <cstring>

namespace {

// The most a single tag, comment or CDATA section may take. A workbook's
// tags are short and its texts come in pieces; only a file built to make
// the reader hold (and search) ever more bytes gets near this.
constexpr std::size_t maxTokenBytes = std::size_t(4) * 1024 * 1024;

[[noreturn]] void malformed() {
    throw XmlScanner::Error(XmlScanner::Error::Malformed);
}

// Only these four bytes count as blank, so any other control byte between top-level tokens is
// malformed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The bytes that end a name in a tag, looked up rather than compared: a
// sheet's tags are most of what is read.
struct NameEnds {
    // Indexed by the byte read as unsigned, so bytes above 0x7F, as in UTF-8 names, never end a
    // name.
    bool at[256] = {};
    constexpr NameEnds() {
        for (const char c : std::string_view(" \t\r\n/>=<\"'"))
            at[static_cast<unsigned char>(c)] = true;
    }
};
constexpr NameEnds nameEnds;

bool endsName(char c) {
    return nameEnds.at[static_cast<unsigned char>(c)];
}

// Past the name starting at p; end when the piece ends first.
const char* skipName(const char* p, const char* end) {
    while (p < end && !endsName(*p))
        ++p;
    return p;
}

// Drops a namespace prefix at the first colon: "x:row" gives "row"; a name with no colon comes
// back whole.
std::string_view localName(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == ':')
            return name.substr(i + 1);
    return name;
}

const char* skipSpace(const char* p, const char* end) {
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// Whether [p, end) starts with `literal`: 1 yes, 0 no, -1 too few bytes to say.
int startsWith(const char* p, const char* end, std::string_view literal) {
    // Compares only the bytes present: "<!-" against "<!--" gives n = 3, a match, and so -1,
    // meaning wait for more.
    const std::size_t n = std::min(std::size_t(end - p), literal.size());
    if (std::memcmp(p, literal.data(), n) != 0)
        return 0;
    return n == literal.size() ? 1 : -1;
}

// Takes code points up to 0x10FFFF, which resolveEntities checks first; e.g. 0xE9 takes the second
// branch and gives the bytes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

void XmlScanner::feed(const char* data, qint64 size) {
    // Once the end was fed, further pieces are ignored.
    if (ended_)
        return;
    if (data)
        pending_.append(data, std::size_t(size));
    else
        ended_ = true;
    if (!started_) {
        // A byte-order mark before the document is no part of it.
        const int bom = startsWith(pending_.data(), pending_.data() + pending_.size(), "\xEF\xBB\xBF");
        // With fewer than three bytes the mark cannot be judged, so scanning waits unless the
        // document has ended; a one- or two-byte document is then scanned as it is.
        if (bom < 0 && !ended_)
            return;
        if (bom > 0)
            pending_.erase(0, 3);
        started_ = true;
    }
    const char* begin = pending_.data();
    // scan returns where the first unfinished token starts; everything before it is erased, so
    // pending_ holds at most that one token.
    const char* const rest = scan(begin, begin + pending_.size());
    pending_.erase(0, std::size_t(rest - begin));
    // A token still unfinished past the limit is refused, which bounds memory on input that never
    // closes a tag.
    if (pending_.size() > maxTokenBytes)
        malformed();
    // At the end any pending bytes are a token cut off for good.
    if (ended_ && !pending_.empty())
        malformed();
}

// Returns the first attribute whose full, prefixed name matches; an absent one gives an empty
// view, the same as an empty value. Values are cleared once startElement returns.
std::string_view XmlScanner::attribute(std::string_view name) const {
    for (const Attribute& a : attributes_)
        if (a.name == name)
            return a.value;
    return {};
}

// Returns end when every byte was consumed, or the '<' of a token that needs more bytes.
const char* XmlScanner::scan(const char* p, const char* end) {
    while (p < end) {
        if (*p != '<') {
            // Texts are mostly short: a number, a name.
            const char* lt = p;
            bool entity = false;
            // entity records whether any '&' occurs, so a text without one reaches the handler
            // unresolved.
            while (lt < end && *lt != '<')
                entity |= *lt++ == '&';
            if (lt == end) {
                // The text may go on in the next piece: it is handed on
                // now, up to an entity that may be cut in two.
                const char* stop = end;
                if (!ended_) {
                    // Looks back at most 12 bytes for an '&' with no ';' after it: text ending
                    // "a&am" hands on "a" and keeps "&am" pending.
                    const char* amp = end;
                    while (amp > p && amp[-1] != '&' && end - amp < 12)
                        --amp;
                    if (amp > p && amp[-1] == '&' && !std::memchr(amp, ';', std::size_t(end - amp)))
                        stop = amp - 1;
                }
                emitText(p, stop, entity);
                return stop;
            }
            emitText(p, lt, entity);
            p = lt;
            continue;
        }
        const char* next = nullptr;
        // A lone '<' at the end of the piece cannot be classified yet.
        if (end - p < 2) {
            next = nullptr;
        } else if (p[1] == '/') {
            next = endTag(p, end);
        } else if (p[1] == '?') {
            next = skipPast(p + 2, end, "?>");
        } else if (p[1] == '!') {
            // Both are tested because "<!" alone is ambiguous; -1 from either, with no match,
            // leaves next null and waits.
            const int comment = startsWith(p, end, "<!--");
            const int section = startsWith(p, end, "<![CDATA[");
            if (comment > 0)
                next = skipPast(p + 4, end, "-->");
            else if (section > 0)
                next = cdata(p + 9, end);
            else if (comment == 0 && section == 0)
                malformed(); // a document type declaration, or no XML
        } else {
            next = startTag(p, end);
        }
        // A null next means an incomplete token, which can never complete once the input has
        // ended.
        if (!next) {
            if (ended_)
                malformed();
            return p;
        }
        p = next;
    }
    return end;
}

const char* XmlScanner::startTag(const char* p, const char* end) {
    // Returns null whenever the tag runs into the end of the piece, before any handler call, so
    // the tag is parsed again from its '<' on the next feed; attributes_ and attributeText_ are
    // cleared for that reason.
    const char* q = skipName(p + 1, end);
    if (q == end)
        return nullptr;
    // An empty name, as in "<>" or "< a", is malformed.
    if (q == p + 1)
        malformed();
    const std::string_view name(p + 1, std::size_t(q - p - 1));
    attributes_.clear();
    attributeText_.clear();
    bool empty = false;
    for (;;) {
        q = skipSpace(q, end);
        if (q == end)
            return nullptr;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end)
                return nullptr;
            if (q[1] != '>')
                malformed();
            q += 2;
            empty = true;
            break;
        }
        const char* a = q;
        q = skipName(q, end);
        if (q == end)
            return nullptr;
        if (q == a)
            malformed();
        const std::string_view attributeName(a, std::size_t(q - a));
        q = skipSpace(q, end);
        if (q == end)
            return nullptr;
        if (*q != '=')
            malformed();
        q = skipSpace(q + 1, end);
        if (q == end)
            return nullptr;
        if (*q != '"' && *q != '\'')
            malformed();
        const char quote = *q;
        const char* const v = q + 1;
        const char* close = v;
        bool entity = false;
        // A '<' inside a quoted value is malformed.
        for (; close < end && *close != quote; ++close) {
            if (*close == '<')
                malformed();
            entity |= *close == '&';
        }
        if (close == end)
            return nullptr;
        const std::string_view value(v, std::size_t(close - v));
        Attribute attribute{attributeName, value, std::string::npos};
        // A value holding an entity is resolved into attributeText_; resolvedAt keeps its offset
        // and only its length is stored until the tag is whole.
        if (entity) {
            attribute.resolvedAt = attributeText_.size();
            resolveEntities(value, attributeText_);
            attribute.value = std::string_view(nullptr, attributeText_.size() - attribute.resolvedAt);
        }
        attributes_.push_back(attribute);
        q = close + 1;
    }
    // The resolved values are placed once the tag is whole: their text may
    // move while it grows.
    for (Attribute& a : attributes_)
        if (a.resolvedAt != std::string::npos)
            a.value = std::string_view(attributeText_.data() + a.resolvedAt, a.value.size());
    if (rootClosed_)
        malformed(); // a second root element
    // depth_ counts open elements; a start tag with maxDepth_ already open throws TooDeep before
    // it is reported.
    if (depth_ >= maxDepth_)
        throw Error(Error::TooDeep);
    const std::string_view local = localName(name);
    // A self-closing tag reports start and end at once and never enters open_, so depth_ stays as
    // it was; at depth 0 it is the whole root element.
    if (empty) {
        handler_.startElement(local);
        attributes_.clear();
        handler_.endElement(local);
        if (depth_ == 0)
            rootClosed_ = true;
        return q;
    }
    // open_ holds where this full name begins in openNames_, so the end tag is compared with the
    // exact prefixed name.
    open_.push_back(openNames_.size());
    openNames_.append(name);
    ++depth_;
    handler_.startElement(local);
    attributes_.clear();
    return q;
}

const char* XmlScanner::endTag(const char* p, const char* end) {
    const char* q = skipName(p + 2, end);
    if (q == end)
        return nullptr;
    const std::string_view name(p + 2, std::size_t(q - p - 2));
    q = skipSpace(q, end);
    if (q == end)
        return nullptr;
    // An end tag at depth 0, or naming other than the innermost open element, is malformed:
    // "<x:a></a>" fails because the prefixes differ.
    if (*q != '>' || depth_ == 0 || std::string_view(openNames_).substr(open_.back()) != name)
        malformed();
    // Truncating at the stored offset drops exactly the innermost name.
    openNames_.resize(open_.back());
    open_.pop_back();
    if (--depth_ == 0)
        rootClosed_ = true;
    handler_.endElement(localName(name));
    return q + 1;
}

const char* XmlScanner::skipPast(const char* p, const char* end, std::string_view terminator) {
    const std::string_view rest(p, std::size_t(end - p));
    // Returns null while the terminator is absent, and the search starts again from p on each
    // feed.
    const std::size_t at = rest.find(terminator);
    return at == std::string_view::npos ? nullptr : p + at + terminator.size();
}

// The section's bytes go to the handler as they are, with no entity resolution; an empty section
// reports nothing.
const char* XmlScanner::cdata(const char* p, const char* end) {
    const char* past = skipPast(p, end, "]]>");
    if (!past)
        return nullptr;
    if (depth_ == 0)
        malformed();
    if (past - 3 > p)
        handler_.text(std::string_view(p, std::size_t(past - 3 - p)));
    return past;
}

void XmlScanner::emitText(const char* p, const char* end, bool entity) {
    if (p == end)
        return;
    const std::string_view raw(p, std::size_t(end - p));
    if (depth_ == 0) {
        // Between the root element and the rest only blanks may stand.
        for (char c : raw)
            if (!isSpace(c))
                malformed();
        return;
    }
    // Passed as a view into pending_, valid only during the handler call.
    if (!entity) {
        handler_.text(raw);
        return;
    }
    resolvedText_.clear();
    resolveEntities(raw, resolvedText_);
    handler_.text(resolvedText_);
}

void XmlScanner::resolveEntities(std::string_view raw, std::string& out) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t amp = raw.find('&', from);
        out.append(raw.substr(from, amp == std::string_view::npos ? std::string_view::npos : amp - from));
        if (amp == std::string_view::npos)
            return;
        const std::size_t semicolon = raw.find(';', amp);
        // A reference must close with ';' within 10 bytes of its '&': "&amp;" has its ';' 4 bytes
        // on.
        if (semicolon == std::string_view::npos || semicolon - amp > 10)
            malformed();
        const std::string_view entity = raw.substr(amp + 1, semicolon - amp - 1);
        if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "amp") {
            out += '&';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() >= 2 && entity[0] == '#') {
            // Only a lowercase 'x' marks hexadecimal; "&#X41;" is malformed because 'X' is no
            // decimal digit.
            const bool hex = entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty())
                malformed();
            char32_t code = 0;
            for (char c : digits) {
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                if (d < 0)
                    malformed();
                code = code * (hex ? 16 : 10) + char32_t(d);
                // Checked after every digit, so a long digit string cannot overflow code; "&#65;"
                // gives 6 * 10 + 5 = 65.
                if (code > 0x10FFFF)
                    malformed();
            }
            // XML allows no NUL and no half of a surrogate pair.
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                malformed();
            appendUtf8(out, code);
        } else {
            malformed();
        }
        from = semicolon + 1;
    }
}
