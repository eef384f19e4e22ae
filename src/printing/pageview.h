// The page view of the print preview: shows the current page of its page
// model on the screen at the model's zoom, one page per sheet, on a grey
// ground with a silver frame, scrolling when the page is larger than the view.
#pragma once

#include "printing/pagemodel.h"

#include <QAbstractScrollArea>

class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    PageModel& model() { return model_; }
    const PageModel& model() const { return model_; }

    // The page's size on the screen at the current zoom, in pixels.
    QSize pageSizeOnScreen() const;

signals:
    // After every change of the pages, current page, paper or zoom (once per
    // update).
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double dotsPerMm() const;
    void updateScrollBars();

    PageModel model_;
};
