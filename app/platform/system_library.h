#pragma once

#include <QString>

namespace tovu {

// A system library that the program opens when it is first needed instead of linking it, so that
// starting the program does not load it: `soname` is the name the loader knows it by (the build
// configuration has them), looked up in the system's library paths (the loader searches the run
// path of the object that opens a library: a library beside the program is opened by the
// program's own code). The library stays loaded for the rest of the run.
class SystemLibrary
{
public:
    explicit SystemLibrary(const char *soname);
    SystemLibrary(const SystemLibrary &) = delete;
    SystemLibrary &operator=(const SystemLibrary &) = delete;

    // The library's function `name` as `Function` (declare it from the library's own header:
    // `function<decltype(QRcode_free)>("QRcode_free")`), or null when the library cannot be
    // opened or has no such function; error() then says why.
    template<typename Function>
    Function *function(const char *name) const
    {
        return reinterpret_cast<Function *>(symbol(name));
    }
    QString error() const { return m_error; }

private:
    void *symbol(const char *name) const;

    QString m_soname;
    void *m_handle = nullptr;
    mutable QString m_error;
};

} // namespace tovu
