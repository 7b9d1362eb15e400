#pragma once
// Whether a text taken into a document has room to grow: 1000 characters
// typed at its end leave the document's block where it was (no copy of the
// whole text), and all of them are there.

#include <string>

#include "wexlor/document.h"

namespace wexlor::testing {

inline bool TypingAtTheEndKeepsTheBlock(std::string text)
{
    const std::size_t length = text.size();
    Document document;
    document.SetText(std::move(text));
    const char* block = document.View().data();
    for (int i = 0; i < 1000; ++i)
        document.Replace(document.Length(), 0, "\xD7\xD6", true);
    return document.View().data() == block && document.Length() == length + 2000;
}

}  // namespace wexlor::testing
