#pragma once
#include <QIcon>
#include <QPixmap>

namespace corvane {

// An icon drawn from one of the program's SVG resources (resources/*.svg),
// rendered at every size a toolkit may ask for. A missing resource gives an
// empty icon.
QIcon SvgIcon(const char* resource);
// One rendering of an SVG resource at exactly `width` x `height` pixels,
// stretched to the rectangle.
QPixmap SvgPixmap(const char* resource, int width, int height);

}
