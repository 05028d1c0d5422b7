#pragma once

#include <QGuiApplication>
#include <memory>

namespace trellion {

// A QGuiApplication on the offscreen platform, whatever QT_QPA_PLATFORM says: pictures are drawn
// into images, so no display is needed, and the fonts of a chart's text are found through
// fontconfig. argc and argv must outlive it, as for any QGuiApplication.
std::unique_ptr<QGuiApplication> StartOffscreenApplication(int& argc, char** argv);

}  // namespace trellion
