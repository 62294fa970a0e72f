#pragma once

// Shared by the fuzz targets: the input as text, and the application object the Qt-side targets
// need for their event loop and directories.

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovu::fuzz {

inline std::string_view text(const uint8_t *data, size_t size)
{
    return std::string_view(reinterpret_cast<const char *>(data), size);
}

// One application object for the run, with the application data under a directory of its own.
// Both live until the process ends: destroyed at exit, they would go after Qt's own globals.
inline void startApplication()
{
    static int argc = 1;
    static char name[] = "tovu_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = nullptr;
    if (app)
        return;
    auto *home = new QTemporaryDir;
    qputenv("XDG_DATA_HOME", home->filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home->filePath(QStringLiteral("cache")).toUtf8());
    app = new QCoreApplication(argc, argv);
}

// A finding the sanitizers would not see on their own: a broken promise of the reader.
[[noreturn]] inline void broken()
{
    __builtin_trap();
}

} // namespace tovu::fuzz
