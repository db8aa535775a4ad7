#pragma once
// The product picture with the program's version and the maker's web link, in two forms: the
// About box (template 100, a modal dialog with caption and OK) and the start-up splash window
// (template 384, a pop-up without caption that closes itself when its timer fires). Both are laid
// out from their templates in dialog units and made one pixel narrower and lower than the
// template, as the picture was drawn for.

#include "ui/CAlphaBitmap.h"
#include "ui/CBaseDialog.h"

#include <QBasicTimer>

class QLabel;

namespace vidlume {

class CHyperLink;

class CSplashScreen final : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD_ABOUT = 100;
    static constexpr unsigned IDD_SPLASH = 384;
    // How long the splash window stays at start-up.
    static constexpr int kSplashMs = 1500;

    // templateId is IDD_ABOUT or IDD_SPLASH.
    explicit CSplashScreen(unsigned templateId, QWidget* parent = nullptr);

    // The window's timer 100: once it fires, the timer stops and the window closes as by Cancel.
    void StartCloseTimer(int milliseconds);
    bool IsCloseTimerActive() const { return m_closeTimer.isActive(); }

    // String 230 filled with the four numbers of the program's version (the version the update
    // check compares too; missing numbers are 0), the application's name in place.
    static QString VersionText();
    // The address as the link shows it: every web protocol prefix ("http://", "https://") taken
    // out, wherever it stands.
    static QString DisplayedAddress(const QString& address);

    QLabel* GetVersionLabel() const { return m_version; }
    CHyperLink* GetLink() const { return m_link; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    unsigned m_template;
    CAlphaBitmap m_picture;
    QLabel* m_version;
    CHyperLink* m_link;
    QBasicTimer m_closeTimer;
};

} // namespace vidlume
