#include "CYouTubeSrcDev.h"

#include "conversion/CTranscodeTask.h"
#include "devices/CTargetDevice.h"
#include "devices/CYouTubeResult.h"
#include "devices/IDevicePage.h"
#include "platform/net/CHttpFetcher.h"
#include "platform/settings/CSettingsStore.h"

#include <QUrl>

#include <tinyxml2.h>

#include <algorithm>
#include <limits>

namespace vidlume {

namespace {
    constexpr unsigned IDS_YOUTUBE = 243;
    constexpr int kDevicePicture = 356;

    QString HostSetting(const char* entry, const char* host)
    {
        QString value = CSettingsStore::GetProfileString(QStringLiteral("General"), QString::fromLatin1(entry), {}).trimmed();
        if (value.isEmpty())
            value = QString::fromLatin1(host);
        if (!value.contains(QLatin1String("://")))
            value.prepend(QLatin1String("http://"));
        while (value.endsWith(QLatin1Char('/')))
            value.chop(1);
        return value;
    }

    QString ChildText(const tinyxml2::XMLElement* parent, const char* name)
    {
        const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
        const char* text = child ? child->GetText() : nullptr;
        return text ? QString::fromUtf8(text) : QString();
    }

    QString FirstChildAttribute(const tinyxml2::XMLElement* parent, const char* name, const char* attribute)
    {
        const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
        const char* value = child ? child->Attribute(attribute) : nullptr;
        return value ? QString::fromUtf8(value) : QString();
    }
} // namespace

CYouTubeSrcDev::CYouTubeSrcDev(IDeviceDocument* document)
    : CSourceDevice(document)
    , m_search(std::make_unique<CHttpFetcher>())
    , m_watchPages(std::make_unique<CHttpFetcher>())
{
    SetIdentity(IDS_YOUTUBE, DEVICE_YouTubeSource, kSourceDevice, kDevicePicture);
    m_page = CreateDevicePage(this);
}

CYouTubeSrcDev::~CYouTubeSrcDev()
{
    // The page may still ask for the results while it goes; the requests end first.
    m_search->CancelAll();
    m_watchPages->CancelAll();
    m_page.reset();
}

QString CYouTubeSrcDev::GetFeedHost()
{
    return HostSetting("FeedHost", "gdata.youtube.com");
}

QString CYouTubeSrcDev::GetWebHost()
{
    return HostSetting("WebHost", "www.youtube.com");
}

QUrl CYouTubeSrcDev::GetSearchAddress(const QString& query, int start, int max)
{
    const QByteArray address = GetFeedHost().toUtf8() + "/feeds/api/videos?vq=" + QUrl::toPercentEncoding(query)
        + "&start-index=" + QByteArray::number(start) + "&max-results=" + QByteArray::number(max) + "&format=5";
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

int CYouTubeSrcDev::ReadSearchFeed(const QByteArray& text, int start, Results* results)
{
    tinyxml2::XMLDocument document;
    document.Parse(text.constData(), size_t(text.size()));
    const tinyxml2::XMLElement* root = document.Error() ? nullptr : document.RootElement();
    if (!root)
        return -1;
    int entries = 0;
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement("entry"); entry; entry = entry->NextSiblingElement()) {
        QString player, thumbnail;
        if (const tinyxml2::XMLElement* group = entry->FirstChildElement("media:group")) {
            thumbnail = FirstChildAttribute(group, "media:thumbnail", "url");
            player = FirstChildAttribute(group, "media:player", "url");
        }
        results->push_back(std::make_shared<CYouTubeResult>(ChildText(entry, "title"), ChildText(entry, "content"), player, thumbnail));
        ++entries;
    }
    const tinyxml2::XMLElement* total = root->FirstChildElement("openSearch:totalResults");
    if (!total)
        return std::max(start, 1) - 1 + entries;
    // A total too large for an int is as many as can be shown, not none.
    const QByteArray number = QByteArray(total->GetText() ? total->GetText() : "").trimmed();
    if (number.isEmpty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool ok = false;
    const qulonglong value = number.toULongLong(&ok);
    return !ok || value > qulonglong(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

void CYouTubeSrcDev::SearchVideos(const QString& query, int start, int max, std::function<void(int)> done)
{
    m_search->CancelAll();
    m_search->Get(GetSearchAddress(query, start, max), QByteArrayLiteral("Vidlume"), [this, start, done = std::move(done)](const HttpAnswer& answer) {
        Results results;
        const int total = answer.ok ? ReadSearchFeed(answer.body, start, &results) : -1;
        m_results = std::move(results);
        if (!answer.ok)
            m_searchFailure = answer.error.isEmpty() ? QStringLiteral("The service could not be reached.") : answer.error;
        else if (total < 0)
            m_searchFailure = QStringLiteral("The service's answer is no search feed.");
        else
            m_searchFailure.clear();
        done(total);
    });
}

bool CYouTubeSrcDev::IsSearching() const
{
    return m_search->IsBusy();
}

QString CYouTubeSrcDev::MakeTaskTitle(const QString& title)
{
    static const QString forbidden = QStringLiteral("?[]\\/=+<>:;,*\"");
    QString name = title;
    for (QChar& c : name)
        if (forbidden.contains(c))
            c = QLatin1Char('X');
    return name;
}

bool CYouTubeSrcDev::CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList*)
{
    if (!target->AcceptsSource(this))
        return false;
    QList<int> rows;
    if (m_page) {
        m_page->GetCheckedItems(&rows, true);
        m_page->UncheckAll();
    }
    for (int row : rows) {
        if (row < 0 || row >= int(m_results.size()))
            continue;
        const std::shared_ptr<CVideoSearchResult>& result = m_results[size_t(row)];
        auto* task = new CTranscodeTask(this, target, MakeTaskTitle(result->GetTitle()), QString(), false);
        m_lookups.push_back({ result, task->WaitForSourcePath() });
        tasks->append(task);
    }
    LookUpNext();
    return true;
}

void CYouTubeSrcDev::LookUpNext()
{
    // One watch page at a time, in the order the tasks were made.
    while (!m_lookingUp && !m_lookups.empty()) {
        // A task that is gone no longer needs its address.
        if (m_lookups.front().path.use_count() == 1) {
            m_lookups.pop_front();
            continue;
        }
        m_lookingUp = true;
        m_lookups.front().result->GetDownloadURL(m_watchPages.get(), [this](const QString& address, const QString& failure) {
            const CLookup done = std::move(m_lookups.front());
            m_lookups.pop_front();
            m_lookingUp = false;
            done.path->Fulfil(address, failure);
            LookUpNext();
        });
    }
}

bool CYouTubeSrcDev::GetCommandLineItems(const QString&, const QStringList&, bool, QList<CSourceItem>*, QString* error)
{
    *error = QStringLiteral("\"%1\" has no items for the command line: search for videos in the window and transfer them from there").arg(GetName());
    return false;
}

} // namespace vidlume
