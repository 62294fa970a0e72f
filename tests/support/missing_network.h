#pragma once

// Stands for a network module that could not be opened: while it lives, the given hook is empty.
// Test programs link the module, so opening it again sets nothing and the hook stays empty.

#include "network_module.h"

namespace tovu::test {

template<typename T>
class EmptiedHook final
{
public:
    explicit EmptiedHook(NetworkHook<T> &hook)
        : m_hook(hook)
        , m_value(hook.get())
    {
        m_hook.set(nullptr);
    }
    ~EmptiedHook() { m_hook.set(m_value); }
    EmptiedHook(const EmptiedHook &) = delete;
    EmptiedHook &operator=(const EmptiedHook &) = delete;

private:
    NetworkHook<T> &m_hook;
    T *m_value;
};

} // namespace tovu::test
