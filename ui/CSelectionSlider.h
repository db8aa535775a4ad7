#pragma once
// A horizontal slider that also shows a selected stretch of its range as a band under the
// groove, as a trackbar with a selection range does: the start and stop chosen in a preview.

#include <QSlider>

namespace vidlume {

class CSelectionSlider : public QSlider {
    Q_OBJECT
public:
    explicit CSelectionSlider(QWidget* parent = nullptr);

    // The band from start to end, in the slider's values; an empty band (end < start) shows none.
    void SetSelection(int start, int end);
    int GetSelectionStart() const { return m_selectionStart; }
    int GetSelectionEnd() const { return m_selectionEnd; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_selectionStart = 0;
    int m_selectionEnd = -1;
};

} // namespace vidlume
