#include "system_library.h"

#include <dlfcn.h>

namespace tovu {

SystemLibrary::SystemLibrary(const char *soname)
    : m_soname(QString::fromLatin1(soname))
{
    // Its own symbols only: nothing of ours is looked up in it, nor it in anything loaded later.
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QString::fromLocal8Bit(dlerror());
}

void *SystemLibrary::symbol(const char *name) const
{
    if (!m_handle)
        return nullptr;
    void *address = dlsym(m_handle, name);
    if (!address)
        m_error = m_soname + QStringLiteral(" has no ") + QString::fromLatin1(name);
    return address;
}

} // namespace tovu
