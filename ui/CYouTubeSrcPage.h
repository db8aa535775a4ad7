#pragma once
// The online video source's page: the search box, the results ten at a time with their
// thumbnails, titles and descriptions, paging backwards and forwards, and the status line that
// says which results are shown. Marked results are transferred; a double-click opens a result's
// watch page in the web browser.
//
// The window never waits for the service: a search shows its results when the answer comes (the
// page shows the busy cursor meanwhile), and each row's thumbnail replaces the placeholder
// picture when it has arrived.

#include "ui/CDevicePage.h"

#include <functional>

class QLineEdit;

namespace vidlume {

class CExStatic;
class CFlatButton;
class CHttpFetcher;
class CMediaListCtrl;
class CYouTubeSrcDev;

class CYouTubeSrcPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CYouTubeSrcPage(CBaseDevice* device);
    ~CYouTubeSrcPage() override;

    int GetTemplateID() const override { return 357; }
    void SetEraseHandler(CEraseHandler* painter) override;
    void GetCheckedItems(QList<int>* rows, bool ask) override;
    void UncheckAll() override;

    // The buttons: a new search from result 1, the page before and the page after.
    void OnSearch();
    void OnPrevious();
    void OnNext();
    // Searches from the current start index and lists what comes.
    void RunSearch();
    bool IsSearching() const;
    // Thumbnails still on their way.
    int GetPendingThumbnails() const { return m_pendingThumbnails; }

    int GetStartIndex() const { return m_startIndex; }
    int GetTotal() const { return m_total; }
    QLineEdit* GetQueryBox() const { return m_query; }
    CMediaListCtrl* GetMediaList() const { return m_list; }
    CExStatic* GetStatusLine() const { return m_status; }
    // Replaces the desktop's opening of a watch page (tests).
    void SetOpener(std::function<bool(const QString&)> open) { m_open = std::move(open); }

    // A downloaded picture as a row shows it: 64 x 48, without alpha. Null when the data is no
    // picture.
    static QImage MakeThumbnail(const QByteArray& data);

signals:
    // A search has been answered and its results are listed.
    void SearchDone();

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CYouTubeSrcDev* Device() const;
    void ShowResults(int total);
    void LoadThumbnails();
    void OnListNotify(int code);

    CExStatic* m_label = nullptr;
    QLineEdit* m_query = nullptr;
    CFlatButton* m_search = nullptr;
    CMediaListCtrl* m_list = nullptr;
    CFlatButton* m_previous = nullptr;
    CFlatButton* m_next = nullptr;
    CExStatic* m_status = nullptr;
    CHttpFetcher* m_thumbnails = nullptr;
    int m_pendingThumbnails = 0;
    int m_startIndex = 1;
    int m_pageSize = 10;
    int m_total = 0;
    std::function<bool(const QString&)> m_open;
};

} // namespace vidlume
