// Where the rows of a printed list grid go: row by row down the page from the
// grid's top, a new page whenever a row would pass the bottom limit, further
// pages starting 15 mm from the paper's top with the heading row repeated.
// Lengths in 1/96 inch, as the grid and its position are given.
#pragma once

#include <QString>

#include <vector>

struct GridRowPlacement {
    int row;    // grid row; 0 is the heading
    int page;   // 0: the page the grid starts on, 1: the next one, ...
    double top; // from the paper's top edge
};

struct GridPageLimits {
    double firstTop;    // where the grid starts on its first page
    double pageTop;     // where rows continue on every further page
    double bottomLimit; // no row reaches below this, unless it is the first of its page
};

// Every row in order, with the heading row placed again at the top of every
// further page when headingOnEveryPage (and the grid has rows after it). A
// row taller than a whole page still gets a page of its own.
std::vector<GridRowPlacement> layOutGridRows(const std::vector<double>& rowHeights, bool headingOnEveryPage,
                                             const GridPageLimits& limits);

// The limits on a paper of the given height: further pages start 15 mm from
// the top; the bottom limit leaves the height of the page-footer band (its
// captions' line height, though no footer is printed) and a 5 mm margin.
GridPageLimits gridPageLimits(double paperHeight, double firstTop);

class QWidget;
class StringGrid;
class TPrintPreviewForm;

// Prints the grid into the preview from its current page on, its top-left
// corner at (left, top) in 1/96 inch: columns and rows as wide and high as on
// screen (a row taller where a cell's lines need it; the identifier column
// left out), text columns left-aligned, the columns after lastTextColumn
// right-aligned, no cell borders. A fixed heading row is printed again at the
// top of every further page. lastTextColumn -1 makes every column text. The
// preview then offers "輸出" for the grid, headed by its heading texts.
void printGrid(TPrintPreviewForm& preview, double left, double top, StringGrid& grid, int lastTextColumn);

// A list window's print (F11): a maximised preview headed by the company
// name, the window's caption and the note, the grid below them from `top`
// (1/96 inch) and 50 from the left; shown modally.
void printList(QWidget* owner, StringGrid& grid, const QString& caption, const QString& note, double top,
               int lastTextColumn);
