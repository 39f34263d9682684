// Strings and file names of the core library.
#pragma once

#include <string>

class cAnsiStr {
public:
    cAnsiStr() = default;
    cAnsiStr(const char* text) : m_Text(text ? text : "") {}
    cAnsiStr(const char* text, int length) : m_Text(text, static_cast<size_t>(length)) {}

    const char* Text() const { return m_Text.c_str(); }
    operator const char*() const { return m_Text.c_str(); }
    int GetLength() const { return static_cast<int>(m_Text.size()); }
    int IsEmpty() const { return m_Text.empty() ? 1 : 0; }

    void Assign(const char* text) { m_Text = text ? text : ""; }
    void Assign(const char* text, int length) { m_Text.assign(text, static_cast<size_t>(length)); }
    cAnsiStr& operator=(const char* text) {
        Assign(text);
        return *this;
    }
    void Empty() { m_Text.clear(); }
    // Replaces the text with the formatted one.
    void FmtStr(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string m_Text;
};

// A file name: a path with an optional extension.
class cFileSpec {
public:
    cFileSpec() = default;
    explicit cFileSpec(const char* name) : m_Name(name ? name : "") {}

    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name ? name : ""; }
    int IsEmpty() const { return m_Name.empty() ? 1 : 0; }
    // Replaces the extension of the last path element (or adds one); `ext` is
    // given without the dot ("save/level1.sav" becomes "save/level1.wld"). An
    // empty `ext` removes the extension; an empty name stays empty.
    void SetFileExtension(const char* ext);

private:
    std::string m_Name;
};
