#include "printing/pagemodel.h"

#include "printing/pdfunicode.h"

#include "core/formatting.h"
#include "core/linebreaks.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// A page is painted in hundredths of a millimetre: fine enough that font
// sizes rounded to whole units stay within 0.1 % of their point size.
constexpr double unitsPerMm = 100;

struct Paper {
    const char* name;
    double height;
    double width;
    QPageSize::PageSizeId id;
};

const Paper papers[paperCount] = {
    {"A3", 420, 297, QPageSize::A3},
    {"A4", 297, 210, QPageSize::A4},
    {"A5", 210, 148.5, QPageSize::A5},
    {"A6", 148, 105, QPageSize::A6},
    {"B5", 249.936, 175.768, QPageSize::B5},
    {"C5", 229.108, 162.052, QPageSize::C5E},
    {"Letter", 279.4, 215.9, QPageSize::Letter},
    {"Legal", 355.6, 215.9, QPageSize::Legal},
    {"自定", 0, 0, QPageSize::Custom},
};

double millimetresPer(Measurement unit) {
    switch (unit) {
    case gmUnits:
        return 0.01;
    case gmPixels:
        return 25.4 / 96;
    case gmMillimeters:
        return 1;
    case gmCentimeters:
        return 10;
    case gmInches:
        return 25.4;
    case gmTwips:
        return 25.4 / 1440;
    }
    return 1;
}

} // namespace

double toMillimetres(double value, Measurement unit) {
    return value * millimetresPer(unit);
}

double fromMillimetres(double millimetres, Measurement unit) {
    return millimetres / millimetresPer(unit);
}

QString paperName(PaperSize paper) {
    return QString::fromUtf8(papers[paper].name);
}

double paperHeightMm(PaperSize paper) {
    return papers[paper].height;
}

double paperWidthMm(PaperSize paper) {
    return papers[paper].width;
}

QFont pageFont(const CanvasFont& font) {
    QFont f(font.name);
    f.setPixelSize(std::max(1, int(std::lround(font.size * 25.4 / 72 * unitsPerMm))));
    f.setBold(font.bold);
    f.setUnderline(font.underline);
    // Unhinted outlines: the widths do not depend on the device's resolution.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

namespace {

// Whether the character is laid out on its own: no kerning, no ligature, no
// combining with its neighbours, so a text's width is the sum of its
// characters' advances (pageFont turns kerning off).
bool measuredAlone(QChar c) {
    return c.unicode() >= 32 && !c.isSurrogate() && !c.isMark();
}

bool isIdeographic(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Punctuation that may not start a line, and punctuation that may not end one.
bool closesLine(QChar c) {
    return QStringView(u"，。、；：？！）」』】〕》〉．,.;:?!)]}%").contains(c);
}
bool opensLine(QChar c) {
    return QStringView(u"（「『【〔《〈([{").contains(c);
}

// Where a printed line may end before character i of the text.
bool breakBefore(const QString& text, qsizetype i) {
    const QChar prev = text[i - 1];
    const QChar c = text[i];
    if (c.isSpace())
        return false;
    if (prev.isSpace())
        return true;
    if (closesLine(c) || opensLine(prev))
        return false;
    return isIdeographic(c) || isIdeographic(prev);
}

} // namespace

// The fonts a model has measured with, with their metrics and the advances
// of the characters measured so far; a page uses few fonts and few hundred
// characters, and measuring a character through the font engine is costly.
struct PageModel::FontCache {
    struct Entry {
        CanvasFont key;
        QFont font;
        QFontMetricsF metrics;
        QHash<char16_t, double> advances;

        double advance(QChar c) {
            auto it = advances.constFind(c.unicode());
            if (it == advances.cend())
                it = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
            return *it;
        }
        double width(const QString& text) {
            double w = 0;
            for (QChar c : text) {
                if (!measuredAlone(c))
                    return metrics.horizontalAdvance(text);
                w += advance(c);
            }
            return w;
        }
    };
    std::vector<std::unique_ptr<Entry>> entries;
    Entry& get(const CanvasFont& key) {
        for (const auto& e : entries)
            if (e->key == key)
                return *e;
        QFont f = pageFont(key);
        entries.push_back(std::make_unique<Entry>(Entry{key, f, QFontMetricsF(f), {}}));
        return *entries.back();
    }
};

PageModel::PageModel() : fonts_(std::make_unique<FontCache>()) {
    pages_.emplace_back();
}

PageModel::~PageModel() = default;

PageObject& PageModel::add(PageObject::Kind kind) {
    PageObject& o = pages_[std::size_t(current_)].emplace_back();
    o.kind = kind;
    return o;
}

void PageModel::textOutLeft(double x, double y, const QString& text, Measurement unit) {
    PageObject& o = add(PageObject::Text);
    o.from = QPointF(toMillimetres(x, unit), toMillimetres(y, unit));
    o.text = text;
    o.font = font;
    announce();
}

void PageModel::line(double x1, double y1, double x2, double y2, Measurement unit) {
    PageObject& o = add(PageObject::Line);
    o.from = QPointF(toMillimetres(x1, unit), toMillimetres(y1, unit));
    o.to = QPointF(toMillimetres(x2, unit), toMillimetres(y2, unit));
    o.pen = pen;
    announce();
}

void PageModel::draw(double x, double y, const QImage& picture, double scale, Measurement unit) {
    if (picture.isNull())
        return;
    PageObject& o = add(PageObject::Picture);
    const double mmPerPixel = 25.4 / 96 * scale;
    o.box = QRectF(toMillimetres(x, unit), toMillimetres(y, unit), picture.width() * mmPerPixel,
                   picture.height() * mmPerPixel);
    o.picture = picture;
    announce();
}

void PageModel::textBox(double x1, double y1, double x2, double y2, const QString& text, Qt::Alignment alignment,
                        Measurement unit) {
    PageObject& o = add(PageObject::TextBox);
    o.box = QRectF(QPointF(toMillimetres(x1, unit), toMillimetres(y1, unit)),
                   QPointF(toMillimetres(x2, unit), toMillimetres(y2, unit)))
                .normalized();
    o.text = text;
    o.font = font;
    o.pen = pen;
    o.brush = brush;
    o.alignment = alignment;
    announce();
}

double PageModel::textWidth(const QString& text, Measurement unit) const {
    return fromMillimetres(fonts_->get(font).width(text) / unitsPerMm, unit);
}

double PageModel::textHeight(Measurement unit) const {
    return fromMillimetres(fonts_->get(font).metrics.height() / unitsPerMm, unit);
}

QStringList PageModel::wrapText(const QString& text, double width, Measurement unit) const {
    FontCache::Entry& entry = fonts_->get(font);
    const double limit = toMillimetres(width, unit) * unitsPerMm;
    QStringList out;
    auto addLine = [&out](QStringView line) {
        // The blanks at a break belong to neither line.
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        out << line.toString();
    };
    for (const QString& paragraph : lfLineBreaks(text).split(QLatin1Char('\n'))) {
        if (entry.width(paragraph) <= limit) { // the usual case: it fits
            out << paragraph;
            continue;
        }
        if (!std::all_of(paragraph.cbegin(), paragraph.cend(), measuredAlone)) {
            wrapShaped(paragraph, entry.font, limit, out);
            continue;
        }
        // Greedy: as many characters as fit, ending at the last place a line
        // may end (after a blank, next to a Chinese character); a word wider
        // than the line is broken where it reaches the edge.
        const qsizetype n = paragraph.size();
        qsizetype start = 0;
        while (start < n) {
            double w = 0;
            qsizetype lastBreak = -1;
            qsizetype i = start;
            for (; i < n; ++i) {
                if (i > start && breakBefore(paragraph, i))
                    lastBreak = i;
                w += entry.advance(paragraph[i]);
                if (w > limit && !paragraph[i].isSpace()) // blanks may hang past the edge
                    break;
            }
            if (i == n) {
                addLine(QStringView(paragraph).mid(start));
                break;
            }
            const qsizetype end = lastBreak > start ? lastBreak : std::max(i, start + 1);
            addLine(QStringView(paragraph).mid(start, end - start));
            start = end;
            while (start < n && paragraph[start].isSpace())
                ++start;
        }
    }
    return out;
}

void PageModel::wrapShaped(const QString& paragraph, const QFont& font, double limit, QStringList& out) {
    // Texts with combining marks or characters beyond the basic plane are
    // broken by Qt's own layout, which shapes them.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(limit);
        QString part = paragraph.mid(l.textStart(), l.textLength());
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        out << part;
    }
    layout.endLayout();
}

void PageModel::clear() {
    pages_.clear();
    pages_.emplace_back();
    current_ = 0;
    announce();
}

void PageModel::newPage() {
    pages_.emplace_back();
    current_ = int(pages_.size()) - 1;
    announce();
}

void PageModel::setCurrentPageNum(int page) {
    if (page < 1 || page > numPages() || page == currentPageNum())
        return;
    current_ = page - 1;
    announce();
}

const std::vector<PageObject>& PageModel::objects(int page) const {
    return pages_.at(std::size_t(page - 1));
}

void PageModel::beginUpdate() {
    ++updates_;
}

void PageModel::endUpdate() {
    if (updates_ > 0 && --updates_ == 0 && pending_)
        announce();
}

void PageModel::announce() {
    if (updates_ > 0) {
        pending_ = true;
        return;
    }
    pending_ = false;
    if (changed_)
        changed_();
}

void PageModel::setPaperSize(PaperSize paper) {
    paper_ = paper;
    if (paper != paperCustom) {
        width_ = papers[paper].width;
        height_ = papers[paper].height;
    }
    announce();
}

void PageModel::setCustomPageSize(double width, double height, Measurement unit) {
    paper_ = paperCustom;
    width_ = toMillimetres(width, unit);
    height_ = toMillimetres(height, unit);
    announce();
}

QPageSize PageModel::qPageSize() const {
    // A custom paper of A4's dimensions prints as A4.
    if (paper_ == paperCustom && amountsEqual(height_, 297) && amountsEqual(width_, 210))
        return QPageSize(QPageSize::A4);
    if (paper_ != paperCustom && paper_ != paperB5 && paper_ != paperC5)
        return QPageSize(papers[paper_].id);
    // B5 and C5 as listed differ slightly from the standard sizes of those names.
    return QPageSize(QSizeF(width_, height_), QPageSize::Millimeter, paperName(paper_), QPageSize::ExactMatch);
}

void PageModel::setZoom(int percent) {
    percent = std::clamp(percent, 5, 400);
    if (percent == zoom_)
        return;
    zoom_ = percent;
    announce();
}

void PageModel::drawPage(int page, QPainter& painter, double dotsPerMm) const {
    // Positions and sizes are converted to device pixels here rather than by a
    // painter transform: text drawn untransformed takes the devices' fast
    // paths. Fonts keep the pixel size they were measured with, scaled
    // exactly (as a fractional point size), so drawn widths stay measured widths.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = dotsPerMm / unitsPerMm; // device pixels per unit
    const double pointsPerPixel = 72.0 / painter.device()->logicalDpiY();
    struct DeviceFont {
        CanvasFont key;
        QFont font;
        double ascent; // device pixels
    };
    std::vector<DeviceFont> deviceFonts;
    const DeviceFont* current = nullptr;
    auto useFont = [&](const CanvasFont& f) {
        if (current && current->key == f)
            return;
        current = nullptr;
        for (const DeviceFont& d : deviceFonts)
            if (d.key == f)
                current = &d;
        if (!current) {
            const FontCache::Entry& e = fonts_->get(f);
            QFont font = e.font;
            font.setPointSizeF(e.font.pixelSize() * scale * pointsPerPixel);
            deviceFonts.push_back(DeviceFont{f, font, e.metrics.ascent() * scale});
            current = &deviceFonts.back();
        }
        painter.setFont(current->font);
    };
    auto devicePen = [&](const CanvasPen& pen) {
        QPen p(pen.color, pen.width * 25.4 / 96 * dotsPerMm);
        p.setCapStyle(Qt::FlatCap);
        return p;
    };
    auto deviceRect = [&](const QRectF& mm) {
        return QRectF(mm.x() * dotsPerMm, mm.y() * dotsPerMm, mm.width() * dotsPerMm, mm.height() * dotsPerMm);
    };
    const std::vector<PageObject>& list = objects(page);
    deviceFonts.reserve(list.size()); // pointers into it stay valid
    for (const PageObject& o : list) {
        switch (o.kind) {
        case PageObject::Text:
            useFont(o.font);
            painter.setPen(o.font.color);
            painter.drawText(QPointF(o.from.x() * dotsPerMm, o.from.y() * dotsPerMm + current->ascent), o.text);
            break;
        case PageObject::Line:
            painter.setPen(devicePen(o.pen));
            painter.drawLine(o.from * dotsPerMm, o.to * dotsPerMm);
            break;
        case PageObject::Picture:
            painter.drawImage(deviceRect(o.box), o.picture);
            break;
        case PageObject::TextBox: {
            const QRectF r = deviceRect(o.box);
            painter.setPen(devicePen(o.pen));
            painter.setBrush(o.brush.clear ? QBrush(Qt::NoBrush) : QBrush(o.brush.color));
            painter.drawRect(r);
            painter.setBrush(Qt::NoBrush);
            useFont(o.font);
            painter.setPen(o.font.color);
            painter.drawText(r, int(o.alignment), o.text);
            break;
        }
        }
    }
    painter.restore();
}

bool PageModel::render(QPagedPaintDevice& device, const std::vector<int>& pages) const {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    bool first = true;
    for (int page : pages) {
        if (page < 1 || page > numPages())
            continue;
        if (!first)
            device.newPage();
        first = false;
        drawPage(page, painter, dotsPerMm);
    }
    return painter.end();
}

bool PageModel::writePdf(const QString& fileName, const std::vector<int>& pages, QString* error,
                         const QString& title) const {
    std::vector<int> chosen = pages;
    if (chosen.empty())
        for (int p = 1; p <= numPages(); ++p)
            chosen.push_back(p);
    // Written in memory first: the text maps are mended before the file is.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    bool ok = buffer.open(QIODevice::WriteOnly);
    if (ok) {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("ZelQuotation"));
        writer.setTitle(title);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(qPageSize(), QPageLayout::Portrait, QMarginsF()));
        ok = render(writer, chosen);
    }
    buffer.close();
    unifyRadicalsInToUnicodeMaps(pdf);
    tagFontSubsetNames(pdf);
    QSaveFile file(fileName);
    ok = ok && file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
    ok = ok && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}
