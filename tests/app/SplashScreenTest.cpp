// The About box and the splash window: the version text, the maker's link, the picture, and the
// splash window closing itself.

#include "app/CMainFrame.h"
#include "app/CQuillmoorDoc.h"
#include "app/CSplashScreen.h"
#include "res/CStringTable.h"
#include "ui/CHyperLink.h"
#include "ui/DialogUnits.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vidlume;

namespace {

// Sets the program's version for one test.
class ScopedVersion {
public:
    // Saves the current application version before replacing it, so the destructor can put it back
    // and later tests see the value they started with.
    explicit ScopedVersion(const QString& version) : m_previous(QCoreApplication::applicationVersion())
    {
        QCoreApplication::setApplicationVersion(version);
    }
    ~ScopedVersion() { QCoreApplication::setApplicationVersion(m_previous); }

private:
    QString m_previous;
};

} // namespace

TEST(SplashScreenTest, VersionTextHasTheFourNumbersAndTheLinkShowsTheAddressWithoutItsPrefix)
{
    const struct {
        const char* version;
        const char* shown;
    } versions[] = { { "3.12.0.4711", "3.12.0.4711" }, { "2.1", "2.1.0.0" }, { "", "0.0.0.0" } };
    for (const auto& v : versions) {
        ScopedVersion version(v.version);
        const QString text = CSplashScreen::VersionText();
        // Only the first line is checked: the program name, " Version ", the padded number and the
        // newline; whatever follows the newline may vary.
        EXPECT_TRUE(text.startsWith(CStringTable::AppName() + " Version " + v.shown + "\n")) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("§APPNAME§")));
    }

    const struct {
        const char* address;
        const char* shown;
    } addresses[] = {
        { "http://www.example.org", "www.example.org" },
        { "https://www.example.org/a", "www.example.org/a" },
        { "https://a.example.org/?next=http://b.example.org", "a.example.org/?next=b.example.org" },
        { "ftp://example.org", "ftp://example.org" },
        { "www.example.org", "www.example.org" },
    };
    for (const auto& a : addresses)
        EXPECT_EQ(CSplashScreen::DisplayedAddress(a.address), a.shown) << a.address;
}

TEST(SplashScreenTest, TheAboutBoxShowsVersionAndLinkOverThePicture)
{
    ScopedVersion version("3.12.0.4711");
    CSplashScreen about(CSplashScreen::IDD_ABOUT);
    about.show();
    // Waits until the window is really on screen, so the geometry checks and the pixel grab see
    // its laid-out state.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.windowTitle(), "About " + CStringTable::AppName());
    EXPECT_EQ(about.GetVersionLabel()->text(), CSplashScreen::VersionText());
    EXPECT_TRUE(about.GetVersionLabel()->text().contains("Version 3.12.0.4711"));

    CHyperLink* link = about.GetLink();
    const QString address = CStringTable::LoadString(403);
    ASSERT_TRUE(address.startsWith("https://")) << address.toStdString();
    EXPECT_EQ(link->text(), address.mid(8));
    EXPECT_EQ(link->GetURL(), address);
    // Right-aligned in its template rectangle, the whole text inside the window.
    EXPECT_EQ(link->geometry().right(), DialogToPixels(about.font(), 64, 170, 197, 8).right());
    EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(link->text()));
    EXPECT_TRUE(about.rect().contains(link->geometry()));
    EXPECT_TRUE(about.rect().contains(about.GetVersionLabel()->geometry()));
    // The window ends up one pixel narrower and one pixel shorter than the 267 x 185 dialog-unit
    // template as DialogToPixels converts it.
    EXPECT_EQ(about.size(), DialogToPixels(about.font(), 0, 0, 267, 185).size() - QSize(1, 1));

    // The picture fills the window: its dark top and light lower part.
    const QImage shot = about.grab().toImage();
    // Pixels are sampled four pixels in from the left edge: near the top the gray level must be
    // below 80, near the bottom above 200.
    EXPECT_LT(qGray(shot.pixel(4, 4)), 80);
    EXPECT_GT(qGray(shot.pixel(4, shot.height() - 4)), 200);

    // The OK button is found by its object name "1", and clicking it must end the dialog as
    // accepted.
    about.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(SplashScreenTest, TheAboutCommandShowsTheAboutBox)
{
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    // The command is the last item of the last menu, identified by the data value checked on the
    // next line.
    QAction* command = frame.menuBar()->actions().back()->menu()->actions().back();
    ASSERT_EQ(command->data().toInt(), 57664);
    QString version;
    // A zero timer fires inside the modal loop that trigger() starts, so it can read the label and
    // close the box; with no modal CSplashScreen, version stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CSplashScreen*>(QApplication::activeModalWidget());
        if (!about)
            return;
        version = about->GetVersionLabel()->text();
        about->accept();
    });
    command->trigger();
    EXPECT_EQ(version, CSplashScreen::VersionText());
}

TEST(SplashScreenTest, TheSplashWindowHasNoCaptionAndClosesItselfWhenItsTimerFires)
{
    CSplashScreen splash(CSplashScreen::IDD_SPLASH);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.findChild<QPushButton*>(), nullptr);
    // The splash link is right-aligned in a different template rectangle from the About box's one.
    EXPECT_EQ(splash.GetLink()->geometry().right(), DialogToPixels(splash.font(), 7, 171, 253, 8).right());
    splash.show();
    // The 20 ms timer closes the window well before the 5000 ms wait runs out; closing this way
    // leaves the dialog rejected and the timer stopped.
    splash.StartCloseTimer(20);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 5000));
    EXPECT_FALSE(splash.IsCloseTimerActive());
    EXPECT_EQ(splash.result(), QDialog::Rejected);
}
