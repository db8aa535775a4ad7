/*
 * Paints the last frame given to SetFrame on a black fill, scaled to fit the widget with its
 * aspect ratio kept and centred.
 */
#include "CVideoPreview.h"

#include <QPainter>

namespace vidlume {

CVideoPreview::CVideoPreview(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills every pixel, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CVideoPreview::SetFrame(const QImage& frame)
{
    m_frame = frame;
    update();
}

QRect CVideoPreview::FrameRect() const
{
    if (m_frame.isNull())
        return QRect();
    QSize size = m_frame.size();
    // A 720x576 frame in a 400x400 widget becomes 400x320, with its top at 40.
    size.scale(rect().size(), Qt::KeepAspectRatio);
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(rect().center());
    return placed;
}

QSize CVideoPreview::sizeHint() const
{
    return QSize(320, 240);
}

void CVideoPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(FrameRect(), m_frame);
    }
}

} // namespace vidlume
