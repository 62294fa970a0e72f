#pragma once

// The sound and PDF-printing side of the platform plug-ins lives in a module of its own, loaded on
// its first use: the media and PDF frameworks it needs are not loaded at every start.

#include "platform_plugins.h"

#include <memory>

class QWidget;

namespace tovu {

struct MediaModule
{
    AudioPlayer *(*createAudioPlayer)() = nullptr;
    Printing *(*createPrinting)(QWidget *window) = nullptr;
};

// The module, loaded the first time this is asked; nullptr when it cannot be loaded (the reason
// is logged once).
const MediaModule *mediaModule();

} // namespace tovu
