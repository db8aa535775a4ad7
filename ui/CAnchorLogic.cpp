/*
 * Keeps the child controls of one window in place as the window resizes. AddAnchor stores each
 * control's edges, measured at the window's size of that moment, and ResizeAnchors turns them back
 * into a rectangle for the present size, applies it, and hides or shows the control. The set of
 * ids it hid lasts between calls, so only those controls are shown again.
 */
#include "CAnchorLogic.h"

#include <QWidget>

namespace vidlume {

// Example: a client 400 wide and a control from x 10 to 110 with LEFT|RIGHT give left 10 and right
// 110 - 400 = -290. Without LEFT, the left edge would be 10 - 400 = -390, so the control keeps its
// width and follows the right side.
CAnchorInfo CAnchorLogic::MakeAnchor(int controlId, int flags, const QRect& control, const QSize& client)
{
    const int l = control.x(), t = control.y(), r = control.x() + control.width(), b = control.y() + control.height();
    CAnchorInfo anchor;
    anchor.id = controlId;
    anchor.flags = flags;
    anchor.left = (flags & ANCHOR_LEFT) ? l : l - client.width();
    anchor.top = (flags & ANCHOR_TOP) ? t : t - client.height();
    anchor.right = (flags & ANCHOR_RIGHT) ? r - client.width() : r;
    anchor.bottom = (flags & ANCHOR_BOTTOM) ? b - client.height() : b;
    return anchor;
}

// A negative value is added to the client's width or height. With right -290 and a client 500
// wide, the right edge lands at 210, so that control widens from 100 to 200.
QRect CAnchorLogic::Resolve(const CAnchorInfo& anchor, const QSize& client, bool* visible)
{
    const auto x = [&](int v) { return v < 0 ? v + client.width() : v; };
    const auto y = [&](int v) { return v < 0 ? v + client.height() : v; };
    const int l = x(anchor.left), t = y(anchor.top), r = x(anchor.right), b = y(anchor.bottom);
    *visible = r - l > 0 && b - t > 0 && r <= client.width() && b <= client.height();
    return QRect(l, t, r - l, b - t);
}

QWidget* CAnchorLogic::FindControl(int controlId) const
{
    return m_anchorWindow ? m_anchorWindow->findChild<QWidget*>(QString::number(controlId), Qt::FindDirectChildrenOnly) : nullptr;
}

void CAnchorLogic::AddAnchor(int controlId, int flags)
{
    QWidget* control = FindControl(controlId);
    if (!control)
        return;
    m_anchors.append(MakeAnchor(controlId, flags, control->geometry(), m_anchorWindow->size()));
}

void CAnchorLogic::ResizeAnchors()
{
    if (!m_anchorWindow)
        return;
    const QSize client = m_anchorWindow->size();
    for (const CAnchorInfo& anchor : m_anchors) {
        QWidget* control = FindControl(anchor.id);
        if (!control)
            continue;
        bool visible = false;
        const QRect rect = Resolve(anchor, client, &visible);
        // Only what no longer fits is hidden here, and only that comes back: a control its page
        // hid stays hidden.
        if (!visible && !control->isHidden()) {
            control->hide();
            m_hiddenByAnchor.insert(anchor.id);
        } else if (visible && m_hiddenByAnchor.remove(anchor.id)) {
            control->show();
        }
        control->setGeometry(rect);
    }
}

} // namespace vidlume
