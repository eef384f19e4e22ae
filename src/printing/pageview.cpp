#include "printing/pageview.h"

#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int sheetMargin = 10; // grey around the page, in pixels
}

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    model_.setChangedHandler([this] {
        updateScrollBars();
        viewport()->update();
        emit changed();
    });
}

double PageView::dotsPerMm() const {
    return model_.zoom() / 100.0 * logicalDpiX() / 25.4;
}

QSize PageView::pageSizeOnScreen() const {
    return QSize(qRound(model_.pageWidth() * dotsPerMm()), qRound(model_.pageHeight() * dotsPerMm()));
}

void PageView::updateScrollBars() {
    const QSize page = pageSizeOnScreen() + QSize(2 * sheetMargin, 2 * sheetMargin);
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, page.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, qMax(0, page.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
}

void PageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QSize page = pageSizeOnScreen();
    const QSize view = viewport()->size();
    // Centred while it fits, else scrolled.
    const int x = page.width() + 2 * sheetMargin <= view.width() ? (view.width() - page.width()) / 2
                                                                 : sheetMargin - horizontalScrollBar()->value();
    const int y = page.height() + 2 * sheetMargin <= view.height() ? (view.height() - page.height()) / 2
                                                                   : sheetMargin - verticalScrollBar()->value();
    const QRect sheet(QPoint(x, y), page);
    painter.fillRect(sheet, Qt::white);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0)); // silver
    painter.drawRect(sheet.adjusted(-1, -1, 0, 0));
    painter.setClipRect(sheet);
    painter.translate(sheet.topLeft());
    model_.drawPage(model_.currentPageNum(), painter, dotsPerMm());
}
