#include "CSelectionSlider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace vidlume {

CSelectionSlider::CSelectionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::NoTicks);
}

void CSelectionSlider::SetSelection(int start, int end)
{
    m_selectionStart = start;
    m_selectionEnd = end;
    update();
}

void CSelectionSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (m_selectionEnd < m_selectionStart || maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels from half a handle inside the groove's left end to as far
    // inside its right end; the band uses the same scale.
    const int span = groove.width() - handle.width();
    auto x = [&](int value) {
        return groove.left() + handle.width() / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
    };
    QPainter painter(this);
    const QRect band(QPoint(x(m_selectionStart), groove.bottom() + 2), QPoint(x(m_selectionEnd), groove.bottom() + 4));
    painter.fillRect(band, palette().color(QPalette::Highlight));
}

} // namespace vidlume
