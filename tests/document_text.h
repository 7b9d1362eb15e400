#pragma once
// What the document's tests ask of a document again and again: one with a
// text, and the starts of its lines.
#include <cstddef>
#include <string>
#include <vector>

#include "wexlor/document.h"

namespace wexlor::testing {

inline std::vector<std::size_t> Lines(const Document& d)
{
    std::vector<std::size_t> starts;
    for (std::size_t line = 0; line < d.LineCount(); ++line)
        starts.push_back(d.LineStart(line));
    return starts;
}

inline Document WithText(const std::string& text)
{
    Document d;
    d.SetText(text);
    return d;
}

}  // namespace wexlor::testing
