/*
 * Serves QIcon requests from one image without any pixmap cache. Painting draws the image into the
 * asked rectangle. Each pixmap request scales it again, from image_, to the asked device-pixel
 * size.
 */
#include "Platform/Kit/Tray/FrameIconEngine.h"

#include <QPainter>
#include <QPixmap>

namespace Kit {

FrameIconEngine::FrameIconEngine(QImage image) : image_(std::move(image)) {}

void FrameIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(rect), image_);
    painter->restore();
}

QImage FrameIconEngine::scaled(const QImage& image, const QSize& pixels)
{
    QImage source = image;
    // The ratio is reset so that size() compares as plain pixels and the result carries no ratio
    // of its own.
    source.setDevicePixelRatio(1);
    if (source.size() == pixels && source.format() == QImage::Format_ARGB32_Premultiplied)
        return source;
    QImage target(pixels, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    // An empty size is answered with the empty transparent image, without opening a painter on it.
    if (pixels.isEmpty())
        return target;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), source);
    return target;
}

QPixmap FrameIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1);
}

QPixmap FrameIconEngine::scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale)
{
    // The size comes in device pixels.
    QPixmap pixmap = QPixmap::fromImage(scaled(image_, size));
    pixmap.setDevicePixelRatio(scale > 0 ? scale : 1);
    return pixmap;
}

// Any size is offered as is, since scaledPixmap draws whatever size is asked.
QSize FrameIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) { return size; }

// Only the image's own pixel size is listed as native.
QList<QSize> FrameIconEngine::availableSizes(QIcon::Mode, QIcon::State) { return {image_.size()}; }

QIconEngine* FrameIconEngine::clone() const { return new FrameIconEngine(image_); }

QString FrameIconEngine::key() const { return QStringLiteral("FrameIconEngine"); }

} // namespace Kit
