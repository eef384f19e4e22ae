#include "quotations/productchoice.h"

#include "catalogue/productlistform.h"
#include "gui/seams.h"

#include <QComboBox>

void prepareProductChoice(TProductListForm& list, bool firstCategory) {
    list.actionPanel->hide();
    if (!firstCategory)
        return;
    if (list.category->count() > 1)
        list.category->setCurrentIndex(1);
    list.searchProducts();
}

std::optional<Product> chooseProduct(TProductListForm& list) {
    if (execModal(list) != QDialog::Accepted)
        return std::nullopt;
    zelvoCursor<Product> product;
    if (!product.at(list.selectedProduct()))
        return std::nullopt;
    return product.record;
}

QuotationItem productLine(const Product& product) {
    QuotationItem line;
    line.description = product.name;
    zelvoCursor<Unit> unit;
    line.unit = unit.at(product.unit) ? unit->name : QString();
    line.price = product.price;
    line.quantity = 1;
    return line;
}
