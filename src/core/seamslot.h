// The holder behind each replaceable seam (clock, shell, file chooser,
// printers): empty means the real implementation, made on first use; a test
// swaps in its own and gets the previous one back to restore it.
#pragma once

#include <memory>
#include <utility>

template <class Base, class Real> struct SeamSlot {
    std::unique_ptr<Base> current;
    Base& get() {
        if (!current)
            current = std::make_unique<Real>();
        return *current;
    }
    std::unique_ptr<Base> replace(std::unique_ptr<Base> next) {
        std::swap(current, next);
        return next;
    }
};
