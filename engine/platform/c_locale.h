#pragma once
// Case files are read and written in the C locale whatever locale the calling
// thread has: a window thread may have the user's, with a decimal comma, and a
// file written there must read the same on every machine.
#include <locale.h>

// Puts the calling thread into the C locale for its lifetime and gives the
// thread its previous locale back at the end.
class CLocaleScope {
public:
    CLocaleScope() {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        previous_ = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    }
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};
