// Formatted strings and file-name extensions.

#include <cstdarg>
#include <cstdio>

#include "quillon/str.h"

void cAnsiStr::FmtStr(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        m_Text.clear();
    } else {
        // The extra byte holds the terminator vsnprintf writes; the resize below cuts it off.
        // Building the text apart from m_Text lets an argument point into this string's old
        // contents.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
        m_Text = std::move(text);
    }
    va_end(args);
}

void cFileSpec::SetFileExtension(const char* ext) {
    if (m_Name.empty())
        return;
    const size_t separator = m_Name.find_last_of("/\\");
    const size_t elementStart = separator == std::string::npos ? 0 : separator + 1;
    // Leading dots of the element (".profile", "..") do not begin an extension.
    const size_t stem = m_Name.find_first_not_of('.', elementStart);
    const size_t dot = m_Name.find_last_of('.');
    // The dot must lie after the stem's first character. In "a.b/c" the last dot belongs to the
    // folder, so "txt" gives "a.b/c.txt"; "map.old" becomes "map.txt".
    if (stem != std::string::npos && dot != std::string::npos && dot > stem)
        m_Name.erase(dot);
    if (ext && *ext == '.')
        ++ext;
    // A null or empty ext, or a lone ".", only removes the old extension.
    if (ext && *ext) {
        m_Name += '.';
        m_Name += ext;
    }
}
