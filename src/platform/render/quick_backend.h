#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <optional>

// Which scene graph backend Qt Quick draws this process's windows with.
//
// Where the only OpenGL the display offers is a software rasterizer (Mesa's llvmpipe under
// Xvfb, VNC, remote desktops and virtual machines without 3D), Qt Quick's own software
// renderer draws our views with a fraction of the memory and start-up time: llvmpipe alone
// maps about 60 MB and takes 70 ms to make a context. The choice is made once, before the
// first window, from what the display says about itself; making an OpenGL context to ask
// would cost what it is meant to save.
namespace quickbackend {

enum class Choice { Platform, Software };

// What the display told us: on X11, the extensions through which a client gets direct
// (hardware) rendering. Empty when the platform cannot tell (not X11).
struct DisplayFacts {
    QStringList extensions; // of DRI3, DRI2 and NV-GLX, those the X server offers
};

// TAVRI_QUICK_BACKEND=software or =platform decides outright. Otherwise a backend the user
// asked Qt for (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left to Qt; Mesa told to render in
// software (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER=llvmpipe/softpipe) means software; an X
// server with neither DRI3, DRI2 nor NVIDIA's GLX gives only a software rasterizer.
Choice choose(const QProcessEnvironment &env, const std::optional<DisplayFacts> &display);

// The running application's display (after the application object exists); nullopt where
// the platform is not X11.
std::optional<DisplayFacts> queryDisplay();

// Decides for this process and applies it before any window exists; returns the choice.
Choice apply();

} // namespace quickbackend
