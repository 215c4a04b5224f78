#pragma once
// The named character references of HTML as browsers read them: the WHATWG list, with the legacy
// names a browser also takes without ";" (those appear twice, with and without it).
// HtmlEntities.cpp is made by scripts/make-html-entities.py.
#include <cstddef>

namespace orv::generator {

struct HtmlEntity {
    const char* name;  // without "&", with the ";" when the reference has one
    char32_t first, second;  // second: 0 when the reference stands for one character
};
// Sorted by name, byte by byte.
extern const HtmlEntity kHtmlEntities[];
extern const size_t kHtmlEntityCount;

} // namespace orv::generator
