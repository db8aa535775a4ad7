#pragma once
// The picture of a preview: the last frame it was given, scaled to fit with its shape kept and
// black around it (black with no frame). It only paints; CPreviewPlayer feeds it.

#include <QImage>
#include <QWidget>

namespace vidlume {

class CVideoPreview : public QWidget {
    Q_OBJECT
public:
    explicit CVideoPreview(QWidget* parent = nullptr);

    // Shows the frame (a null image: black).
    void SetFrame(const QImage& frame);
    const QImage& Frame() const { return m_frame; }
    // Where the frame is drawn in the widget now.
    QRect FrameRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frame;
};

} // namespace vidlume
