/*
 * Renders an embedded SVG resource into transparent pixmaps of the requested sizes and gathers a
 * fixed set of sizes into one icon.
 */
#include "gui/Icons.h"

#include "base/Resource.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

namespace corvane {

QPixmap SvgPixmap(const char* resource, int width, int height)
{
    const auto data = FindResource(resource);
    if (!data)
        return {};
    QSvgRenderer renderer(QByteArray::fromRawData(data->data(), static_cast<qsizetype>(data->size())));
    // Bytes that do not parse as SVG give a null pixmap, the same as a missing resource.
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&painter, QRectF(0, 0, width, height));
    return pixmap;
}

QIcon SvgIcon(const char* resource)
{
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64, 128}) {
        const QPixmap pixmap = SvgPixmap(resource, size, size);
        // One failed size returns an empty icon rather than a partial one.
        if (pixmap.isNull())
            return {};
        icon.addPixmap(pixmap);
    }
    return icon;
}

}
