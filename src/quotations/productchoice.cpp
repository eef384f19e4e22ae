/*
 * Readies the product list for choosing a line's product and shows it modally, giving the chosen
 * product or a null reference.
 */
#include "quotations/productchoice.h"

#include "catalogue/productlistform.h"
#include "gui/seams.h"

#include <QComboBox>

void prepareProductChoice(TProductListForm& list, bool firstCategory) {
    list.actionPanel->hide();
    if (!firstCategory)
        return;
    // Index 1 is chosen only when the box holds more than one entry; otherwise the current
    // category stays.
    if (list.category->count() > 1)
        list.category->setCurrentIndex(1);
    list.searchProducts();
}

dbReference<Product> chooseProduct(TProductListForm& list) {
    if (execModal(list) != QDialog::Accepted)
        return {};
    return list.selectedProduct();
}
