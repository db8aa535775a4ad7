#include "CUpdateDlg.h"

#include "platform/errors/ErrorReporting.h"
#include "platform/settings/CSettingsStore.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"
#include "ui/CHyperLink.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <tinyxml2.h>

namespace vidlume {

namespace {
    constexpr unsigned IDD_UPDATE = 383, IDS_LANGUAGE = 105, IDS_NO_CONNECTION = 307;
    constexpr int IDC_PROGRESS = 1089, IDC_CHECK = 1114, IDC_LINK = 1123, IDOK_BUTTON = 1, IDCANCEL_BUTTON = 2;
    constexpr char kDefaultNoticeAddress[] = "https://update.vidlume.org/vidlume.xml";
    constexpr int kBlock = 4096;
    int g_noticeTimeoutMs = 10'000;
    int g_downloadTimeoutMs = 30'000;

    QNetworkRequest Request(const QUrl& address, int timeoutMs)
    {
        QNetworkRequest request(address);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vidlume"));
        // Ends the request when no byte moved for this long, however long it has run.
        request.setTransferTimeout(timeoutMs);
        return request;
    }

    // Setup programs come over the web, and only from there.
    bool IsWebAddress(const QUrl& address)
    {
        return address.isValid() && (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http")) && !address.host().isEmpty();
    }
} // namespace

void CUpdateDlg::SetTimeouts(int noticeMs, int downloadMs)
{
    g_noticeTimeoutMs = noticeMs;
    g_downloadTimeoutMs = downloadMs;
}

CUpdateDlg::CUpdateDlg(QWidget* parent) : CBaseDialog(parent)
{
    setWindowTitle(CStringTable::DialogText(IDD_UPDATE, 0));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_link = new CHyperLink;
    m_link->setObjectName(QString::number(IDC_LINK));
    m_link->setText(CStringTable::DialogText(IDD_UPDATE, IDC_LINK));
    m_checkBox = new QCheckBox(CStringTable::DialogText(IDD_UPDATE, IDC_CHECK));
    m_checkBox->setObjectName(QString::number(IDC_CHECK));
    m_download = new QPushButton(CStringTable::DialogText(IDD_UPDATE, IDOK_BUTTON));
    m_download->setObjectName(QString::number(IDOK_BUTTON));
    m_download->setDefault(true);
    auto* cancel = new QPushButton(CStringTable::DialogText(IDD_UPDATE, IDCANCEL_BUTTON));
    cancel->setObjectName(QString::number(IDCANCEL_BUTTON));

    auto* notice = new QLabel(CStringTable::DialogLabel(IDD_UPDATE, 0));
    notice->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_checkBox);
    buttons->addStretch();
    buttons->addWidget(m_download);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addWidget(new QLabel(CStringTable::DialogLabel(IDD_UPDATE, 1)));
    layout->addWidget(m_progress);
    layout->addWidget(m_link);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    m_network = new QNetworkAccessManager(this);
    connect(m_timer, &QTimer::timeout, this, &CUpdateDlg::OnTimer);
    connect(m_download, &QPushButton::clicked, this, &CUpdateDlg::OnDownloadNow);
    connect(cancel, &QPushButton::clicked, this, &CUpdateDlg::reject);
}

CUpdateDlg::~CUpdateDlg()
{
    // The reply belongs to the network manager, a child of ours: stop it before the file goes.
    if (m_reply)
        m_reply->abort();
}

bool CUpdateDlg::ParseNotice(const QByteArray& text, const QString& language, Notice* notice)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(text.constData(), size_t(text.size())) != tinyxml2::XML_SUCCESS || !document.RootElement())
        return false;
    for (const tinyxml2::XMLElement* build = document.RootElement()->FirstChildElement("build"); build; build = build->NextSiblingElement()) {
        const char* code = build->Attribute("language");
        int number = 0;
        if (!code || QString::fromUtf8(code).compare(language, Qt::CaseInsensitive) != 0 || build->QueryIntAttribute("number", &number) != tinyxml2::XML_SUCCESS)
            continue;
        if (const tinyxml2::XMLElement* setup = build->FirstChildElement("setupurl"))
            notice->setupAddress = QString::fromUtf8(setup->GetText() ? setup->GetText() : "").trimmed();
        notice->buildNumber = number;
        notice->date = QString::fromUtf8(build->Attribute("date") ? build->Attribute("date") : "");
    }
    return true;
}

int CUpdateDlg::GetRunningBuild()
{
    const QStringList numbers = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    return numbers.size() >= 4 ? numbers[3].toInt() : 0;
}

QString CUpdateDlg::GetNoticeAddress()
{
    return CSettingsStore::GetProfileString(QStringLiteral("General"), QStringLiteral("UpdateAddress"), QString::fromLatin1(kDefaultNoticeAddress));
}

void CUpdateDlg::CheckForUpdate(std::function<void(bool)> done)
{
    CheckForUpdate(GetRunningBuild(), std::move(done));
}

void CUpdateDlg::CheckForUpdate(int runningBuild, std::function<void(bool)> done)
{
    QNetworkReply* reply = m_network->get(Request(QUrl(GetNoticeAddress()), g_noticeTimeoutMs));
    connect(reply, &QNetworkReply::finished, this, [this, reply, runningBuild, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            ShowError(CStringTable::Text(IDS_NO_CONNECTION), true);
            done(false);
            return;
        }
        Notice notice;
        if (!ParseNotice(reply->readAll(), CStringTable::LoadString(IDS_LANGUAGE), &notice)) {
            done(false);
            return;
        }
        m_notice = notice;
        m_link->SetURL(notice.setupAddress);
        done(runningBuild < notice.buildNumber && IsWebAddress(QUrl(notice.setupAddress)));
    });
}

void CUpdateDlg::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // Shown only while the check at start-up is on.
    m_checkBox->setChecked(true);
}

void CUpdateDlg::OnDownloadNow()
{
    if (m_downloading)
        return;
    m_downloading = true;
    m_done = m_failed = false;
    m_download->setEnabled(false);
    m_timer->start();
    const QUrl address(m_notice.setupAddress);
    QString name = QFileInfo(address.path()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("VidlumeUpdate");
    // A folder of our own in the temporary folder: nobody else's file or link can be at the
    // name, and the setup program is still there when it is opened after the dialog.
    QTemporaryDir folder(QDir(CShell::GetTempFolder()).filePath(QStringLiteral("vidlume-update-XXXXXX")));
    folder.setAutoRemove(false);
    m_downloadPath = folder.filePath(name);
    m_file.setFileName(m_downloadPath);
    if (!folder.isValid() || !IsWebAddress(address) || !m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_failed = true;
        return;
    }
    m_reply = m_network->get(Request(address, g_downloadTimeoutMs));
    connect(m_reply, &QNetworkReply::readyRead, this, &CUpdateDlg::OnDownloadData);
    connect(m_reply, &QNetworkReply::finished, this, &CUpdateDlg::OnDownloadFinished);
}

void CUpdateDlg::OnDownloadData()
{
    if (!m_reply || m_failed)
        return;
    if (m_received == 0 && m_reply->bytesAvailable() > 0) {
        // The length the server announces is 100 %; without one the download cannot be
        // trusted to be whole, and fails.
        bool known = false;
        const quint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
        if (!known) {
            m_failed = true;
            m_reply->abort();
            return;
        }
        m_size = std::max<quint64>(length, kBlock);
    }
    const QByteArray data = m_reply->readAll();
    if (m_file.write(data) != data.size()) {
        m_failed = true;
        ShowError(m_file.errorString(), true);
        m_reply->abort();
        return;
    }
    m_received += quint64(data.size());
}

void CUpdateDlg::OnDownloadFinished()
{
    if (!m_reply)
        return;
    OnDownloadData();
    const bool cancelled = m_failed;
    if (!cancelled && m_reply->error() != QNetworkReply::NoError) {
        ShowError(m_reply->errorString(), true);
        m_failed = true;
    } else if (!cancelled && !m_reply->header(QNetworkRequest::ContentLengthHeader).isValid()) {
        m_failed = true;
    } else if (!cancelled && m_received < m_reply->header(QNetworkRequest::ContentLengthHeader).toULongLong()) {
        ShowError(QStringLiteral("The download of %1 ended early.").arg(m_notice.setupAddress), true);
        m_failed = true;
    }
    m_file.close();
    m_reply->deleteLater();
    m_reply = nullptr;
    m_done = true;
}

void CUpdateDlg::OnTimer()
{
    m_progress->setValue(int(std::min<quint64>(m_received * 100 / m_size, 100)));
    if (m_done && !m_failed) {
        m_timer->stop();
        done(Accepted);
    } else if (m_failed && !m_reply) {
        // Nothing half-downloaded stays behind.
        m_timer->stop();
        m_file.close();
        if (!m_downloadPath.isEmpty()) {
            QFile::remove(m_downloadPath);
            QDir().rmdir(QFileInfo(m_downloadPath).path());
        }
        done(Rejected);
    }
}

void CUpdateDlg::reject()
{
    CSettingsStore::WriteProfileInt(QStringLiteral("General"), QStringLiteral("UpdateCheck"), m_checkBox->isChecked() ? 1 : 0);
    if (m_downloading && !m_done) {
        // The download stops now; the next tick ends the dialog.
        m_failed = true;
        if (m_reply)
            m_reply->abort();
        return;
    }
    CBaseDialog::reject();
}

} // namespace vidlume
