// The pages of a printout: an ordered list of pages of one paper size, each a
// list of drawing objects (text, line, picture, text in a box) placed in
// millimetres from the paper's top-left corner, drawn through a canvas whose
// font, pen and brush apply to the objects that follow. The same pages are
// drawn with QPainter on the screen at any zoom, on a printer and into a PDF.
//
// Texts are measured and drawn with one font description (a pixel size in
// hundredths of a millimetre, no hinting), so a width measured while laying
// out is the width drawn on every device.
#pragma once

#include "gui/appstyle.h"

#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

// The units positions can be given in.
enum Measurement {
    gmUnits,       // 1/100 millimetre
    gmPixels,      // 1/96 inch
    gmMillimeters, // millimetre
    gmCentimeters, // centimetre
    gmInches,      // inch
    gmTwips,       // 1/1440 inch
};
double toMillimetres(double value, Measurement unit);
double fromMillimetres(double millimetres, Measurement unit);

// The papers the preview offers, in the order of its list.
enum PaperSize { paperA3, paperA4, paperA5, paperA6, paperB5, paperC5, paperLetter, paperLegal, paperCustom };
constexpr int paperCount = 9;
QString paperName(PaperSize paper);    // "A3" .. "Legal", "自定"
double paperHeightMm(PaperSize paper); // 0 for paperCustom
double paperWidthMm(PaperSize paper);  // 0 for paperCustom

struct CanvasFont {
    QString name = chineseFontFamily;
    double size = 10; // points
    bool bold = false;
    bool underline = false;
    QColor color = Qt::black;
    friend bool operator==(const CanvasFont&, const CanvasFont&) = default;
};

struct CanvasPen {
    double width = 1; // in screen pixels, 1/96 inch, whatever the device
    QColor color = Qt::black;
    friend bool operator==(const CanvasPen&, const CanvasPen&) = default;
};

struct CanvasBrush {
    QColor color = Qt::white;
    bool clear = true; // no fill
    friend bool operator==(const CanvasBrush&, const CanvasBrush&) = default;
};

// One drawing object; every length in millimetres.
struct PageObject {
    enum Kind { Text, Line, Picture, TextBox };
    Kind kind = Text;
    // Text: the top-left corner of the text (its width is not kept).
    // Line: from `from` to `to`.
    QPointF from;
    QPointF to;
    // Picture and TextBox: the box.
    QRectF box;
    QString text;
    CanvasFont font;                                        // Text, TextBox
    CanvasPen pen;                                          // Line, TextBox outline
    CanvasBrush brush;                                      // TextBox fill
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop; // TextBox
    QImage picture;
};

struct PageMargins {
    double left = 0, top = 0, right = 0, bottom = 0; // millimetres
};

class PageModel {
public:
    PageModel();
    ~PageModel();
    PageModel(const PageModel&) = delete;
    PageModel& operator=(const PageModel&) = delete;

    // --- the canvas: its state applies to the objects drawn after a change ---
    CanvasFont font;
    CanvasPen pen;
    CanvasBrush brush;

    // Text whose left edge is at x and top at y.
    void textOutLeft(double x, double y, const QString& text, Measurement unit = gmMillimeters);
    void line(double x1, double y1, double x2, double y2, Measurement unit = gmMillimeters);
    // A picture with its top-left corner at (x, y), its pixels taken at 96 per
    // inch and multiplied by scale. A null picture draws nothing.
    void draw(double x, double y, const QImage& picture, double scale = 1, Measurement unit = gmMillimeters);
    // Text placed in the box (x1, y1)-(x2, y2), which is filled with the brush
    // unless it is clear and outlined with the pen.
    void textBox(double x1, double y1, double x2, double y2, const QString& text,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, Measurement unit = gmMillimeters);

    // Width and line height of the text in the current font.
    double textWidth(const QString& text, Measurement unit = gmMillimeters) const;
    double textHeight(Measurement unit = gmMillimeters) const;
    // Breaks the text into printed lines no wider than width, as a multi-line
    // text box with word wrap does in the current font: typed line breaks
    // always start a line, lines break between words and, where a word alone
    // is too wide, within it. An empty text is one empty line.
    QStringList wrapText(const QString& text, double width, Measurement unit = gmMillimeters) const;

    // --- pages ---
    // Removes every page; drawing starts on a fresh first page.
    void clear();
    // Appends an empty page and makes it the current page.
    void newPage();
    int numPages() const { return int(pages_.size()); }
    int currentPageNum() const { return current_ + 1; } // 1-based
    // Out-of-range numbers are ignored.
    void setCurrentPageNum(int page);
    void firstPage() { setCurrentPageNum(1); }
    void prevPage() { setCurrentPageNum(currentPageNum() - 1); }
    void nextPage() { setCurrentPageNum(currentPageNum() + 1); }
    void lastPage() { setCurrentPageNum(numPages()); }
    // Objects of page `page` (1-based) in drawing order.
    const std::vector<PageObject>& objects(int page) const;

    // Changes made between these are announced once, at the outermost end.
    void beginUpdate();
    void endUpdate();
    bool updating() const { return updates_ > 0; }
    // Called after every visible change (pages, current page, paper, zoom)
    // outside an update.
    void setChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // --- paper, margins, zoom ---
    PaperSize paperSize() const { return paper_; }
    // A paper of the list; paperCustom keeps the current dimensions.
    void setPaperSize(PaperSize paper);
    // Makes the paper custom with these dimensions.
    void setCustomPageSize(double width, double height, Measurement unit = gmMillimeters);
    double pageWidth(Measurement unit = gmMillimeters) const { return fromMillimetres(width_, unit); }
    double pageHeight(Measurement unit = gmMillimeters) const { return fromMillimetres(height_, unit); }
    // The paper for a printer or PDF: the listed size, or a custom size in
    // millimetres (portrait).
    QPageSize qPageSize() const;
    PageMargins margins;

    int zoom() const { return zoom_; }
    void setZoom(int percent); // kept within 5 .. 400
    static constexpr int zoomIncrement = 10;

    // --- drawing ---
    // Draws page `page` (1-based) with the painter's origin at the paper's
    // top-left corner, at dotsPerMm device pixels per millimetre.
    void drawPage(int page, QPainter& painter, double dotsPerMm) const;
    // Prints the given pages (1-based, in the given order) on a printer or a
    // PDF writer whose paper and margins the caller has set up, starting on
    // the device's current page. False when the device cannot be painted on.
    bool render(QPagedPaintDevice& device, const std::vector<int>& pages) const;
    // Writes the pages into a PDF file (fonts embedded as subsets, text
    // searchable) on this model's paper, through a temporary file renamed into
    // place. An empty list writes every page. On failure returns false, leaves
    // no file behind and puts the reason into *error.
    bool writePdf(const QString& fileName, const std::vector<int>& pages = {}, QString* error = nullptr,
                  const QString& title = QString()) const;

private:
    void announce();
    static void wrapShaped(const QString& paragraph, const QFont& font, double limit, QStringList& out);
    PageObject& add(PageObject::Kind kind);
    struct FontCache;

    std::vector<std::vector<PageObject>> pages_;
    int current_ = 0;
    int updates_ = 0;
    bool pending_ = false;
    std::function<void()> changed_;
    PaperSize paper_ = paperA4;
    double width_ = 210;
    double height_ = 297;
    int zoom_ = 100;
    std::unique_ptr<FontCache> fonts_;
};

// The QFont that draws a canvas font in hundredths of a millimetre (the unit
// a page is painted in). Texts measured with it have the drawn width.
QFont pageFont(const CanvasFont& font);
